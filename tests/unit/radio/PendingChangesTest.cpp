/*
 * Unit tests for LampWorker::SendPendingChanges against a scripted fake transport. Each test fills
 * the worker's EditImage, LampImage and PendingFlags under a WorkerHold, sets State and runs one
 * or more passes. It then compares the commands the transport recorded, decoded by SentCommands,
 * and the flags and error counters left behind. Lamps are lambdas given to SetLamp that answer
 * each command message: AnswerAll replies to everything with one status, and ZoneNameLamp keeps a
 * text block it can return. Together the tests fix the send order, which flags clear by comparison
 * alone, save gating, restore read-back, the radio test, journal reads per state and the per-group
 * failure counters.
 */
#include "WorkerRig.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using TL = LampWorker;

// One recorded command as opcode plus data bytes; the defaulted equality lets whole expected
// sequences be compared with a single EXPECT_EQ.
struct Sent {
    Opcode opcode;
    Bytes data;
    bool operator==(const Sent&) const = default;
};

// Prints only the opcode number and the data length, so a failing comparison of large payloads
// such as the 1001-byte curve stays readable.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "op " << int(s.opcode) << " (" << s.data.size() << " bytes)";
}

// Decodes every message the fake transport recorded, in send order, with the rig's opcode and data
// extractors; tests slice the result by index to look at single passes.
std::vector<Sent> SentCommands(FakeTransport& hid) {
    std::vector<Sent> out;
    for (const Bytes& m : hid.Commands())
        out.push_back({WorkerRig::CommandOpcode(m), WorkerRig::CommandData(m)});
    return out;
}

Bytes Repeat(size_t n, uint8_t v) {
    return Bytes(n, v);
}

// Concatenates parts in order, e.g. Cat({{0}, u16}) gives {0, 0x41, 0x41}: an index byte followed
// by a field.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Includes the terminating zero, so Text("Lamp A") is 7 bytes, the form in which text commands are
// expected.
Bytes Text(const char* s) {
    return Bytes(s, s + std::strlen(s) + 1);
}

// A lamp that answers every command with `status` (0: success) and remembers nothing.
void AnswerAll(WorkerRig& rig, uint16_t status = 0) {
    // status is captured by value, so the lambda does not depend on this call's frame; each
    // command gets exactly one answer echoing its opcode.
    rig.hid.SetLamp([status](const Bytes& m) {
        return std::vector<Bytes>{AnswerMessage(WorkerRig::CommandOpcode(m), status)};
    });
}

// The newer layout, every field the screens edit wanted different from the lamp's.
void WantEverything(LampWorker& w) {
    // Every write below is made under this one hold, so fields and flags change together.
    WorkerHold hold(w);
    w.LayoutNew = 1;
    // Filling with 0x41 makes every numeric field of the expected commands a run of 0x41 bytes:
    // u8, u16 and f32 in the first test.
    w.EditImage.fill(0x41);
    w.EditImage[TL::InfoOffset + 103] = 0x02;       // locate on
    w.EditImage[TL::SettingsNewOffset + 20] = 0xC0; // photo sensor, GPS
    w.EditImage[TL::SettingsNewOffset + 21] = 0x0C; // soft start, degradation
    std::memcpy(w.EditImage.data() + TL::SettingsNewOffset + 211, "Lamp A", 7);
    std::memcpy(w.EditImage.data() + TL::TextOffset + 48, "Zone 1", 7);
    std::memcpy(w.EditImage.data() + TL::TextOffset + 72, "Zone 2", 7);
    // This is set in LampImage, not EditImage; the value 3 yields the first ReadJournal of records
    // 0 to 3 + 5 = 8.
    w.LampImage[TL::InfoOffset + 146] = 3; // NewRecords
    w.RestoreMode = 1;
    w.JournalKind = 0;
    // Start 35 with count 35 gives ReadJournal data {35, 0, 70, 0}: start and end, each as two
    // bytes with the low byte first.
    w.JournalStart = 35;
    w.JournalCount = 35;
    w.DegradationCurve.fill(0x33);
    w.LuxTempCurve.fill(0x44);
    w.NewCode.fill(0x55);
    w.PendingFlags = {0xFF, 0x7F, 0xFC, 0xFF, 0xEF, 0x01, 0x03, 0x01};
}

