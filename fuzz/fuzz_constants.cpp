// Any bytes as the constants file: the reader either takes it or refuses it with a reason,
// and a refused file changes nothing of what was loaded before.

#include "FuzzTempDir.h"

#include "core/config/Constants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool Same(const ProtocolConstants& a, const ProtocolConstants& b) {
    return a.UserCode == b.UserCode && a.ServiceCode == b.ServiceCode &&
           a.CodeChangeConstant == b.CodeChangeConstant && a.FirmwareKey == b.FirmwareKey &&
           a.FirmwareIv == b.FirmwareIv && a.FrameCheck == b.FrameCheck && a.MapHost == b.MapHost &&
           a.Pacing == b.Pacing;
}

// One file in a private temporary folder, rewritten for every input.
const std::string& FilePath() {
    static const std::string path = [] { return FuzzTempDir("constants") + "/doroz.ini"; }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    ProtocolConstants before;
    before.UserCode.fill('u');
    before.FirmwareKey.fill(0x5A);
    before.MapHost = "before";
    ProtocolConstants loaded = before;
    std::string error;
    if (!LoadConstants(FilePath(), loaded, error)) {
        if (error.empty() || !Same(loaded, before)) __builtin_trap();
    }
    return 0;
}
