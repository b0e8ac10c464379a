// Virtual lamps through the radio: commands built byte by byte, answers taken apart by hand.
#include "Harness.h"

#include "core/radio/Records.h"
#include "sim/VirtualLamp.h"

#include <cstring>

using namespace simtest;
using records::InfoBlock;

namespace {

// The three lamps are picked by their 5-byte radio address, written as ten hex digits, and Lamp()
// looks up the same digits as a serial. The newer lamp takes the default user code, the older one
// takes only its own PIN, and the third answers as busy.
const auto NewLamp = Addr("0102030401");
const auto OldLamp = Addr("0102030402");
const auto BusyLamp = Addr("0102030403");

// Each test gets its own fixture and so its own Harness, which means lamp state, sessions and the
// clock do not carry over between tests. The radio is set up in the constructor before any command
// is sent.
class LampTest : public ::testing::Test {
  protected:
    LampTest() { h.InitRadio(); }
    // Opens the newer lamp with the default code (and the service code when asked).
    void OpenNew(bool service = false) {
        // An ASSERT inside a helper only returns from the helper, so a failed login here does not
        // by itself stop the calling test.
        ASSERT_EQ(h.Login(NewLamp, h.constants.UserCode), 0);
        if (service) {
            ASSERT_EQ(h.LoginService(h.constants.ServiceCode), 0);
        }
    }
    // The serial must name a lamp the simulator knows, because the pointer from FindLamp is
    // dereferenced without a check.
    sim::VirtualLamp& Lamp(const char* serial) { return *h.sim->FindLamp(serial); }
    Harness h;
};

TEST_F(LampTest, CommandAndAnswerAtTheByteLevel) {
    h.SelectLamp(NewLamp);
    // Command 22 without data: one piece of width 10 (index + 9 message bytes).
    auto pieces = h.Pieces(h.CommandMessage(22, {}));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].size(), 10u);
    EXPECT_TRUE(h.Send(pieces[0], 1));
    auto got = h.Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0); // answers come on pipe 0
    // A status answer: one piece of width 7 = index, count 1, 22 | 0x80, status 0, CRC.
    ASSERT_EQ(got[0].second.size(), 7u);
    const Bytes& p = got[0].second;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 22 | 0x80);
    // The status is a little-endian 16-bit word in p[3] and p[4], and 0 means success throughout
    // these tests.
    EXPECT_EQ(p[3] | p[4] << 8, 0);
    // The CRC covers count, opcode and status (p[1] to p[4], not the index byte). It starts from
    // 0x6363 and is stored low byte first.
    EXPECT_EQ(Crc16(0x6363, p.data() + 1, 4), uint16_t(p[5] | p[6] << 8));

    // Access code, then the information block: 150 data bytes (selector + 149) in 6 pieces
    // of width 32 and one of 3 (156 message bytes).
    Bytes code{0};
    // Command 56 takes selector 0 followed by the 16-byte code, 17 data bytes in all.
    code.insert(code.end(), h.constants.UserCode.begin(), h.constants.UserCode.end());
    EXPECT_EQ(h.Command(56, code).Status, 0);
    // Command 17 with selector 0 reads the information block, and the answer's payload begins with
    // that selector echoed back.
    Answer a = h.Command(17, B({0}));
    ASSERT_TRUE(a.Complete);
    EXPECT_EQ(a.Opcode, 17 | 0x80);
    EXPECT_EQ(a.Status, 0);
    ASSERT_EQ(a.Payload.size(), 150u);
    EXPECT_EQ(a.Payload[0], 0);
    // Each piece carries 31 message bytes after its index byte. The 156 message bytes (150 payload
    // + 6 for count, opcode, status and CRC) fill five pieces of width 32 and leave 1 byte, which
    // with its index makes a sixth piece of width 2.
    EXPECT_EQ(a.Widths, (std::vector<size_t>{32, 32, 32, 32, 32, 2}));
    // The block proper starts after the selector byte, so field readers get the 149 bytes from
    // offset 1.
    ByteView info(a.Payload.data() + 1, 149);
    EXPECT_EQ(InfoBlock.Model.Get(info), "VLM-2256");
    EXPECT_EQ(InfoBlock.Description.Get(info), "new one");
    EXPECT_EQ(InfoBlock.JournalExtended.Get(info), 1);
}

