/*
 * Checks the reading side of firmware files: version extraction from whole files, frame-stream
 * decoding into an image with result codes and error positions, the AES-256-CBC decryptor, hex
 * text conversion, the file header and CRC-32, and the per-frame checks used for upload. The
 * fixtures encrypt and wrap hand-made plain frames, so each case can place a record, a bad length
 * field or a cut tail exactly where it needs it. A FrameDecryptor carries its chain from frame to
 * frame, so each decode gets a new or reset decryptor.
 */
#include "core/firmware/Frames.h"

#include "FirmwareFixtures.h"

#include "core/firmware/Version.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace fwtest;
using firmware::DecodeFirmware;
using firmware::FirmwareImage;
using firmware::FrameDecryptor;

// Reads the version from the whole file, header and CRC-32 included, as a loaded file would be.
std::string VersionOf(const Bytes& file) {
    return firmware::ExtractFirmwareVersion(Constants(), file.data(), file.size());
}

// Image frames holding `version` before the tag, preceded by some firmware bytes.
Bytes VersionStream(const std::string& version, size_t perFrame = 40) {
    // 30 filler bytes, the 8-byte version and the tag form one image cut into 40-byte records, so
    // the text and tag can fall across a frame boundary.
    return Stream(ImageFrames(Cat({Bytes(30, 0xA5), Version8(version), Tag()}), perFrame));
}

// Lower-cases the hex digits after the header, all of them or every other one, stopping before the
// last four bytes. After the CRC-32 is resealed, the version must still be found.
Bytes CaseMixed(Bytes file, bool alternate) {
    for (size_t i = firmware::HeaderSize, k = 0; i + 4 < file.size(); ++i, ++k)
        if (!alternate || k % 2) file[i] = static_cast<uint8_t>(std::tolower(file[i]));
    Reseal(file);
    return file;
}

