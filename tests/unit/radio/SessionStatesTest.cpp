// The worker's lamp states end to end, against the simulator in instant mode: every
// cycle runs on the test thread, so each run is the same.

#include "SimWorkerRig.h"

#include "core/radio/Records.h"
#include "core/text/CodePage.h"
#include "core/text/Sun.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using TL = LampWorker;
using Bytes = std::vector<uint8_t>;
using testrig::Recorder;

constexpr const char* NewLamp = "2111090401"; // 230-byte settings, zone names
constexpr const char* PinLamp = "2111090402"; // 142-byte settings, PIN 2468
constexpr const char* OldLamp = "2111090404"; // 142-byte settings, no PIN

// The session walk a screen makes, on top of the shared simulator rig.
struct SimRig : testrig::SimWorkerRig {
    using SimWorkerRig::SimWorkerRig;

    // Sets the lamp address and access codes, then requests Open from the list screen and returns
    // the value carried by MsgOpenDone (0 when the lamp opened, 6 when the code was refused). With
    // no code given, the default user code is copied; otherwise the first 16 bytes are zeroed and
    // the text copied, so "2468" leaves twelve trailing zeros.
    intptr_t Open(const char* serial, const std::string& code = "") {
        {
            WorkerHold hold(worker);
            std::array<uint8_t, 5> address;
            EXPECT_TRUE(sim::ParseAddress(serial, address));
            worker.LampAddress = address;
            if (code.empty()) {
                std::copy(constants.UserCode.begin(), constants.UserCode.end(),
                          worker.AccessCodes.begin());
            } else {
                std::fill_n(worker.AccessCodes.begin(), 16, 0);
                std::copy(code.begin(), code.end(), worker.AccessCodes.begin());
            }
        }
        return Request(WorkerState::Open, list, MsgOpenDone);
    }
    // Each request comes from the screen that makes it: info opens settings and settings opens
    // service.
    intptr_t OpenSettings() {
        return Request(WorkerState::OpenSettings, info, MsgSettingsOpenDone);
    }
    intptr_t OpenService() {
        return Request(WorkerState::OpenService, settings, MsgServiceOpenDone);
    }
};

// Opening ends in InfoPoll with no requester left. The info screen gets the journal restart, the
// first page and the block; the next cycles then fetch the lamp's new records.
TEST(Session, OpeningALampReadsItsInformationAndJournal) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    EXPECT_EQ(rig.worker.State, WorkerState::InfoPoll);
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_EQ(rig.info.Numbers(),
              (std::vector<uint32_t>{MsgJournalRestart, MsgJournalRecords, MsgInfoChanged}));
    // A first page of 35 records, 12 bytes each: 420 bytes.
    EXPECT_EQ(rig.info.Data()[0].size(), 35u * 12);
    {
        WorkerHold hold(rig.worker);
        const ByteView info(rig.worker.EditImage.data(), TL::InfoSize);
        EXPECT_EQ(records::InfoBlock.Model.Get(info), "VLM-2256");
        // The address text at offset 108 is kept in the lamp's code page and is converted over its
        // 18-byte field.
        EXPECT_EQ(AnsiToUtf8(rig.worker.EditImage.data() + 108, 18), "Ул. Ленина, 12");
    }
    // Its two new records are fetched in the next cycles: records 0 to 7.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.info.Count(MsgJournalRecords) == 2; }));
    // Records 0 to NewRecords + 5 (the access code itself added one).
    EXPECT_EQ(rig.info.Data()[1].size(), (3u + 5) * 12);
    // Fetching the new records sets the lamp's NewRecords counter back to 0.
    EXPECT_EQ(rig.Lamp(NewLamp).NewRecords(), 0);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
}

// Reading 149 bytes of the older lamp's block still yields its model, and byte 148 stays 0:
// nothing is written past the 148-byte block.
TEST(Session, OlderLampSendsA148ByteInformationBlock) {
    SimRig rig;
    ASSERT_EQ(rig.Open(PinLamp, "2468"), 0);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(records::InfoBlock.Model.Get(ByteView(rig.worker.LampImage.data(), 149)), "VLM-2250");
    EXPECT_EQ(rig.worker.LampImage[148], 0);
}

