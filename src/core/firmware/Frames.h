#pragma once
// Firmware files (".enc") and the frames inside them.
//
// File, in file order (L = file length):
//   0       16      model name of the lamp, zero-terminated text
//   16      L - 20  the frame stream as hexadecimal text, two digits a byte, first byte first
//   L - 4   4       CRC-32 (start 0xFFFFFFFF, complemented) of bytes 0 .. L - 5, LSB first
//
// Frame, back to back in the stream:
//   0       2       N, big-endian; the encrypted part is N - 2 bytes (whole 16-byte blocks)
//   2       N - 2   AES-256-CBC encrypted part; the chain runs on from the previous frame
//   N       2       CRC-16/XMODEM (initial value 0) of the encrypted part, big-endian
//
// Decrypted frame:
//   0       4       check value (the configured FrameCheck), compared as stored
//   4       ...     records until one of type 0:
//                     type 4: [1..4] unused, [5..8] n (LE), [9 .. 8+n] image data
//                     type 6: same shape, skipped
//                     types 2, 3, 5, 7, 8, 9: 9 bytes, skipped
//                     type 1 and 10..255: 1 byte, skipped

#include "core/config/Constants.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace firmware {

constexpr size_t HeaderSize = 16;
constexpr size_t CrcSize = 4;
constexpr size_t MinFileSize = HeaderSize + CrcSize;
constexpr size_t MaxFrameLength = 4096; // N above this is refused (largest valid N: 4082)
constexpr size_t BlockSize = 16;
constexpr size_t ImageCapacity = 0x80000;
constexpr size_t RecordHeaderSize = 9;
// One command message carries at most 1551 data bytes: the largest frame part to send.
constexpr size_t MaxFramePart = 1551;
// Genuine files are about 1 MiB at most; anything far larger is refused unread.
constexpr size_t MaxFileSize = 16u << 20;

// DecodeFirmware results. The callers only test for non-zero.
enum DecodeResult : int {
    DecodeOk = 0,
    DecodeLengthTooSmall = 3,  // N < 2
    DecodeLengthTooLarge = 4,  // N > 4096
    DecodeLengthNotBlocks = 5, // N - 2 not a positive multiple of 16
    DecodeBadCheckValue = 6,   // decrypted frame does not start with the check value
    DecodeRecordOverrun = 7,   // a type-4 record's data runs past the end of its frame
    DecodeImageOverflow = 8,   // the image would grow past ImageCapacity
};

const char* DecodeResultText(int result);

// Reads a whole regular file; false when it cannot be read or is larger than `limit`, with
// the reason in `why` when given ("not a file", "larger than 16 MiB", ...).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = MaxFileSize,
                   std::string* why = nullptr);

// Two hexadecimal digits per byte, either case. Conversion stops at the first character
// that is not a digit; a lone last digit is dropped. `complete` tells whether every
// character was used.
std::vector<uint8_t> HexToBytes(const uint8_t* text, size_t count, bool* complete = nullptr);

// The frame stream of a whole file (empty when the file is shorter than MinFileSize).
std::vector<uint8_t> FileFrameStream(const uint8_t* file, size_t size, bool* complete = nullptr);

// Whether the file's last four bytes hold the CRC-32 of the rest.
bool FileCrcHolds(const uint8_t* file, size_t size);
uint32_t FileCrc(const uint8_t* file, size_t size); // over bytes 0 .. size - 5

// Header text: the first bytes up to the first zero, at most `limit` of them.
std::string FileHeaderText(const uint8_t* file, size_t size, size_t limit = 255);

// Whether `n` is the length field of a valid frame.
inline bool FrameLengthValid(size_t n) {
    return n > 2 && n <= MaxFrameLength && (n - 2) % BlockSize == 0;
}

class FrameDecryptor;
struct DecodeOutcome;
class FirmwareImage;
DecodeOutcome DecodeFirmware(const ProtocolConstants& constants, FrameDecryptor& decryptor,
                             const uint8_t* stream, size_t length, FirmwareImage& image);

// Decrypted firmware image; at most ImageCapacity bytes, wiped when cleared or destroyed.
// Frames are decrypted straight into it (see DecodeFirmware): a record's data usually lands
// where it belongs and is never copied.
class FirmwareImage {
  public:
    FirmwareImage();
    ~FirmwareImage();
    FirmwareImage(const FirmwareImage&) = delete;
    FirmwareImage& operator=(const FirmwareImage&) = delete;

    const uint8_t* Data() const;
    size_t Length() const { return length_; }
    bool Append(const uint8_t* bytes, size_t count); // false when it would overflow
    void Clear();

  private:
    friend DecodeOutcome DecodeFirmware(const ProtocolConstants&, FrameDecryptor&, const uint8_t*,
                                        size_t, FirmwareImage&);
    // Room before the image for a frame's check value and first record header, and after
    // it for the rest of the largest frame.
    static constexpr size_t Margin = 16;
    static constexpr size_t BufferSize = Margin + ImageCapacity + MaxFrameLength;
    uint8_t* Base(); // the image's first byte; the buffer is made on first use

    std::unique_ptr<uint8_t[]> buffer_;
    size_t length_ = 0;
};

// AES-256-CBC decryption whose chain runs on across calls until Reset.
class FrameDecryptor {
  public:
    explicit FrameDecryptor(const ProtocolConstants& constants);
    ~FrameDecryptor();
    FrameDecryptor(const FrameDecryptor&) = delete;
    FrameDecryptor& operator=(const FrameDecryptor&) = delete;

    // Expands the key and loads the initialisation vector again.
    bool Reset();
    // `count` must be a multiple of BlockSize; `out` may equal `in`.
    bool Decrypt(const uint8_t* in, size_t count, uint8_t* out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What the upload finds at a frame before sending it.
enum FrameFault : int {
    FrameSound = 0,
    FrameCrcWrong, // CRC-16 of the encrypted part does not match
    FrameCut,      // the frame runs past the end of the stream
    FrameEmpty,    // N <= 2: nothing to send
    FrameTooLarge, // more encrypted bytes than `maxPart`
};

const char* FrameFaultText(int fault);

// Checks the frame at `pos` of a stream of `length` bytes the way the upload does.
// On FrameSound, `part` and `partLength` give its encrypted part and `next` the offset
// after its CRC.
struct FrameSpan {
    FrameFault Fault = FrameSound;
    size_t Part = 0;
    size_t PartLength = 0;
    size_t Next = 0;
};
FrameSpan CheckFrame(const uint8_t* stream, size_t length, size_t pos, size_t maxPart);

struct DecodeOutcome {
    int Result = DecodeOk;
    size_t ImageLength = 0;
    size_t FrameCount = 0;    // frames decrypted, the failing one included
    size_t ErrorPosition = 0; // stream offset of the failing frame
};

// Decrypts the frames of one stream with the running chain of `decryptor` (reset it
// first for a new file) and appends the type-4 record data to `image`. A frame cut short
// by the end of the stream is read as far as its whole blocks go.
DecodeOutcome DecodeFirmware(const ProtocolConstants& constants, FrameDecryptor& decryptor,
                             const uint8_t* stream, size_t length, FirmwareImage& image);

} // namespace firmware
