/*
 * Packs generated images into firmware files and reads them back. Inspection must recover the
 * model, version, lengths and frame count; decoding must return the image bytes followed by the
 * version; invalid requests must be refused with a message; and damage to a packed file must be
 * reported at the frame that holds it. Files come from the fixture's Packed, which fills the image
 * with i * 7 + 3.
 */
#include "core/firmware/Pack.h"

#include "FirmwareFixtures.h"

#include "core/firmware/Frames.h"
#include "core/firmware/Inspect.h"

#include <gtest/gtest.h>

namespace {

using namespace fwtest;

// The largest encrypted part one command takes, as passed to CheckFrame and InspectFirmware.
constexpr size_t CommandPart = 1551;

TEST(FirmwarePack, PackedFilesReadBackThroughInspection) {
    struct Case {
        size_t imageSize;
        size_t frameLength;
        const char* version;
    } cases[] = {
        {1, 18, "v1.31"},
        {100, 18, "v0.00"},
        {5000, 1026, "v1.2"},
        {70000, 1538, "12345678"},
        {firmware::ImageCapacity - 24, 4082, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageSize);
        Bytes file = Packed(c.version, c.imageSize, c.frameLength, "VLM-2256");
        auto info = firmware::InspectFirmware(Constants(), file.data(), file.size(), 4080);
        // Packing adds 24 bytes after the image, starting with the version text, and a frame of
        // length N holds N - 16 image bytes. A 1-byte image at N = 18 gives 25 bytes in 13 frames
        // of 2. The last case fills ImageCapacity exactly.
        const size_t image = c.imageSize + 24, perFrame = c.frameLength - 16;
        EXPECT_EQ(info.Model, "VLM-2256");
        EXPECT_EQ(info.Version, c.version);
        EXPECT_TRUE(info.CrcHolds);
        EXPECT_TRUE(info.HexComplete);
        EXPECT_FALSE(info.FrameError) << info.FrameErrorText;
        EXPECT_EQ(info.ImageLength, image);
        EXPECT_EQ(info.FrameCount, (image + perFrame - 1) / perFrame);
        // After the header the file is hex text, two digits per stream byte, with 20 bytes of
        // header and CRC-32 outside the stream.
        EXPECT_EQ(info.StreamLength, (file.size() - 20) / 2);
    }
}

TEST(FirmwarePack, ImageBytesComeBackExactly) {
    Bytes file = Packed("v3.01", 3000, 530);
    Bytes stream = firmware::FileFrameStream(file.data(), file.size());
    firmware::FrameDecryptor d(Constants());
    firmware::FirmwareImage image;
    auto out = firmware::DecodeFirmware(Constants(), d, stream.data(), stream.size(), image);
    ASSERT_EQ(out.Result, 0);
    ASSERT_EQ(image.Length(), 3024u);
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(image.Data()[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Data()) + 3000, 5), "v3.01");
    // No frame carries more than one command can hold when packed with the default size.
    Bytes def = Packed("v3.01", 9000, firmware::DefaultFrameLength);
    Bytes ds = firmware::FileFrameStream(def.data(), def.size());
    // Walks the stream frame by frame through Next and stops at the first frame that is not sound.
    for (size_t pos = 0; pos < ds.size();) {
        auto span = firmware::CheckFrame(ds.data(), ds.size(), pos, CommandPart);
        ASSERT_EQ(span.Fault, firmware::FrameSound) << pos;
        pos = span.Next;
    }
}

