// Faults of a session that only show when the transceiver or a lamp misbehaves: a late
// identity report, a link that drops and returns, a lamp that logs events while its
// journal is read, and a lamp that refuses a value. All on the simulator in instant mode.

#include "SimWorkerRig.h"

#include "core/radio/Records.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using testrig::Msg;
using testrig::Recorder;

constexpr const char* NewLamp = "2111090401"; // 230-byte settings
constexpr const char* OldLamp = "2111090404"; // 142-byte settings

struct Rig : testrig::SimWorkerRig {
    using SimWorkerRig::SimWorkerRig;

    intptr_t Open(const char* serial) {
        {
            WorkerHold hold(worker);
            EXPECT_TRUE(sim::ParseAddress(serial, worker.LampAddress));
        }
        return Request(WorkerState::Open, list, MsgOpenDone);
    }
    std::array<uint8_t, 5> Identity() {
        std::array<uint8_t, 5> id;
        std::copy_n(hid.Sim().Identity().begin(), 5, id.begin());
        return id;
    }
};

sim::Scenario WithIdentityDelay(int ms) {
    sim::Scenario s = sim::DefaultScenario();
    s.Faults.IdentityDelayMs = ms;
    return s;
}

TEST(TransceiverIdentity, ALateIdentityIsWaitedForBeforeAnyCommand) {
    Rig rig(WithIdentityDelay(20));
    EXPECT_EQ(rig.main.Numbers(), std::vector<uint32_t>{MsgTransceiverFound});
    {
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.OwnId, rig.Identity());
    }
    ASSERT_EQ(rig.Open(NewLamp), 0);
}

TEST(TransceiverIdentity, NoIdentityInTimeIsNoTransceiver) {
    Rig rig(WithIdentityDelay(2000));
    EXPECT_EQ(rig.main.Count(MsgTransceiverFound), 0);
    EXPECT_FALSE(rig.worker.Radio->IsOpen());
    EXPECT_EQ(rig.worker.SendCommand(Opcode::ReadBlock, {0}), linkresult::NoTransceiver);
}

TEST(Reconnect, APendingRequestIsAnsweredAtOnce) {
    struct Case {
        WorkerState state;
        uint32_t answer;
    } cases[] = {{WorkerState::Open, MsgOpenDone},
                 {WorkerState::OpenSettings, MsgSettingsOpenDone},
                 {WorkerState::OpenService, MsgServiceOpenDone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(StateNumber(c.state));
        Rig rig;
        ASSERT_EQ(rig.Open(NewLamp), 0);
        Recorder requester;
        ASSERT_TRUE(rig.worker.RequestState(c.state, &requester));
        // The link drops and comes back before the worker takes the request.
        rig.hid.Unplug();
        rig.hid.Plug();
        EXPECT_EQ(requester.Messages(), (std::vector<Msg>{{c.answer, 2, 0}}));
        EXPECT_EQ(rig.worker.Requester.load(), nullptr);
        rig.worker.RunOnce();
        EXPECT_EQ(rig.worker.State, WorkerState::Search);
        EXPECT_TRUE(rig.worker.RequestState(WorkerState::Open, &rig.list));
    }
}

// A short journal ends with its first page; the fetch of new records never ends paging.
TEST(JournalEnd, DecidedOnlyByThePageAsked) {
    sim::Scenario s = sim::DefaultScenario();
    for (auto& l : s.Lamps)
        l.EventRecords = 5, l.NewRecords = 0;
    Rig shortRig(s);
    ASSERT_EQ(shortRig.Open(NewLamp), 0);
    {
        WorkerHold hold(shortRig.worker);
        EXPECT_EQ(shortRig.worker.JournalEnd, 1);
    }

    Rig rig;
    ASSERT_EQ(rig.Open(NewLamp), 0);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    {
        WorkerHold hold(rig.worker);
        ASSERT_EQ(rig.worker.JournalEnd, 0); // 40 records: more than the first 35
        // The screen asked for the second page; it is not answered yet.
        rig.worker.JournalStart = 35;
        rig.worker.JournalCount = 35;
    }
    const int pages = rig.info.Count(MsgJournalRecords);
    rig.Lamp(NewLamp).AddEvent(17); // the next poll sees NewRecords and fetches 0..6
    ASSERT_TRUE(rig.RunUntil([&] { return rig.info.Count(MsgJournalRecords) > pages; }));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }));
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.JournalEnd, 0);
}

// Writes a settings value of the lamp's layout into the edit image and raises its flag.
struct Change {
    const char* name;
    int byte;
    uint8_t bit;
    size_t oldOffset, newOffset; // inside the settings block of each layout
    std::vector<uint8_t> value;
};

const Change TimeZone{"timezone", 1, 0x08, 122, 210, {5}};
const Change Led1{"led1", 0, 0x08, 14, 14, {0x10, 0x27}}; // 100 %

void Write(LampWorker& w, const Change& c) {
    WorkerHold hold(w);
    const size_t at = (w.LayoutNew ? LampWorker::SettingsNewOffset + c.newOffset
                                   : LampWorker::SettingsOldOffset + c.oldOffset);
    std::copy(c.value.begin(), c.value.end(), w.EditImage.begin() + at);
    w.PendingFlags[c.byte] |= c.bit;
}

TEST(RefusedChange, IsDroppedAndTheOtherChangesAndTheSaveGoOn) {
    for (const char* serial : {NewLamp, OldLamp}) {
        for (bool answersOk : {false, true}) {
            SCOPED_TRACE(testing::Message() << serial << (answersOk ? " ignores" : " refuses"));
            sim::Scenario s = sim::DefaultScenario();
            for (auto& l : s.Lamps)
                (answersOk ? l.IgnoredOpcodes : l.RefusedOpcodes) = {OpcodeByte(Opcode::TimeZone)};
            Rig rig(s);
            ASSERT_EQ(rig.Open(serial), 0);
            ASSERT_EQ(rig.Request(WorkerState::OpenSettings, rig.info, MsgSettingsOpenDone), 0);
            Write(rig.worker, TimeZone);
            Write(rig.worker, Led1);
            {
                WorkerHold hold(rig.worker);
                rig.worker.PendingFlags[1] |= 0x20; // save
            }
            ASSERT_TRUE(rig.RunUntil([&] { return rig.FlagsClear(); }, 100));
            EXPECT_EQ(rig.worker.State, WorkerState::SettingsPoll);
            EXPECT_EQ(rig.settings.Of(MsgChangeRefused, MsgChangeRefused),
                      (std::vector<Msg>{{MsgChangeRefused, 1, 0x08}}));
            EXPECT_EQ(rig.settings.Count(MsgSaveRestoreDone), 1);

            const auto saved = rig.Lamp(serial).SavedSettingsBlock();
            const bool isNew = rig.Lamp(serial).LayoutNew();
            const size_t zone = isNew ? TimeZone.newOffset : TimeZone.oldOffset;
            EXPECT_EQ(saved[14], 0x10);
            EXPECT_EQ(saved[15], 0x27);
            WorkerHold hold(rig.worker);
            const size_t base =
                isNew ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
            // The wanted value is given up: the screens show the lamp's own again.
            EXPECT_EQ(rig.worker.EditImage[base + zone], saved[zone]);
            EXPECT_NE(saved[zone], 5);
        }
    }
}

} // namespace