TEST_F(LampTest, StatusWordsOfAnOpenSession) {
    OpenNew();
    // The radio test must receive exactly these 22 letters; the "- 1" drops the literal's
    // terminating zero byte.
    const Bytes pattern(std::begin("abcdefghijklmnopqrstuv"),
                        std::end("abcdefghijklmnopqrstuv") - 1);
    // The cases run in order against one session, so a case may depend on state left by the cases
    // before it, as the repeated power command does.
    struct Case {
        const char* what;
        uint8_t opcode;
        Bytes data;
        uint16_t status;
    } cases[] = {
        {"matrix 1 power", 8, B({0, 0x10, 0x27}), 0},
        {"the same power again", 8, B({0, 0x10, 0x27}), 309},
        {"no matrix 3", 8, B({2, 0x10, 0x27}), 335},
        {"power command too short", 8, B({0, 0x10}), 335},
        {"time zone out of range", 70, B({14}), 335},
        {"time zone", 70, B({uint8_t(-5)}), 0},
        {"locate on", 47, B({1}), 0},
        {"radio test", 85, pattern, 0},
        {"radio test with other bytes", 85, Bytes(22, 'a'), 335},
        {"unknown opcode", 99, {}, 336},
        {"service block without the service code", 17, B({2}), 333},
        {"service value without the service code", 66, B({0xE8, 0x03}), 333},
        {"firmware frame without update mode", 112, Bytes(16, 0), 336},
        {"event journal past its end", 43, B({60, 0, 95, 0}), 320},
        {"critical journal past its end", 102, B({3, 0, 19, 0}), 342},
        {"journal range backwards", 43, B({5, 0, 5, 0}), 320},
        {"description", 48, B({'A', 'b', 0}), 0},
        {"description longer than 18", 48, Bytes(19, 'x'), 335},
        {"schedule of the older length", 6, Bytes(18, 0), 335},
    };
    // Power data is a matrix index followed by a little-endian value: 0x10, 0x27 is 0x2710 =
    // 10000, which is read back below as Led1Setting. uint8_t(-5) goes on the wire as 251 and
    // reads back as a time zone of -5.
    for (const auto& c : cases) {
        // Every case, accepted or refused, must still produce a complete answer whose opcode is
        // the command's opcode with the top bit set; only the status word differs.
        Answer a = h.Command(c.opcode, c.data);
        ASSERT_TRUE(a.Complete) << c.what;
        EXPECT_EQ(a.Opcode, c.opcode | 0x80) << c.what;
        EXPECT_EQ(a.Status, c.status) << c.what;
    }
    // Only the accepted writes show in the lamp's state: power 10000, zone -5, locate on, and the
    // description cut at its zero byte.
    auto& lamp = Lamp("0102030401");
    EXPECT_TRUE(lamp.LocateOn());
    Bytes settings = lamp.SettingsBlock();
    ByteView sv(settings.data(), settings.size());
    EXPECT_EQ(records::SettingsNew.Led1Setting.Get(sv), 10000);
    EXPECT_EQ(records::SettingsNew.TimeZone.Get(sv), -5);
    EXPECT_EQ(records::SettingsNew.Description.Get(sv), "Ab");
}