// A refused code returns 6, leaves the worker Idle and closes the lamp's session; every later Open
// starts afresh, so the right code still works after two refusals.
TEST(Session, AccessCodeRefusedThenAcceptedOnACleanAttempt) {
    SimRig rig;
    EXPECT_EQ(rig.Open(PinLamp), 6); // the default code
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    EXPECT_FALSE(rig.Lamp(PinLamp).SessionOpen()); // closed before the screen heard of it
    EXPECT_EQ(rig.Open(PinLamp, "1357"), 6);
    EXPECT_EQ(rig.Open(PinLamp, "2468"), 0);
    EXPECT_EQ(rig.worker.State, WorkerState::InfoPoll);
    EXPECT_TRUE(rig.Lamp(PinLamp).UserAuthorized());
}

TEST(Session, ReopeningFromTheInformationScreenOnlyReadsTheBlock) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    const sim::LampCounters before = rig.Lamp(NewLamp).Counters();
    // From settings, an Open from the info screen only re-reads the block: no new Open,
    // AccessCode, Hello or ReadJournal reaches the lamp, but more ReadBlock does.
    ASSERT_EQ(rig.Request(WorkerState::Open, rig.info, MsgOpenDone), 0);
    const sim::LampCounters& after = rig.Lamp(NewLamp).Counters();
    for (Opcode op : {Opcode::Open, Opcode::AccessCode, Opcode::Hello, Opcode::ReadJournal})
        EXPECT_EQ(after.PerOpcode[OpcodeByte(op)], before.PerOpcode[OpcodeByte(op)]) << int(op);
    EXPECT_GT(after.PerOpcode[OpcodeByte(Opcode::ReadBlock)],
              before.PerOpcode[OpcodeByte(Opcode::ReadBlock)]);
}

// Both layouts reach SettingsPoll with LayoutNew taken from the lamp; only the newer layout also
// receives the text block and copies it to TextOffset.
TEST(Session, SettingsOfBothLayouts) {
    struct Case {
        const char* serial;
        uint8_t layout;
        std::vector<uint32_t> messages;
    } cases[] = {
        {NewLamp, 1, {MsgSettingsNewChanged, MsgTextsReceived}},
        {OldLamp, 0, {MsgSettingsOldChanged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        SimRig rig;
        ASSERT_EQ(rig.Open(c.serial), 0);
        ASSERT_EQ(rig.OpenSettings(), 0);
        EXPECT_EQ(rig.worker.State, WorkerState::SettingsPoll);
        EXPECT_EQ(rig.worker.LayoutNew, c.layout);
        EXPECT_EQ(rig.settings.Numbers(), c.messages);
        const Bytes lamp = rig.Lamp(c.serial).SettingsBlock();
        WorkerHold hold(rig.worker);
        const size_t base = c.layout ? TL::SettingsNewOffset : TL::SettingsOldOffset;
        // SettingsFor picks the field table of the layout, so the same checks read each layout at
        // its own offsets.
        const auto& L = records::SettingsFor(c.layout);
        const ByteView edit(rig.worker.EditImage.data() + base, L.Size);
        const ByteView have(lamp.data(), lamp.size());
        EXPECT_EQ(L.Led1Setting.Get(edit), L.Led1Setting.Get(have));
        EXPECT_EQ(L.Description.Get(edit), L.Description.Get(have));
        EXPECT_EQ(L.TimeZone.Get(edit), L.TimeZone.Get(have));
        if (c.layout) {
            const Bytes texts = rig.Lamp(c.serial).TextBlock();
            EXPECT_TRUE(std::equal(texts.begin(), texts.end(),
                                   rig.worker.EditImage.begin() + TL::TextOffset));
        }
    }
}

// Opening service fills LampImage from the service block, then reads both curves; the service
// screen gets the block notice and then each curve with its bytes, in that order.
TEST(Session, ServiceBlockAndCurves) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    ASSERT_EQ(rig.OpenService(), 0);
    EXPECT_EQ(rig.worker.State, WorkerState::ServicePoll);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    EXPECT_EQ(rig.service.Numbers(),
              (std::vector<uint32_t>{MsgServiceChanged, MsgDegradationCurve, MsgLuxTempCurve}));
    sim::VirtualLamp& lamp = rig.Lamp(NewLamp);
    EXPECT_EQ(rig.service.Data(),
              (std::vector<Bytes>{lamp.DegradationCurve(), lamp.LuxTempCurve()}));
    WorkerHold hold(rig.worker);
    const Bytes block = lamp.ServiceBlock();
    EXPECT_TRUE(
        std::equal(block.begin(), block.end(), rig.worker.LampImage.begin() + TL::ServiceOffset));
}

TEST(Session, ServiceRefusedWithAWrongServiceCode) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    {
        WorkerHold hold(rig.worker);
        // Bytes 16 to 31 of AccessCodes hold the service code; filling them with 'x' makes
        // OpenService return 1 and drops the worker to Idle.
        std::fill_n(rig.worker.AccessCodes.begin() + 16, 16, 'x');
    }
    EXPECT_EQ(rig.OpenService(), 1);
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
}

