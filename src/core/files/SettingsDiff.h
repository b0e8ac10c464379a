#pragma once
// What loading a settings file would change on a lamp: the rows to show (lamp now -> file)
// and the writes that bring the lamp there through the pending-change routine (a field of
// the edit image and the change flag that sends it). Only the settings a file carries are
// compared; the file's description is shown but never written, as loading a file has
// always left the lamp's description alone. Plain functions; any thread.

#include "core/files/SettingsFile.h"
#include "core/text/Translations.h"
#include "core/util/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

struct DiffRow {
    // Indexed by Language (0 Russian, 1 English).
    std::array<std::string, kLanguageCount> Name;
    std::array<std::string, kLanguageCount> LampValue; // UTF-8
    std::array<std::string, kLanguageCount> FileValue;
    bool Applied = true; // false: shown for information only (the description)

    const std::string& NameIn(Language l) const { return Name[size_t(l)]; }
    const std::string& LampIn(Language l) const { return LampValue[size_t(l)]; }
    const std::string& FileIn(Language l) const { return FileValue[size_t(l)]; }
};

// One change for the pending-change routine: bytes (or, with a Mask, some bits of one byte)
// of the settings block or the text block of the edit image, and the flag that sends them.
struct DiffWrite {
    enum class Block { Settings, Texts };
    Block Where = Block::Settings;
    size_t Offset = 0;          // inside the block
    std::vector<uint8_t> Bytes; // with a Mask: one byte, only the masked bits count
    uint8_t Mask = 0;
    int FlagByte = 0;
    uint8_t FlagBit = 0;
};

struct SettingsDiff {
    std::vector<DiffRow> Rows;
    std::vector<DiffWrite> Writes;
    // No row would change the lamp.
    bool Empty() const { return Writes.empty(); }
};

struct DiffOptions {
    // Lamps whose model text contains "320" drive both matrices with one value: both take
    // the larger of the file's two settings.
    bool ChainedPowers = false;
};

// True when a lamp's model text (Windows-1251 bytes) names a model with chained powers.
bool HasChainedPowers(std::string_view modelText);

// Compares the lamp's settings block (of the layout `lampLayoutNew` names) and text block
// (360 bytes; used only with the newer layout) with a decoded file. A file of the other
// layout is refused (OtherLayout, `out` untouched).
bool DiffSettings(bool lampLayoutNew, ByteView lampSettings, ByteView lampTexts,
                  const SettingsFileContents& file, const DiffOptions& options, SettingsDiff& out,
                  FileError& error);

// Puts every write of `diff` into the edit image's blocks and raises its flag in `flags`.
// Call it with the worker held, so that fields and flags land together. False (nothing
// changed) when a block is too small for a write.
bool ApplyDiff(const SettingsDiff& diff, MutableByteView settings, MutableByteView texts,
               std::array<uint8_t, 8>& flags);

} // namespace files