TEST_F(LampTest, BlockSizesFollowTheLampsLayout) {
    struct Case {
        std::array<uint8_t, 5> lamp;
        std::array<uint8_t, 16> code;
        size_t info, settings;
    } cases[] = {
        {NewLamp, h.constants.UserCode, 150, 231},
        {OldLamp, Code("2468"), 149, 143},
    };
    // Each lamp is opened with its own code, then read with selector 0 (info) and 1 (settings).
    // Selector 2 (service) is read only after the service login. All sizes include the selector
    // byte, and the service block is 84 bytes on both layouts.
    for (const auto& c : cases) {
        ASSERT_EQ(h.Login(c.lamp, c.code), 0);
        EXPECT_EQ(h.Command(17, B({0})).Payload.size(), c.info);
        EXPECT_EQ(h.Command(17, B({1})).Payload.size(), c.settings);
        EXPECT_EQ(h.LoginService(h.constants.ServiceCode), 0);
        Answer svc = h.Command(17, B({2}));
        EXPECT_EQ(svc.Payload.size(), 84u);
        EXPECT_EQ(svc.Payload[0], 2);
    }
    // Only the newer lamp has zone names.
    EXPECT_EQ(h.Command(10, B({0})).Status, 336);
    ASSERT_EQ(h.Login(NewLamp, h.constants.UserCode), 0);
    Answer t = h.Command(10, B({0}));
    // 361 is the selector byte plus 360 bytes of names.
    ASSERT_EQ(t.Payload.size(), 361u);
    EXPECT_EQ(t.Payload[0], 0);
}

TEST_F(LampTest, AccessCodesAndBusyLamps) {
    // The PIN lamp refuses the default code and everything but its own.
    EXPECT_EQ(h.Login(OldLamp, h.constants.UserCode), 332);
    // Without an accepted code, reads are refused with 333, while 332 is kept for presenting a
    // wrong code.
    EXPECT_EQ(h.Command(17, B({0})).Status, 333);
    EXPECT_EQ(h.LoginService(h.constants.ServiceCode), 333); // first code first
    Bytes own{0};
    auto pin = Code("2468");
    own.insert(own.end(), pin.begin(), pin.end());
    EXPECT_EQ(h.Command(56, own).Status, 0);
    EXPECT_EQ(h.Command(17, B({0})).Status, 0);
    // A wrong service code gives 332 and leaves the service block locked.
    EXPECT_EQ(h.LoginService(Code("wrong")), 332);
    EXPECT_EQ(h.Command(17, B({2})).Status, 333);

    // A lamp held by another transceiver answers "busy" to anything.
    h.SelectLamp(BusyLamp);
    // 334 comes before any code check, so even the access command with the lamp's own PIN is
    // refused.
    EXPECT_EQ(h.Command(22).Status, 334);
    EXPECT_EQ(h.Command(56, own).Status, 334);

    // A session belongs to the transceiver that opened it.
    h.SelectLamp(OldLamp);
    // Flipping a byte of the harness's own identity makes it look like another transceiver.
    // Flipping it back restores the owner before command 23 closes the session.
    h.ownId[0] ^= 0xFF;
    EXPECT_EQ(h.Command(17, B({0})).Status, 334);
    h.ownId[0] ^= 0xFF;
    EXPECT_EQ(h.Command(23).Status, 0);
    EXPECT_FALSE(Lamp("0102030402").SessionOpen());
    // Once the session is closed, reads need a new login.
    EXPECT_EQ(h.Command(17, B({0})).Status, 333);
}

TEST_F(LampTest, ASessionShowsTheLampBusyUntilItEndsOrFallsSilent) {
    auto& lamp = Lamp("0102030401");
    auto busy = [&] {
        auto r = lamp.SearchReply();
        return records::SearchReply.Busy.Get(ByteView(r.data(), r.size()));
    };
    EXPECT_FALSE(busy());
    OpenNew();
    EXPECT_TRUE(busy());
    // The timeout counts from the last command. Waiting timeout - 1000 ms after the read stays
    // under the limit.
    h.clock.Advance(sim::SessionTimeoutMs - 1000);
    EXPECT_EQ(h.Command(17, B({0})).Status, 0); // talking keeps it open
    h.clock.Advance(sim::SessionTimeoutMs - 1000);
    EXPECT_TRUE(busy());
    // The extra 2000 ms puts the wait 1000 ms past the timeout, so the session ends and the lamp
    // is no longer busy.
    h.clock.Advance(2000);
    EXPECT_FALSE(busy());
    EXPECT_EQ(h.Command(17, B({0})).Status, 333);
    OpenNew();
    EXPECT_EQ(h.Command(23).Status, 0);
    EXPECT_FALSE(busy());
}

