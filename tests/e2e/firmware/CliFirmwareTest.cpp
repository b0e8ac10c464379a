/*
 * Drives the firmware commands of the CLI: fw-pack and fw-info on files in a private temp
 * directory, and fw-update against the simulator. Fixture helpers from fwtest build packed files;
 * after a frame is damaged, Reseal rewrites the file CRC so that the frame check is the one that
 * fails. Each case compares the exit code and a fragment of stdout or stderr. Code 2 marks a
 * malformed command line and code 1 a file or lamp problem.
 */
#include "CliRun.h"
#include "FirmwareFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fwtest::Bytes;

using Result = testrig::CliResult;

Result RunCmd(const std::vector<std::string>& args) {
    return testrig::RunCliCaptured(args);
}

class TempDir {
  public:
    // mkdtemp fills in the XXXXXX of name in place and creates the directory. The destructor
    // removes it with all its files, so each test starts empty.
    TempDir() {
        char name[] = "/tmp/doroz-fwcli-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // dir / "name" gives a path inside the directory as a plain string.
    std::string operator/(const std::string& f) const { return path_ + "/" + f; }

  private:
    std::string path_;
};

void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A missing file reads as empty; the bad-argument test relies on this to see that no output was
// written.
Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(CliFirmware, PackedFileReadsBackInBothFormats) {
    TempDir dir;
    // From a 3000-byte image of 0x5A and --frame-size 530, fw-info is expected to report 6 frames
    // and a 3024-byte image.
    Write(dir / "image.bin", Bytes(3000, 0x5A));
    Result r = RunCmd({"fw-pack", "--model", "VLM-2256", "--version", "v1.33", "--image",
                       dir / "image.bin", "--out", dir / "fw.enc", "--frame-size", "530"});
    ASSERT_EQ(r.code, 0) << r.err;

    r = RunCmd({"fw-info", dir / "fw.enc"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("model:       VLM-2256\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("version:     v1.33\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames:      6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("image:       3024 bytes\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("crc-32:      ok\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame error: none\n"), std::string::npos) << r.out;

    // The JSON form repeats the same facts; frame_error is present and null when no frame is
    // damaged.
    r = RunCmd({"fw-info", dir / "fw.enc", "--json"});
    EXPECT_EQ(r.code, 0);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(o["version"].toString(), "v1.33") << r.out;
    EXPECT_EQ(o["frames"].toInt(), 6);
    EXPECT_EQ(o["image_bytes"].toInt(), 3024);
    EXPECT_TRUE(o["crc_ok"].toBool());
    EXPECT_TRUE(o.contains("frame_error") && o["frame_error"].isNull());

    // The version tag is a protocol secret: it never reaches the output.
    const Bytes tag = fwtest::Tag();
    EXPECT_EQ(r.out.find(std::string(tag.begin(), tag.end())), std::string::npos);
}

TEST(CliFirmware, DamagedFilesAreNamedAndFailTheExitCode) {
    TempDir dir;
    // The expected message below places the second frame at stream byte 1028, and offset 16 + 2 *
    // 1040 lands inside it.
    Bytes file = fwtest::Packed("v1.33", 3000, 1026);
    Bytes frameDamage = file;
    uint8_t& digit = frameDamage[16 + 2 * 1040]; // inside the second frame's encrypted part
    // Swapping '0' and '1' keeps a valid digit, so only that frame's CRC-16 breaks. Reseal then
    // restores the file CRC-32, so the frame error is what gets reported.
    digit = digit == '0' ? '1' : '0';
    fwtest::Reseal(frameDamage);
    Bytes crcDamage = file;
    // Inverting the last byte breaks only the CRC-32 check.
    crcDamage.back() ^= 0xFF;
    Write(dir / "frame.enc", frameDamage);
    Write(dir / "crc.enc", crcDamage);
    // Nineteen bytes is one short of the 20 that fw-info needs.
    Write(dir / "short.enc", Bytes(file.begin(), file.begin() + 19));

    Result r = RunCmd({"fw-info", dir / "frame.enc"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("frame error: frame CRC-16 wrong at byte 1028\n"), std::string::npos)
        << r.out;
    r = RunCmd({"fw-info", "--json", dir / "crc.enc"});
    EXPECT_EQ(r.code, 1);
    // toBool(true) defaults to true, so a missing crc_ok fails the check just as a true one does.
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(r.out))["crc_ok"].toBool(true))
        << r.out;
    r = RunCmd({"fw-info", dir / "short.enc"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("file shorter than 20 bytes"), std::string::npos) << r.out;
}

TEST(CliFirmware, BadArgumentsAreRefusedWithoutWritingAFile) {
    TempDir dir;
    Write(dir / "image.bin", Bytes(100, 1));
    Write(dir / "empty.bin", {});
    const std::string img = dir / "image.bin", out = dir / "fw.enc";
    // Every case uses the same --out path and is checked the same way afterwards: that file must
    // stay absent or empty. Frame size 17 parses but is refused (exit 1), while -5 is not accepted
    // as an argument at all (exit 2).
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"fw-pack", "--model", "VLM-2256", "--version", "v1.33", "--image", img}, 2, "required"},
        {{"fw-pack", "--model", "VLM-2256", "--version", "v1.33", "--image", img, "--out", out,
          "--frame-size", "17"},
         1,
         "frame size"},
        {{"fw-pack", "--model", "VLM-2256", "--version", "v1.33", "--image", img, "--out", out,
          "--frame-size", "-5"},
         2,
         "bad argument"},
        {{"fw-pack", "--model", "VLM-2256", "--version", "v1.333333", "--image", img, "--out", out},
         1,
         "version"},
        {{"fw-pack", "--model", "VLM-2256", "--version", "v1", "--image", dir / "empty.bin",
          "--out", out},
         1,
         "image is empty"},
        {{"fw-pack", "--model", "VLM-2256", "--version", "v1", "--image", dir / "none.bin", "--out",
          out},
         1,
         "cannot read image"},
        {{"fw-info"}, 2, "FILE is required"},
        {{"fw-info", dir / "none.enc"}, 1, "cannot read"},
    };
    for (const auto& c : cases) {
        Result r = RunCmd(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(Read(out).empty()) << c.args.back();
    }
}

TEST(CliFirmware, UpdateThroughTheSimulatorWithItsChecks) {
    // Questions are answered "no" when nobody can type.
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    TempDir dir;
    // A progress run of this file is expected to end at 3084/3084 bytes.
    Bytes good = fwtest::Packed("v1.33", 3000, 1026, "VLM-2256");
    Bytes badCrc = good;
    badCrc.back() ^= 0x55;
    Bytes damaged = good;
    uint8_t& digit = damaged[16 + 2 * 1040];
    digit = digit == '0' ? '1' : '0';
    fwtest::Reseal(damaged);
    Write(dir / "good.enc", good);
    Write(dir / "crc.enc", badCrc);
    Write(dir / "frame.enc", damaged);
    // File({}, model) gives a file with no frames, which fw-update reports as empty.
    Write(dir / "empty.enc", fwtest::File({}, "VLM-2256"));
    Write(dir / "other.enc", fwtest::Packed("v1.33", 3000, 1026, "VLM-2250"));
    Write(dir / "even.enc", fwtest::Packed("v1.30", 3000, 1026, "VLM-2"));
    Write(dir / "odd.enc", fwtest::Packed("v1.33", 3000, 1026, "VLM-2"));

    // An empty out or err fragment is found in any text, so it places no demand on that stream.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {{"2111090401", dir / "good.enc"},
         0,
         "] 100% 3084/3084 bytes\nFirmware successfully uploaded!\n",
         ""},
        {{"2111090401", dir / "other.enc"},
         1,
         "",
         "The firmware file is not suitable for this device!\n"},
        {{"2111090401", dir / "crc.enc"}, 1, "", "Firmware file CRC error\n"},
        {{"2111090401", dir / "frame.enc"}, 1, "", "Frame of firmware file CRC error (1028)\n"},
        {{"2111090401", dir / "empty.enc"}, 1, "", "Selected file is empty\n"},
        {{"2111090401", dir / "none.enc"}, 1, "", "File does not exist"},
        // A VLM-2 on v1.31: a file of the other family asks twice, the same family does not.
        {{"211109040E", dir / "even.enc"}, 1, "Continue? [y/N] \n", "cancelled\n"},
        {{"211109040E", dir / "even.enc", "--force"},
         0,
         "Firmware successfully uploaded!\n",
         "warning: The firmware file is not suitable for this device!\n"},
        {{"211109040E", dir / "odd.enc"}, 0, "Firmware successfully uploaded!\n", ""},
        {{"2111090402", dir / "other.enc", "--pin", "2468"},
         0,
         "Firmware successfully uploaded!\n",
         ""},
        {{"2111090402", dir / "other.enc", "--pin", "1111"}, 1, "", "refused the access code"},
        {{"2111090401"}, 2, "", "FILE is required"},
    };
    for (const auto& c : cases) {
        // Every case runs as "--device sim fw-update" followed by the lamp serial and its own
        // arguments.
        std::vector<std::string> args = {"--device", "sim", "fw-update"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunCmd(args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.code != 0) {
            // A failed update must never print the success line, whatever else it prints.
            EXPECT_EQ(r.out.find("successfully"), std::string::npos) << r.out;
        }
    }
}

} // namespace
