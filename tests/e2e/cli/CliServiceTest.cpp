// doroz-cli service and curve against the built-in simulator (instant mode): the decoded
// service block, each curve to its file and back, and the refusals (wrong service code,
// missing, damaged or wrong-kind files) with a clear message and exit code 1.

#include "CliRun.h"
#include "TestConstants.h"

#include "core/files/CurveFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Result = testrig::CliResult;
// Serial of the simulated lamp used in every case; the decoded block is expected to report this
// same text as its "serial".
const std::string kLamp = "2111090401";

// Prepends "--device sim" so each call talks to the built-in simulator; args is taken by value, so
// the caller's list stays as it was.
Result Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--device", "sim"});
    return testrig::RunCliCaptured(args);
}

// All test files go into one shared directory under the system temp dir. create_directories does
// nothing when the directory already exists, so repeated calls and runs reuse it and overwrite
// files of the same name.
std::string TempPath(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "doroz-cli-service-test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Reads the whole file as raw bytes; a missing file gives an empty vector, because the failed
// stream yields an empty iterator range.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// trunc makes the new bytes replace any earlier content completely rather than overlay it.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Turns a fixed 16-byte code into text by keeping only its nonzero bytes, so zero padding is
// dropped wherever it sits.
std::string Text(const std::array<uint8_t, 16>& code) {
    std::string s;
    for (uint8_t b : code)
        if (b) s += static_cast<char>(b);
    return s;
}

} // namespace

