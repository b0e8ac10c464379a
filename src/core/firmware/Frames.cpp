#include "core/firmware/Frames.h"

#include "core/crc/Crc.h"
#include "core/util/Bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace firmware {

namespace {

// Digit values by character; 0xFF for anything that is not a hexadecimal digit.
constexpr std::array<uint8_t, 256> MakeHexTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] = static_cast<uint8_t>(c - 'A' + 10);
    return t;
}
constexpr auto kHex = MakeHexTable();

// Record length by type; 0 for the end marker.
size_t RecordLength(uint8_t type) {
    switch (type) {
    case 0:
        return 0;
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
    case 9:
        return RecordHeaderSize;
    default:
        return 1; // 1 and 10..255; 4 and 6 are handled by the caller
    }
}

// The check value and a type-4 record header: what precedes the data of a frame packed
// the usual way. A frame is decrypted this far before the image's end, so that its data
// lands in place.
constexpr size_t Lead = 4 + RecordHeaderSize;

// Wipes decrypted bytes; unlike a plain memset it is never left out by the optimiser.
void Wipe(uint8_t* p, size_t n) {
    if (n) explicit_bzero(p, n);
}

// Walks the records of one frame decrypted at `frame` (check value already tested) and
// moves the type-4 data to `frame + Lead` onwards, back to back. `room` is what the image
// can still take; `taken` gets the bytes kept.
int WalkRecords(uint8_t* frame, size_t size, size_t room, size_t& taken) {
    ByteView f(frame, size);
    size_t pos = 4, write = Lead;
    int result = DecodeOk;
    while (pos < size) {
        uint8_t type = f.U8(pos);
        if (type == 0) break;
        if (type == 4 || type == 6) {
            if (!f.Has(pos, RecordHeaderSize)) {
                // The length field itself lies past the frame.
                if (type == 4) result = DecodeRecordOverrun;
                break;
            }
            uint32_t n = f.U32(pos + 5);
            size_t dataAt = pos + RecordHeaderSize;
            if (!f.Has(dataAt, n)) {
                if (type == 4) result = DecodeRecordOverrun;
                break; // a skipped record reads nothing; it only ends the walk
            }
            if (type == 4) {
                if (n > room - (write - Lead)) {
                    result = DecodeImageOverflow;
                    break;
                }
                // Never forward: the data always lies at or after the write position.
                if (write != dataAt) std::memmove(frame + write, frame + dataAt, n);
                write += n;
            }
            pos = dataAt + n;
            continue;
        }
        pos += RecordLength(type);
    }
    taken = write - Lead;
    return result;
}

} // namespace

const char* DecodeResultText(int result) {
    switch (result) {
    case DecodeOk:
        return "ok";
    case DecodeLengthTooSmall:
        return "frame length below 2";
    case DecodeLengthTooLarge:
        return "frame length above 4096";
    case DecodeLengthNotBlocks:
        return "frame length not a whole number of blocks";
    case DecodeBadCheckValue:
        return "frame check value wrong";
    case DecodeRecordOverrun:
        return "image record runs past its frame";
    case DecodeImageOverflow:
        return "image larger than 512 KiB";
    default:
        return "unknown error";
    }
}

const char* FrameFaultText(int fault) {
    switch (fault) {
    case FrameSound:
        return "ok";
    case FrameCrcWrong:
        return "frame CRC-16 wrong";
    case FrameCut:
        return "frame cut short";
    case FrameEmpty:
        return "frame length too small";
    case FrameTooLarge:
        return "frame too large for one command";
    default:
        return "unknown error";
    }
}