// Writes every settings value a screen edits, as a screen would: fields and flags in one
// hold, the save flag with them.
struct Wanted {
    uint16_t led1 = 4321, led2 = 5678;
    int8_t zone = -5;
    const char* description = "Тест 7";
};

// With save set, the save flag goes up together with the rest, so the same writes serve both the
// save test and the restore test.
void WriteEverySetting(LampWorker& w, const Wanted& v, bool save) {
    WorkerHold hold(w);
    const bool isNew = w.LayoutNew;
    const auto& L = records::SettingsFor(isNew);
    MutableByteView s(w.EditImage.data() + (isNew ? TL::SettingsNewOffset : TL::SettingsOldOffset),
                      L.Size);
    L.Led1Setting.Set(s, v.led1);
    L.Led2Setting.Set(s, v.led2);
    // Each option bit is flipped from its current value, so it differs from the lamp whatever the
    // lamp holds.
    L.PhotoSensorOn.Set(s, !L.PhotoSensorOn.Get(s));
    L.GpsOn.Set(s, !L.GpsOn.Get(s));
    L.SoftStartOn.Set(s, !L.SoftStartOn.Get(s));
    L.DegradationOn.Set(s, !L.DegradationOn.Get(s));
    L.TimeZone.Set(s, v.zone);
    // The description is written straight into the field bytes, limited to 18.
    Utf8ToAnsiField(v.description, s.MutableData() + L.Description.Offset, 18);
    // Schedules in manual mode; the points the screen fixes stay 0.
    for (const records::Range& r : {L.Weekday, L.Weekend}) {
        MutableByteView d = r.Get(s);
        records::Schedule.Flags.Set(d, 0);
        // From point 2 on, time k is 60k + 7 and power is 500k, e.g. 187 and 1500 at point 3, so
        // every point differs from its neighbour.
        for (size_t k = 2; k < L.SchedulePoints; ++k) {
            records::Schedule.Time(k).Set(d, static_cast<uint16_t>(60 * k + 7));
            records::Schedule.Power(k).Set(d, static_cast<uint16_t>(500 * k));
        }
        records::Schedule.Power(1).Set(d, 2500);
    }
    // The flags raised match the fields written above; 0x20 in byte 1 is added only when save is
    // set.
    w.PendingFlags[0] |= 0x08 | 0x10 | 0x20 | 0x40 | 0x80;
    w.PendingFlags[1] |= 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | (save ? 0x20 : 0);
    // Only the newer layout has zone names: Evening goes into zone 3, which is text slot 5, the
    // slot checked later in the lamp's text block.
    if (isNew) {
        std::memcpy(w.EditImage.data() + TL::TextOffset + 48 + 24 * 3, "Evening", 8);
        w.PendingFlags[6] |= 1 << 3;
    }
}