// One InfoPoll pass with nearly every flag raised sends one command per sendable flag, in a fixed
// order, and holds back the save.
TEST(PendingChanges, EveryFlagInItsFixedOrderWithItsData) {
    WorkerRig rig;
    rig.RegisterScreens();
    AnswerAll(rig);
    WantEverything(rig.worker);
    // Journal flags act only in InfoPoll (see JournalFlagsOnlyInTheInformationState), so both
    // ReadJournal commands appear.
    rig.worker.State = WorkerState::InfoPoll;
    rig.worker.SendPendingChanges();

    // The ChangeCode payload places the test constant between the index byte 0 and the 16-byte new
    // code.
    const ProtocolConstants c = TestConstants();
    const Bytes f32 = Repeat(4, 0x41), u16 = Repeat(2, 0x41), u8 = Repeat(1, 0x41);
    const std::vector<Sent> expected = {
        {Opcode::Locate, {1}},
        {Opcode::NewRecordsFetched, {}},
        {Opcode::ReadJournal, {0, 0, 8, 0}}, // NewRecords 3: records 0 to 8
        {Opcode::ReadJournal, {35, 0, 70, 0}},
        {Opcode::MatrixPower, Cat({{0}, u16})},
        {Opcode::MatrixPower, Cat({{1}, u16})},
        {Opcode::PhotoSensor, {1}},
        {Opcode::Gps, {1}},
        {Opcode::SoftStart, {1}},
        {Opcode::DegradationComp, {1}},
        {Opcode::TimeZone, u8},
        {Opcode::Description, Text("Lamp A")},
        {Opcode::WriteText, Cat({{0, 2}, Text("Zone 1")})}, // one zone name per pass
        {Opcode::ReadTexts, {0}},
        {Opcode::Schedule, Cat({{0}, Repeat(61, 0x41)})},
        {Opcode::Schedule, Cat({{1}, Repeat(61, 0x41)})},
        {Opcode::Restore, {1}},
        {Opcode::ReadDegradation, {}},
        {Opcode::ReadLuxTemp, {}},
        {Opcode::Profile, Cat({{0}, Repeat(22, 0x41)})},
        {Opcode::Profile, Cat({{1}, Repeat(22, 0x41)})},
        {Opcode::WriteDegradation, Repeat(1001, 0x33)},
        {Opcode::WriteLuxTemp, Repeat(360, 0x44)},
        {Opcode::ChangeCode, Cat({{0},
                                  Bytes(c.CodeChangeConstant.begin(), c.CodeChangeConstant.end()),
                                  Repeat(16, 0x55)})},
        {Opcode::MinPower, u16},
        {Opcode::CriticalTemp, u8},
        {Opcode::SwitchOffTemp, u8},
        {Opcode::Maintenance, u16},
        {Opcode::Slope, u16},
        {Opcode::ClearJournal, {}},
        {Opcode::ClearMemory, {}},
        {Opcode::NominalPower, Cat({{0}, f32})},
        {Opcode::NominalPower, Cat({{1}, f32})},
        {Opcode::GlassDarkening, f32},
        {Opcode::AdjustmentWindow, u16},
        {Opcode::SwitchOffAllowed, u8},
        {Opcode::Illuminance, Cat({{0}, f32})},
        {Opcode::Illuminance, Cat({{1}, f32})},
        {Opcode::SunAngle, Cat({{0}, f32})},
        {Opcode::SunAngle, Cat({{1}, f32})},
        // No save: other changes are still unconfirmed.
    };
    // Both order and payloads must match: a reordered or split command fails the comparison.
    EXPECT_EQ(SentCommands(rig.hid), expected);

    // Sent flags are gone; match flags wait for the lamp to report their values; the
    // written curves are read back; the save waits.
    WorkerHold hold(rig.worker);
    // The mask left over after the pass pins which bits clear on send and which remain.
    EXPECT_EQ(rig.worker.PendingFlags,
              (std::array<uint8_t, 8>{0xF9, 0x3F, 0xDC, 0xFB, 0x0F, 0x00, 0x03, 0x00}));
    // Every answer had status 0, yet SettingsErrors is 1: the held-back save counts once in the
    // settings group, as SaveWaitsUntilEveryOtherChangeIsConfirmed also shows.
    EXPECT_EQ(rig.worker.SettingsErrors, 1);
    EXPECT_EQ(rig.worker.InfoErrors + rig.worker.ServiceErrors, 0);
}

