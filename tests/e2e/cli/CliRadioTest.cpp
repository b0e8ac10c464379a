// The radio commands of doroz-cli against the built-in simulator (instant mode).

#include "CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Result = testrig::CliResult;

// This is the same helper as in the files test. Every command runs against the built-in simulator
// unless a device is given.
Result Cli(std::vector<std::string> args, const std::string& device = "sim") {
    args.insert(args.begin(), {"--device", device});
    return testrig::RunCliCaptured(args);
}

TEST(CliScan, ListsEveryLampOnceWithItsMarks) {
    const Result r = Cli({"scan", "--seconds", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Columns are serial, free or busy, pin mark, a state number, model and description. Each lamp
    // appears once, in serial order, even over a three-second scan.
    EXPECT_EQ(r.out, "2111090401  free  -    0   VLM-2256  Ул. Ленина, 12\n"
                     "2111090402  free  pin  0   VLM-2250  Parking lot B\n"
                     "2111090403  busy  -    0   VLM-2256  Мост через Оку\n"
                     "2111090404  free  -    60  VLM-2     Склад №3\n"
                     "2111090405  free  -    61  VLM-2256  Школа № 5\n"
                     "211109040E  free  -    0   VLM-2     Депо\n");
}

TEST(CliScan, JsonCarriesTheSameFields) {
    const Result r = Cli({"scan", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonArray lamps = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    // JSON lists the same six lamps. Index 1 is 2111090402, the lamp that needs a code.
    ASSERT_EQ(lamps.size(), 6) << r.out;
    EXPECT_EQ(lamps[1].toObject(), (QJsonObject{{"serial", "2111090402"},
                                                {"busy", false},
                                                {"pin", true},
                                                {"state", 0},
                                                {"model", "VLM-2250"},
                                                {"description", "Parking lot B"}}))
        << r.out;
    EXPECT_TRUE(lamps[2].toObject()["busy"].toBool());
    EXPECT_EQ(lamps[3].toObject()["description"].toString(), QStringLiteral("Склад №3"));
}

TEST(CliScan, BadArgumentsAndDevices) {
    struct Case {
        std::vector<std::string> args;
        std::string device;
        int code;
        const char* message;
    } cases[] = {
        {{"scan", "--seconds", "0"}, "sim", 2, "--seconds"},
        {{"scan", "--seconds", "x"}, "sim", 2, "--seconds"},
        {{"scan", "--loud"}, "sim", 2, "bad argument"},
        {{"scan"}, "tcp:nowhere", 2, "doroz-cli:"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args, c.device);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CliInfo, InformationBlockAsTextAndJson) {
    Result r = Cli({"info", "2111090401"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Serial: 2111090401\nModel: VLM-2256\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Description: Ул. Ленина, 12\n"), std::string::npos);
    EXPECT_NE(r.out.find("FirmwareVersion: v1.31\n"), std::string::npos);

    // 2111090404 has the older model, and its JSON still carries the journal, energy and
    // illumination keys.
    r = Cli({"info", "2111090404", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(info["serial"].toString(), "2111090404") << r.out;
    EXPECT_EQ(info["model"].toString(), "VLM-2");
    EXPECT_EQ(info["description"].toString(), QStringLiteral("Склад №3"));
    EXPECT_EQ(info["led2_temp"].toInteger(), -128);
    EXPECT_EQ(info["manufacture_date"].toInteger(), 700099200);
    for (const char* key : {"journal_extended", "new_records", "energy_total", "illumination"})
        EXPECT_TRUE(info.contains(key)) << key << "\n" << r.out;
}

TEST(CliInfo, AccessCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    } cases[] = {
        {{"info", "2111090402"}, 1, "refused the access code"},
        {{"info", "2111090402", "--pin", "1357"}, 1, "refused the access code"},
        {{"info", "2111090402", "--pin", "2468"}, 0, ""},
        {{"info", "2111090402", "--pin", "01234567890123456"}, 2, "1 to 16 characters"},
        {{"info", "2111090402", "--pin"}, 2, "needs a code"},
        {{"info", "21110904"}, 2, "not a serial number"},
        {{"info", "211109040G"}, 2, "not a serial number"},
        {{"info"}, 2, "SERIAL is required"},
        {{"info", "2111090401", "2111090402"}, 2, "bad argument"},
        {{"info", "2111090401", "--csv"}, 2, "bad argument"},
        {{"info", "2111090499"}, 1, "is not answering"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Only failing cases require stdout to be empty. The successful case prints the
        // information block.
        if (c.code) {
            EXPECT_TRUE(r.out.empty());
        }
    }
}

// getline drops each newline, and a trailing newline adds no empty last line, so the count is the
// number of printed lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CliJournal, EveryRecordPageByPage) {
    // More than one page of 35: the whole event journal, the newest first.
    Result r = Cli({"journal", "2111090401", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = Lines(r.out);
    // More than 61 lines means the header plus at least 61 records, which is more than one page of
    // 35.
    ASSERT_GT(lines.size(), 61u);
    EXPECT_EQ(lines[0], "index,time,zone,code,temp1,temp2,power");
    // The first field is the index, counting from 0 on the line after the header.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find(',')), std::to_string(i - 1));
    // Times never grow down the list.
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_LE(lines[i].substr(lines[i].find(',') + 1, 19),
                  lines[i - 1].substr(lines[i - 1].find(',') + 1, 19))
            << i;

    r = Cli({"journal", "2111090404", "--critical", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The output is the header plus nine critical records.
    EXPECT_EQ(Lines(r.out).size(), 1u + 9);

    r = Cli({"journal", "2111090402", "--pin", "2468"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(Lines(r.out).size(), 30u);
    // Without --csv there is no header line, but the journal still has over 30 lines.
    EXPECT_EQ(r.out.find("index"), std::string::npos);
}

TEST(CliSettings, BothLayouts) {
    Result r = Cli({"settings", "2111090401"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"Layout: new (230 bytes)\n", "Led1Setting: 80.00 %\n",
                             "Description: Ул. Ленина, 12\n", "TimeZone: 3\n", "Zone1: "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    r = Cli({"settings", "2111090402", "--pin", "2468", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(o["layout"].toString(), "old") << r.out;
    EXPECT_EQ(o["led1_setting"].toInt(), 6500);
    EXPECT_EQ(o["time_zone"].toInt(), 2);
    EXPECT_EQ(o["description"].toString(), "Parking lot B");
    EXPECT_EQ(o["weekday"].toObject()["points"].toArray().size(), 4);
    EXPECT_FALSE(o.contains("zone_names"));
}

TEST(CliSet, ChangesAreConfirmedAndSaved) {
    Result r =
        Cli({"set", "2111090401", "led1=55.5", "led2=0", "photo=off", "gps=on", "softstart=no",
             "degradation=yes", "timezone=-3", "description=Новое имя", "--save"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "lamp 2111090401 confirmed led1=55.5 led2=0 photo=off gps=on softstart=no "
                     "degradation=yes timezone=-3 description=Новое имя, saved\n");

    // An empty description is accepted. Without --save the confirmation ends after the values.
    r = Cli({"set", "2111090402", "--pin", "2468", "led2=12.25", "description="});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "lamp 2111090402 confirmed led2=12.25 description=\n");
}

TEST(CliSet, BadValuesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> words;
        const char* err;
    } cases[] = {
        {{}, "at least one"},
        {{"led1"}, "NAME=VALUE"},
        {{"=5"}, "NAME=VALUE"},
        {{"led1=101"}, "percentage"},
        {{"led1=-1"}, "percentage"},
        {{"led1=50.125"}, "percentage"},
        {{"led1=abc"}, "percentage"},
        {{"photo=maybe"}, "on or off"},
        {{"timezone=14"}, "-12 to 13"},
        {{"timezone=2.5"}, "-12 to 13"},
        {{"description=0123456789012345678"}, "18 characters"},
        {{"description=€uro"}, "18 characters"},
        {{"brightness=5"}, "unknown setting"},
        {{"led1=5", "led1=6"}, "given twice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"set", "2111090401"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        // A device that cannot open shows that nothing got that far.
        const Result r = Cli(args, "tcp:127.0.0.1:1");
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

} // namespace
