#pragma once
// Values typed on the settings screen, checked before they reach the lamp.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace settings {

// A text as the lamp's fixed field takes it: Windows-1251, at most `width` - 1 characters
// and zero-filled to `width`. Empty when a character has no Windows-1251 byte that reads
// back as the same character (it would be stored as another one, or cut the text).
std::optional<std::vector<uint8_t>> LampTextBytes(const QString& text, size_t width);
// The first character of `text` that the lamp cannot store, or -1.
int UnstorableAt(const QString& text);

// A time zone typed into the zone edit: a whole number, or nothing.
std::optional<int> ParseZone(const QString& text);
// "+N" for N >= 1, plain "N" otherwise.
QString ZoneText(int zone);

} // namespace settings