TEST_F(LampTest, ChangingTheFirstCodeNeedsTheConstantAndShowsThePinMark) {
    OpenNew();
    auto newCode = Code("1357");
    // The data is selector 0, the 16-byte change constant and the 16-byte new code. With the 9
    // bytes of command overhead that makes 42 message bytes, which needs two 31-byte pieces.
    auto changeWith = [&](const std::array<uint8_t, 16>& constant) {
        Bytes d{0};
        d.insert(d.end(), constant.begin(), constant.end());
        d.insert(d.end(), newCode.begin(), newCode.end());
        return h.Command(45, d); // 33 bytes: two pieces
    };
    auto wrong = h.constants.CodeChangeConstant;
    // A single flipped bit in byte 3 of the constant must be rejected with 332.
    wrong[3] ^= 1;
    EXPECT_EQ(changeWith(wrong).Status, 332);
    EXPECT_EQ(changeWith(h.constants.CodeChangeConstant).Status, 0);
    EXPECT_EQ(Lamp("0102030401").UserCode(), newCode);
    // The code survives a restart without a save, and the lamp now shows its PIN mark.
    Lamp("0102030401").Restart();
    EXPECT_EQ(h.Login(NewLamp, h.constants.UserCode), 332);
    EXPECT_EQ(h.Login(NewLamp, newCode), 0);
    auto reply = Lamp("0102030401").SearchReply();
    EXPECT_TRUE(records::SearchReply.Pin.Get(ByteView(reply.data(), reply.size())));
}

TEST_F(LampTest, LongCommandsAndAnswersTravelInManyPieces) {
    OpenNew(true);
    // The byte at i is i*7 modulo 256, so a misplaced or dropped piece changes the read-back.
    Bytes curve(1001);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = uint8_t(i * 7);
    size_t acks = 0;
    EXPECT_EQ(h.Command(7, curve, &acks).Status, 0);
    // 1001 data bytes + 9 overhead = 1010 message bytes. 32 pieces of 31 carry 992, the 18 left
    // need a 33rd piece, and each piece is acknowledged.
    EXPECT_EQ(acks, 33u); // 1010 message bytes
    Answer back = h.Command(14);
    ASSERT_TRUE(back.Complete);
    // The answer is 1001 + 6 = 1007 bytes, again in 33 pieces.
    EXPECT_EQ(back.Pieces, 33u); // 1007 message bytes
    // The last piece carries 1007 - 32*31 = 15 bytes plus its index byte, so its width is 16.
    EXPECT_EQ(back.Widths.back(), 1007u - 32 * 31 + 1);
    EXPECT_EQ(back.Payload, curve);

    Bytes lux(360);
    for (size_t i = 0; i < lux.size(); ++i)
        lux[i] = uint8_t(255 - i);
    // The light table must be exactly 360 bytes; 359 bytes are refused.
    EXPECT_EQ(h.Command(37, lux).Status, 0);
    EXPECT_EQ(h.Command(38).Payload, lux);
    EXPECT_EQ(h.Command(37, Bytes(359)).Status, 335);

    // A newer schedule: k, then 61 bytes; the lamp in automatic mode fills its own first
    // points, the rest is kept as sent.
    Bytes sched(62, 0);
    sched[0] = 1; // weekend
    sched[1] = 0x01;
    // Times are little-endian minutes of the day, four bytes apart: point 2 at offset 9 and point
    // 3 at offset 13. Here 0x1C, 0x02 is 0x021C = 540.
    sched[1 + 9] = 0x1C; // point 2 time 540
    sched[1 + 10] = 0x02;
    EXPECT_EQ(h.Command(6, sched).Status, 0);
    Bytes s = Lamp("0102030401").SettingsBlock();
    ByteView weekend = records::SettingsNew.Weekend.Get(ByteView(s.data(), s.size()));
    EXPECT_EQ(records::Schedule.Time(2).Get(weekend), 540);
    // Point 1 was sent as 0 but reads 1090, because the lamp filled it in, while point 2 keeps the
    // 540 that was sent.
    EXPECT_EQ(records::Schedule.Time(1).Get(weekend), 1090);
    // 0xA0, 0x05 is 0x05A0 = 1440, one past the last minute of the day, 1439.
    sched[1 + 13] = 0xA0; // point 3 time 1440: no such minute
    sched[1 + 14] = 0x05;
    EXPECT_EQ(h.Command(6, sched).Status, 335);
}