// Compares a lamp settings block with the edit image field by field. The options are masked to the
// bits WriteEverySetting flips, and schedule times are checked from point 2 on.
void ExpectLampHas(const Bytes& lampBlock, LampWorker& w) {
    WorkerHold hold(w);
    const bool isNew = w.LayoutNew;
    const auto& L = records::SettingsFor(isNew);
    const ByteView want(
        w.EditImage.data() + (isNew ? TL::SettingsNewOffset : TL::SettingsOldOffset), L.Size);
    const ByteView have(lampBlock.data(), lampBlock.size());
    EXPECT_EQ(L.Led1Setting.Get(have), L.Led1Setting.Get(want));
    EXPECT_EQ(L.Led2Setting.Get(have), L.Led2Setting.Get(want));
    EXPECT_EQ(L.Options.Get(have) & 0xC0, L.Options.Get(want) & 0xC0);
    EXPECT_EQ(L.Options2.Get(have) & 0x0C, L.Options2.Get(want) & 0x0C);
    EXPECT_EQ(L.TimeZone.Get(have), L.TimeZone.Get(want));
    EXPECT_EQ(L.Description.Get(have), L.Description.Get(want));
    for (const records::Range& r : {L.Weekday, L.Weekend})
        for (size_t k = 2; k < L.SchedulePoints; ++k)
            EXPECT_EQ(records::Schedule.Time(k).Get(r.Get(have)),
                      records::Schedule.Time(k).Get(r.Get(want)));
}

// With no loss, and with 20% loss of pieces, acks and answers, every setting reaches the lamp and
// one save follows. Each run has 500 cycles, must stay in SettingsPoll and sends no lamp-lost
// message; with piece loss, RetryCount has to grow.
TEST(Session, EveryChangeReachesTheLampAndIsSaved) {
    struct Case {
        const char* serial;
        sim::FaultKnobs faults;
    } cases[] = {
        {NewLamp, {}},
        {OldLamp, {}},
        {NewLamp, {.PieceLoss = 0.2, .AckLoss = 0.2}},
        {OldLamp, {.PieceLoss = 0.2, .AckLoss = 0.2}},
        {NewLamp, {.PieceLoss = 0.2, .AckLoss = 0.2, .AnswerLoss = 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serial << " losing " << c.faults.PieceLoss << "/"
                                        << c.faults.AckLoss << "/" << c.faults.AnswerLoss);
        SimRig rig;
        ASSERT_EQ(rig.Open(c.serial), 0);
        ASSERT_EQ(rig.OpenSettings(), 0);
        // Faults are switched on only after the session is open, so only the change traffic is
        // lossy.
        rig.hid.Sim().SetFaults(c.faults);
        WriteEverySetting(rig.worker, Wanted{}, true);
        ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }, 500));
        EXPECT_EQ(rig.worker.State, WorkerState::SettingsPoll);
        EXPECT_EQ(rig.settings.Count(MsgSaveRestoreDone), 1);
        EXPECT_EQ(rig.settings.Count(MsgLampLost), 0);
        if (c.faults.PieceLoss > 0) {
            EXPECT_GT(rig.worker.RetryCount, 0);
        }
        WorkerHold hold(rig.worker);
        // The saved block is checked, not the live one, so the values must have been committed by
        // Save.
        ExpectLampHas(rig.Lamp(c.serial).SavedSettingsBlock(), rig.worker);
        if (rig.worker.LayoutNew) {
            const Bytes texts = rig.Lamp(c.serial).TextBlock();
            EXPECT_STREQ(reinterpret_cast<const char*>(texts.data() + 24 * 5), "Evening");
        }
    }
}

