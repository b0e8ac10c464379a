#include "core/crc/Crc.h"

#include <cstddef>
#include <cstdint>

// Chunked and whole-buffer CRCs must agree on any input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t whole = Crc32Update(0xFFFFFFFFu, data, size);
    size_t half = size / 2;
    uint32_t split = Crc32Update(Crc32Update(0xFFFFFFFFu, data, half), data + half, size - half);
    if (whole != split) __builtin_trap();
    Crc16(0x6363, data, size);
    return 0;
}