TEST_F(LampTest, JournalPagesAndNewRecords) {
    OpenNew(true);
    auto& lamp = Lamp("0102030401");
    const size_t total = lamp.Events().size(); // 40 generated + the login events
    ASSERT_GE(total, 40u);
    EXPECT_GE(lamp.NewRecords(), 2u); // the two logins

    // Journal reads take a little-endian start index and end index. The range 0 to 35 returns 35
    // records of 12 bytes, so the end index is exclusive.
    Answer first = h.Command(43, B({0, 0, 35, 0}));
    ASSERT_EQ(first.Payload.size(), 35u * 12);
    records::JournalEntry e;
    ASSERT_TRUE(records::DecodeJournalRecord(ByteView(first.Payload.data(), 12), 0, e));
    EXPECT_EQ(e.EventCode, 33); // newest first: the service login
    // A page that runs past the end brings the records that are left.
    Answer last = h.Command(43, B({35, 0, 51, 0}));
    EXPECT_EQ(last.Payload.size(), (total - 35) * 12);
    // Starting exactly at the record count is past the end, so the lamp answers 320 instead of an
    // empty page.
    EXPECT_EQ(h.Command(43, B({uint8_t(total), 0, uint8_t(total + 16), 0})).Status, 320);
    // The critical journal holds 3 records here, so the same 0 to 35 page returns only 36 bytes.
    EXPECT_EQ(h.Command(102, B({0, 0, 35, 0})).Payload.size(), 3u * 12);

    // Command 80 clears the new-record count and command 54 then empties both journals. Both
    // journal reads then fail, and the info block's critical count drops to 0.
    EXPECT_EQ(h.Command(80).Status, 0);
    EXPECT_EQ(lamp.NewRecords(), 0u);
    EXPECT_EQ(h.Command(54).Status, 0);
    EXPECT_EQ(h.Command(43, B({0, 0, 35, 0})).Status, 320);
    EXPECT_EQ(h.Command(102, B({0, 0, 35, 0})).Status, 342);
    Answer info = h.Command(17, B({0}));
    EXPECT_EQ(InfoBlock.CriticalCount.Get(ByteView(info.Payload.data() + 1, 149)), 0);
}