// With LampImage equal to EditImage, the match flags clear in one pass and nothing is sent; only
// one zone name is handled per pass, so bit 0x02 of byte 6 stays.
TEST(PendingChanges, MatchFlagsClearWithoutACommandOnceTheLampAgrees) {
    WorkerRig rig;
    AnswerAll(rig);
    WantEverything(rig.worker);
    {
        WorkerHold hold(rig.worker);
        // Copying the whole image makes every compared field agree with the lamp.
        rig.worker.LampImage = rig.worker.EditImage;
        // Only the match flags.
        rig.worker.PendingFlags = {0xF9, 0x1F, 0xC4, 0xFB, 0x0F, 0x00, 0x03, 0x00};
    }
    rig.worker.State = WorkerState::SettingsPoll;
    rig.worker.SendPendingChanges();
    EXPECT_TRUE(rig.hid.Commands().empty());
    WorkerHold hold(rig.worker);
    // The second zone name waits for the next pass.
    EXPECT_EQ(rig.worker.PendingFlags, (std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0x02, 0}));
}

// -0.0f and +0.0f differ in their bytes but are equal as floats; the flag clearing with no command
// sent shows that the real at service offset 79 is compared numerically.
TEST(PendingChanges, RealsAreComparedAsNumbers) {
    WorkerRig rig;
    AnswerAll(rig);
    {
        WorkerHold hold(rig.worker);
        const float minus = -0.0f, plus = 0.0f;
        std::memcpy(rig.worker.EditImage.data() + TL::ServiceOffset + 79, &minus, 4);
        std::memcpy(rig.worker.LampImage.data() + TL::ServiceOffset + 79, &plus, 4);
        rig.worker.PendingFlags[3] = 0x20;
    }
    rig.worker.State = WorkerState::ServicePoll;
    rig.worker.SendPendingChanges();
    EXPECT_TRUE(rig.hid.Commands().empty());
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.PendingFlags[3], 0);
}

// With LayoutNew 0, fields are read at SettingsOldOffset: schedules of 17 bytes at 72 and 89, time
// zone at 122, description at 123. The zone-name bits in byte 6 clear without any command.
TEST(PendingChanges, OlderLayoutOffsetsAndNoZoneNames) {
    WorkerRig rig;
    AnswerAll(rig);
    {
        WorkerHold hold(rig.worker);
        rig.worker.LayoutNew = 0;
        uint8_t* s = rig.worker.EditImage.data() + TL::SettingsOldOffset;
        for (size_t i = 0; i < 17; ++i)
            s[72 + i] = uint8_t(i + 1), s[89 + i] = uint8_t(i + 100);
        s[122] = 0xFE; // UTC-2
        std::memcpy(s + 123, "Old lamp", 9);
        // Four settings flags in byte 1, answered by the four commands expected below in this
        // order.
        rig.worker.PendingFlags[1] = 0x02 | 0x04 | 0x08 | 0x10;
        rig.worker.PendingFlags[6] = 0xFF;
    }
    rig.worker.State = WorkerState::SettingsPoll;
    rig.worker.SendPendingChanges();
    Bytes weekday{0}, weekend{1};
    for (size_t i = 0; i < 17; ++i)
        weekday.push_back(uint8_t(i + 1));
    for (size_t i = 0; i < 17; ++i)
        weekend.push_back(uint8_t(i + 100));
    EXPECT_EQ(SentCommands(rig.hid), (std::vector<Sent>{{Opcode::TimeZone, {0xFE}},
                                                        {Opcode::Description, Text("Old lamp")},
                                                        {Opcode::Schedule, weekday},
                                                        {Opcode::Schedule, weekend}}));
    WorkerHold hold(rig.worker);
    // All eight zone-name bits clear in a single pass on the older layout.
    EXPECT_EQ(rig.worker.PendingFlags[6], 0);
}

