// The .qsls codec: the exact bytes of both versions, a round trip through the lamp's
// blocks, and every kind of damaged file refused before anything is taken from it.

#include "core/files/SettingsFile.h"

#include "SettingsFileFixtures.h"

#include "core/crc/Crc.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using files::DecodeSettingsFile;
using files::EncodeSettingsFile;
using files::FileError;
using files::FileProblem;
using files::SettingsFileContents;
using records::Schedule;

// Encodes the fixture's settings and texts into a whole file of the chosen layout; every case that
// edits bytes starts from this output.
std::vector<uint8_t> SampleFile(bool layoutNew) {
    const auto block = filetest::SampleSettings(layoutNew);
    const auto texts = filetest::SampleTexts();
    return EncodeSettingsFile(layoutNew, ByteView(block.data(), block.size()),
                              ByteView(texts.data(), texts.size()));
}

// Recomputes the CRC-16 over all but the last two bytes and stores it there. An edited file then
// passes the CRC check, so the decoder reaches the check the edit targets instead of stopping at a
// CRC fault.
void Reseal(std::vector<uint8_t>& file) {
    const size_t crcAt = file.size() - 2;
    MutableByteView(file.data(), file.size()).SetU16(crcAt, Crc16(0x6363, file.data(), crcAt));
}

// Version 1 is 69 bytes. The magic is at 0..3, matrix 1 power at 6 and matrix 2 power at 10, with
// zero bytes around them. The two option bytes are at 12 and 13. The weekday schedule is at 14 and
// the weekend schedule at 31, 17 bytes each: a flags byte and four 4-byte points of time then
// power. The time zone is at 48, the 18-byte description at 49 and the CRC at 67.
TEST(SettingsFile, Version1BytesAtTheirOffsets) {
    const auto f = SampleFile(false);
    ASSERT_EQ(f.size(), 69u);
    const ByteView v(f.data(), f.size());
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 4),
              (std::vector<uint8_t>{0x53, 0x4C, 0x76, 0x31}));
    for (size_t zero : {4, 5, 8, 9})
        EXPECT_EQ(v.U8(zero), 0) << zero;
    EXPECT_EQ(v.U16(6), 8000);
    EXPECT_EQ(v.U16(10), 6550);
    EXPECT_EQ(v.U8(12), 0x80); // the state code bits stay out
    EXPECT_EQ(v.U8(13), 0x08); // so does the stray bit 0
    EXPECT_EQ(v.U8(14), 0x01);
    // Point 3's time sits at 14 + 1 + 4 * 3 = 27 and holds 3 * 60 + 7 = 187, the fixture's formula
    // for k = 3; it is the last weekday point before the weekend block at 31.
    EXPECT_EQ(v.U16(14 + 1 + 4 * 3), 3 * 60 + 7);
    EXPECT_EQ(v.U8(31), 0x03);
    EXPECT_EQ(v.U16(31 + 3), 10000);
    EXPECT_EQ(v.I8(48), -3);
    EXPECT_EQ(std::string(f.begin() + 49, f.begin() + 56), "\xD1\xEA\xEB\xE0\xE4 3");
    // The seven description bytes end at 55; the rest of the field, up to the CRC, stays zero.
    for (size_t i = 56; i < 67; ++i)
        EXPECT_EQ(v.U8(i), 0) << i;
    EXPECT_EQ(v.U16(67), Crc16(0x6363, f.data(), 67));
}

// Version 2 is 877 bytes. Each schedule grows to 61 bytes (a flags byte and fifteen points), at 14
// and 75. The 360-byte text block is stored twice, at 136 and 496. The time zone follows at 856,
// the description at 857 and the CRC at 875.
TEST(SettingsFile, Version2BytesAtTheirOffsets) {
    const auto f = SampleFile(true);
    ASSERT_EQ(f.size(), 877u);
    const ByteView v(f.data(), f.size());
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "SLv2");
    EXPECT_EQ(v.U16(6), 8000);
    // Point 14 is the last: its time is at 14 + 1 + 56 = 71, and 71 + 4 = 75 starts the weekend.
    EXPECT_EQ(v.U16(14 + 1 + 4 * 14), 14 * 60 + 7);
    EXPECT_EQ(v.U8(75), 0x03);
    EXPECT_EQ(v.U16(75 + 1 + 4 * 14), 1439 - 11 * 14);
    const auto texts = filetest::SampleTexts();
    EXPECT_EQ(0, std::memcmp(f.data() + 136, texts.data(), 360));
    EXPECT_EQ(0, std::memcmp(f.data() + 496, texts.data(), 360));
    EXPECT_EQ(v.I8(856), -3);
    EXPECT_EQ(v.U8(857), 0xD1);
    EXPECT_EQ(v.U16(875), Crc16(0x6363, f.data(), 875));
}

