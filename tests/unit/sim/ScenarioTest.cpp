/*
 * Checks the reader that builds the simulator's lamps, transceiver identity and fault rates from a
 * sectioned "name = value" text. The built-in text is compared byte for byte with the file on disk
 * and parsed to confirm it has every lamp variety. A second text sets each lamp key once and
 * checks the parsed field. A table of broken texts checks each exact error message, and that a
 * failed parse leaves the output Scenario as it was. Loading errors for a missing path, a folder
 * and an oversized text come last.
 */
#include "sim/Scenario.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The file is read in binary mode so line endings are compared as stored. A path that cannot be
// opened yields an empty string, which then fails the comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Scenario, TheBuiltInDemoSetIsTheShippedFileAndHasEveryKindOfLamp) {
    EXPECT_EQ(ReadFile(DOROZ_SOURCE_DIR "/data/scenarios/default.txt"), sim::DefaultScenarioText());
    sim::Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(sim::DefaultScenarioText(), s, error)) << error;
    ASSERT_GE(s.Lamps.size(), 5u);
    // Each flag records that at least one lamp shows that variety; state code 61 is maintenance,
    // as the key test below confirms.
    bool oldLayout = false, newLayout = false, pin = false, busy = false, failure = false,
         maintenance = false, cyrillic = false, olderInfo = false;
    for (const auto& l : s.Lamps) {
        (l.LayoutNew ? newLayout : oldLayout) = true;
        pin |= l.Pin.has_value();
        busy |= l.Busy;
        failure |= l.StateCode == 60;
        maintenance |= l.StateCode == 61;
        olderInfo |= l.InfoOlder;
        // Any byte from 0xC0 up counts as a Cyrillic letter in the single-byte Windows-1251
        // encoding.
        for (char c : l.Description)
            cyrillic |= uint8_t(c) >= 0xC0;
    }
    EXPECT_TRUE(oldLayout && newLayout && pin && busy && failure && maintenance && cyrillic &&
                olderInfo);
    // Texts are held as the lamps hold them: Windows-1251 ("Склад №3").
    EXPECT_EQ(s.Lamps[3].Description, "\xD1\xEA\xEB\xE0\xE4 \xB9"
                                      "3");
    // The pin is stored padded with zero bytes, so byte 4 is 0.
    EXPECT_EQ(s.Lamps[1].Pin.value()[0], '2');
    EXPECT_EQ(s.Lamps[1].Pin.value()[4], 0);
}

