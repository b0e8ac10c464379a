/*
 * Exercises the firmware upload through UploadRig. It checks the progress and failure messages the
 * settings window receives, the frames the lamp's update mode took, and the lamp's version
 * afterwards. FrameStarts and Progress derive the expected messages from the file itself by
 * walking its frame stream. Failure cases script the lamp or damage the file, and each must leave
 * the lamp without an update. Further tests cover a lamp that changes address, stopping mid-upload
 * and the model and version checks made before an upload.
 */
#include "UploadRig.h"

#include "core/firmware/Frames.h"

#include <gtest/gtest.h>

namespace {

using namespace fwe2e;
using fwtest::Packed;

// Stream offsets where each frame starts, and the stream length.
std::vector<size_t> FrameStarts(const Bytes& file, size_t& total) {
    // FileFrameStream gives the byte stream that frames are read from; total receives its full
    // length even if the walk stops early.
    Bytes s = firmware::FileFrameStream(file.data(), file.size());
    total = s.size();
    std::vector<size_t> starts;
    // Each start is recorded before its frame is checked, so the walk includes the first unsound
    // frame and stops there.
    for (size_t pos = 0; pos < s.size();) {
        starts.push_back(pos);
        auto span = firmware::CheckFrame(s.data(), s.size(), pos, firmware::MaxFrameLength);
        if (span.Fault != firmware::FrameSound) break;
        pos = span.Next;
    }
    return starts;
}

// The 2625 sequence of a complete upload: 0/T, each later frame start/T, T/T.
std::vector<Msg> Progress(const Bytes& file) {
    size_t total = 0;
    auto starts = FrameStarts(file, total);
    std::vector<Msg> out;
    // For example, starts {0, 1028, 2056} and total 2560 give (0,2560), (1028,2560), (2056,2560)
    // and then (2560,2560).
    for (size_t s : starts)
        out.push_back({MsgFirmwareProgress, s, intptr_t(total)});
    out.push_back({MsgFirmwareProgress, total, intptr_t(total)});
    return out;
}

TEST(FirmwareUpload, SuccessReportsEveryFrameAndTheLampRestartsOnTheNewVersion) {
    UploadRig rig;
    rig.OpenSettings(PlainLamp);
    const Bytes file = Packed("v1.33", 5000, firmware::DefaultFrameLength);
    rig.Upload(file);
    // Of keeps only the settings window's messages of these two kinds, in order.
    EXPECT_EQ(rig.settings.Of(MsgFirmwareProgress, MsgFirmwareFailed), Progress(file));
    auto& mode = rig.Mode(PlainLamp);
    EXPECT_EQ(mode.Updates(), 1);
    // There is one progress message per frame plus the final one, so the number of frames taken is
    // the message count minus one.
    EXPECT_EQ(mode.FramesTaken(), Progress(file).size() - 1);
    // The 5000-byte image arrives at the lamp as 5024 bytes.
    EXPECT_EQ(mode.LastImage().size(), 5024u);
    EXPECT_EQ(rig.Lamp(PlainLamp).FirmwareVersion(), "v1.33");
    EXPECT_FALSE(mode.InUpdateMode());
    // A short last frame still ends with equal values.
    size_t total = 0;
    FrameStarts(file, total);
    // The total is not a multiple of DefaultFrameLength + 2, yet Progress still closed with
    // (total, total).
    EXPECT_NE(total % (firmware::DefaultFrameLength + 2), 0u);
}

TEST(FirmwareUpload, FailuresReportTheirReasonAndPosition) {
    const Bytes good = Packed("v1.33", 5000, firmware::DefaultFrameLength);
    size_t total = 0;
    const auto starts = FrameStarts(good, total);
    ASSERT_GE(starts.size(), 4u);
    Bytes badCrc = good;
    // A digit changed at file byte 40 without a reseal leaves the file CRC-32 wrong.
    badCrc[40] = badCrc[40] == '0' ? '1' : '0';
    // A digit inside a frame's encrypted part, the file's CRC-32 resealed.
    auto damagedAt = [&](size_t frame) {
        Bytes damaged = good;
        // HeaderSize + 2 * (start + 30) picks the file digit for stream byte 30 of the chosen
        // frame, at two file characters per stream byte.
        uint8_t& digit = damaged[firmware::HeaderSize + 2 * (starts[frame] + 30)];
        digit = digit == '0' ? '1' : '0';
        fwtest::Reseal(damaged);
        return damaged;
    };
    const size_t last = starts.size() - 1;
    // A frame length of 2050 makes each frame too large for one command.
    const Bytes tooLarge = Packed("v1.33", 5000, 2050);
    const Bytes emptyFrame = fwtest::File(Bytes{0x00, 0x02, 0x00, 0x00});

    // Damaged frames are reported at their own start, starts[2] or starts[last], while the other
    // failures report position 0. Only the silent lamp gets progress: frame 1 is taken, frame 2 is
    // announced, and the failure names starts[1].
    struct Case {
        const char* name;
        Bytes file;
        LampScript script;
        bool openLamp;
        std::vector<Msg> expected;
        size_t framesTaken;
    } cases[] = {
        {"file missing", {}, {}, true, {{MsgFirmwareFailed, 0, 0}}, 0},
        {"lamp refuses update mode (not opened)", good, {}, false, {{MsgFirmwareFailed, 1, 0}}, 0},
        {"lamp does not reopen",
         good,
         {.ignoreReopen = true},
         true,
         {{MsgFirmwareFailed, 2, 0}},
         0},
        {"file CRC-32 wrong", badCrc, {}, true, {{MsgFirmwareFailed, 4, 0}}, 0},
        // A damaged frame anywhere is found before the lamp hears of the update.
        {"damaged first frame", damagedAt(0), {}, true, {{MsgFirmwareFailed, 3, 0}}, 0},
        {"damaged third frame",
         damagedAt(2),
         {},
         true,
         {{MsgFirmwareFailed, 3, intptr_t(starts[2])}},
         0},
        {"damaged last frame",
         damagedAt(last),
         {},
         true,
         {{MsgFirmwareFailed, 3, intptr_t(starts[last])}},
         0},
        {"lamp falls silent at frame 2",
         good,
         {.silentAtFrame = 2},
         true,
         {{MsgFirmwareProgress, 0, intptr_t(total)},
          {MsgFirmwareProgress, starts[1], intptr_t(total)},
          {MsgFirmwareFailed, 5, intptr_t(starts[1])}},
         1},
        {"frames too large for one command", tooLarge, {}, true, {{MsgFirmwareFailed, 3, 0}}, 0},
        {"frame length of 2", emptyFrame, {}, true, {{MsgFirmwareFailed, 3, 0}}, 0},
        {"no frames at all", fwtest::File({}), {}, true, {{MsgFirmwareProgress, 0, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRig rig(c.script);
        if (c.openLamp) {
            rig.OpenSettings(PlainLamp);
        } else {
            // Only the address is set, so the lamp is never opened before the upload.
            WorkerHold hold(rig.worker);
            rig.worker.LampAddress = PlainLamp;
        }
        rig.Upload(c.file);
        EXPECT_EQ(rig.settings.Of(MsgFirmwareProgress, MsgFirmwareFailed), c.expected);
        EXPECT_EQ(rig.Mode(PlainLamp).FramesTaken(), c.framesTaken);
        // Update mode only for a file that can be sent whole.
        const Msg& end = c.expected.back();
        // sound is true when the file could be sent whole: the failure lies with the lamp or the
        // stop, or the run reported a positive total.
        const bool sound = end.msg == MsgFirmwareFailed
                               ? end.wParam == firmware::UploadNoUpdateMode ||
                                     end.wParam == firmware::UploadCannotReopen ||
                                     end.wParam == firmware::UploadStopped
                               : end.lParam > 0;
        // The lamp's per-opcode counter at index 21 must be exactly 1 for such files with an
        // opened lamp, and 0 otherwise.
        EXPECT_EQ(rig.Lamp(PlainLamp).Counters().PerOpcode[21], sound && c.openLamp ? 1u : 0u);
        // No failure case completes an update, so the count stays 0 and the version stays v1.31.
        EXPECT_EQ(rig.Mode(PlainLamp).Updates(), 0);
        EXPECT_EQ(rig.Lamp(PlainLamp).FirmwareVersion(), "v1.31");
    }
}

TEST(FirmwareUpload, MovingLampIsUpdatedOnItsUploadAddress) {
    UploadRig rig;
    rig.OpenSettings(MovingLamp);
    const Bytes file = Packed("v1.30", 3000, 530, "VLM-2");
    rig.Upload(file);
    EXPECT_EQ(rig.settings.Of(MsgFirmwareProgress, MsgFirmwareFailed), Progress(file));
    {
        WorkerHold hold(rig.worker);
        // After the upload the worker sits on MovedTo, where Mode(MovingLamp) still finds the
        // lamp.
        EXPECT_EQ(rig.worker.LampAddress, MovedTo);
    }
    auto& mode = rig.Mode(MovingLamp);
    EXPECT_EQ(mode.Updates(), 1);
    EXPECT_EQ(rig.Lamp(MovingLamp).FirmwareVersion(), "v1.30");
    // The other lamp heard nothing of it.
    EXPECT_EQ(rig.Mode(PlainLamp).FramesTaken(), 0u);
}

TEST(FirmwareUpload, StoppingTheWorkerMidUploadEndsWithoutAMessage) {
    UploadRig rig;
    rig.OpenSettings(PlainLamp);
    const Bytes file = Packed("v1.33", 9000, firmware::DefaultFrameLength);
    size_t total = 0;
    const auto starts = FrameStarts(file, total);
    rig.settings.OnMessage([&](const Msg& m) {
        // The stop is requested when progress for the third frame arrives, so that progress is the
        // last message and no failure follows.
        if (m.msg == MsgFirmwareProgress && m.wParam == starts[2]) rig.worker.StopRequested = true;
    });
    rig.Upload(file);
    auto got = rig.settings.Of(MsgFirmwareProgress, MsgFirmwareFailed);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (Msg{MsgFirmwareProgress, starts[2], intptr_t(total)}));
    EXPECT_EQ(rig.Mode(PlainLamp).Updates(), 0);
    // At most three frames reach the lamp before the stop takes effect.
    EXPECT_LE(rig.Mode(PlainLamp).FramesTaken(), 3u);
}

TEST(FirmwareUpload, ChecksBeforeTheUploadReadTheLampAndTheFile) {
    UploadRig rig;
    // The worker is started so the check functions can read its state; no lamp is opened.
    rig.worker.Start();
    const std::string v130 = TempFile(Packed("v1.30", 500, 1026, "VLM-2"));
    const std::string v133 = TempFile(Packed("v1.33", 500, 1026, "VLM-2256"));
    rig.files = {v130, v133};
    {
        WorkerHold hold(rig.worker);
        // Under WorkerHold, the info part of EditImage is given model VLM-2250 and version v1.31,
        // which the model check then compares with the file.
        MutableByteView info(rig.worker.EditImage.data(), LampWorker::InfoSize);
        records::InfoBlock.Model.Set(info, "VLM-2250");
        records::InfoBlock.FirmwareVersion.Set(info, "v1.31");
    }
    // A VLM-2256 file does not suit the VLM-2250 info, and a missing file suits nothing.
    EXPECT_FALSE(firmware::CompareModelVersion(&rig.worker, v133));
    EXPECT_TRUE(firmware::CompareModelVersion(&rig.worker, "/nonexistent") == false);
    EXPECT_TRUE(firmware::CheckFirmwareVersion_2(&rig.worker));
    // CheckFirmwareVersion reads only the file: v1.30 gives false and v1.33 gives true.
    EXPECT_FALSE(firmware::CheckFirmwareVersion(rig.constants, v130));
    EXPECT_TRUE(firmware::CheckFirmwareVersion(rig.constants, v133));
    {
        WorkerHold hold(rig.worker);
        MutableByteView info(rig.worker.EditImage.data(), LampWorker::InfoSize);
        records::InfoBlock.Model.Set(info, "VLM-2256");
    }
    // Once the info model is VLM-2256, the matching v1.33 file is accepted.
    EXPECT_TRUE(firmware::CompareModelVersion(&rig.worker, v133));
    EXPECT_TRUE(rig.worker.StopWorker());
    // Without a running worker the file suits nothing and the lamp has no family.
    EXPECT_FALSE(firmware::CompareModelVersion(&rig.worker, v133));
    EXPECT_FALSE(firmware::CompareModelVersion(nullptr, v133));
    EXPECT_FALSE(firmware::CheckFirmwareVersion_2(nullptr));
}

} // namespace