// The decoded block has the layout's own size. The flag getters show which option bits came
// through: photo sensor and degradation on, GPS and soft start off.
TEST(SettingsFile, RoundTripKeepsTheFileFieldsOfBothLayouts) {
    for (bool layoutNew : {false, true}) {
        SCOPED_TRACE(layoutNew ? "version 2" : "version 1");
        const auto block = filetest::SampleSettings(layoutNew);
        SettingsFileContents c;
        FileError e;
        ASSERT_TRUE(DecodeSettingsFile(ByteView(SampleFile(layoutNew)), c, e)) << e.Detail;
        EXPECT_EQ(c.LayoutNew, layoutNew);
        EXPECT_EQ(c.Version(), layoutNew ? 2 : 1);
        const auto& L = c.Layout();
        ASSERT_EQ(c.Settings.size(), L.Size);
        const ByteView got = c.SettingsView(), want(block.data(), block.size());
        EXPECT_EQ(L.Led1Setting.Get(got), 8000);
        EXPECT_EQ(L.Led2Setting.Get(got), 6550);
        EXPECT_TRUE(L.PhotoSensorOn.Get(got));
        EXPECT_FALSE(L.GpsOn.Get(got));
        EXPECT_FALSE(L.SoftStartOn.Get(got));
        EXPECT_TRUE(L.DegradationOn.Get(got));
        EXPECT_EQ(L.TimeZone.Get(got), -3);
        EXPECT_EQ(L.Description.Get(got), L.Description.Get(want));
        EXPECT_EQ(
            0, std::memcmp(L.Weekday.Get(got).Data(), L.Weekday.Get(want).Data(), L.Weekday.Size));
        EXPECT_EQ(
            0, std::memcmp(L.Weekend.Get(got).Data(), L.Weekend.Get(want).Data(), L.Weekend.Size));
        // What a file does not carry stays zero.
        EXPECT_EQ(L.StateCode.Get(got), 0);
        EXPECT_EQ(L.LampClock.Get(got), 0);
        EXPECT_EQ(L.Led1Temp.Get(got), 0);
        // Only version 2 carries texts, and entry 9 keeps its 23-character name whole.
        if (layoutNew) {
            EXPECT_EQ(c.Texts, filetest::SampleTexts());
            EXPECT_EQ(records::TextBlock.Entry(9).Get(ByteView(c.Texts.data(), 360)),
                      "abcdefghijklmnopqrstuvw");
        } else {
            // A version 1 file has no text block, so Texts comes back all zero.
            EXPECT_EQ(c.Texts, (std::array<uint8_t, 360>{}));
        }
        // And encoding the decoded contents gives the very same file.
        EXPECT_EQ(EncodeSettingsFile(c), SampleFile(layoutNew));
    }
}

// Encoding copies the description only up to its zero byte and zero-fills the rest of the field.
// An 18-byte description with no zero byte is kept whole and decodes to all 18 characters.
TEST(SettingsFile, DescriptionEndsAtItsZeroByteOrFillsTheField) {
    for (bool layoutNew : {false, true}) {
        auto block = filetest::SampleSettings(layoutNew);
        const auto& L = records::SettingsFor(layoutNew);
        uint8_t* d = block.data() + L.Description.Offset;
        std::memcpy(d, "ab\0junk-after-nul", 18); // bytes after the zero byte are not saved
        auto f = EncodeSettingsFile(layoutNew, ByteView(block.data(), block.size()),
                                    ByteView(filetest::SampleTexts()));
        const size_t at = layoutNew ? 857 : 49;
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + at, f.begin() + at + 18),
                  (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        std::memcpy(d, "0123456789abcdefgh", 18); // 18 characters, no room for a zero byte
        f = EncodeSettingsFile(layoutNew, ByteView(block.data(), block.size()),
                               ByteView(filetest::SampleTexts()));
        SettingsFileContents c;
        FileError e;
        ASSERT_TRUE(DecodeSettingsFile(ByteView(f), c, e)) << e.Detail;
        EXPECT_EQ(L.Description.Get(c.SettingsView()), "0123456789abcdefgh");
    }
}