TEST_F(LampTest, SaveRestartAndRestore) {
    OpenNew();
    auto& lamp = Lamp("0102030401");
    auto setting = [&] {
        Bytes s = lamp.SettingsBlock();
        return records::SettingsNew.Led1Setting.Get(ByteView(s.data(), s.size()));
    };
    const uint16_t factory = setting();
    // The power 0x1234 is written little-endian, and without command 50 the restart drops it and
    // also ends the session.
    ASSERT_EQ(h.Command(8, B({0, 0x34, 0x12})).Status, 0);
    lamp.Restart(); // not saved: gone
    EXPECT_EQ(setting(), factory);
    EXPECT_FALSE(lamp.SessionOpen());

    OpenNew();
    ASSERT_EQ(h.Command(8, B({0, 0x34, 0x12})).Status, 0);
    // Command 50 saves the settings, so the same value survives the next restart.
    ASSERT_EQ(h.Command(50).Status, 0);
    lamp.Restart();
    EXPECT_EQ(setting(), 0x1234);

    OpenNew();
    // Restore selector 1 brings back the factory settings with only the user session open.
    // Selector 2 needs the service login, and 9 is not a selector at all.
    EXPECT_EQ(h.Command(18, B({1})).Status, 0);
    EXPECT_EQ(setting(), factory);
    EXPECT_EQ(h.Command(18, B({2})).Status, 333); // service restores need the service code
    EXPECT_EQ(h.Command(18, B({9})).Status, 335);
    ASSERT_EQ(h.LoginService(h.constants.ServiceCode), 0);
    ASSERT_EQ(h.Command(66, B({0x10, 0x27})).Status, 0); // minimum power 100 %
    EXPECT_EQ(h.Command(18, B({2})).Status, 0);
    Bytes svc = lamp.ServiceBlock();
    // MinPower reads 1000 after restore 2, not the 10000 just written, so that restore replaces
    // the service value.
    EXPECT_EQ(records::ServiceBlock.MinPower.Get(ByteView(svc.data(), svc.size())), 1000);
}

TEST_F(LampTest, ZoneNamesAreWrittenOneAtATime) {
    OpenNew();
    // The data is selector 0, a zone index and then zero-terminated text. Zone 3 is accepted,
    // while indexes 1 and 10 are refused.
    EXPECT_EQ(h.Command(11, B({0, 3, 'P', 'a', 'r', 'k', 0})).Status, 0);
    EXPECT_EQ(h.Command(11, B({0, 1, 'x', 0})).Status, 335);  // not a zone
    EXPECT_EQ(h.Command(11, B({0, 10, 'x', 0})).Status, 335); // not a zone either
    // 27 bytes leave 25 bytes for the text, one more than the 24-byte entry.
    EXPECT_EQ(h.Command(11, Bytes(27, 'x')).Status, 335);     // longer than an entry
    Answer t = h.Command(10, B({0}));
    ASSERT_EQ(t.Payload.size(), 361u);
    ByteView texts(t.Payload.data() + 1, 360);
    EXPECT_EQ(records::TextBlock.Entry(3).Get(texts), "Park");
    // Entries are 24 bytes, so entry 3 starts at offset 72 after the selector, and the byte after
    // its 4 letters must be 0.
    EXPECT_EQ(t.Payload[1 + 3 * 24 + 4], 0); // zero-filled after the text
}

TEST_F(LampTest, ARepeatedLastPieceIsAnsweredAgainWithoutRunningTwice) {
    OpenNew(true);
    auto& lamp = Lamp("0102030401");
    Bytes sched(62, 0);
    sched[1] = 0x00;
    // 62 data bytes + 9 overhead = 71 message bytes, sent as 31 + 31 + 9, so three pieces.
    auto pieces = h.Pieces(h.CommandMessage(6, sched));
    ASSERT_EQ(pieces.size(), 3u); // 71 bytes
    ASSERT_TRUE(h.Send(pieces[0]));
    ASSERT_TRUE(h.Send(pieces[1]));
    ASSERT_TRUE(h.Send(pieces[1])); // its acknowledgement was lost: ignored
    ASSERT_TRUE(h.Send(pieces[2], 1));
    EXPECT_EQ(Harness::Reassemble(h.Deliver()).Status, 0);
    // The run count is taken after the first complete run so that the repeated last piece can be
    // measured against it.
    const uint64_t runs = lamp.Counters().PerOpcode[6];
    ASSERT_TRUE(h.Send(pieces[2], 1)); // the answer was lost: the last piece again
    Answer again = Harness::Reassemble(h.Deliver());
    EXPECT_TRUE(again.Complete);
    EXPECT_EQ(again.Opcode, 6 | 0x80);
    // An unchanged count shows that the lamp answered again without running opcode 6 a second
    // time.
    EXPECT_EQ(lamp.Counters().PerOpcode[6], runs);

    // Out of order: piece 2 before piece 1 loses the message.
    ASSERT_TRUE(h.Send(pieces[0]));
    // A piece that arrives ahead of its turn breaks the message. The late piece 1 does not repair
    // it, no answer comes and nothing runs.
    ASSERT_TRUE(h.Send(pieces[2], 1));
    ASSERT_TRUE(h.Send(pieces[1]));
    EXPECT_TRUE(h.Deliver().empty());
    EXPECT_EQ(lamp.Counters().PerOpcode[6], runs);
}