// Refused requests: a frame length that is not whole blocks plus 2 or is over the maximum (17,
// 4098, 2), a 16-character or unprintable model, a version over 8 bytes, an empty image, and
// ImageCapacity - 23 bytes, one over once the 24 added bytes are counted.
TEST(FirmwarePack, RequestsThatCannotMakeAFileAreRefused) {
    struct Case {
        const char* name;
        firmware::PackRequest request;
    } cases[] = {
        {"frame size 17", {"VLM-2256", "v1.00", Bytes(10, 1), 17}},
        {"frame size 4098", {"VLM-2256", "v1.00", Bytes(10, 1), 4098}},
        {"frame size 2", {"VLM-2256", "v1.00", Bytes(10, 1), 2}},
        {"model of 16", {"VLM-2256-ABCDEFG", "v1.00", Bytes(10, 1), 1026}},
        {"unprintable model", {"VLM\n2256", "v1.00", Bytes(10, 1), 1026}},
        {"version of 9", {"VLM-2256", "v1.000000", Bytes(10, 1), 1026}},
        {"empty image", {"VLM-2256", "v1.00", {}, 1026}},
        {"image too large", {"VLM-2256", "v1.00", Bytes(firmware::ImageCapacity - 23, 1), 1026}},
    };
    for (const auto& c : cases) {
        Bytes file;
        std::string error;
        EXPECT_FALSE(firmware::PackFirmware(Constants(), c.request, file, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(FirmwareInspect, DamageIsReportedAtItsFrame) {
    Bytes file = Packed("v1.31", 3000, 1026);
    // The first frame's 2 length bytes plus its N of 1026.
    const size_t frame2 = 1028; // stream offset of the second frame
    struct Case {
        const char* name;
        size_t textOffset; // digit to change, counted in the hexadecimal text
        bool reseal;
        bool crcHolds;
        const char* error;
        size_t position;
        const char* version; // data damage leaves the records readable
    } cases[] = {
        {"first frame's data, CRC-32 left", 100, false, false, "frame CRC-16 wrong", 0, "v1.31"},
        {"second frame's data", 2 * (frame2 + 40), true, true, "frame CRC-16 wrong", frame2,
         "v1.31"},
        {"second frame's length", 2 * frame2 + 3, true, true, "frame CRC-16 wrong", frame2, ""},
        {"second frame's length to 2", 2 * frame2 + 1, true, true, "frame length too small", frame2,
         ""},
    };
    // Digit 1 of the second length turns 0x0402 into 0x0002, which is too small. Digit 3 turns it
    // into 0x0400, and that frame is then reported by its CRC-16. Either way the walk stops before
    // the third frame, which holds the version.
    for (const auto& c : cases) {
        Bytes f = file;
        // textOffset counts hex digits after the header, so stream byte k is digits 2k and 2k + 1.
        // Each edit swaps one digit with '0' or '1'; without a reseal the CRC-32 also fails, yet
        // frames are still checked.
        uint8_t& digit = f[firmware::HeaderSize + c.textOffset];
        digit = digit == '0' ? '1' : '0';
        if (c.reseal) Reseal(f);
        auto info = firmware::InspectFirmware(Constants(), f.data(), f.size(), CommandPart);
        EXPECT_EQ(info.CrcHolds, c.crcHolds) << c.name;
        EXPECT_TRUE(info.FrameError) << c.name;
        EXPECT_EQ(info.FrameErrorText, c.error) << c.name;
        EXPECT_EQ(info.FrameErrorPosition, c.position) << c.name;
        EXPECT_EQ(info.Version, c.version) << c.name;
    }
    // A frame that is sound but too large to send is named as such.
    Bytes big = Packed("v1.31", 3000, 2050);
    // With length 2050, the 3024 image bytes fit in two frames of 2034. The first frame's
    // 2048-byte part is over 1551, yet the version is still read.
    auto info = firmware::InspectFirmware(Constants(), big.data(), big.size(), CommandPart);
    EXPECT_EQ(info.FrameErrorText, "frame too large for one command");
    EXPECT_EQ(info.FrameErrorPosition, 0u);
    EXPECT_EQ(info.FrameCount, 2u);
    EXPECT_EQ(info.Version, "v1.31");
    // Shorter than a header and a CRC.
    auto tiny = firmware::InspectFirmware(Constants(), file.data(), 19, CommandPart);
    EXPECT_FALSE(tiny.LongEnough);
    EXPECT_EQ(tiny.Model, "VLM-2256");
}

} // namespace
