/*
 * Tests the simulated lamp's firmware update mode from start to finish. A LampRig builds a
 * VirtualLamp with a LampUpdateMode attached, opens an authorized session and switches the lamp
 * into update mode, where it answers at UploadAt and must be opened again. It then sends the
 * encrypted parts of a packed firmware file, one command each. Parts cuts a file's frame stream
 * into those parts. The tests check that a full upload restarts the lamp at Home on the new
 * version, that refused or abandoned uploads leave it on v1.31, and that a second switch throws
 * away a partial image.
 */
#include "sim/firmware/UpdateMode.h"

#include "FirmwareFixtures.h"

#include "sim/VirtualLamp.h"

#include <gtest/gtest.h>

namespace {

using namespace fwtest;

// The encrypted parts of a file's frames, as command 112 carries them.
std::vector<Bytes> Parts(const Bytes& file) {
    Bytes s = firmware::FileFrameStream(file.data(), file.size());
    std::vector<Bytes> parts;
    // Each pass moves pos to span.Next. A frame that fails CheckFrame records a test failure and
    // ends the walk, so only the sound frames before it are returned.
    for (size_t pos = 0; pos < s.size();) {
        auto span = firmware::CheckFrame(s.data(), s.size(), pos, firmware::MaxFrameLength);
        EXPECT_EQ(span.Fault, firmware::FrameSound);
        if (span.Fault != firmware::FrameSound) break;
        // Only the bytes from span.Part for PartLength bytes are kept, without the frame's own
        // framing, because that is the form the lamp takes a part in.
        parts.emplace_back(s.begin() + span.Part, s.begin() + span.Part + span.PartLength);
        pos = span.Next;
    }
    return parts;
}

// Each test builds its own rig, so lamp state such as the session, address and update mode never
// carries from one case to the next.
struct LampRig {
    // Home is the address in the lamp's spec. UploadAt is the address EnterUpdate expects the lamp
    // to answer at while in update mode, and the address checks in the tests compare against these
    // two.
    static constexpr std::array<uint8_t, 5> Home{0x21, 0x11, 0x09, 0x04, 0x13};
    static constexpr std::array<uint8_t, 5> UploadAt{0x01, 0x01, 0x01, 0x01, 0x09};
    // clock must stay declared before lamp, because members are initialized in declaration order
    // and lamp's initializer uses clock.
    VirtualClock clock;
    sim::VirtualLamp lamp{Spec(), Constants(), clock, 1};
    // The rig keeps its own shared handle to the handler, so tests can query InUpdateMode,
    // Updates, ImageLength and LastImage after handing it to the lamp.
    std::shared_ptr<sim::LampUpdateMode> mode = std::make_shared<sim::LampUpdateMode>(Constants());

