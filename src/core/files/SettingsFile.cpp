/*
 * Encodes a lamp's settings and text blocks into a settings file image, and decodes a file back
 * into blocks of the same layouts, using one fixed offset table per version. Encoding zero-fills
 * the file, copies the carried fields, masks the option bytes and appends the CRC. Decoding
 * refuses a file by length, magic, exact size and CRC before it reads any value, then range-checks
 * the powers, the time zone and every schedule point while it builds a fresh block. Also gives the
 * screens' problem texts, the version probe and the backup file name.
 */
#include "core/files/SettingsFile.h"

#include "core/crc/Crc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace files {

namespace {

using records::Schedule;
using records::SettingsLayout;

// The start value of the CRC-16 over every byte before the checksum, used by both versions.
constexpr uint16_t kFileCrcInitial = 0x6363;
// The first three magic bytes; the fourth is the version digit, '1' or '2'.
constexpr uint8_t kMagic[3] = {'S', 'L', 'v'};

// Version 1 (69 bytes) and version 2 (877 bytes):
//   0  4  magic "SLv1" / "SLv2" (53 4C 76 31 / 32)
//   4  2  zero
//   6  2  u16 matrix 1 power setting (settings block 14)
//   8  2  zero
//  10  2  u16 matrix 2 power setting (block 18)
//  12  1  bit 7 photo sensor, bit 6 GPS (block 20); other bits zero
//  13  1  bit 2 soft start, bit 3 degradation compensation (block 21); other bits zero
//  14     weekday schedule: 17 bytes (v1) / 61 bytes (v2), as in the block
//  31/75  weekend schedule
//  v2 only: 136 360 text block; 496 360 the same again (written, never read)
//  48/856 1 i8 time zone, hours
//  49/857 18 description, Windows-1251 bytes up to their zero byte, rest zero
//  67/875 2  u16 CRC-16 (initial 0x6363) of every byte before it
struct FileLayout {
    // The total file length; decoding requires an exact match.
    size_t Size;
    // The number of bytes each schedule occupies, copied unchanged between file and block.
    size_t ScheduleSize;
    // Byte offsets in the file; Texts and TextsCopy are zero and unused in version 1.
    size_t Weekday, Weekend, Texts, TextsCopy, TimeZone, Description, Crc;
};
constexpr size_t kLed1 = 6, kLed2 = 10, kOptions = 12, kOptions2 = 13;
// Encoding and decoding both apply these masks, so the other option bits are always zero in a file
// and in a decoded block.
constexpr uint8_t kOptionsMask = 0xC0, kOptions2Mask = 0x0C;
constexpr size_t kDescriptionSize = 18;
constexpr FileLayout kV1{SettingsFileV1Size, 17, 14, 31, 0, 0, 48, 49, 67};
constexpr FileLayout kV2{SettingsFileV2Size, 61, 14, 75, 136, 496, 856, 857, 875};
// These assertions tie the offset tables together: the CRC closes the file, the description fills
// the 18 bytes before it, and the second text copy ends where the time zone starts.
static_assert(kV1.Crc + 2 == kV1.Size && kV2.Crc + 2 == kV2.Size);
static_assert(kV1.Description + kDescriptionSize == kV1.Crc);
static_assert(kV2.Description + kDescriptionSize == kV2.Crc);
static_assert(kV2.TextsCopy + records::TextBlockLayout::Size == kV2.TimeZone);

const FileLayout& LayoutFor(bool layoutNew) {
    return layoutNew ? kV2 : kV1;
}

// All three arguments are long, so the callers' values are converted by the parameters; text
// beyond 159 characters is cut off.
std::string Format(const char* format, long a, long b = 0, long c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// The first out-of-range point of a schedule, as a sentence; empty when all are fine.
std::string CheckSchedule(ByteView s, size_t points, const char* name) {
    // Time is tested before power, and the first offending point ends the check; e.g. weekday
    // point 3 with time 1440 yields "weekday schedule point 3: time 1440 is past 1439 minutes".
    for (size_t k = 0; k < points; ++k) {
        const uint16_t t = Schedule.Time(k).Get(s), p = Schedule.Power(k).Get(s);
        if (t > MaxScheduleTime)
            return std::string(name) +
                   Format(" schedule point %ld: time %ld is past 1439 minutes", long(k), t);
        if (p > MaxPower)
            return std::string(name) +
                   Format(" schedule point %ld: power %ld is above 10000 (100 %%)", long(k), p);
    }
    return {};
}

} // namespace

const char* FileProblemText(FileProblem problem, Language language) {
    const bool ru = language == Language::Russian;
    switch (problem) {
    case FileProblem::Damaged:
        return ru ? "Выбранный файл поврежден" : "The selected file is damaged";
    case FileProblem::OtherLayout:
        // The \r\n breaks set where the screens wrap the text.
        return ru ? "Выбранный файл\r\nне подходит\r\nдля данного устройства"
                  : "The selected file\r\nis not\r\nfor this device";
    case FileProblem::None:
        break;
    }
    return "";
}

int SettingsFileVersion(ByteView file) {
    // Needs four bytes; "SLv" followed by anything other than '1' or '2' gives 0.
    if (!file.Has(0, SettingsFileMagicSize) || std::memcmp(file.Data(), kMagic, 3) != 0) return 0;
    const uint8_t v = file.U8(3);
    return v == '1' ? 1 : v == '2' ? 2 : 0;
}

std::vector<uint8_t> EncodeSettingsFile(bool layoutNew, ByteView settings, ByteView texts) {
    const SettingsLayout& L = records::SettingsFor(layoutNew);
    const FileLayout& F = LayoutFor(layoutNew);
    // Returns empty before anything is built when a block has the wrong size, so no partial file
    // is produced.
    if (settings.Size() != L.Size || (layoutNew && texts.Size() != records::TextBlockLayout::Size))
        return {};
    // Zero-filled, so the reserved fields and the unused description bytes stay zero.
    std::vector<uint8_t> file(F.Size, 0);
    MutableByteView f(file.data(), file.size());
    std::memcpy(file.data(), kMagic, 3);
    f.SetU8(3, layoutNew ? '2' : '1');
    f.SetU16(kLed1, L.Led1Setting.Get(settings));
    f.SetU16(kLed2, L.Led2Setting.Get(settings));
    f.SetU8(kOptions, L.Options.Get(settings) & kOptionsMask);
    f.SetU8(kOptions2, L.Options2.Get(settings) & kOptions2Mask);
    // Copies ScheduleSize bytes of each schedule range exactly as the block holds them.
    std::memcpy(file.data() + F.Weekday, L.Weekday.Get(settings).Data(), F.ScheduleSize);
    std::memcpy(file.data() + F.Weekend, L.Weekend.Get(settings).Data(), F.ScheduleSize);
    if (layoutNew) {
        std::memcpy(file.data() + F.Texts, texts.Data(), texts.Size());
        // Version 2 stores the text block twice; decoding reads only the first copy.
        std::memcpy(file.data() + F.TextsCopy, texts.Data(), texts.Size());
    }
    // Stored as the byte of the signed value, e.g. -3 as 0xFD.
    f.SetU8(F.TimeZone, static_cast<uint8_t>(L.TimeZone.Get(settings)));
    // The description up to its zero byte; what follows it stays zero.
    const uint8_t* d = settings.Data() + L.Description.Offset;
    const size_t n = std::find(d, d + kDescriptionSize, 0) - d;
    std::memcpy(file.data() + F.Description, d, n);
    // The CRC covers bytes 0 up to F.Crc and goes into the last two bytes, so it must come after
    // every other write.
    f.SetU16(F.Crc, Crc16(kFileCrcInitial, file.data(), F.Crc));
    return file;
}

std::vector<uint8_t> EncodeSettingsFile(const SettingsFileContents& contents) {
    // With version 1 the Texts array is passed at its full size, but encoding ignores it.
    return EncodeSettingsFile(contents.LayoutNew, contents.SettingsView(),
                              ByteView(contents.Texts.data(), contents.Texts.size()));
}

// Order matters: size, magic, exact length and CRC are all tested before any field is read.
bool DecodeSettingsFile(ByteView file, SettingsFileContents& out, FileError& error) {
    auto fail = [&](std::string detail) {
        error = {FileProblem::Damaged, std::move(detail)};
        return false;
    };
    if (file.Size() < SettingsFileMagicSize)
        return fail(Format("only %ld bytes, too short for a settings file", long(file.Size())));
    const int version = SettingsFileVersion(file);
    if (version == 0) return fail("not a settings file (no SLv1 or SLv2 mark at its start)");
    const bool layoutNew = version == 2;
    const FileLayout& F = LayoutFor(layoutNew);
    // Each version has exactly one length, e.g. a 70-byte file marked SLv1 is refused.
    if (file.Size() != F.Size)
        return fail(Format("%ld bytes; a version %ld settings file has exactly %ld",
                           long(file.Size()), version, long(F.Size)));
    if (Crc16(kFileCrcInitial, file.Data(), F.Crc) != file.U16(F.Crc))
        return fail("its check sum (CRC) does not match its contents");

    // Decoded into fresh contents, so out stays untouched on any failure.
    SettingsFileContents c;
    c.LayoutNew = layoutNew;
    const SettingsLayout& L = c.Layout();
    // Every byte the file does not carry stays zero.
    c.Settings.assign(L.Size, 0);
    MutableByteView s(c.Settings.data(), c.Settings.size());
    const uint16_t led1 = file.U16(kLed1), led2 = file.U16(kLed2);
    // Matrix 1 is reported when both powers are out of range; e.g. led1 12000 gives "matrix 1
    // power 12000 is above 10000 (100 %)".
    if (led1 > MaxPower || led2 > MaxPower)
        return fail(Format("matrix %ld power %ld is above 10000 (100 %%)", led1 > MaxPower ? 1 : 2,
                           led1 > MaxPower ? led1 : led2));
    const int8_t zone = file.I8(F.TimeZone);
    if (zone < MinTimeZone || zone > MaxTimeZone)
        return fail(Format("time zone %ld is outside -12..13", zone));
    L.Led1Setting.Set(s, led1);
    L.Led2Setting.Set(s, led2);
    L.Options.Set(s, file.U8(kOptions) & kOptionsMask);
    L.Options2.Set(s, file.U8(kOptions2) & kOptions2Mask);
    // The schedules are copied into the block first and then checked there through the block's own
    // layout.
    L.Weekday.Set(s, file.Sub(F.Weekday, F.ScheduleSize));
    L.Weekend.Set(s, file.Sub(F.Weekend, F.ScheduleSize));
    // The weekday schedule is checked first, and only the first problem found is reported.
    for (std::string problem :
         {CheckSchedule(L.Weekday.Get(ByteView(s)), L.SchedulePoints, "weekday"),
          CheckSchedule(L.Weekend.Get(ByteView(s)), L.SchedulePoints, "weekend")})
        if (!problem.empty()) return fail(problem);
    L.TimeZone.Set(s, zone);
    const uint8_t* d = file.Data() + F.Description;
    // The description is copied up to its zero byte; one that fills all 18 bytes is copied whole.
    const size_t n = std::find(d, d + kDescriptionSize, 0) - d;
    std::memcpy(s.MutableData() + L.Description.Offset, d, n);
    if (layoutNew) std::memcpy(c.Texts.data(), file.Data() + F.Texts, c.Texts.size());
    out = std::move(c);
    error = {};
    return true;
}

// The serial must be exactly ten hex digits, so the name cannot contain path separators or any
// other characters.
std::string BackupFileName(std::string_view serial, const std::tm& t) {
    if (serial.size() != 10 || !std::all_of(serial.begin(), serial.end(),
                                            [](char ch) { return std::isxdigit(uint8_t(ch)); }))
        return {};
    // Only years 0..9999 are accepted, so %04d always prints four digits.
    if (t.tm_year < -1900 || t.tm_year > 9999 - 1900) return {};
    std::string upper(serial);
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(uint8_t(ch)));
    char stamp[32];
    // tm_mon counts from 0, hence the +1; the other fields are taken modulo 100 so each prints at
    // most two digits and the stamp fits its 32-byte buffer.
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d.qsls", t.tm_year + 1900,
                  (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100,
                  t.tm_sec % 100);
    // E.g. serial "0a1b2c3d4e" becomes "0A1B2C3D4E", followed by the stamp.
    return upper + stamp;
}

} // namespace files
