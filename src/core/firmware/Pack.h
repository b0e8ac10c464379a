#pragma once
// Builds genuine firmware files (layout in Frames.h): the image and, after it, the version
// text and the VersionTag, cut into type-4 records, one record per frame, each frame
// starting with the check value and ending with a type-0 record, encrypted with the
// running chain, written as hexadecimal text behind the model header, with the CRC-32.

#include "core/config/Constants.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace firmware {

// Frames that one command message can carry: N - 2 <= 1551, in whole blocks.
constexpr size_t MaxUploadFrameLength = 1538;
constexpr size_t DefaultFrameLength = 1026;
constexpr size_t MaxModelLength = 15;

struct PackRequest {
    std::string Model;   // header text, at most 15 characters
    std::string Version; // at most 8 characters, e.g. "v1.31"
    std::vector<uint8_t> Image;
    size_t FrameLength = DefaultFrameLength; // N: 18 .. 4096, N - 2 a multiple of 16
};

// Encrypts plain frame contents (each a whole number of blocks, check value included) with
// one running chain and frames them: [N BE][encrypted part][CRC-16 BE] each.
bool EncryptFrames(const ProtocolConstants& constants,
                   const std::vector<std::vector<uint8_t>>& plainFrames,
                   std::vector<uint8_t>& stream);

// Header with `model`, the stream as hexadecimal text, the CRC-32.
std::vector<uint8_t> WrapFrameStream(const std::string& model, const std::vector<uint8_t>& stream,
                                     bool lowerCase = false);

// Returns false with a reason in `error` on a request that cannot make a valid file.
bool PackFirmware(const ProtocolConstants& constants, const PackRequest& request,
                  std::vector<uint8_t>& file, std::string& error);

} // namespace firmware
