/*
 * Gets the version text out of a firmware file and makes the text checks that decide whether a
 * file suits a lamp. ExtractFirmwareVersion decrypts and decodes the file in memory, then
 * FindVersionText reads the text before a tag in the decoded image.
 */
#include "core/firmware/Version.h"

#include "core/firmware/Frames.h"

#include <algorithm>
#include <cstring>

namespace firmware {

std::string FindVersionText(const std::array<uint8_t, 16>& versionTag, const uint8_t* image,
                            size_t length) {
    constexpr size_t tagSize = 16;
    // The image needs room for the 16-byte tag plus the 8 text bytes before it, so a 24-byte image
    // is already too short.
    if (length <= tagSize + VersionTextSize) return {};
    // From the end down to position 1; the highest match wins.
    for (size_t p = length - tagSize; p >= 1; --p) {
        if (std::memcmp(image + p, versionTag.data(), tagSize) != 0) continue;
        // A tag below position 9 leaves no room for the full text, so the search ends empty
        // instead of trying lower matches.
        if (p < VersionTextSize + 1) return {};
        // For example, a tag at 50 gives bytes 42..49, cut at their first zero.
        const uint8_t* text = image + p - VersionTextSize;
        const uint8_t* end = std::find(text, text + VersionTextSize, uint8_t{0});
        return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(end - text));
    }
    return {};
}

std::string ExtractFirmwareVersion(const ProtocolConstants& constants, const uint8_t* file,
                                   size_t length) {
    if (!file || length < MinFileSize) return {};
    FrameDecryptor decryptor(constants);
    if (!decryptor.Reset()) return {};
    std::vector<uint8_t> stream = FileFrameStream(file, length);
    FirmwareImage image;
    DecodeOutcome outcome =
        DecodeFirmware(constants, decryptor, stream.data(), stream.size(), image);
    std::string version;
    if (outcome.Result == DecodeOk)
        version = FindVersionText(constants.CodeChangeConstant, image.Data(), image.Length());
    image.Clear();
    return version;
}

bool ModelsMatch(std::string_view lampModel, std::string_view headerModel) {
    if (lampModel.empty() || headerModel.empty()) return true;
    return lampModel.substr(0, ModelCompareSize) == headerModel.substr(0, ModelCompareSize);
}

bool FirmwareFamilyBit(std::string_view version) {
    size_t point = version.find('.');
    // Two characters must follow the point: "v1.4" gives false, and "v1.305" reads 30, which is
    // even.
    if (point == std::string_view::npos || point + 2 >= version.size()) return false;
    char d1 = version[point + 1], d2 = version[point + 2];
    if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return false;
    int value = 10 * (d1 - '0') + (d2 - '0');
    return value % 2 == 1;
}

} // namespace firmware