    static sim::LampSpec Spec() {
        sim::LampSpec s;
        s.Address = Home;
        s.FirmwareVersion = "v1.31";
        s.LiveValues = false;
        return s;
    }
    LampRig() { lamp.SetFirmwareHandler(mode); }
    // Every command goes out with the same fixed sender and with empty data unless given. The
    // lamp's reply is returned whole, so callers can check Status or Payload.
    sim::LampReply Cmd(Opcode opcode, const Bytes& data = {}) {
        sim::CommandMessage m;
        m.Op = opcode;
        m.Sender = {0x4B, 0x52, 0x58, 0x03, 0x01};
        m.Data = data;
        return lamp.Execute(m);
    }
    // The access code data is a zero byte followed by Constants().UserCode. A failed ASSERT here
    // returns only from this helper, so the calling test keeps running after it.
    void Open() {
        ASSERT_EQ(Cmd(Opcode::Open).Status, status::Ok);
        Bytes code{0};
        code.insert(code.end(), Constants().UserCode.begin(), Constants().UserCode.end());
        ASSERT_EQ(Cmd(Opcode::AccessCode, code).Status, status::Ok);
    }
    // The switch alone is not enough: the lamp must then sit at UploadAt, and a fresh Open there
    // is needed before frames are taken. The "frame before the reopen" case shows NotAllowed
    // without it.
    void EnterUpdate() {
        ASSERT_EQ(Cmd(Opcode::UpdateMode).Status, status::Ok);
        ASSERT_EQ(lamp.Address(), UploadAt);
        ASSERT_EQ(Cmd(Opcode::Open).Status, status::Ok);
    }
};

TEST(LampUpdateMode, FullUpdateRestartsOnTheNewVersionAtHome) {
    LampRig rig;
    rig.Open();
    rig.EnterUpdate();
    const Bytes file = Packed("v1.40", 2000, 530);
    for (const Bytes& part : Parts(file)) {
        // Update mode must still hold before every part, and must end once the last part is taken
        // (next check). So the mode ends exactly on the final part, not earlier.
        ASSERT_TRUE(rig.mode->InUpdateMode());
        EXPECT_EQ(rig.Cmd(Opcode::FirmwareFrame, part).Status, status::Ok);
    }
    EXPECT_FALSE(rig.mode->InUpdateMode());
    EXPECT_EQ(rig.mode->Updates(), 1);
    EXPECT_EQ(rig.lamp.FirmwareVersion(), "v1.40");
    EXPECT_EQ(rig.lamp.Address(), LampRig::Home);
    // The image checked has 2024 bytes. Byte 1999 must equal (1999 * 7 + 3) truncated to a byte:
    // 13996 mod 256 = 172.
    ASSERT_EQ(rig.mode->LastImage().size(), 2024u);
    EXPECT_EQ(rig.mode->LastImage()[1999], static_cast<uint8_t>(1999 * 7 + 3));
    // The restart ended the session.
    EXPECT_FALSE(rig.lamp.UserAuthorized());
}

TEST(LampUpdateMode, RefusalsAndAbandonedUpdates) {
    const std::vector<Bytes> parts = Parts(Packed("v1.40", 2000, 530));
    // wrongCheck takes the place of a part. frame[0] is inverted after PlainFrame built the frame,
    // and the stream's first two and last two bytes are cut away.
    Bytes wrongCheck;
    {
        Bytes frame = PlainFrame(Record(4, Bytes(20, 1)));
        frame[0] ^= 0xFF;
        Bytes s = Stream({frame});
        wrongCheck.assign(s.begin() + 2, s.end() - 2);
    }
    struct Case {
        const char* name;
        bool open;
        // -2 means the switch is sent but EnterUpdate's address check and reopen are skipped.
        int framesFirst; // genuine frames before the step under test (-1: no update mode)
        Opcode opcode;
        Bytes data;
        uint16_t status;
        bool stillUpdating;
    } cases[] = {
        {"switch without an opened lamp",
         false,
         -1,
         Opcode::UpdateMode,
         {},
         status::NotAllowed,
         false},
        {"frame before the reopen", true, -2, Opcode::FirmwareFrame, parts[0], status::NotAllowed,
         true},
        {"frame with a wrong check value", true, 0, Opcode::FirmwareFrame, wrongCheck,
         status::BadData, false},
        {"second frame out of its chain", true, 0, Opcode::FirmwareFrame, parts[1], status::BadData,
         false},
        {"frame of no whole block", true, 1, Opcode::FirmwareFrame, Bytes(15, 0), status::BadData,
         false},
        {"another command ends the update", true, 2, Opcode::ReadBlock, Bytes{0}, status::Ok,
         false},
    };
    // Each case starts from a new rig. Only the single command after the setup is judged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LampRig rig;
        if (c.open) rig.Open();
        if (c.framesFirst == -2) {
            ASSERT_EQ(rig.Cmd(Opcode::UpdateMode).Status, status::Ok);
        } else if (c.framesFirst >= 0) {
            rig.EnterUpdate();
            for (int i = 0; i < c.framesFirst; ++i)
                ASSERT_EQ(rig.Cmd(Opcode::FirmwareFrame, parts[i]).Status, status::Ok);
        }
        auto reply = rig.Cmd(c.opcode, c.data);
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(rig.mode->InUpdateMode(), c.stillUpdating);
        // The address follows the mode: UploadAt while the update goes on, Home once it was
        // refused or ended. No case may change the version or count an update.
        EXPECT_EQ(rig.lamp.Address(), c.stillUpdating ? LampRig::UploadAt : LampRig::Home);
        EXPECT_EQ(rig.lamp.FirmwareVersion(), "v1.31");
        EXPECT_EQ(rig.mode->Updates(), 0);
    }
    // An abandoned update leaves a lamp that answers its own commands again.
    LampRig rig;
    rig.Open();
    rig.EnterUpdate();
    // After an abandoned update, a ReadBlock with selector 0 is answered with a full 150-byte
    // payload instead of a refusal.
    auto reply = rig.Cmd(Opcode::ReadBlock, Bytes{0});
    EXPECT_EQ(reply.Payload.size(), 150u);
}

TEST(LampUpdateMode, SecondSwitchStartsTheUpdateOver) {
    const std::vector<Bytes> parts = Parts(Packed("v1.40", 2000, 530));
    LampRig rig;
    rig.Open();
    rig.EnterUpdate();
    ASSERT_EQ(rig.Cmd(Opcode::FirmwareFrame, parts[0]).Status, status::Ok);
    ASSERT_EQ(rig.Cmd(Opcode::FirmwareFrame, parts[1]).Status, status::Ok);
    // A second switch in the middle of a chain resets the collected image to zero length. The
    // whole chain from parts[0] is then taken again rather than expecting parts[2].
    rig.EnterUpdate();
    EXPECT_EQ(rig.mode->ImageLength(), 0u);
    for (const Bytes& part : parts)
        ASSERT_EQ(rig.Cmd(Opcode::FirmwareFrame, part).Status, status::Ok);
    EXPECT_EQ(rig.lamp.FirmwareVersion(), "v1.40");
    EXPECT_EQ(rig.lamp.Address(), LampRig::Home);
}

} // namespace