TEST(CliService, DecodesTheServiceBlock) {
    const Result r = Cli({"service", kLamp, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Each fragment must appear in the --json output. Fragments such as "profile_1":[0,1000,2000
    // and "sun_angle_2_minutes": match only a prefix, so the later values are left free.
    for (const char* part :
         {"\"critical_temp\":85", "\"maintenance_days\":365", "\"min_power_percent\":10",
          "\"profile_1\":[0,1000,2000", "\"sun_angle_2\":96",
          "\"sun_angle_2_minutes\":", "\"switch_off_allowed\":true", "\"serial\":\"2111090401\""})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // Without --json the same block prints as "name: value" lines.
    const Result plain = Cli({"service", kLamp});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find("critical_temp: 85\n"), std::string::npos) << plain.out;
}

TEST(CliService, AWrongServiceCodeFailsWithoutEchoingIt) {
    const std::string wrong = "notTheCode42";
    const Result r = Cli({"service", kLamp, "--service-code", wrong});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("refused the service code"), std::string::npos) << r.err;
    // The refusal must not echo the code it was given, on stderr or on stdout.
    EXPECT_EQ(r.err.find(wrong), std::string::npos);
    EXPECT_EQ(r.out.find(wrong), std::string::npos);
    // The right one given explicitly, and a leading space for the default, both open it.
    const std::string right = Text(testrig::TestConstants().ServiceCode);
    const Result ok = Cli({"service", kLamp, "--service-code", right});
    EXPECT_EQ(ok.code, 0) << ok.err;
    // Even an accepted code is never printed back.
    EXPECT_EQ(ok.out.find(right), std::string::npos);
    EXPECT_EQ(ok.err.find(right), std::string::npos);
    EXPECT_EQ(Cli({"service", kLamp, "--service-code", " "}).code, 0);
}

TEST(CliCurve, EachCurveGoesToItsFileAndBack) {
    struct Case {
        const char* name;
        files::CurveKind kind;
        size_t size;
    } cases[] = {{"power1", files::CurveKind::PowerBrightness, 28},
                 {"power2", files::CurveKind::PowerBrightness, 28},
                 {"degradation", files::CurveKind::Degradation, 1007},
                 {"luxtemp", files::CurveKind::LuxTemp, 366}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = TempPath(std::string(c.name) + ".curve");
        const Result saved = Cli({"curve", kLamp, c.name, "--out", out});
        ASSERT_EQ(saved.code, 0) << saved.err;
        const auto bytes = ReadFile(out);
        ASSERT_EQ(bytes.size(), c.size);
        // The saved file must parse as its own kind without error; read.Data then holds the curve
        // points that are changed below.
        const auto read = files::ParseCurveFile(c.kind, bytes.data(), bytes.size());
        ASSERT_EQ(read.Error, files::CurveError::None);

        // A changed curve is written and confirmed by the lamp reading it back.
        std::vector<uint8_t> changed(read.Data);
        const bool twoBytes = files::FormatOf(c.kind).PointSize == 2;
        // This guarantees the first point differs from the one read: [7,0] becomes [8,0] and
        // anything else becomes [7,0]. For one-byte points only changed[0] is toggled between 7
        // and 8.
        changed[0] = changed[0] == 7 && (!twoBytes || changed[1] == 0) ? 8 : 7;
        if (twoBytes) changed[1] = 0;
        const std::string in = TempPath(std::string(c.name) + "-changed.curve");
        // BuildCurveFile wraps the changed points in file form, so the load path sees a
        // well-formed file whose only difference is the first point.
        WriteFile(in, files::BuildCurveFile(c.kind, changed.data(), changed.size()));
        const Result loaded = Cli({"curve", kLamp, c.name, "--in", in});
        EXPECT_EQ(loaded.code, 0) << loaded.err;
        EXPECT_NE(loaded.out.find("reports it back"), std::string::npos) << loaded.out;
    }
}

TEST(CliCurve, BadFilesAndArgumentsAreRefused) {
    const std::string good = TempPath("good.qscd");
    // A degradation curve saved from the lamp is the source of every corrupted copy below.
    ASSERT_EQ(Cli({"curve", kLamp, "degradation", "--out", good}).code, 0);
    auto damaged = ReadFile(good);
    // Flips one bit at byte 100, inside the 1007-byte file.
    damaged[100] ^= 0x01;
    const std::string damagedPath = TempPath("damaged.qscd");
    WriteFile(damagedPath, damaged);
    auto shorter = ReadFile(good);
    // Cuts the file to 500 of its 1007 bytes; the refusal is expected to name the full size.
    shorter.resize(500);
    const std::string shortPath = TempPath("short.qscd");
    WriteFile(shortPath, shorter);

    // Problems with the file, the lamp or the service code exit 1, while malformed command lines
    // exit 2. A degradation file handed to luxtemp or power1 is refused by naming the kind it
    // actually holds.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"curve", kLamp, "degradation", "--in", TempPath("missing.qscd")}, 1, "no such file"},
        {{"curve", kLamp, "degradation", "--in", damagedPath}, 1, "damaged"},
        {{"curve", kLamp, "degradation", "--in", shortPath}, 1, "1007 bytes"},
        {{"curve", kLamp, "luxtemp", "--in", good}, 1, "holds a degradation curve"},
        {{"curve", kLamp, "power1", "--in", good}, 1, "holds a degradation curve"},
        {{"curve", kLamp, "degradation"}, 2, "--out FILE or --in FILE"},
        {{"curve", kLamp, "degradation", "--in", good, "--out", good}, 2, "either"},
        {{"curve", kLamp, "brightness", "--out", good}, 2, "not a curve"},
        {{"curve", kLamp, "luxtemp", "--out"}, 2, "needs a value"},
        {{"curve", kLamp, "luxtemp", "--out", TempPath("x"), "--service-code", "bad!"},
         1,
         "refused the service code"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        // args.back() in the message tells which case failed.
        EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(CliCurve, FileInfoDescribesCurveFiles) {
    const std::string path = TempPath("info.qslt");
    ASSERT_EQ(Cli({"curve", kLamp, "luxtemp", "--out", path}).code, 0);
    // file-info runs without --device and works on the file alone.
    const Result r = testrig::RunCliCaptured({"file-info", path, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"kind\":\"brightness-temperature curve\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"point_count\":180"), std::string::npos);
    auto bytes = ReadFile(path);
    // Inverts all bits of byte 10; file-info must then exit 1 and call the file damaged.
    bytes[10] ^= 0xFF;
    WriteFile(path, bytes);
    const Result bad = testrig::RunCliCaptured({"file-info", path});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("damaged"), std::string::npos) << bad.err;
}