TEST(Scenario, EveryLampKeyIsRead) {
    // The text has one transceiver section, one faults section and one lamp that sets every key.
    // "Address" shows that names are matched without regard to case, and the description's
    // surrounding spaces are trimmed.
    const char* text = R"(
; comment
[transceiver]
identity = 0102030405060708090A0B0C
[faults]
piece_loss = 0.25
identity_delay = 20
[lamp]
Address = abcdef0123
model = VLM-9
description =  Двор  
layout = old
info = 148
pin = 12ab
service_code = svc
state = maintenance
busy = yes
silent = no
live = off
channel = 7
firmware = v2.01
time = 2024-01-02 03:04:05
timezone = -3
latitude = -33.5
longitude = 151.25
gps = off
temp1 = -20
sensor_fault = both
power1 = 12.34
journal = 5
new_records = 5
critical = 0
next_service = 2030-12-31
answer_loss = 1
refuse = 70, 8
ignore = 48
journal_events = 3
)";
    sim::Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(text, s, error)) << error;
    // 24 hex digits give 12 bytes, the last of which is 0x0C.
    EXPECT_EQ(s.Identity[11], 0x0C);
    EXPECT_DOUBLE_EQ(s.Faults.PieceLoss, 0.25);
    ASSERT_EQ(s.Lamps.size(), 1u);
    const auto& l = s.Lamps[0];
    EXPECT_EQ(l.Address, (std::array<uint8_t, 5>{0xAB, 0xCD, 0xEF, 0x01, 0x23}));
    EXPECT_EQ(l.Description, "\xC4\xE2\xEE\xF0"); // trimmed, Windows-1251
    EXPECT_FALSE(l.LayoutNew);
    // info = 148 selects the older info layout.
    EXPECT_TRUE(l.InfoOlder);
    EXPECT_EQ(std::string(l.Pin.value().begin(), l.Pin.value().begin() + 5),
              std::string("12ab\0", 5));
    EXPECT_EQ(l.ServiceCode.value()[0], 's');
    EXPECT_EQ(l.StateCode, 61);
    EXPECT_TRUE(l.Busy);
    EXPECT_FALSE(l.LiveValues);
    EXPECT_EQ(l.Channel, 7);
    EXPECT_EQ(l.LampTime, 757'479'845); // 2024-01-02 03:04:05 UTC
    EXPECT_EQ(l.TimeZone, -3);
    EXPECT_DOUBLE_EQ(l.Latitude, -33.5);
    EXPECT_FALSE(l.GpsOn);
    EXPECT_EQ(l.Temp1, -20);
    EXPECT_TRUE(l.Sensor1Fault && l.Sensor2Fault);
    // power1 is given in hundredths, so 12.34 becomes 1234.
    EXPECT_EQ(l.Led1Setting, 1234);
    EXPECT_EQ(l.EventRecords, 5);
    EXPECT_EQ(l.NextServiceDate, 978'220'800); // 2030-12-31
    EXPECT_DOUBLE_EQ(l.Faults.AnswerLoss, 1.0);
    EXPECT_EQ(s.Faults.IdentityDelayMs, 20);
    // refuse keeps the opcodes in the order given.
    EXPECT_EQ(l.RefusedOpcodes, (std::vector<uint8_t>{70, 8}));
    EXPECT_EQ(l.IgnoredOpcodes, std::vector<uint8_t>{48});
    EXPECT_EQ(l.EventsDuringRead, 3);
}

// This message is shared by the cases whose bad time value sits on the third line of their text.
constexpr const char* TimeError =
    "line 3: time must be a date from 2000-01-01 to 2060-12-31 [HH:MM[:SS]]";