// The block must match the size of the chosen layout, and version 2 also needs a 360-byte text
// block; an empty result means refusal. Version 1 ignores the texts, so an empty view still gives
// the 69-byte file.
TEST(SettingsFile, EncodeRefusesBlocksOfTheWrongSize) {
    const auto oldBlock = filetest::SampleSettings(false);
    const auto texts = filetest::SampleTexts();
    EXPECT_TRUE(EncodeSettingsFile(true, ByteView(oldBlock), ByteView(texts)).empty());
    const auto newBlock = filetest::SampleSettings(true);
    EXPECT_TRUE(EncodeSettingsFile(true, ByteView(newBlock), ByteView()).empty());
    EXPECT_EQ(EncodeSettingsFile(false, ByteView(oldBlock), ByteView()).size(), 69u);
}

TEST(SettingsFile, DamagedFilesAreRefusedWithWhatIsWrong) {
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Builds an edit that writes a 16-bit value and reseals, so the file passes the CRC and fails
    // only on that value's range.
    auto setU16 = [](size_t at, uint16_t v) {
        return Edit([=](std::vector<uint8_t>& f) {
            MutableByteView(f.data(), f.size()).SetU16(at, v);
            Reseal(f);
        });
    };
    // Same for one byte; edits at 0..3 show that the magic is checked even when the CRC holds.
    auto setU8 = [](size_t at, uint8_t v) {
        return Edit([=](std::vector<uint8_t>& f) {
            f[at] = v;
            Reseal(f);
        });
    };
    // Edits not made through setU8 or setU16 leave the CRC stale. A flipped bit anywhere is
    // therefore a CRC fault, even in the second text copy at 600 or in the CRC itself at 68.
    // Length is judged against the version in the magic, so a version 1 file padded to 877 bytes
    // is reported against 69.
    struct Case {
        const char* name;
        bool layoutNew;
        Edit edit;
        // A fragment that the decoder's Detail must contain; it names the field and value, showing
        // which check fired.
        const char* detail;
    } cases[] = {
        {"empty", false, [](auto& f) { f.clear(); }, "too short"},
        {"three bytes", false, [](auto& f) { f.resize(3); }, "too short"},
        {"magic alone", true, [](auto& f) { f.resize(4); }, "exactly 877"},
        {"v1 one short", false, [](auto& f) { f.pop_back(); }, "68 bytes; a version 1"},
        {"v1 one long", false, [](auto& f) { f.push_back(0); }, "70 bytes"},
        {"v1 padded to v2 length", false, [](auto& f) { f.resize(877); }, "exactly 69"},
        {"v2 one short", true, [](auto& f) { f.pop_back(); }, "exactly 877"},
        {"v2 one long", true, [](auto& f) { f.push_back(0); }, "878 bytes"},
        {"v2 cut to v1 length", true, [](auto& f) { f.resize(69); }, "exactly 877"},
        {"version 3", false, setU8(3, '3'), "not a settings file"},
        {"first byte", false, setU8(0, 'X'), "not a settings file"},
        {"third byte", true, setU8(2, 'V'), "not a settings file"},
        {"v1 byte changed", false, [](auto& f) { f[20] ^= 0x01; }, "CRC"},
        {"v2 text changed", true, [](auto& f) { f[200] ^= 0x80; }, "CRC"},
        {"v2 copy changed", true, [](auto& f) { f[600] ^= 0x01; }, "CRC"},
        {"crc changed", false, [](auto& f) { f[68] ^= 0x01; }, "CRC"},
        {"matrix 1 power", false, setU16(6, 10001), "matrix 1 power 10001"},
        {"matrix 2 power", true, setU16(10, 65535), "matrix 2 power 65535"},
        {"zone -13", false, setU8(48, uint8_t(-13)), "time zone -13"},
        {"zone 14", true, setU8(856, 14), "time zone 14"},
        {"v1 weekday time", false, setU16(14 + 1 + 4 * 3, 1440), "weekday schedule point 3"},
        {"v1 weekend power", false, setU16(31 + 3, 10001), "weekend schedule point 0"},
        {"v2 last weekday point", true, setU16(14 + 1 + 4 * 14, 1440), "point 14: time 1440"},
        {"v2 weekend power", true, setU16(75 + 3 + 4 * 9, 20000), "power 20000"},
    };
    // Settings is pre-filled with 1, 2, 3 so the last expectation can show that a failed decode
    // leaves the output as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = SampleFile(c.layoutNew);
        c.edit(f);
        SettingsFileContents out;
        out.Settings = {1, 2, 3};
        FileError e;
        EXPECT_FALSE(DecodeSettingsFile(ByteView(f.data(), f.size()), out, e));
        EXPECT_EQ(e.Problem, FileProblem::Damaged);
        EXPECT_NE(e.Detail.find(c.detail), std::string::npos) << e.Detail;
        EXPECT_EQ(out.Settings, (std::vector<uint8_t>{1, 2, 3})) << "touched on failure";
    }
}