TEST(FirmwareVersion, FilesAndTheirVersions) {
    const Bytes good = File(VersionStream("v1.31"));
    // Drops the CRC-32 trailer, appends one hex digit, adds four bytes back and reseals, giving an
    // odd digit count before the CRC.
    Bytes oddText(good.begin(), good.end() - 4);
    oddText.push_back('7');
    oddText.resize(oddText.size() + 4);
    Reseal(oddText);
    Bytes strayByte = File(Cat({VersionStream("v1.31"), Bytes{0x00}}));
    // Cut the CRC-16 and half of the last frame's text away, keeping the blocks with the tag.
    Bytes cutStream = Stream({PlainFrame(Record(4, Bytes(20, 1))),
                              PlainFrame(Record(4, Cat({Version8("v4.56"), Tag()})), 96)});
    // Leaves 56 of the second frame's 96 data bytes, three whole blocks that still hold the
    // version and tag.
    cutStream.resize(cutStream.size() - 2 - 40);
    Bytes badCheck = PlainFrame(Record(4, Cat({Version8("v1.31"), Tag()})));
    // Flipping the first plain byte spoils frame 2's check value before encryption.
    badCheck[0] ^= 0xFF;
    Bytes withZero = Text("v1");
    withZero.resize(8, 0);
    withZero[4] = 'x'; // after the zero: not part of the text

    // A decode fault after the version's frame, such as any bad length field, empties the result,
    // while a tail too short to be a frame does not. A tag at image offset 8 yields nothing, one
    // at offset 9 gives the eight bytes before it, and with two tags the later one wins.
    struct Case {
        const char* name;
        Bytes file;
        std::string expected;
    } cases[] = {
        {"good file", good, "v1.31"},
        {"19 bytes", Bytes(good.begin(), good.begin() + 19), ""},
        {"20 bytes, no frames", File({}), ""},
        {"one-block frames (N = 18)", fwtest::Packed("v2.07", 40, 18), "v2.07"},
        {"then N = 2", File(Cat({VersionStream("v1.31"), Bytes{0x00, 0x02, 0, 0}})), ""},
        {"then N = 17", File(Cat({VersionStream("v1.31"), Bytes{0x00, 0x11}, Bytes(17, 0)})), ""},
        {"then N = 4097", File(Cat({VersionStream("v1.31"), Bytes{0x10, 0x01}, Bytes(64, 0)})), ""},
        {"then N = 0", File(Cat({VersionStream("v1.31"), Bytes{0x00, 0x00, 0, 0}})), ""},
        {"two tags: the later wins",
         File(Stream(ImageFrames(
             Cat({Bytes(12, 1), Version8("v1.10"), Tag(), Version8("v2.22"), Tag(), Bytes(5, 2)}),
             30))),
         "v2.22"},
        {"tag at byte 8",
         File(Stream(ImageFrames(Cat({Text("v9.99xyz"), Tag(), Bytes(20, 3)}), 30))), ""},
        {"tag at byte 9",
         File(Stream(ImageFrames(Cat({Text("_v9.99xyz"), Tag(), Bytes(20, 3)}), 30))), "v9.99xyz"},
        {"no tag", File(Stream(ImageFrames(Bytes(200, 9), 64))), ""},
        {"zero ends the text", File(Stream(ImageFrames(Cat({Bytes(9, 4), withZero, Tag()}), 64))),
         "v1"},
        {"lower-case digits", CaseMixed(good, false), "v1.31"},
        {"mixed-case digits", CaseMixed(good, true), "v1.31"},
        {"odd digit count", oddText, "v1.31"},
        {"lone trailing stream byte", strayByte, "v1.31"},
        {"last frame cut short", File(cutStream), "v4.56"},
        {"wrong check value in frame 2",
         File(Stream({PlainFrame(Record(4, Bytes(40, 1))), badCheck})), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionOf(c.file), c.expected) << c.name;
}

// The result code, the stream offset of the failing frame's length field (checked only for
// failures), and the image bytes gathered before the walk stopped.
struct DecodeCase {
    const char* name;
    Bytes stream;
    int result;
    size_t errorPosition;
    size_t imageLength;
};

// N is read big-endian from two bytes after the last frame, and the failing offset is that length
// field. The 20 + 7 = 27 image bytes decoded before it are kept. An N of 1 is too small, 2 and 17
// are not whole blocks plus a CRC-16, and 4097 is reported as too large rather than misaligned.
TEST(FirmwareDecode, ResultCodesPositionsAndImage) {
    const Bytes two =
        Stream({PlainFrame(Record(4, Bytes(20, 1))), PlainFrame(Record(4, Bytes(7, 2)))});
    const size_t afterTwo = two.size();
    // A type-4 record whose data or header runs past its frame is an overrun, while a type-6
    // overrun only ends that frame's walk. Only type-4 data reaches the image: in the mixed case
    // the 4 + 1 bytes give 5. A type 0 ends the frame's records, and a stream tail too short for a
    // whole frame is not an error.
    DecodeCase cases[] = {
        {"two frames", two, firmware::DecodeOk, 0, 27},
        {"N = 1", Cat({two, Bytes{0x00, 0x01, 0, 0}}), firmware::DecodeLengthTooSmall, afterTwo,
         27},
        {"N = 2", Cat({two, Bytes{0x00, 0x02, 0, 0}}), firmware::DecodeLengthNotBlocks, afterTwo,
         27},
        {"N = 17", Cat({two, Bytes{0x00, 0x11}, Bytes(17, 0)}), firmware::DecodeLengthNotBlocks,
         afterTwo, 27},
        {"N = 4097", Cat({two, Bytes{0x10, 0x01}}), firmware::DecodeLengthTooLarge, afterTwo, 27},
        {"check value wrong", Stream({Cat({Bytes{1, 2, 3, 4}, Bytes(12, 0)})}),
         firmware::DecodeBadCheckValue, 0, 0},
        {"record data past its frame", Stream({PlainFrame(Record(4, Bytes(3, 1), 200))}),
         firmware::DecodeRecordOverrun, 0, 0},
        {"record header past its frame", Stream({PlainFrame(Cat({Bytes(22, 1), Bytes{4}}))}),
         firmware::DecodeRecordOverrun, 0, 0},
        {"skipped record past its frame ends the walk",
         Stream({PlainFrame(Cat({Record(4, Bytes(2, 7)), Record(6, Bytes(2, 1), 500)}))}),
         firmware::DecodeOk, 0, 2},
        {"short and skipped records",
         Stream({PlainFrame(Cat({Bytes{1, 10, 255}, Bytes{2, 9, 9, 9, 9, 9, 9, 9, 9},
                                 Record(6, Bytes(5, 8)), Record(4, Bytes(4, 6)),
                                 Bytes{9, 0, 0, 0, 0, 5, 0, 0, 0}, Record(4, Bytes(1, 5))}))}),
         firmware::DecodeOk, 0, 5},
        {"records stop at type 0",
         Stream({PlainFrame(Cat({Record(4, Bytes(3, 1)), Bytes{0}, Record(4, Bytes(3, 2))}))}),
         firmware::DecodeOk, 0, 3},
        {"stream ends inside a length field", Cat({two, Bytes{0x00}}), firmware::DecodeOk, 0, 27},
        {"stream ends after a length field", Cat({two, Bytes{0x00, 0x12}}), firmware::DecodeOk, 0,
         27},
        {"frame cut inside its first block", Cat({two, Bytes{0x00, 0x12}, Bytes(15, 0)}),
         firmware::DecodeOk, 0, 27},
    };
    // A new decryptor per case, because the chain would otherwise carry over from the previous
    // stream.
    for (const auto& c : cases) {
        FrameDecryptor d(Constants());
        FirmwareImage image;
        auto out = DecodeFirmware(Constants(), d, c.stream.data(), c.stream.size(), image);
        EXPECT_EQ(out.Result, c.result) << c.name;
        if (c.result != firmware::DecodeOk) {
            EXPECT_EQ(out.ErrorPosition, c.errorPosition) << c.name;
        }
        EXPECT_EQ(out.ImageLength, c.imageLength) << c.name;
        // The image object must hold exactly the reported length, failures included.
        EXPECT_EQ(image.Length(), c.imageLength) << c.name;
    }
}

// Records append in stream order across frames; the type-6 record in between adds nothing, giving
// 40 + 25 bytes.
TEST(FirmwareDecode, ImageContentFollowsTheRecordsInOrder) {
    Bytes a(40, 0), b(25, 0);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(200 - i);
    Bytes s = Stream(
        {PlainFrame(Cat({Record(4, a), Record(6, Bytes(9, 0xEE))})), PlainFrame(Record(4, b))});
    FrameDecryptor d(Constants());
    FirmwareImage image;
    ASSERT_EQ(DecodeFirmware(Constants(), d, s.data(), s.size(), image).Result, 0);
    EXPECT_EQ(Bytes(image.Data(), image.Data() + image.Length()), Cat({a, b}));
}

TEST(FirmwareDecode, ChainRunsThroughFramesAndRestartsPerFile) {
    Bytes s = Stream({PlainFrame(Record(4, Bytes(20, 1))), PlainFrame(Record(4, Bytes(20, 2)))});
    // Two length bytes plus N give the offset of the second frame's length field.
    size_t second = 2 + static_cast<size_t>(s[0] << 8 | s[1]);
    FrameDecryptor d(Constants());
    FirmwareImage image;
    // The second frame alone, from a fresh vector, does not decrypt to the check value.
    auto alone = DecodeFirmware(Constants(), d, s.data() + second, s.size() - second, image);
    EXPECT_EQ(alone.Result, firmware::DecodeBadCheckValue);
    // Without a reset the chain would carry on from the failed frame.
    ASSERT_TRUE(d.Reset());
    // Empties the image before the second decode, so 40 counts only this run.
    image.Clear();
    auto whole = DecodeFirmware(Constants(), d, s.data(), s.size(), image);
    EXPECT_EQ(whole.Result, firmware::DecodeOk);
    EXPECT_EQ(whole.ImageLength, 40u);
}

TEST(FirmwareDecode, ImageLargerThanTheBufferIsRefused) {
    // 129 largest frames of 4066 data bytes: 524514 bytes, over 0x80000.
    std::vector<Bytes> frames = ImageFrames(Bytes(129 * 4066, 0x3C), 4066);
    // Each plain frame is 4080 bytes, so in the stream it takes 2 + 4080 + 2 = 4084.
    ASSERT_EQ(frames[0].size(), 4080u);
    Bytes s = Stream(frames);
    FrameDecryptor d(Constants());
    FirmwareImage image;
    auto out = DecodeFirmware(Constants(), d, s.data(), s.size(), image);
    EXPECT_EQ(out.Result, firmware::DecodeImageOverflow);
    // The 129th frame starts at 128 * 4084. The 128 frames before it gave 520448 bytes, and its
    // 4066 more would pass 524288.
    EXPECT_EQ(out.ErrorPosition, 128u * 4084u);
    EXPECT_EQ(out.ImageLength, 128u * 4066u);
}

TEST(FirmwareDecode, DecryptorIsAes256CbcWithARunningChain) {
    // Public AES-256-CBC test vector.
    ProtocolConstants k;
    const char* key = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
    auto hex = [](const char* t) {
        return firmware::HexToBytes(reinterpret_cast<const uint8_t*>(t), std::strlen(t));
    };
    Bytes kb = hex(key), iv = hex("000102030405060708090a0b0c0d0e0f");
    std::copy(kb.begin(), kb.end(), k.FirmwareKey.begin());
    std::copy(iv.begin(), iv.end(), k.FirmwareIv.begin());
    Bytes cipher = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    Bytes plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    FrameDecryptor d(k);
    // Decrypting 16 bytes and then 48 in separate calls matches the vector only if the chain runs
    // across calls.
    Bytes out(64);
    ASSERT_TRUE(d.Decrypt(cipher.data(), 16, out.data()));
    ASSERT_TRUE(d.Decrypt(cipher.data() + 16, 48, out.data() + 16));
    EXPECT_EQ(out, plain);
    // A length that is not whole 16-byte blocks is refused.
    EXPECT_FALSE(d.Decrypt(cipher.data(), 15, out.data()));
    // Reset returns to the configured IV, so the first block decrypts to the first plain block
    // again.
    ASSERT_TRUE(d.Reset());
    ASSERT_TRUE(d.Decrypt(cipher.data(), 16, out.data()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
}

// Conversion stops at the first non-hex character or at a lone last digit, keeping the bytes
// before it and reporting it incomplete; letters of either case are read.
TEST(FirmwareText, HexadecimalConversion) {
    struct Case {
        const char* text;
        Bytes bytes;
        bool complete;
    } cases[] = {
        {"", {}, true},           {"0aFf9B", {0x0A, 0xFF, 0x9B}, true},
        {"0a1", {0x0A}, false},   {"0aZZ11", {0x0A}, false},
        {"0a 11", {0x0A}, false}, {"g0", {}, false},
    };
    for (const auto& c : cases) {
        // Starting from the opposite value shows that HexToBytes writes the flag every time.
        bool complete = !c.complete;
        Bytes out = firmware::HexToBytes(reinterpret_cast<const uint8_t*>(c.text),
                                         std::strlen(c.text), &complete);
        EXPECT_EQ(out, c.bytes) << c.text;
        EXPECT_EQ(complete, c.complete) << c.text;
    }
}

// The header text ends at its zero byte, and flipping file byte 20 makes the CRC-32 check fail.
TEST(FirmwareText, HeaderTextAndFileCrc) {
    Bytes file = File(VersionStream("v1.00"), "VLM-2256");
    EXPECT_EQ(firmware::FileHeaderText(file.data(), file.size()), "VLM-2256");
    EXPECT_TRUE(firmware::FileCrcHolds(file.data(), file.size()));
    file[20] ^= 1;
    EXPECT_FALSE(firmware::FileCrcHolds(file.data(), file.size()));
    // A header without a zero is cut at the limit and never read past the file.
    Bytes noZero(7, 'A');
    EXPECT_EQ(firmware::FileHeaderText(noZero.data(), noZero.size()), "AAAAAAA");
    // Three bytes cannot hold the four-byte CRC, so the check fails.
    EXPECT_FALSE(firmware::FileCrcHolds(noZero.data(), 3));
}

// CheckFrame judges one frame at a stream offset. An N of 0 to 2 is empty, and missing bytes or a
// cut length field is reported as cut. maxPart bounds the encrypted part between the length field
// and the CRC-16: the 1600-byte record gives a 1616-byte part, over 1551 but within 4094.
TEST(FirmwareFrames, UploadChecksOfOneFrame) {
    Bytes good = Stream({PlainFrame(Record(4, Bytes(40, 1)))}); // N = 66
    Bytes badCrc = good;
    badCrc[10] ^= 0x40;
    Bytes big = Stream({PlainFrame(Record(4, Bytes(1600, 1)))});
    struct Case {
        const char* name;
        Bytes stream;
        size_t maxPart;
        int fault;
    } cases[] = {
        {"sound", good, 1551, firmware::FrameSound},
        {"CRC wrong", badCrc, 1551, firmware::FrameCrcWrong},
        {"cut", Bytes(good.begin(), good.end() - 1), 1551, firmware::FrameCut},
        {"length field cut", Bytes{0x00}, 1551, firmware::FrameCut},
        {"N = 0", Bytes{0, 0, 0, 0}, 1551, firmware::FrameEmpty},
        {"N = 1", Bytes{0, 1, 0, 0}, 1551, firmware::FrameEmpty},
        {"N = 2", Bytes{0, 2, 0, 0}, 1551, firmware::FrameEmpty},
        {"larger than a command", big, 1551, firmware::FrameTooLarge},
        {"large but allowed", big, 4094, firmware::FrameSound},
    };
    for (const auto& c : cases) {
        auto span = firmware::CheckFrame(c.stream.data(), c.stream.size(), 0, c.maxPart);
        EXPECT_EQ(span.Fault, c.fault) << c.name;
        // A sound frame's part starts after the 2 length bytes and ends before the 2-byte CRC-16,
        // hence size - 4; Next points just past the frame.
        if (c.fault == firmware::FrameSound) {
            EXPECT_EQ(span.Part, 2u) << c.name;
            EXPECT_EQ(span.Next, c.stream.size()) << c.name;
            EXPECT_EQ(span.PartLength, c.stream.size() - 4) << c.name;
        }
    }
}

} // namespace