// Every service field and both curves, written under 20% piece and ack loss, end up in the lamp;
// afterwards its service block equals the edit image byte for byte.
TEST(Session, EveryServiceValueAndCurveReachesTheLamp) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    ASSERT_EQ(rig.OpenService(), 0);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    rig.hid.Sim().SetFaults({.PieceLoss = 0.2, .AckLoss = 0.2});
    const auto& B = records::ServiceBlock;
    {
        WorkerHold hold(rig.worker);
        MutableByteView v(rig.worker.EditImage.data() + TL::ServiceOffset, TL::ServiceSize);
        B.SunAngle1.Set(v, 91.5f);
        B.SunAngle2.Set(v, 95.25f);
        B.MinIllumination.Set(v, 12.5f);
        B.NormalIllumination.Set(v, 250.0f);
        B.AdjustmentWindow.Set(v, 1500);
        B.SwitchOffAllowed.Set(v, 1);
        B.MinPower.Set(v, 1200);
        B.CriticalTemp.Set(v, 88);
        B.Slope.Set(v, 333);
        B.MaintenanceInterval.Set(v, 400);
        B.SwitchOffTemp.Set(v, 99);
        B.NominalPower1.Set(v, 75.5f);
        B.NominalPower2.Set(v, 80.0f);
        B.GlassDarkening.Set(v, 3.5f);
        for (size_t i = 0; i < 11; ++i) {
            // Profile points are 900i and 950i for i from 0 to 10, so the two profiles differ at
            // every point after 0.
            B.ProfilePoint(i).Set(B.Profile1.Get(v), static_cast<uint16_t>(900 * i));
            B.ProfilePoint(i).Set(B.Profile2.Get(v), static_cast<uint16_t>(950 * i));
        }
        for (size_t i = 0; i < TL::DegradationSize; ++i)
            rig.worker.DegradationCurve[i] = static_cast<uint8_t>(100 - i / 20);
        for (size_t i = 0; i < TL::LuxTempSize; ++i)
            rig.worker.LuxTempCurve[i] = static_cast<uint8_t>(i);
        // Flags are ORed in, so any bit already raised stays.
        rig.worker.PendingFlags[2] |= 0x04 | 0x40 | 0x80;
        rig.worker.PendingFlags[3] |= 0xFB;
        rig.worker.PendingFlags[4] |= 0x0F | 0x20 | 0x40 | 0x80;
        rig.worker.PendingFlags[5] |= 0x01;
    }
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }, 500));
    EXPECT_EQ(rig.worker.State, WorkerState::ServicePoll);
    sim::VirtualLamp& lamp = rig.Lamp(NewLamp);
    const Bytes have = lamp.ServiceBlock();
    WorkerHold hold(rig.worker);
    EXPECT_TRUE(
        std::equal(have.begin(), have.end(), rig.worker.EditImage.begin() + TL::ServiceOffset));
    EXPECT_EQ(B.CriticalTemp.Get(ByteView(have.data(), have.size())), 88);
    EXPECT_EQ(lamp.DegradationCurve(),
              Bytes(rig.worker.DegradationCurve.begin(), rig.worker.DegradationCurve.end()));
    EXPECT_EQ(lamp.LuxTempCurve(),
              Bytes(rig.worker.LuxTempCurve.begin(), rig.worker.LuxTempCurve.end()));
}