TEST_F(LampTest, ABrokenCommandIsNotAnswered) {
    OpenNew();
    auto& lamp = Lamp("0102030401");
    const uint64_t bad = lamp.Counters().BadMessages;
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
    } cases[] = {
        {"CRC", [](Bytes& m) { m.back() ^= 1; }},
        {"piece count", [](Bytes& m) { m[0] = 2; }},
    };
    // Each spoiled message is still accepted piece by piece by the radio, but the lamp drops the
    // whole message, sends no answer and counts it in BadMessages.
    for (const auto& c : cases) {
        Bytes m = h.CommandMessage(17, B({0}));
        c.spoil(m);
        for (const Bytes& p : h.Pieces(m))
            EXPECT_TRUE(h.Send(p, 1)) << c.what;
        EXPECT_TRUE(h.Deliver().empty()) << c.what;
    }
    // One bad message is counted per case, two in all.
    EXPECT_EQ(lamp.Counters().BadMessages, bad + 2);
}

TEST_F(LampTest, LiveValuesFollowTheClockUnlessFrozen) {
    auto& lamp = Lamp("0102030401");
    // Live values make the lamp's clock, counters, light level and power follow the harness clock.
    lamp.SetLiveValues(true);
    auto clockOf = [&] {
        Bytes s = lamp.SettingsBlock();
        return records::SettingsNew.LampClock.Get(ByteView(s.data(), s.size()));
    };
    auto used = [&] {
        Bytes i = lamp.InfoBlock();
        return InfoBlock.UsedSeconds.Get(ByteView(i.data(), i.size()));
    };
    const int32_t t0 = clockOf();
    const uint32_t u0 = used();
    // 3,600,000 ms is 3600 s, and that amount is added to both the lamp clock and the used-seconds
    // counter.
    h.clock.Advance(3'600'000);
    EXPECT_EQ(clockOf(), t0 + 3600);
    EXPECT_EQ(used(), u0 + 3600);
    // 12:00 + 3 h local is daylight: lamps off, then on after dark with energy counted.
    Bytes day = lamp.InfoBlock();
    EXPECT_GT(InfoBlock.Illumination.Get(ByteView(day.data(), day.size())), 1000.0f);
    EXPECT_EQ(InfoBlock.Led1Power.Get(ByteView(day.data(), day.size())), 0.0f);
    h.clock.Advance(8 * 3'600'000);
    Bytes night = lamp.InfoBlock();
    ByteView n(night.data(), night.size());
    EXPECT_LT(InfoBlock.Illumination.Get(n), 1.0f);
    EXPECT_GT(InfoBlock.Led1Power.Get(n), 0.0f);
    const float e0 = InfoBlock.EnergyTotal.Get(n);
    h.clock.Advance(3'600'000);
    Bytes later = lamp.InfoBlock();
    EXPECT_GT(InfoBlock.EnergyTotal.Get(ByteView(later.data(), later.size())), e0);
    // The journal is newest first, so the switch-on event heads it.
    EXPECT_EQ(lamp.Events().front().EventCode, 10); // switched on

    // With live values off the blocks are frozen: 5,000,000 ms later both read back byte for byte
    // the same.
    lamp.SetLiveValues(false);
    Bytes a = lamp.InfoBlock(), sa = lamp.SettingsBlock();
    h.clock.Advance(5'000'000);
    EXPECT_EQ(lamp.InfoBlock(), a);
    EXPECT_EQ(lamp.SettingsBlock(), sa);
}

