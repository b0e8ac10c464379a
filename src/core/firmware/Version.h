#pragma once
// The version text inside a firmware file, and the checks that decide whether a file
// suits a lamp: the model in the file header, and the firmware family bit.

#include "core/config/Constants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace firmware {

constexpr size_t VersionTextSize = 8;
constexpr size_t ModelCompareSize = 8;

// Decrypts the whole file in memory and returns the 8 bytes (cut at a zero byte) that stand
// before the last VersionTag of the image; empty on any frame error, for a file shorter
// than 20 bytes, or when the tag is missing or starts before byte 9.
std::string ExtractFirmwareVersion(const ProtocolConstants& constants, const uint8_t* file,
                                   size_t length);

// The version search over a decrypted image (the part of the above after decoding).
std::string FindVersionText(const std::array<uint8_t, 16>& versionTag, const uint8_t* image,
                            size_t length);

// Model check: false only when both texts are non-empty and differ within their first
// 8 characters.
bool ModelsMatch(std::string_view lampModel, std::string_view headerModel);

// Family bit of a version text such as "v1.31": the two characters after the first point,
// when both are digits, form a number; the bit is whether it is odd. No point, or no two
// digits, gives 0 (even).
bool FirmwareFamilyBit(std::string_view version);

} // namespace firmware