TEST(Scenario, ErrorsNameTheLineAndLeaveTheOutputAlone) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[lamps]\n", "line 1: unknown section [lamps]"},
        {"address = 0102030405\n", "line 1: 'address' outside a section"},
        {"[lamp]\naddress 0102030405\n", "line 2: expected 'name = value'"},
        {"[lamp\n", "line 1: a section name needs ']'"},
        {"[lamp]\naddress = 01020304\n", "line 2: address must be ten hexadecimal digits"},
        {"[lamp]\naddress = 010203040G\n", "line 2: address must be ten hexadecimal digits"},
        {"[lamp]\nmodel = X\n", "line 1: [lamp] without an address"},
        {"[lamp]\naddress = 0102030405\n\n[lamp]\naddress = 0102030405\n",
         "line 4: a second lamp with the address of another"},
        {"[lamp]\naddress = 0102030405\ndescription = 1234567890123456789\n",
         "line 3: description is longer than 18 characters"},
        {"[lamp]\naddress = 0102030405\ndescription = Street \xF0\x9F\x92\xA1\n",
         "line 3: description has a character that Windows-1251 cannot hold"},
        {"[lamp]\naddress = 0102030405\nmodel = \xD0\xA9\xD0\xA9\xD0\xA9\xD0\xA9\xD0\xA9\xD0"
         "\xA9\xD0\xA9\xD0\xA9\xD0\xA9\n",
         "line 3: model is longer than 8 characters"},
        {"[faults]\nack_loss = 1.5\n", "line 2: ack_loss must be a probability from 0 to 1"},
        {"[faults]\nack_loss = nan\n", "line 2: ack_loss must be a probability from 0 to 1"},
        {"[lamp]\naddress = 0102030405\ntimezone = 14\n",
         "line 3: timezone must be a whole number from -12 to 13"},
        {"[lamp]\naddress = 0102030405\ntime = 2024-02-30\n", TimeError},
        {"[lamp]\naddress = 0102030405\ntime = 2024-02-03x\n", TimeError},
        {"[lamp]\naddress = 0102030405\nstate = broken\n",
         "line 3: state must be normal, failure or maintenance"},
        {"[lamp]\naddress = 0102030405\npin = 12345678901234567\n",
         "line 3: pin must be 1 to 16 printable ASCII characters"},
        {"[lamp]\naddress = 0102030405\npin = \n",
         "line 3: pin must be 1 to 16 printable ASCII characters"},
        {"[lamp]\naddress = 0102030405\njournal = 3\nnew_records = 4\n",
         "line 1: new_records is more than journal"},
        {"[lamp]\naddress = 0102030405\ncolour = red\n", "line 3: unknown name 'colour'"},
        {"[lamp]\naddress = 0102030405\nbusy = maybe\n", "line 3: busy must be yes or no"},
        {"[transceiver]\nidentity = 0102\n", "line 2: identity needs 24 hexadecimal digits"},
        {"[lamp]\naddress = 0102030405\nchannel = 126\n",
         "line 3: channel must be a whole number from 0 to 125"},
        // Values that would overflow the lamp's 32-bit seconds once its clock runs or its
        // journal reaches back from it.
        {"[lamp]\naddress = 0102030405\ntime = -2147483648\n", TimeError},
        {"[lamp]\naddress = 0102030405\ntime = 2147483647\n", TimeError},
        {"[lamp]\naddress = 0102030405\njournal = 5000\ntime = 1933-01-01\n",
         "line 4: time must be a date from 2000-01-01 to 2060-12-31 [HH:MM[:SS]]"},
        {"[lamp]\naddress = 0102030405\njournal = 5001\n",
         "line 3: journal must be a whole number from 0 to 5000"},
        {"[lamp]\naddress = 0102030405\njournal_events = -1\n",
         "line 3: journal_events must be a whole number from 0 to 1000"},
        {"[lamp]\naddress = 0102030405\nrefuse = 70,0\n",
         "line 3: refuse must be opcodes from 1 to 255, separated by commas"},
        {"[lamp]\naddress = 0102030405\nignore = \n",
         "line 3: ignore must be opcodes from 1 to 255, separated by commas"},
        {"[faults]\nidentity_delay = 10001\n",
         "line 2: identity_delay must be a whole number from 0 to 10000 (ms)"},
    };
    // Errors are compared verbatim, including the line they name. Blank lines count toward that
    // number. Faults found only once a lamp section is complete, such as a missing address or
    // new_records above journal, name the line of that section's [lamp] header.
    for (const auto& c : cases) {
        sim::Scenario s;
        // Two placeholder lamps before each parse show that a failed parse neither clears nor
        // half-fills the output.
        s.Lamps.resize(2);
        std::string error;
        EXPECT_FALSE(sim::ParseScenario(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(s.Lamps.size(), 2u);
    }
    sim::Scenario s;
    std::string error;
    // The path is quoted back in the message.
    EXPECT_FALSE(sim::LoadScenarioFile("/nonexistent/lamps.txt", s, error));
    EXPECT_EQ(error, "cannot read scenario file /nonexistent/lamps.txt");
    const std::string folder = std::filesystem::temp_directory_path().string();
    // temp_directory_path serves as a folder that exists on the machine running the tests.
    EXPECT_FALSE(sim::LoadScenarioFile(folder, s, error));
    EXPECT_EQ(error, folder + " is a folder, not a scenario file");
    // 2 << 20 is 2,097,152 bytes of comment characters, twice the 1 MiB limit, and the text is
    // rejected for its size even though every byte is a comment.
    EXPECT_FALSE(sim::ParseScenario(std::string(2 << 20, '#'), s, error));
    EXPECT_EQ(error, "the file is larger than 1 MiB");
}

} // namespace