// A firmware handler that takes its opcodes and moves the lamp.
class RecordingHandler : public sim::FirmwareHandler {
  public:
    // Opcode 21 turns on update mode and moves the lamp to a new address. Until then every other
    // opcode returns nullopt, which leaves it to the lamp. In update mode, 112 adds the frame's
    // size to the byte total, sets a version and answers 335 for an empty frame, and any other
    // opcode gets a plain success.
    std::optional<sim::LampReply> HandleCommand(sim::VirtualLamp& lamp, Opcode op,
                                                ByteView data) override {
        const uint8_t opcode = OpcodeByte(op);
        seen.push_back(opcode);
        if (opcode == 21) {
            active = true;
            lamp.SetAddress(Addr("0101010107"));
            return sim::LampReply::Ok();
        }
        if (!active) return std::nullopt;
        if (opcode == 112) {
            frames += data.Size();
            lamp.SetFirmwareVersion("v1.33");
            return sim::LampReply::WithStatus(data.Size() ? 0 : 335);
        }
        return sim::LampReply::Ok();
    }
    bool InUpdateMode() const override { return active; }
    // Every opcode offered to the handler, in order, including the ones it declined.
    std::vector<uint8_t> seen;
    bool active = false;
    // Total data bytes over all 112 frames.
    size_t frames = 0;
};

TEST_F(LampTest, TheFirmwareHandlerSeesItsOpcodesAndCanMoveTheLamp) {
    auto handler = std::make_shared<RecordingHandler>();
    // The factory is called per lamp and gives the handler only to the newer lamp; returning
    // nullptr leaves the other lamps without a handler.
    h.sim->SetFirmwareHandlerFactory(
        [&](sim::VirtualLamp& l) -> std::shared_ptr<sim::FirmwareHandler> {
            return l.Serial() == "0102030401" ? handler : nullptr;
        });
    OpenNew(); // 22 goes to the handler first, which lets the lamp open its session
    EXPECT_EQ(handler->seen, (std::vector<uint8_t>{22}));
    EXPECT_TRUE(Lamp("0102030401").UserAuthorized());
    EXPECT_EQ(h.Command(17, B({0})).Status, 0);
    EXPECT_EQ(handler->seen.size(), 1u); // ordinary opcodes stay with the lamp

    EXPECT_EQ(h.Command(21).Status, 0);
    // After 21 the lamp is no longer found under its old serial, and commands to the old address
    // get no acknowledgement.
    EXPECT_EQ(h.sim->FindLamp("0102030401"), nullptr);
    // acks starts at 1, so a result of 0 shows that the count was written.
    size_t acks = 1;
    h.Command(22, {}, &acks);
    EXPECT_EQ(acks, 0u); // nobody at the old address any more
    h.SelectLamp(Addr("0101010107"));
    EXPECT_EQ(h.Command(22).Status, 0);
    EXPECT_EQ(h.Command(112, Bytes(48, 0xAB)).Status, 0);
    EXPECT_EQ(h.Command(17, B({0})).Status, 0); // in update mode the handler answers all
    // The log shows the session opener, the switch, 22 at the new address, the frame, and the read
    // answered by the handler.
    EXPECT_EQ(handler->seen, (std::vector<uint8_t>{22, 21, 22, 112, 17}));
    EXPECT_EQ(handler->frames, 48u);
    EXPECT_EQ(h.sim->FindLamp("0101010107")->FirmwareVersion(), "v1.33");
}

} // namespace
