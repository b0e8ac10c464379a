/*
 * Builds a report on one firmware file in three passes. First it reads the header model, the
 * CRC-32 and the hex-decoded stream. It then walks the frames the way the upload does. Last, it
 * decrypts the whole stream with a fresh decryptor to get the image length and the version text.
 * Of the two error sources, the one at the smaller stream offset is kept. A file shorter than
 * MinFileSize reports only its model.
 */
#include "core/firmware/Inspect.h"

#include "core/firmware/Frames.h"
#include "core/firmware/Version.h"

namespace firmware {

FirmwareInfo InspectFirmware(const ProtocolConstants& constants, const uint8_t* file, size_t length,
                             size_t maxPart) {
    FirmwareInfo info;
    info.Model = FileHeaderText(file, length, HeaderSize);
    if (length < MinFileSize) return info;
    info.LongEnough = true;
    info.CrcHolds = FileCrcHolds(file, length);
    std::vector<uint8_t> stream = FileFrameStream(file, length, &info.HexComplete);
    info.StreamLength = stream.size();

    // The upload's view: CRC-16 and size of every frame, in order. A frame too large to
    // send is named but does not hide the frames after it.
    size_t pos = 0;
    while (pos < stream.size()) {
        // Passing MaxFrameLength keeps CheckFrame from judging size. The maxPart test follows, so
        // an oversized frame is recorded but the walk goes on.
        FrameSpan span = CheckFrame(stream.data(), stream.size(), pos, MaxFrameLength);
        if (span.Fault == FrameSound && span.PartLength > maxPart) span.Fault = FrameTooLarge;
        if (span.Fault != FrameSound && !info.FrameError) {
            info.FrameError = true;
            info.FrameErrorText = FrameFaultText(span.Fault);
            info.FrameErrorPosition = pos;
        }
        // A cut, empty or CRC-wrong frame gives no trustworthy next offset, so the walk ends
        // there.
        if (span.Fault != FrameSound && span.Fault != FrameTooLarge) break;
        ++info.FrameCount;
        pos = span.Next;
    }

    // The decoder's view: lengths, check values, records.
    FrameDecryptor decryptor(constants);
    FirmwareImage image;
    DecodeOutcome outcome =
        DecodeFirmware(constants, decryptor, stream.data(), stream.size(), image);
    info.ImageLength = outcome.ImageLength;
    if (outcome.Result == DecodeOk) {
        info.Version = FindVersionText(constants.CodeChangeConstant, image.Data(), image.Length());
    } else if (!info.FrameError || outcome.ErrorPosition < info.FrameErrorPosition) {
        info.FrameError = true;
        info.FrameErrorText = DecodeResultText(outcome.Result);
        info.FrameErrorPosition = outcome.ErrorPosition;
    }
    image.Clear();
    return info;
}

} // namespace firmware