// A code written through NewCode with byte 2 bit 0x20 is what the lamp expects after leaving: the
// old code is refused with 6 and the new one opens.
TEST(Session, ChangedAccessCodeOpensTheLampNextTime) {
    SimRig rig;
    ASSERT_EQ(rig.Open(PinLamp, "2468"), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    {
        WorkerHold hold(rig.worker);
        // Zeroing first leaves twelve zero bytes after "8642", the same form Open writes into
        // AccessCodes.
        rig.worker.NewCode.fill(0);
        std::memcpy(rig.worker.NewCode.data(), "8642", 4);
        rig.worker.PendingFlags[2] |= 0x20;
    }
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    ASSERT_EQ(rig.Request(WorkerState::Leave, rig.settings, MsgLeaveDone), 0);
    EXPECT_EQ(rig.Open(PinLamp, "2468"), 6);
    EXPECT_EQ(rig.Open(PinLamp, "8642"), 0);
}

// Settings changed without a save are undone by a mode-1 restore: Led1 is back at its stored
// value, but EditImage shows it only after one more RunOnce, when the poll re-reads the block.
TEST(Session, RestoreBringsTheFactorySettingsBack) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    uint16_t factory;
    {
        WorkerHold hold(rig.worker);
        factory = records::SettingsNew.Led1Setting.Get(
            ByteView(rig.worker.EditImage.data() + TL::SettingsNewOffset, 230));
    }
    // Makes sure the wanted Led1 differs from the stored one; otherwise the final check would
    // prove nothing.
    ASSERT_NE(factory, Wanted{}.led1);
    WriteEverySetting(rig.worker, Wanted{}, false);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    {
        // The screen clears every other flag before it asks for the restore.
        WorkerHold hold(rig.worker);
        rig.worker.PendingFlags.fill(0);
        rig.worker.RestoreMode = 1;
        rig.worker.PendingFlags[1] = 0x40;
    }
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    EXPECT_EQ(rig.settings.Count(MsgSaveRestoreDone), 1);
    EXPECT_EQ(rig.service.Count(MsgSaveRestoreDone), 1);
    rig.worker.RunOnce(); // the next poll brings the restored block
    WorkerHold hold(rig.worker);
    EXPECT_EQ(records::SettingsNew.Led1Setting.Get(
                  ByteView(rig.worker.EditImage.data() + TL::SettingsNewOffset, 230)),
              factory);
}

// Leave from the info screen: the list screen first gets MsgLampLeft, the worker goes back to
// Search, the lamp's session is closed and search replies keep coming.
TEST(Session, LeavingTheLampReturnsToTheSearch) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    rig.list.Clear();
    EXPECT_EQ(rig.Request(WorkerState::Leave, rig.info, MsgLeaveDone), 0);
    EXPECT_EQ(rig.list.Numbers().front(), MsgLampLeft);
    EXPECT_EQ(rig.worker.State, WorkerState::Search);
    EXPECT_FALSE(rig.Lamp(NewLamp).SessionOpen());
    // The search goes on.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.list.Count(MsgSearchReply) >= 6; }));
}

// With the lamp silent, Leave returns 1 and ends in Idle; no Close ever reached the lamp and the
// list screen gets no MsgLampLeft.
TEST(Session, LeavingASilentLampGivesUpAfterThreeTries) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    rig.Lamp(NewLamp).SetSilent(true);
    EXPECT_EQ(rig.Request(WorkerState::Leave, rig.info, MsgLeaveDone), 1);
    EXPECT_EQ(rig.Lamp(NewLamp).Counters().PerOpcode[OpcodeByte(Opcode::Close)], 0u);
    EXPECT_EQ(rig.list.Count(MsgLampLeft), 0);
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
}