// A text field is sent up to and including its zero but never beyond its 18-byte width. Empty text
// sends 1 byte, 16 characters send 17, and 17 characters send 18. Twenty characters are cut to 18,
// so they send 18 bytes with no zero.
TEST(PendingChanges, TextFieldsAreSentUpToTheirZeroAtMostTheirWidth) {
    struct Case {
        const char* text; // written into the field, truncated to its width
        size_t sent;
    } cases[] = {{"", 1},
                 {"A", 2},
                 {"0123456789ABCDEF", 17},
                 {"0123456789ABCDEFG", 18},
                 {"0123456789ABCDEFGHIJ", 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WorkerRig rig;
        AnswerAll(rig);
        {
            WorkerHold hold(rig.worker);
            rig.worker.LayoutNew = 1;
            uint8_t* field = rig.worker.EditImage.data() + TL::SettingsNewOffset + 211;
            // Zeroing all 18 bytes first puts a zero right after the copied text whenever it is
            // shorter than the field.
            std::memset(field, 0, 18);
            std::memcpy(field, c.text, std::min<size_t>(std::strlen(c.text), 18));
            // The 'x' makes the lamp's field differ even from the empty text, so the description
            // command is always sent.
            rig.worker.LampImage[TL::SettingsNewOffset + 211] = 'x';
            rig.worker.PendingFlags[1] = 0x10;
        }
        rig.worker.State = WorkerState::SettingsPoll;
        rig.worker.SendPendingChanges();
        auto sent = SentCommands(rig.hid);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].data.size(), c.sent);
    }
}

// A lamp that keeps zone names: command 11 writes one, command 10 reads them back.
void ZoneNameLamp(WorkerRig& rig, Bytes& texts) {
    // 360 bytes of text in 24-byte slots; WriteText data is two header bytes, d[1] being the slot,
    // followed by the text.
    texts.assign(360, 0);
    rig.hid.SetLamp([&texts](const Bytes& m) {
        const Bytes d = WorkerRig::CommandData(m);
        const Opcode op = WorkerRig::CommandOpcode(m);
        if (op == Opcode::WriteText) {
            // The slot is zeroed before the copy, so a shorter name leaves no tail of the previous
            // one.
            std::fill_n(texts.begin() + 24 * d[1], 24, 0);
            std::copy(d.begin() + 2, d.end(), texts.begin() + 24 * d[1]);
        }
        if (op == Opcode::ReadTexts)
            return std::vector<Bytes>{AnswerMessage(op, 0, Cat({{0}, texts}))};
        return std::vector<Bytes>{AnswerMessage(op, 0)};
    });
}

