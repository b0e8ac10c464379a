#pragma once
// What a firmware file holds, for the command line's fw-info and for tests: header model,
// version text, frames, image size, CRC-32, and the first frame that would stop an upload
// or a decoding.

#include "core/config/Constants.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace firmware {

struct FirmwareInfo {
    bool LongEnough = false; // at least header + CRC
    std::string Model;       // header text
    std::string Version;     // empty when not found
    bool CrcHolds = false;
    bool HexComplete = false; // every character of the text was a digit pair
    size_t StreamLength = 0;  // bytes the text spells
    size_t FrameCount = 0;    // whole frames whose CRC-16 holds, up to the first other fault
    size_t ImageLength = 0;   // decrypted image bytes
    bool FrameError = false;
    std::string FrameErrorText;
    size_t FrameErrorPosition = 0; // stream offset of the failing frame
};

// `maxPart` is the largest encrypted part one command can carry.
FirmwareInfo InspectFirmware(const ProtocolConstants& constants, const uint8_t* file, size_t length,
                             size_t maxPart);

} // namespace firmware
