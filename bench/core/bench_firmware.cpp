// Decoding a full-size firmware image against OpenSSL's bare AES-256-CBC over the same
// encrypted bytes: the difference is what the frame walk and the record copy cost.

#include "core/config/Constants.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Pack.h"
#include "core/firmware/Version.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <openssl/evp.h>
#include <vector>

namespace {

// Built once and shared by all three benchmarks, so that each one reads the same file, frame
// stream and ciphertext.
struct Fixture {
    ProtocolConstants constants;
    std::vector<uint8_t> file;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> cipher; // the encrypted parts of all frames, back to back

    Fixture() {
        std::string error;
        // Without the constants there is no key or IV to pack with, so the benchmark program
        // stops.
        if (!LoadConstants(DOROZ_TEST_CONFIG, constants, error)) std::abort();
        firmware::PackRequest req;
        req.Model = "VLM-2256";
        req.Version = "v1.31";
        req.Image.resize(firmware::ImageCapacity - 24);
        for (size_t i = 0; i < req.Image.size(); ++i)
            req.Image[i] = static_cast<uint8_t>(i * 31);
        req.FrameLength = firmware::DefaultFrameLength;
        if (!firmware::PackFirmware(constants, req, file, error)) std::abort();
        stream = firmware::FileFrameStream(file.data(), file.size());
        // Walks the frames one after another. CheckFrame gives the span of the encrypted part and
        // the offset of the next frame, and those parts are gathered into cipher.
        for (size_t pos = 0; pos < stream.size();) {
            auto span = firmware::CheckFrame(stream.data(), stream.size(), pos, 4096);
            cipher.insert(cipher.end(), stream.begin() + span.Part,
                          stream.begin() + span.Part + span.PartLength);
            pos = span.Next;
        }
    }
};

// A function-local static is built on first use, and C++ makes that initialization thread-safe.
// Each benchmark calls this before its timed loop, so the setup is not measured.
const Fixture& Data() {
    static const Fixture f;
    return f;
}

void BM_DecodeFirmware(benchmark::State& state) {
    const Fixture& f = Data();
    firmware::FrameDecryptor decryptor(f.constants);
    firmware::FirmwareImage image;
    for (auto _ : state) {
        // The decryptor and image are reused across iterations, so both are reset to make every
        // pass decode from a fresh state.
        decryptor.Reset();
        image.Clear();
        auto out = firmware::DecodeFirmware(f.constants, decryptor, f.stream.data(),
                                            f.stream.size(), image);
        benchmark::DoNotOptimize(out.ImageLength);
    }
    // Counts only the ciphertext bytes, not the whole stream, so its throughput can be compared
    // directly with BM_RawAes256Cbc.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.cipher.size()));
}
BENCHMARK(BM_DecodeFirmware)->Unit(benchmark::kMicrosecond);

void BM_ExtractFirmwareVersion(benchmark::State& state) {
    const Fixture& f = Data();
    for (auto _ : state) {
        auto v = firmware::ExtractFirmwareVersion(f.constants, f.file.data(), f.file.size());
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.file.size()));
}
BENCHMARK(BM_ExtractFirmwareVersion)->Unit(benchmark::kMicrosecond);

void BM_RawAes256Cbc(benchmark::State& state) {
    const Fixture& f = Data();
    std::vector<uint8_t> out(f.cipher.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        // Re-initialized every iteration, so the CBC chain restarts from the constant IV, as a
        // fresh decode would.
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, f.constants.FirmwareKey.data(),
                           f.constants.FirmwareIv.data());
        // Padding is off, so the update call returns every whole block and no final call is made.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int n = 0;
        EVP_DecryptUpdate(ctx, out.data(), &n, f.cipher.data(), static_cast<int>(f.cipher.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.cipher.size()));
}
BENCHMARK(BM_RawAes256Cbc)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