// Two pending zone names (k = 2 and 5) take four passes. The first pass writes the lowest one and
// reads the texts back, the second sends nothing, and the third handles the other name. Zone k
// sits in text slot k + 2.
TEST(PendingChanges, ZoneNamesGoOnePerPassLowestFirst) {
    WorkerRig rig;
    rig.RegisterScreens();
    Bytes texts;
    ZoneNameLamp(rig, texts);
    // The re-read text block replaces every name in EditImage; the settings screen puts
    // back the names it still has to send, as it does on 2429.
    rig.settings.OnMessage([&](const Msg& m) {
        // Night is restored only while bit 5 is still pending; after it has been written, the
        // re-read block already holds it.
        if (m.msg != MsgTextsReceived) return;
        WorkerHold hold(rig.worker);
        if (rig.worker.PendingFlags[6] & (1 << 5))
            std::memcpy(rig.worker.EditImage.data() + TL::TextOffset + 48 + 24 * 5, "Night", 6);
    });
    {
        WorkerHold hold(rig.worker);
        rig.worker.LayoutNew = 1;
        std::memcpy(rig.worker.EditImage.data() + TL::TextOffset + 48 + 24 * 5, "Night", 6);
        std::memcpy(rig.worker.EditImage.data() + TL::TextOffset + 48 + 24 * 2, "Dusk", 5);
        rig.worker.PendingFlags[6] = (1 << 5) | (1 << 2);
    }
    rig.worker.State = WorkerState::SettingsPoll;
    std::vector<std::vector<Opcode>> opcodesPerPass;
    // Commands are split per pass by taking the recorded count before each call.
    for (int pass = 0; pass < 4; ++pass) {
        const size_t before = rig.hid.Commands().size();
        rig.worker.SendPendingChanges();
        std::vector<Opcode> ops;
        auto sent = SentCommands(rig.hid);
        for (size_t i = before; i < sent.size(); ++i)
            ops.push_back(sent[i].opcode);
        opcodesPerPass.push_back(ops);
    }
    EXPECT_EQ(opcodesPerPass,
              (std::vector<std::vector<Opcode>>{{Opcode::WriteText, Opcode::ReadTexts},
                                                {},
                                                {Opcode::WriteText, Opcode::ReadTexts},
                                                {}}));
    EXPECT_EQ(SentCommands(rig.hid)[0].data[1], 4); // zone k = 2 is text 4
    // Zone 5 is text slot 5 + 2 = 7; its write is the third recorded command, in the third pass.
    EXPECT_EQ(SentCommands(rig.hid)[2].data[1], 7);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.PendingFlags[6], 0);
}

// A save raised together with a MatrixPower change: the first pass sends only MatrixPower and
// counts one settings error for the held save. Once LampImage shows 0x10, the next pass sends Save
// and both the settings and service screens are told.
TEST(PendingChanges, SaveWaitsUntilEveryOtherChangeIsConfirmed) {
    WorkerRig rig;
    rig.RegisterScreens();
    AnswerAll(rig);
    {
        WorkerHold hold(rig.worker);
        rig.worker.LayoutNew = 0;
        // 0x10 at old-layout offset 14 goes out as MatrixPower data {0, 0x10, 0}: index 0, then
        // the two-byte value, whose high byte is still zero.
        rig.worker.EditImage[TL::SettingsOldOffset + 14] = 0x10;
        rig.worker.PendingFlags[0] = 0x08;
        rig.worker.PendingFlags[1] = 0x20;
    }
    rig.worker.State = WorkerState::SettingsPoll;
    rig.worker.SendPendingChanges();
    EXPECT_EQ(SentCommands(rig.hid), (std::vector<Sent>{{Opcode::MatrixPower, {0, 0x10, 0}}}));
    EXPECT_EQ(rig.worker.SettingsErrors, 1);
    {
        // The next poll brought the lamp's confirmation.
        WorkerHold hold(rig.worker);
        rig.worker.LampImage[TL::SettingsOldOffset + 14] = 0x10;
    }
    rig.worker.SendPendingChanges();
    EXPECT_EQ(SentCommands(rig.hid).back(), (Sent{Opcode::Save, {}}));
    EXPECT_EQ(rig.settings.Numbers(), std::vector<uint32_t>{MsgSaveRestoreDone});
    EXPECT_EQ(rig.service.Numbers(), std::vector<uint32_t>{MsgSaveRestoreDone});
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.PendingFlags, (std::array<uint8_t, 8>{}));
}

