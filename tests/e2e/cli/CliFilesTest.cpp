// Settings files through doroz-cli: settings --out, file-info, apply and backup against the
// built-in simulator (instant mode), and apply against doroz-sim, whose lamps keep what
// they were given from one command to the next.

#include "CliRun.h"
#include "TestConstants.h"

#include "core/files/SettingsDiff.h"
#include "core/files/SettingsFile.h"
#include "core/radio/Records.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim/TcpServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Result = testrig::CliResult;
using records::Schedule;

// Puts --device in front of the other arguments, so each call names its device. The default "sim"
// is the built-in simulator; the tests also pass "tcp:HOST:PORT" and "sim:SCENARIO".
Result Cli(std::vector<std::string> args, const std::string& device = "sim") {
    args.insert(args.begin(), {"--device", device});
    return testrig::RunCliCaptured(args);
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, so a
// later size or byte comparison fails instead of throwing.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary ofstream is flushed and closed at the end of this statement, so the file is
// complete before the next Cli call reads it.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Uses EXPECT rather than ASSERT because the helper returns a value. If decoding fails, the test
// is marked failed and the caller still gets whatever c holds.
files::SettingsFileContents Decode(const std::vector<uint8_t>& bytes) {
    files::SettingsFileContents c;
    files::FileError e;
    EXPECT_TRUE(files::DecodeSettingsFile(ByteView(bytes.data(), bytes.size()), c, e)) << e.Detail;
    return c;
}

// The opcodes that change a lamp's settings, and those the simulated lamp `serial` took
// according to the --log sim trace.
const std::set<int> kWriteOps = {1, 2, 6, 8, 11, 18, 45, 48, 50, 67, 70, 81};

// Keeps the opcode of each trace line for this lamp only when the opcode is in kWriteOps, so reads
// such as op 17 are dropped and an empty result means the lamp was only read. A multiset keeps
// repeats, so an op sent twice counts twice in an equality check.
std::multiset<int> WritesTo(const std::string& serial, const std::string& trace) {
    std::multiset<int> ops;
    const std::regex line("doroz\\.sim: lamp " + serial + " op ([0-9]+) ");
    for (std::sregex_iterator it(trace.begin(), trace.end(), line), end; it != end; ++it)
        if (kWriteOps.count(std::stoi((*it)[1]))) ops.insert(std::stoi((*it)[1]));
    return ops;
}

// A file saved from lamp 2111090401 (newer layout), then changed in a few settings.
struct ChangedFile {
    // dir is declared first, so it already exists when saved and changed build their paths from
    // it. Both files are removed together with the struct.
    QTemporaryDir dir;
    std::string saved = dir.filePath("saved.qsls").toStdString();
    std::string changed = dir.filePath("changed.qsls").toStdString();

    // Reads the lamp's settings into saved through the CLI itself, then writes changed with six
    // edited values. Led1Setting 1225 shows as 12.25 % against the lamp's 80.00 %. Weekday time
    // 1000 shows as 16:40 UTC, while 17:00 would be 1020. Index 3 of the schedule and of the text
    // block appears in the diff as point 2 and Zone name 2.
    explicit ChangedFile(const std::string& device = "sim") {
        const Result r = Cli({"settings", "2111090401", "--out", saved}, device);
        EXPECT_EQ(r.code, 0) << r.err;
        files::SettingsFileContents c = Decode(ReadAll(saved));
        const auto& L = c.Layout();
        MutableByteView s(c.Settings.data(), c.Settings.size());
        L.Led1Setting.Set(s, 1225);
        L.PhotoSensorOn.Set(s, false);
        L.TimeZone.Set(s, -3);
        // The Set on what Weekday.Get returns lands inside c.Settings, as the Weekday row of
        // kChangedRows shows after encoding.
        Schedule.Time(3).Set(L.Weekday.Get(s), 1000);
        records::TextBlock.Entry(3).Set(MutableByteView(c.Texts.data(), c.Texts.size()), "Rassvet");
        L.Description.Set(s, "Other name");
        WriteAll(changed, files::EncodeSettingsFile(c));
    }
};

// There are six rows but the count is five changes. The description differs, but it is marked not
// applied and left out of the count.
const char* const kChangedRows = "lamp 2111090401: 5 changes\n"
                                 "  Matrix 1 power: 80.00 % -> 12.25 %\n"
                                 "  Photo sensor: on -> off\n"
                                 "  Time zone: +3 -> -3\n"
                                 "  Weekday: point 2: 17:00 UTC, 50.00 % -> 16:40 UTC, 50.00 %\n"
                                 "  Zone name 2: День -> Rassvet\n"
                                 "  Description (not applied): Ул. Ленина, 12 -> Other name\n";

TEST(CliFiles, SettingsOutThenFileInfoForBothLayouts) {
    QTemporaryDir dir;
    const std::string newer = dir.filePath("new.qsls").toStdString();
    const std::string older = dir.filePath("old.qsls").toStdString();
    // A newer-layout file is 877 bytes. That size is what the short and long cases of the bad-file
    // test step one byte away from.
    Result r = Cli({"settings", "2111090401", "--out", newer});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "lamp 2111090401: settings saved to " + newer + " (version 2, 877 bytes)\n");
    // This lamp needs its access code. It has the older layout, so its file is only 69 bytes.
    r = Cli({"settings", "2111090402", "--pin", "2468", "--out", older});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadAll(older).size(), 69u);

    r = Cli({"file-info", newer});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line :
         {"Kind: settings file, version 2\n", "Layout: new (230 bytes)\n", "Led1Setting: 80.00 %\n",
          "TimeZone: 3\n", "Description: Ул. Ленина, 12\n", "Weekday: auto: 00:00 0.00 %",
          "Zone2: День\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // The JSON form of an older-layout file has four weekday points and a weekend enable flag, and
    // no zone names at all.
    r = Cli({"file-info", older, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(o["kind"].toString(), "settings");
    EXPECT_EQ(o["version"].toInt(), 1);
    EXPECT_EQ(o["layout"].toString(), "old");
    EXPECT_EQ(o["led1_setting"].toInt(), 6500);
    EXPECT_EQ(o["time_zone"].toInt(), 2);
    EXPECT_EQ(o["description"].toString(), "Parking lot B");
    EXPECT_EQ(o["weekday"].toObject()["points"].toArray().size(), 4);
    EXPECT_TRUE(o["weekend"].toObject().contains("weekend_enabled"));
    EXPECT_FALSE(o.contains("zone_names"));
}

TEST(CliFiles, DryRunShowsTheDifferencesAndWritesNothing) {
    ChangedFile f;
    // --log sim writes the simulator's per-lamp opcode trace to stderr, and WritesTo scans that
    // trace.
    const Result r = Cli({"--log", "sim", "apply", f.changed, "2111090401", "--dry-run"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kChangedRows) + "lamp 2111090401: dry run, nothing written\n");
    EXPECT_NE(r.err.find("lamp 2111090401 op 17"), std::string::npos); // it did read the lamp
    EXPECT_TRUE(WritesTo("2111090401", r.err).empty());
}

TEST(CliFiles, ApplyWritesExactlyTheDifferencesAndSaves) {
    ChangedFile f;
    // Power, photo sensor, time zone, schedule and zone name each go out once, followed by one
    // save.
    Result r = Cli({"--log", "sim", "apply", f.changed, "2111090401"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kChangedRows) +
                         "lamp 2111090401: 5 changes written and saved; the lamp reports the "
                         "file's settings\n");
    // Power, photo sensor, time zone, weekday schedule, zone name, save; no description.
    EXPECT_EQ(WritesTo("2111090401", r.err), (std::multiset<int>{2, 6, 8, 11, 50, 70}));
    // The trace shows the bytes sent: c9 04 read little-endian is 1225, the new power, and fd is
    // -3 as a signed byte, the new time zone.
    EXPECT_NE(r.err.find("op 8 data [00 c9 04]"), std::string::npos);
    EXPECT_NE(r.err.find("op 70 data [fd]"), std::string::npos);

    // The file the lamp was saved to changes nothing at all.
    r = Cli({"--log", "sim", "apply", f.saved, "2111090401"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "lamp 2111090401: 0 changes\nlamp 2111090401: already as in the file\n");
    EXPECT_TRUE(WritesTo("2111090401", r.err).empty());
}

TEST(CliFiles, BadFilesAreRefusedBeforeAnyLampIsTouched) {
    ChangedFile f;
    const std::vector<uint8_t> good = ReadAll(f.changed);
    // Each case gives the text that apply and file-info must print. They are the same except for
    // the empty file, which apply calls too short.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* applyErr;
        const char* infoErr;
    } cases[] = {
        {"short", {good.begin(), good.end() - 1}, "damaged (876 bytes", "damaged (876 bytes"},
        {"long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "damaged (878 bytes", "damaged (878 bytes"},
        {"crc",
         [&] {
             auto b = good;
             // Flipping one bit keeps the size right, so only the check sum can catch it.
             b[100] ^= 1;
             return b;
         }(),
         "damaged (its check sum", "damaged (its check sum"},
        {"magic",
         [&] {
             auto b = good;
             b[0] = 'X';
             return b;
         }(),
         "not a settings file", "not a settings file"},
        {"empty", {}, "too short", "not a settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = f.dir.filePath(c.name).toStdString();
        WriteAll(path, c.bytes);
        // A device that cannot open shows that nothing got that far.
        Result r = Cli({"apply", path, "2111090401"}, "tcp:127.0.0.1:1");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.applyErr), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        r = Cli({"file-info", path});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.infoErr), std::string::npos) << r.err;
    }
    for (const std::string& path :
         {f.dir.filePath("missing").toStdString(), f.dir.path().toStdString()}) {
        Result r = Cli({"apply", path, "--all"}, "tcp:127.0.0.1:1");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        r = Cli({"file-info", path});
        EXPECT_EQ(r.code, 1);
    }
}

TEST(CliFiles, AFileOfTheOtherLayoutIsRefusedPerLamp) {
    ChangedFile f;
    // A newer-layout file for a lamp with the older block, and the reverse.
    Result r = Cli({"--log", "sim", "apply", f.changed, "2111090402", "--pin", "2468"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("apply: lamp 2111090402: The selected file is not for this device (a "
                         "version 2 settings file"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(WritesTo("2111090402", r.err).empty());

    const std::string older = f.dir.filePath("old.qsls").toStdString();
    // 2111090404 also has the older layout. Its version 1 file is then refused by the newer lamp
    // 2111090401.
    ASSERT_EQ(Cli({"settings", "2111090404", "--out", older}).code, 0);
    r = Cli({"--log", "sim", "apply", older, "2111090401"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not for this device (a version 1"), std::string::npos) << r.err;
    EXPECT_TRUE(WritesTo("2111090401", r.err).empty());
}

TEST(CliFiles, ValuesTheLampDoesNotTakeFailTheLampAndAreNotSaved) {
    // A lamp that refuses the time zone and answers "done" to zone names without storing them.
    QTemporaryDir dir;
    const std::string scenario = dir.filePath("scenario.txt").toStdString();
    std::ofstream(scenario) << "[lamp]\naddress = 2111090401\nlayout = new\nrefuse = 70\n"
                               "ignore = 11\n";
    // The file is read through the same scenario, so saved matches the lamp this scenario defines.
    ChangedFile f("sim:" + scenario);
    const Result r = Cli({"--log", "sim", "apply", f.changed, "2111090401"}, "sim:" + scenario);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("apply: lamp 2111090401: the lamp did not take Time zone, Zone name 2; "
                         "not saved"),
              std::string::npos)
        << r.err;
    // Op 8 is still sent once, so one value that does not take does not stop the other writes. Op
    // 50 never appears, which matches the "not saved" message.
    const auto writes = WritesTo("2111090401", r.err);
    EXPECT_EQ(writes.count(50), 0u);
    EXPECT_EQ(writes.count(8), 1u);
}

TEST(CliFiles, ApplyToSeveralLampsEndsWithASummary) {
    ChangedFile f;
    const Result r = Cli({"apply", f.changed, "2111090401", "2111090405", "2111090404"});
    // A single failed lamp makes the exit code 1 even though the others were applied. The summary
    // lists lamps in the order they were given.
    EXPECT_EQ(r.code, 1); // 2111090404 has the other layout
    EXPECT_NE(r.out.find("summary: 2 applied, 0 unchanged, 0 skipped, 1 failed\n"
                         "  2111090401  applied: 5 changes\n"
                         "  2111090405  applied: 5 changes\n"
                         "  2111090404  failed: The selected file is not for this device"),
              std::string::npos)
        << r.out;
}

TEST(CliFiles, BackupAllWritesOneValidFilePerFreeLamp) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    // The one --pin goes to every lamp. Of the six lamps, 2111090403 is busy and skipped, which
    // leaves five files.
    Result r = Cli({"backup", "--all", "--pin", "2468", "--dir", d});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("summary: 5 saved, 0 unchanged, 1 skipped, 0 failed\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  2111090403  skipped: busy with another transceiver\n"),
              std::string::npos);
    // Names start with the serial, so sorting by name puts the files in the same order as want.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 5) << r.out;
    // The file name is the serial as ten uppercase hex digits, then two digit groups, then .qsls.
    const std::regex pattern("([0-9A-F]{10})-20[0-9]{6}-[0-9]{6}\\.qsls");
    // The older-layout lamps 2111090402 and 2111090404 give version 1 files; the others give
    // version 2.
    const std::vector<std::pair<std::string, int>> want = {{"2111090401", 2},
                                                           {"2111090402", 1},
                                                           {"2111090404", 1},
                                                           {"2111090405", 2},
                                                           {"211109040E", 2}};
    for (int i = 0; i < names.size(); ++i) {
        const std::string name = names[i].toStdString();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, pattern)) << name;
        EXPECT_EQ(m[1], want[size_t(i)].first);
        EXPECT_EQ(Decode(ReadAll(d + "/" + name)).Version(), want[size_t(i)].second) << name;
        EXPECT_NE(r.out.find(want[size_t(i)].first + "  " + d + "/" + name + "\n"),
                  std::string::npos);
    }

    // Without the code the lamp behind it fails, and says so; the others are saved.
    QTemporaryDir other;
    // Without --pin only the lamp that needs a code fails, so four of the five files are still
    // written.
    r = Cli({"backup", "--all", "--dir", other.path().toStdString()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("  2111090402  failed: lamp 2111090402 refused the access code\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files).size(), 4);
}

TEST(CliFiles, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    } cases[] = {
        {{"apply"}, 2, "too few arguments"},
        {{"apply", "f.qsls"}, 2, "serial numbers or --all"},
        {{"apply", "f.qsls", "2111090401", "--all"}, 2, "serial numbers or --all"},
        {{"apply", "f.qsls", "21110904"}, 2, "not a serial number"},
        {{"apply", "f.qsls", "2111090401", "--pin"}, 2, "needs a value"},
        {{"apply", "f.qsls", "2111090401", "--force"}, 2, "bad argument"},
        {{"backup"}, 2, "serial numbers or --all"},
        {{"backup", "--all", "--dir"}, 2, "needs a value"},
        {{"backup", "--all", "--dir", "/no/such/folder"}, 1, "is not a folder"},
        {{"file-info"}, 2, "FILE is required"},
        {{"file-info", "a", "b"}, 2, "bad argument"},
        {{"settings", "2111090401", "--out"}, 2, "--out needs one FILE"},
        {{"settings", "2111090401", "--out", "a", "--json"}, 2, "do not go together"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args, "tcp:127.0.0.1:1");
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// doroz-sim with its default lamps: what apply leaves in the lamp is what the next command
// reads back.
class DorozSim : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the server choose a free port, and Port() reports it for the device string.
        ASSERT_TRUE(server_.Start(0, error)) << error;
        device_ = "tcp:127.0.0.1:" + std::to_string(server_.Port());
    }
    // One client at a time: each command waits until the last one has gone.
    Result Run(std::vector<std::string> args) {
        // Waits at most 500 × 10 ms = 5 s. If the previous client is still connected after that,
        // the command runs anyway.
        for (int i = 0; i < 500 && server_.ClientConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Cli(std::move(args), device_);
    }
    // Members are built in declaration order and destroyed in reverse. So clock_ and simulator_
    // exist before server_, which takes the simulator, and they outlive it.
    SystemClock clock_;
    sim::Simulator simulator_{sim::DefaultScenario(), testrig::TestConstants(), clock_};
    sim::TcpServer server_{simulator_};
    std::string device_;
};

TEST_F(DorozSim, ApplyLeavesTheLampAsTheFileAndADryRunLeavesItAlone) {
    ChangedFile f(device_);
    const std::string after = f.dir.filePath("after.qsls").toStdString();
    ASSERT_EQ(Run({"apply", f.changed, "2111090401", "--dry-run"}).code, 0);
    ASSERT_EQ(Run({"settings", "2111090401", "--out", after}).code, 0);
    // After a dry run, the lamp must read back byte for byte as the file saved before it.
    EXPECT_EQ(ReadAll(after), ReadAll(f.saved));

    Result r = Run({"apply", f.changed, "2111090401"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Run({"settings", "2111090401", "--out", after}).code, 0);
    // Everything but the description is the file's now.
    files::SettingsFileContents lamp = Decode(ReadAll(after)), want = Decode(ReadAll(f.changed));
    const auto& L = lamp.Layout();
    const std::string description = L.Description.Get(lamp.SettingsView());
    EXPECT_EQ(description, "\xD3\xEB. \xCB\xE5\xED\xE8\xED\xE0, 12"); // "Ул. Ленина, 12"
    L.Description.Set(MutableByteView(want.Settings.data(), want.Settings.size()), description);
    EXPECT_EQ(files::EncodeSettingsFile(lamp), files::EncodeSettingsFile(want));
}

} // namespace
