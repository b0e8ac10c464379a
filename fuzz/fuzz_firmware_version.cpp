#include "core/config/Constants.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Inspect.h"
#include "core/firmware/Pack.h"
#include "core/firmware/Version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const ProtocolConstants& Constants() {
    static const ProtocolConstants c = [] {
        ProtocolConstants k;
        std::string error;
        if (!LoadConstants(DOROZ_TEST_CONFIG, k, error)) std::abort();
        return k;
    }();
    return c;
}

void Check(const std::vector<uint8_t>& file) {
    std::string v = firmware::ExtractFirmwareVersion(Constants(), file.data(), file.size());
    if (v.size() > firmware::VersionTextSize) __builtin_trap();
    auto info = firmware::InspectFirmware(Constants(), file.data(), file.size(), 1551);
    if (info.ImageLength > firmware::ImageCapacity || info.Version != v) __builtin_trap();
}

} // namespace

// Byte 0 picks the shape: even - the input is a whole file as it stands (it almost never
// decrypts, so this reaches the length checks and the text conversion); odd - the rest are
// plain frame contents behind a genuine check value, encrypted into a file, so that the
// record walk and the version search see arbitrary records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        Check(std::vector<uint8_t>(data + 1, data + size));
        return 0;
    }
    std::vector<std::vector<uint8_t>> frames;
    const uint8_t* p = data + 1;
    size_t left = size - 1;
    while (left > 0) {
        // One length byte per frame: 1..256 bytes of records.
        size_t take = std::min<size_t>(left - 1, size_t{p[0]} + 1);
        std::vector<uint8_t> f(Constants().FrameCheck.begin(), Constants().FrameCheck.end());
        f.insert(f.end(), p + 1, p + 1 + take);
        f.resize((f.size() + 15) / 16 * 16, 0);
        frames.push_back(std::move(f));
        p += 1 + take;
        left -= 1 + take;
    }
    std::vector<uint8_t> stream;
    if (!firmware::EncryptFrames(Constants(), frames, stream)) __builtin_trap();
    Check(firmware::WrapFrameStream("VLM-2256", stream, (data[0] & 2) != 0));
    return 0;
}