// Restore sends its mode byte. Modes 2 and 3 then re-read both curves in the same pass, while mode
// 1 does not; each mode notifies settings and service once.
TEST(PendingChanges, RestoreModesAndTheCurveReadBack) {
    for (uint8_t mode : {1, 2, 3}) {
        SCOPED_TRACE(int(mode));
        WorkerRig rig;
        rig.RegisterScreens();
        AnswerAll(rig);
        {
            WorkerHold hold(rig.worker);
            rig.worker.RestoreMode = mode;
            rig.worker.PendingFlags[1] = 0x40;
        }
        rig.worker.State = WorkerState::SettingsPoll;
        rig.worker.SendPendingChanges();
        // The read-back comes in the same pass, after the restore.
        std::vector<Sent> expected{{Opcode::Restore, {mode}}};
        if (mode != 1)
            expected.insert(expected.end(),
                            {{Opcode::ReadDegradation, {}}, {Opcode::ReadLuxTemp, {}}});
        EXPECT_EQ(SentCommands(rig.hid), expected);
        EXPECT_EQ(rig.settings.Count(MsgSaveRestoreDone), 1);
        EXPECT_EQ(rig.service.Count(MsgSaveRestoreDone), 1);
    }
}

// The radio flag (byte 4 bit 0x10) sends 100 identical 22-byte RadioTest commands. The info
// screen's result carries retransmissions plus failed answers, and InfoErrors counts the three
// failures.
TEST(PendingChanges, RadioTestSendsAHundredAndReportsRetriesAndFailures) {
    WorkerRig rig;
    rig.RegisterScreens();
    // Payloads whose number is divisible by ten get no ack and have to be sent again.
    rig.hid.acked = [](int p) { return p % 10 != 0; };
    int command = 0;
    rig.hid.SetLamp([&](const Bytes& m) {
        const int n = command++;
        return std::vector<Bytes>{
            AnswerMessage(WorkerRig::CommandOpcode(m), n == 5 || n == 50 || n == 99 ? 335 : 0)};
    });
    {
        WorkerHold hold(rig.worker);
        rig.worker.PendingFlags[4] = 0x10;
    }
    // A leftover RetryCount of 77 does not reach the result, which is computed from this run's
    // retransmissions alone.
    rig.worker.RetryCount = 77;
    rig.worker.State = WorkerState::InfoPoll;
    rig.worker.SendPendingChanges();

    const auto sent = SentCommands(rig.hid);
    ASSERT_EQ(sent.size(), 100u);
    Bytes pattern = Text("abcdefghijklmnopqrstuv");
    pattern.pop_back(); // 22 characters, no zero byte
    for (const Sent& s : sent)
        EXPECT_EQ(s, (Sent{Opcode::RadioTest, pattern}));
    // Every payload beyond the 100 distinct commands is a retransmission.
    const size_t retransmissions = rig.hid.Payloads().size() - 100;
    EXPECT_GT(retransmissions, 0u);
    EXPECT_EQ(rig.info.Messages(), (std::vector<Msg>{{MsgRadioTestDone, retransmissions + 3, 0}}));
    EXPECT_EQ(rig.worker.InfoErrors, 3);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.PendingFlags[4], 0);
}

// The journal bits (byte 0, 0x02 and 0x04) act only in InfoPoll; in other states nothing is sent
// and both bits stay. With JournalKind 0 and NewRecords 0, the new records are read as 0 to 5;
// with kind 1, ReadCriticalJournal reads the page and the new records are not read.
TEST(PendingChanges, JournalFlagsOnlyInTheInformationState) {
    struct Case {
        WorkerState state;
        uint8_t kind;
        std::vector<Sent> sent;
        uint8_t flagsLeft;
    } cases[] = {
        {WorkerState::InfoPoll,
         0,
         {{Opcode::NewRecordsFetched, {}},
          {Opcode::ReadJournal, {0, 0, 5, 0}},
          {Opcode::ReadJournal, {10, 0, 30, 0}}},
         0},
        {WorkerState::InfoPoll,
         1,
         {{Opcode::NewRecordsFetched, {}}, {Opcode::ReadCriticalJournal, {10, 0, 30, 0}}},
         0},
        {WorkerState::SettingsPoll, 0, {}, 0x06},
        {WorkerState::ServicePoll, 1, {}, 0x06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << StateNumber(c.state) << " kind " << int(c.kind));
        WorkerRig rig;
        AnswerAll(rig);
        {
            WorkerHold hold(rig.worker);
            rig.worker.JournalKind = c.kind;
            rig.worker.JournalStart = 10;
            rig.worker.JournalCount = 20;
            rig.worker.PendingFlags[0] = 0x02 | 0x04;
        }
        rig.worker.State = c.state;
        rig.worker.SendPendingChanges();
        EXPECT_EQ(SentCommands(rig.hid), c.sent);
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.PendingFlags[0], c.flagsLeft);
    }
}

