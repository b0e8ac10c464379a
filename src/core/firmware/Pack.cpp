/*
 * Turns an image and a version text into a complete firmware file. PackFirmware checks the request
 * and appends the version, zero-padded to VersionTextSize, and then the CodeChangeConstant. It
 * cuts the result into plain frames, each holding the check value, one type-4 record, the end
 * record and zero padding. EncryptFrames encrypts all frames through a single CBC context, so the
 * chain carries from frame to frame, and adds the length and the CRC-16. WrapFrameStream adds the
 * header, the hex text and the CRC-32. Plain copies are wiped once encrypted.
 */
#include "core/firmware/Pack.h"

#include "core/crc/Crc.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Version.h"
#include "core/util/Bytes.h"

#include <algorithm>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace firmware {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Check value (4) + record header (9) + end record (1).
constexpr size_t FrameOverhead = 4 + RecordHeaderSize + 1;

bool Printable(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

} // namespace

bool EncryptFrames(const ProtocolConstants& constants,
                   const std::vector<std::vector<uint8_t>>& plainFrames,
                   std::vector<uint8_t>& stream) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // With padding off, each update returns exactly its whole-block input. The context is never
    // reinitialised, which keeps the chain running across frames.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, constants.FirmwareKey.data(),
                           constants.FirmwareIv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    stream.clear();
    for (const auto& plain : plainFrames) {
        // A 16-byte frame gives N = 18, and 4080 bytes gives N = 4082. Anything larger is refused.
        if (plain.empty() || plain.size() % BlockSize != 0 || plain.size() + 2 > MaxFrameLength)
            return false;
        size_t start = stream.size();
        // The length field (2 bytes), the encrypted part, then the CRC (2 bytes).
        stream.resize(start + 2 + plain.size() + 2);
        MutableByteView f(stream.data() + start, plain.size() + 4);
        f.SetU16BE(0, static_cast<uint16_t>(plain.size() + 2));
        uint8_t* part = f.MutableData() + 2;
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), part, &written, plain.data(),
                              static_cast<int>(plain.size())) != 1 ||
            static_cast<size_t>(written) != plain.size())
            return false;
        // The CRC-16 covers the ciphertext, not the plain frame.
        f.SetU16BE(2 + plain.size(), Crc16(0, part, plain.size()));
    }
    return true;
}

std::vector<uint8_t> WrapFrameStream(const std::string& model, const std::vector<uint8_t>& stream,
                                     bool lowerCase) {
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::vector<uint8_t> file(HeaderSize, 0);
    // At most 15 characters are copied, so byte 15 stays zero and ends the header text.
    std::copy_n(model.begin(), std::min(model.size(), HeaderSize - 1), file.begin());
    file.reserve(HeaderSize + 2 * stream.size() + CrcSize);
    for (uint8_t b : stream) {
        file.push_back(static_cast<uint8_t>(digits[b >> 4]));
        file.push_back(static_cast<uint8_t>(digits[b & 0x0F]));
    }
    // The CRC covers the header and the hex text and is appended LSB first.
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, file.data(), file.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return file;
}

bool PackFirmware(const ProtocolConstants& constants, const PackRequest& request,
                  std::vector<uint8_t>& file, std::string& error) {
    const size_t n = request.FrameLength;
    if (!FrameLengthValid(n)) {
        error = "frame size must be 18 .. 4096 with N - 2 a multiple of 16";
        return false;
    }
    if (request.Model.size() > MaxModelLength || !Printable(request.Model)) {
        error = "model must be at most 15 printable characters";
        return false;
    }
    if (request.Version.size() > VersionTextSize || !Printable(request.Version)) {
        error = "version must be at most 8 printable characters";
        return false;
    }
    // The version is found only when its tag starts at byte 9 or later.
    if (request.Image.empty()) {
        error = "image is empty";
        return false;
    }
    const size_t tail = VersionTextSize + constants.CodeChangeConstant.size();
    // The image plus version area plus tag must fit in ImageCapacity.
    if (request.Image.size() > ImageCapacity - tail) {
        error = "image larger than 512 KiB less the version";
        return false;
    }

    std::vector<uint8_t> image = request.Image;
    image.insert(image.end(), request.Version.begin(), request.Version.end());
    // Zero-pads the version text to its fixed VersionTextSize.
    image.resize(request.Image.size() + VersionTextSize, 0);
    image.insert(image.end(), constants.CodeChangeConstant.begin(),
                 constants.CodeChangeConstant.end());

    // Plain frame: [0..3] check value, [4] type 4, [5..8] image offset (LE), [9..12] k (LE),
    // [13 .. 12+k] data, then the type-0 end record and zero padding to a whole block.
    const size_t perFrame = n - 2 - FrameOverhead;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at < image.size();) {
        size_t k = std::min(perFrame, image.size() - at);
        size_t plain = FrameOverhead + k;
        // For example, k = 1010 gives 1024 with no padding, while a last k = 100 gives 114 + 14 =
        // 128.
        plain += (BlockSize - plain % BlockSize) % BlockSize;
        // The zero fill supplies both the type-0 end record after the data and the block padding.
        std::vector<uint8_t>& f = frames.emplace_back(plain, 0);
        std::copy(constants.FrameCheck.begin(), constants.FrameCheck.end(), f.begin());
        MutableByteView v(f.data(), f.size());
        v.SetU8(4, 4);
        v.SetU32(5, static_cast<uint32_t>(at));
        v.SetU32(9, static_cast<uint32_t>(k));
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at), k, f.begin() + 13);
        at += k;
    }
    // Wipes the plain image copy before it is freed.
    OPENSSL_cleanse(image.data(), image.size());

    std::vector<uint8_t> stream;
    bool encrypted = EncryptFrames(constants, frames, stream);
    for (auto& f : frames)
        OPENSSL_cleanse(f.data(), f.size());
    if (!encrypted) {
        error = "encryption failed";
        return false;
    }
    file = WrapFrameStream(request.Model, stream);
    return true;
}

} // namespace firmware
