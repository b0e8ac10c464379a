#pragma once
// Settings files (.qsls): the user-changeable settings of one lamp as a little-endian binary
// image, version 1 (69 bytes) for lamps with the 142-byte settings block and version 2
// (877 bytes) for lamps with the 230-byte block. Both end in a CRC-16 (initial 0x6363) of
// every byte before it. Layouts are commented in SettingsFile.cpp.
//
// The contents travel as the lamp's own blocks (records::SettingsOld / SettingsNew and
// records::TextBlock), so a file's values can be compared with and written into a lamp's
// blocks field by field. Plain functions; call them from any thread.

#include "core/radio/Records.h"
#include "core/text/Translations.h"
#include "core/util/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace files {

inline constexpr size_t SettingsFileV1Size = 69;
inline constexpr size_t SettingsFileV2Size = 877;
inline constexpr size_t SettingsFileMagicSize = 4;

// Ranges every value read from a file must keep.
inline constexpr uint16_t MaxScheduleTime = 1439; // minutes after midnight
inline constexpr uint16_t MaxPower = 10000;       // percent x 100
inline constexpr int MinTimeZone = -12;
inline constexpr int MaxTimeZone = 13;

// What a settings file holds, in the lamp's block layouts.
struct SettingsFileContents {
    bool LayoutNew = false; // version 2 (230-byte block), else version 1 (142-byte block)
    // A settings block of the file's layout: the matrix power settings, the photo sensor,
    // GPS, soft start and degradation bits, both schedules, the time zone and the
    // description; every other byte is zero.
    std::vector<uint8_t> Settings;
    // Version 2: the text block (entries 2..9 name the schedule zones); zero in version 1.
    std::array<uint8_t, records::TextBlockLayout::Size> Texts{};

    int Version() const { return LayoutNew ? 2 : 1; }
    const records::SettingsLayout& Layout() const { return records::SettingsFor(LayoutNew); }
    ByteView SettingsView() const { return ByteView(Settings.data(), Settings.size()); }
};

// Why a file cannot be used. Damaged is the screens' text 49, OtherLayout their text 50.
enum class FileProblem { None, Damaged, OtherLayout };

struct FileError {
    FileProblem Problem = FileProblem::None;
    std::string Detail; // what exactly is wrong, in English, for the command line and logs
};

// The message the screens show for a problem (empty for None).
const char* FileProblemText(FileProblem problem, Language language);

// 1 or 2 when `file` starts with the magic of a settings file of that version, else 0.
// Looks at the first four bytes only.
int SettingsFileVersion(ByteView file);

// Builds a file from a settings block of the layout `layoutNew` names and (version 2) the
// text block. Empty when a block has not its layout's size.
std::vector<uint8_t> EncodeSettingsFile(bool layoutNew, ByteView settings, ByteView texts);
std::vector<uint8_t> EncodeSettingsFile(const SettingsFileContents& contents);

// Checks and decodes a whole file: the exact magic, the exact length of its version, the
// CRC, then every value's range. False with `error` (Damaged) and `out` untouched on any
// failure.
bool DecodeSettingsFile(ByteView file, SettingsFileContents& out, FileError& error);

// The name a lamp's backup file gets: "SERIAL-YYYYMMDD-HHMMSS.qsls" with the serial in
// upper case. Empty unless `serial` is ten hex digits, so the name never leaves its folder.
std::string BackupFileName(std::string_view serial, const std::tm& localTime);

} // namespace files