FrameSpan CheckFrame(const uint8_t* stream, size_t length, size_t pos, size_t maxPart) {
    FrameSpan span;
    ByteView s(stream, length);
    if (!s.Has(pos, 2)) {
        span.Fault = FrameCut;
        return span;
    }
    size_t n = s.U16BE(pos);
    if (n <= 2) {
        span.Fault = FrameEmpty;
        return span;
    }
    if (!s.Has(pos, n + 2)) {
        span.Fault = FrameCut;
        return span;
    }
    span.Part = pos + 2;
    span.PartLength = n - 2;
    span.Next = pos + n + 2;
    if (Crc16(0, stream + span.Part, span.PartLength) != s.U16BE(pos + n)) {
        span.Fault = FrameCrcWrong;
    } else if (span.PartLength > maxPart) {
        span.Fault = FrameTooLarge;
    }
    return span;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit,
                   std::string* why) {
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return fail("no such file");
    if (!std::filesystem::is_regular_file(path, ec)) return fail("not a regular file");
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message());
    if (size > limit) {
        return fail(limit == MaxFileSize ? "larger than 16 MiB"
                                         : "larger than " + std::to_string(limit) + " bytes");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be opened");
    out.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

std::vector<uint8_t> HexToBytes(const uint8_t* text, size_t count, bool* complete) {
    std::vector<uint8_t> out(count / 2);
    size_t i = 0, n = 0;
    for (; i + 1 < count; i += 2) {
        uint8_t hi = kHex[text[i]], lo = kHex[text[i + 1]];
        if ((hi | lo) == 0xFF) break;
        out[n++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    out.resize(n);
    if (complete) *complete = (i == count);
    return out;
}

std::vector<uint8_t> FileFrameStream(const uint8_t* file, size_t size, bool* complete) {
    if (size < MinFileSize) {
        if (complete) *complete = false;
        return {};
    }
    return HexToBytes(file + HeaderSize, size - MinFileSize, complete);
}

uint32_t FileCrc(const uint8_t* file, size_t size) {
    if (size < CrcSize) return 0;
    return ~Crc32Update(0xFFFFFFFFu, file, size - CrcSize);
}

bool FileCrcHolds(const uint8_t* file, size_t size) {
    if (size < CrcSize) return false;
    return FileCrc(file, size) == ByteView(file, size).U32(size - CrcSize);
}

std::string FileHeaderText(const uint8_t* file, size_t size, size_t limit) {
    size_t n = std::min(size, limit);
    const uint8_t* end = std::find(file, file + n, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(file), static_cast<size_t>(end - file));
}

FirmwareImage::FirmwareImage() = default;

FirmwareImage::~FirmwareImage() {
    Clear();
}

uint8_t* FirmwareImage::Base() {
    // Not zeroed: only what a frame decrypted into it is ever read.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
    return buffer_.get() + Margin;
}

const uint8_t* FirmwareImage::Data() const {
    static constexpr uint8_t empty = 0;
    return buffer_ ? buffer_.get() + Margin : &empty;
}

bool FirmwareImage::Append(const uint8_t* bytes, size_t count) {
    if (count > ImageCapacity - length_) return false;
    if (count) std::memcpy(Base() + length_, bytes, count);
    length_ += count;
    return true;
}

void FirmwareImage::Clear() {
    if (buffer_) Wipe(buffer_.get() + Margin, length_);
    length_ = 0;
}

struct FrameDecryptor::Impl {
    EVP_CIPHER_CTX* ctx = nullptr;
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 16> iv{};
    ~Impl() {
        EVP_CIPHER_CTX_free(ctx);
        OPENSSL_cleanse(key.data(), key.size());
        OPENSSL_cleanse(iv.data(), iv.size());
    }
};

FrameDecryptor::FrameDecryptor(const ProtocolConstants& constants) : impl_(new Impl) {
    impl_->key = constants.FirmwareKey;
    impl_->iv = constants.FirmwareIv;
    impl_->ctx = EVP_CIPHER_CTX_new();
    Reset();
}

FrameDecryptor::~FrameDecryptor() = default;

bool FrameDecryptor::Reset() {
    if (!impl_->ctx) return false;
    if (EVP_DecryptInit_ex(impl_->ctx, EVP_aes_256_cbc(), nullptr, impl_->key.data(),
                           impl_->iv.data()) != 1)
        return false;
    // Frames are whole blocks; nothing is padded, so nothing is held back between calls.
    return EVP_CIPHER_CTX_set_padding(impl_->ctx, 0) == 1;
}

bool FrameDecryptor::Decrypt(const uint8_t* in, size_t count, uint8_t* out) {
    if (!impl_->ctx || count % BlockSize != 0) return false;
    if (count == 0) return true;
    int written = 0;
    if (EVP_DecryptUpdate(impl_->ctx, out, &written, in, static_cast<int>(count)) != 1)
        return false;
    return static_cast<size_t>(written) == count;
}

DecodeOutcome DecodeFirmware(const ProtocolConstants& constants, FrameDecryptor& decryptor,
                             const uint8_t* stream, size_t length, FirmwareImage& image) {
    DecodeOutcome out;
    ByteView s(stream, length);
    uint8_t* base = image.Base();
    size_t pos = 0;
    // A single trailing byte cannot hold a length field; it ends the stream.
    while (s.Has(pos, 2) && out.Result == DecodeOk) {
        size_t n = s.U16BE(pos);
        if (n < 2) {
            out.Result = DecodeLengthTooSmall;
        } else if (n > MaxFrameLength) {
            out.Result = DecodeLengthTooLarge;
        } else if (n == 2 || (n - 2) % BlockSize != 0) {
            out.Result = DecodeLengthNotBlocks;
        }
        if (out.Result != DecodeOk) {
            out.ErrorPosition = pos;
            break;
        }
        // A cut last frame: decrypt the whole blocks that are there.
        size_t available = std::min(n - 2, length - pos - 2);
        size_t count = available - available % BlockSize;
        if (count == 0) break;
        ++out.FrameCount;
        // Decrypted Lead bytes before the image's end (into the margin for the first
        // frame); the image bytes it covers are kept aside and put back.
        uint8_t* at = base + image.length_ - Lead;
        uint8_t kept[Lead];
        std::memcpy(kept, at, Lead);
        size_t taken = 0;
        if (!decryptor.Decrypt(stream + pos + 2, count, at) ||
            std::memcmp(at, constants.FrameCheck.data(), 4) != 0) {
            out.Result = DecodeBadCheckValue;
        } else {
            out.Result = WalkRecords(at, count, ImageCapacity - image.length_, taken);
        }
        std::memcpy(at, kept, Lead);
        image.length_ += taken;
        // Whatever else the frame held (headers, skipped records) is wiped.
        uint8_t* end = base + image.length_;
        if (at + count > end) Wipe(end, static_cast<size_t>(at + count - end));
        if (out.Result != DecodeOk) out.ErrorPosition = pos;
        pos += n + 2;
    }
    out.ImageLength = image.Length();
    return out;
}

} // namespace firmware