// A failing status on any flag's command raises exactly one of the three group counters by one and
// leaves the flag set; the table fixes the group of each flag.
TEST(PendingChanges, FailedCommandsRaiseTheirGroupsCounterAndKeepTheirFlag) {
    struct Case {
        int byte;
        uint8_t bit;
        int counter; // 0 info, 1 settings, 2 service
    } cases[] = {
        {0, 0x01, 0}, {0, 0x02, 0}, {0, 0x04, 0}, {0, 0x08, 1}, {0, 0x10, 1}, {0, 0x20, 1},
        {0, 0x40, 1}, {0, 0x80, 1}, {1, 0x01, 1}, {1, 0x02, 1}, {1, 0x04, 1}, {1, 0x08, 1},
        {1, 0x10, 1}, {1, 0x20, 1}, {1, 0x40, 1}, {2, 0x04, 2}, {2, 0x08, 2}, {2, 0x10, 2},
        {2, 0x20, 1}, {2, 0x40, 2}, {2, 0x80, 2}, {3, 0x01, 2}, {3, 0x02, 2}, {3, 0x04, 2},
        {3, 0x08, 2}, {3, 0x10, 2}, {3, 0x20, 2}, {3, 0x40, 2}, {3, 0x80, 2}, {4, 0x01, 2},
        {4, 0x02, 2}, {4, 0x04, 2}, {4, 0x08, 2}, {4, 0x20, 2}, {4, 0x40, 2}, {4, 0x80, 2},
        {5, 0x01, 2}, {6, 0x01, 1}, {6, 0x80, 1}, {7, 0x01, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F" << c.byte << " 0x" << std::hex << int(c.bit));
        WorkerRig rig;
        AnswerAll(rig, 335);
        WantEverything(rig.worker);
        {
            WorkerHold hold(rig.worker);
            rig.worker.PendingFlags.fill(0);
            rig.worker.PendingFlags[c.byte] = c.bit;
        }
        rig.worker.State = WorkerState::InfoPoll;
        rig.worker.SendPendingChanges();
        // Checks that the flag did produce a command with WantEverything's data, so the counter
        // check below is not vacuous.
        EXPECT_FALSE(rig.hid.Commands().empty());
        const int counts[3] = {rig.worker.InfoErrors, rig.worker.SettingsErrors,
                               rig.worker.ServiceErrors};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(counts[i], i == c.counter ? 1 : 0) << i;
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.PendingFlags[c.byte], c.bit);
    }
}

// With the transceiver closed, one pass leaves SettingsErrors at 9 instead of counting a single
// failure.
TEST(PendingChanges, WithoutTransceiverAFailureGivesUpAtOnce) {
    WorkerRig rig;
    rig.hid.Close();
    {
        WorkerHold hold(rig.worker);
        rig.worker.EditImage[TL::SettingsOldOffset + 14] = 1;
        rig.worker.PendingFlags[0] = 0x08;
    }
    rig.worker.State = WorkerState::SettingsPoll;
    rig.worker.SendPendingChanges();
    EXPECT_EQ(rig.worker.SettingsErrors, 9);
}

} // namespace