// The limits are inclusive: power 10000, time 1439 and time zones -12 and 13 decode. One step past
// them (10001, 1440, -13, 14) is refused in the damaged cases.
TEST(SettingsFile, ValuesAtTheEdgesOfTheirRangesAreTaken) {
    auto f = SampleFile(true);
    MutableByteView v(f.data(), f.size());
    v.SetU16(6, 10000);
    v.SetU16(14 + 1 + 4 * 14, 1439);
    v.SetU8(856, uint8_t(-12));
    Reseal(f);
    SettingsFileContents c;
    FileError e;
    ASSERT_TRUE(DecodeSettingsFile(ByteView(f), c, e)) << e.Detail;
    EXPECT_EQ(c.Layout().TimeZone.Get(c.SettingsView()), -12);
    v.SetU8(856, 13);
    Reseal(f);
    EXPECT_TRUE(DecodeSettingsFile(ByteView(f), c, e)) << e.Detail;
}

// The version comes from the four magic bytes alone. An empty or three-byte input, a version digit
// of 0, a changed first letter or other bytes all give 0.
TEST(SettingsFile, VersionFromTheMagicAlone) {
    EXPECT_EQ(files::SettingsFileVersion(ByteView(SampleFile(false))), 1);
    EXPECT_EQ(files::SettingsFileVersion(ByteView(SampleFile(true))), 2);
    const std::vector<uint8_t> others[] = {
        {}, {'S', 'L', 'v'}, {'S', 'L', 'v', '0'}, {'s', 'L', 'v', '1'}, {'Q', 'S', 'P', 'L'}};
    for (const auto& bytes : others)
        EXPECT_EQ(files::SettingsFileVersion(ByteView(bytes)), 0);
}

// Multi-line messages separate their lines with CRLF; FileProblem::None maps to an empty string.
TEST(SettingsFile, MessagesInBothLanguages) {
    EXPECT_STREQ(files::FileProblemText(FileProblem::Damaged, Language::English),
                 "The selected file is damaged");
    EXPECT_STREQ(files::FileProblemText(FileProblem::Damaged, Language::Russian),
                 "Выбранный файл поврежден");
    EXPECT_STREQ(files::FileProblemText(FileProblem::OtherLayout, Language::English),
                 "The selected file\r\nis not\r\nfor this device");
    EXPECT_STREQ(files::FileProblemText(FileProblem::OtherLayout, Language::Russian),
                 "Выбранный файл\r\nне подходит\r\nдля данного устройства");
    EXPECT_STREQ(files::FileProblemText(FileProblem::None, Language::English), "");
}

// tm_year counts from 1900 and tm_mon from zero, as in std::tm, while the name shows the
// four-digit year and a one-based month.
TEST(BackupFileName, SerialAndLocalTimeOrNothing) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_EQ(files::BackupFileName("2111090401", t), "2111090401-20260105-090703.qsls");
    // A serial must be exactly ten hexadecimal digits and is written upper-case. A wrong length, a
    // space, a path separator or a non-hex letter gives an empty name.
    EXPECT_EQ(files::BackupFileName("211109040e", t), "211109040E-20260105-090703.qsls");
    for (const char* bad :
         {"", "211109040", "21110904011", "../../etc1", "2111 90401", "211109040G", "/tmp/x/abc"})
        EXPECT_EQ(files::BackupFileName(bad, t), "") << bad;
}

} // namespace