// With the lamp silent, each open request returns 1 to its requester and ends in Idle, while no
// screen receives MsgLampLost.
TEST(Session, OpeningGivesUpAfterNineFailures) {
    struct Case {
        WorkerState state;
        uint32_t msg;
    } cases[] = {{WorkerState::Open, MsgOpenDone},
                 {WorkerState::OpenSettings, MsgSettingsOpenDone},
                 {WorkerState::OpenService, MsgServiceOpenDone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(StateNumber(c.state));
        SimRig rig;
        ASSERT_EQ(rig.Open(NewLamp), 0);
        if (c.state == WorkerState::OpenService) {
            ASSERT_EQ(rig.OpenSettings(), 0);
        }
        ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
        rig.Lamp(NewLamp).SetSilent(true);
        // Service is requested from the settings screen and the others from info, matching the
        // screen walk of SimRig.
        Recorder& requester = c.state == WorkerState::OpenService ? rig.settings : rig.info;
        EXPECT_EQ(rig.Request(c.state, requester, c.msg), 1);
        EXPECT_EQ(rig.worker.State, WorkerState::Idle);
        EXPECT_EQ(rig.info.Count(MsgLampLost) + rig.settings.Count(MsgLampLost) +
                      rig.service.Count(MsgLampLost),
                  0);
    }
}

// Only the screen of the polling state gets one MsgLampLost: (state - 4) / 2 picks 0 (info) for 4,
// 1 (settings) for 6 and 2 (service) for 8.
TEST(Session, SilentLampInAPollingStateGivesOneLostMessage) {
    struct Case {
        int32_t state;
    } cases[] = {{4}, {6}, {8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SimRig rig;
        ASSERT_EQ(rig.Open(NewLamp), 0);
        if (c.state >= 6) {
            ASSERT_EQ(rig.OpenSettings(), 0);
        }
        if (c.state == 8) {
            ASSERT_EQ(rig.OpenService(), 0);
        }
        ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
        rig.Lamp(NewLamp).SetSilent(true);
        ASSERT_TRUE(rig.RunUntil([&] { return rig.worker.State == WorkerState::Idle; }));
        // Five more cycles in Idle must not repeat the lost message.
        for (int i = 0; i < 5; ++i)
            rig.worker.RunOnce();
        Recorder* windows[] = {&rig.info, &rig.settings, &rig.service};
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(windows[w]->Count(MsgLampLost), w == (c.state - 4) / 2 ? 1 : 0) << w;
        EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    }
}

// A request taken while a change is still pending and the lamp has gone silent ends with one
// MsgLampLost to the info screen, and a later Search request from the list is still accepted.
TEST(Session, RequestTakenWhileTheLampWentSilentDoesNotBlockTheWayBack) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    rig.Lamp(NewLamp).SetSilent(true);
    {
        // A change the lamp never confirms keeps the worker in state 4.
        WorkerHold hold(rig.worker);
        // The flipped bit differs from the lamp, and the silent lamp can never confirm it.
        rig.worker.EditImage[103] ^= 0x02;
        rig.worker.PendingFlags[0] |= 0x01;
    }
    ASSERT_TRUE(rig.worker.RequestState(WorkerState::OpenSettings, &rig.info));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.worker.State == WorkerState::Idle; }));
    EXPECT_EQ(rig.info.Count(MsgLampLost), 1);
    // The lost-lamp screen goes back to the search.
    EXPECT_TRUE(rig.worker.RequestState(WorkerState::Search, &rig.list));
}

// Unplugging sends MsgTransceiverLost to the main and list screens and drops the worker to Idle.
// Later cycles stay Idle, the settings screen gets no lamp-lost message, and commands return
// NoTransceiver.
TEST(Session, UnpluggedTransceiverDropsToIdle) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_EQ(rig.OpenSettings(), 0);
    rig.hid.Unplug();
    EXPECT_EQ(rig.main.Count(MsgTransceiverLost), 1);
    EXPECT_EQ(rig.list.Count(MsgTransceiverLost), 1);
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    for (int i = 0; i < 3; ++i)
        rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    EXPECT_EQ(rig.settings.Count(MsgLampLost), 0);
    EXPECT_EQ(rig.worker.SendCommand(Opcode::ReadBlock, {0}), linkresult::NoTransceiver);
}

} // namespace

namespace {

// A failure counted after the loss has cleared the counters must not fail the next session: after
// plugging back in, three cycles reach Search and Open still succeeds.
TEST(Session, FailureCountedAfterTheLossDoesNotFailTheNextConnection) {
    SimRig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    rig.hid.Unplug();
    // The command in flight when the transceiver went away fails after the loss cleared
    // the counters.
    rig.worker.InfoErrors = 9;
    rig.hid.Plug();
    for (int i = 0; i < 3; ++i)
        rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, WorkerState::Search);
    EXPECT_EQ(rig.Open(NewLamp), 0);
}

} // namespace
