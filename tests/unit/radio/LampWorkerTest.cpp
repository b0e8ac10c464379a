/*
 * Unit tests drive a LampWorker through a WorkerRig that holds a fake HID transport, a clock the
 * tests read with NowMs, and recording message targets for the main, list, info, settings and
 * service screens. Most tests set worker fields such as State, NextState, Requester, PendingFlags
 * or the error counters directly. They then run one step (Attach, RunOnce, RunStateHandler,
 * RadioData or StopWorker) and check the new state, the reports written to the transport and the
 * messages each screen recorded. Fields read or written between steps are touched under a
 * WorkerHold. The last two tests run the worker on its own thread and stop it.
 */
#include "WorkerRig.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Counts the written reports whose byte at index 1 is 5; the cycle test reads this as the number
// of asks one RunOnce made.
int Asks(FakeTransport& hid) {
    int n = 0;
    for (const Report& r : hid.Written())
        n += r[1] == 5;
    return n;
}

// The user code is expected at the start of AccessCodes and the service code from offset 16 on;
// the WorkerHold keeps the worker's lock while both are compared.
TEST(Worker, DefaultAccessCodesComeFromTheConstants) {
    WorkerRig rig(false);
    const ProtocolConstants c = TestConstants();
    WorkerHold hold(rig.worker);
    EXPECT_TRUE(std::equal(c.UserCode.begin(), c.UserCode.end(), rig.worker.AccessCodes.begin()));
    EXPECT_TRUE(std::equal(c.ServiceCode.begin(), c.ServiceCode.end(),
                           rig.worker.AccessCodes.begin() + 16));
}

TEST(Worker, TransceiverFoundLostAndFoundAgain) {
    WorkerRig rig(false);
    rig.RegisterScreens();
    // Attach posts MsgTransceiverFound to the main screen only, sets NextState to Search and reads
    // OwnId from the fake transceiver, which reports A1 to A5.
    rig.worker.Attach(rig.hid, &rig.main);
    EXPECT_EQ(rig.main.Numbers(), std::vector<uint32_t>{MsgTransceiverFound});
    EXPECT_EQ(rig.worker.NextState, WorkerState::Search);
    {
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.OwnId, (std::array<uint8_t, 5>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    }

    rig.worker.State = WorkerState::InfoPoll;
    rig.worker.NextState = WorkerState::InfoPoll;
    // The error counters start nonzero so that a zero sum after the unplug shows they were reset.
    rig.worker.SearchErrors = 1;
    rig.worker.InfoErrors = 2;
    rig.worker.SettingsErrors = 3;
    rig.worker.ServiceErrors = 4;
    // Losing the device drops the worker to Idle in both State and NextState and tells both the
    // main and the list screen.
    rig.hid.Unplug();
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    EXPECT_EQ(rig.worker.NextState, WorkerState::Idle);
    EXPECT_EQ(rig.worker.SearchErrors + rig.worker.InfoErrors + rig.worker.SettingsErrors +
                  rig.worker.ServiceErrors,
              0);
    EXPECT_EQ(rig.main.Numbers(), (std::vector<uint32_t>{MsgTransceiverFound, MsgTransceiverLost}));
    EXPECT_EQ(rig.list.Numbers(), std::vector<uint32_t>{MsgTransceiverLost});

    // Plugging in again repeats the found path: a second MsgTransceiverFound and NextState back to
    // Search.
    rig.hid.Replug();
    EXPECT_EQ(rig.main.Count(MsgTransceiverFound), 2);
    EXPECT_EQ(rig.worker.NextState, WorkerState::Search);
}

// With no device to open, Attach posts nothing, the radio stays closed and SendCommand reports 255
// instead of writing.
TEST(Worker, AttachWithoutTransceiverStaysQuiet) {
    WorkerRig rig(false);
    rig.hid.devices.clear();
    rig.worker.Attach(rig.hid, &rig.main);
    EXPECT_TRUE(rig.main.Messages().empty());
    EXPECT_FALSE(rig.worker.Radio->IsOpen());
    EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, nullptr, 0), 255);
}

// Only one request can be pending: the second call returns false and leaves NextState and
// Requester as the first call set them.
TEST(Worker, RequestStateWhileBusyIsRefusedAndChangesNothing) {
    WorkerRig rig;
    EXPECT_TRUE(rig.worker.RequestState(WorkerState::Open, &rig.list));
    EXPECT_FALSE(rig.worker.RequestState(WorkerState::OpenSettings, &rig.info));
    EXPECT_EQ(rig.worker.NextState, WorkerState::Open);
    EXPECT_EQ(rig.worker.Requester, &rig.list);
}

// Worked numbers: a classic Search cycle of 350 ms holds seven 50 ms turns, giving 3 asks. Fast
// asks every 20 ms, at 0, 20, … 340 ms, giving 18. Polling states run 1000 ms, that is 20 turns,
// and ask every fifth, giving 4.
TEST(Worker, CyclePeriodsAndPayloadRequests) {
    // Classic: 50 ms turns. Fast: a request is taken at once; searching asks every 20 ms.
    struct Case {
        WorkerState state;
        bool request;
        int64_t elapsed;
        int asks;
        int64_t fastElapsed;
        int fastAsks;
    } cases[] = {
        {WorkerState::Idle, false, 1000, 0, 1000, 0},
        {WorkerState::Search, false, 350, 3, 350, 18}, // turns 0 and 5, then once more after
        {WorkerState::Idle, true, 50, 0, 0, 0},        // a request ends the wait of a polling state
        {WorkerState::Search, true, 50, 1, 0, 1},
        {WorkerState::InfoPoll, false, 1000, 4, 1000, 4}, // polling: every fifth turn
        {WorkerState::SettingsPoll, false, 1000, 4, 1000, 4},
        {WorkerState::ServicePoll, false, 1000, 4, 1000, 4},
        {WorkerState::InfoPoll, true, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << StateNumber(c.state) << (c.request ? " with request" : ""));
        WorkerRig rig;
        rig.worker.State = c.state;
        rig.worker.NextState = c.state;
        // The request moves the worker to OpenService. For the polling rows it also cuts the cycle
        // short, so only the first turn runs.
        if (c.request) rig.worker.RequestState(WorkerState::OpenService, &rig.settings);
        rig.hid.ClearWritten();
        const int64_t start = rig.clock.NowMs();
        rig.worker.RunOnce();
        // Pacing is read from the worker after the cycle, so each row holds both expectations and
        // only the pair for the rig's pacing is checked.
        const bool fast = rig.worker.Pacing() == RadioPacing::Fast;
        EXPECT_EQ(rig.clock.NowMs() - start, fast ? c.fastElapsed : c.elapsed);
        EXPECT_EQ(Asks(rig.hid), fast ? c.fastAsks : c.asks);
        EXPECT_EQ(rig.worker.State, c.request ? WorkerState::OpenService : c.state);
    }
    // Opening shares Open's period, so both wait 1500 ms per cycle.
    EXPECT_EQ(LampWorker::PeriodMs(WorkerState::Opening), LampWorker::PeriodMs(WorkerState::Open));
    EXPECT_EQ(LampWorker::PeriodMs(WorkerState::Open), 1500);
}

// A nonzero PendingFlags byte blocks the pending Open request. The worker stays in Search until
// all flags are zero, and the next RunOnce then takes the request.
TEST(Worker, PendingChangesHoldTheStateUntilCleared) {
    WorkerRig rig;
    rig.worker.State = WorkerState::Search;
    ASSERT_TRUE(rig.worker.RequestState(WorkerState::Open, &rig.list));
    {
        WorkerHold hold(rig.worker);
        rig.worker.PendingFlags[5] = 0x01;
    }
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, WorkerState::Search);
    {
        WorkerHold hold(rig.worker);
        rig.worker.PendingFlags[5] = 0;
    }
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, WorkerState::Open);
}

// A default rig starts idle; one RunOnce zeroes all eight PendingFlags bytes and moves on to
// Search.
TEST(Worker, IdleStateDropsEveryPendingChange) {
    WorkerRig rig;
    {
        WorkerHold hold(rig.worker);
        rig.worker.PendingFlags.fill(0xFF);
    }
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, WorkerState::Search);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.PendingFlags, (std::array<uint8_t, 8>{}));
}

TEST(Worker, SearchBroadcastsAndRoutesReplies) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = WorkerState::Search;
    Bytes reply(32);
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(0x30 + i);
    // Of the three queued replies, only the 32-byte payload on pipe 1 counts. The 31-byte one and
    // the one on pipe 2 must be ignored.
    rig.hid.Queue(PayloadReport(1, reply));
    rig.hid.Queue(PayloadReport(1, Bytes(reply.begin(), reply.end() - 1))); // 31 bytes
    rig.hid.Queue(PayloadReport(2, reply));                                 // another pipe
    rig.hid.ClearWritten();
    rig.worker.RunOnce();

    auto written = rig.hid.Written();
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const Report& r) {
        return r == MakeReport({1, 1, 0xB0, 1, 1, 0});
    }));
    // The list screen sees MsgSearchCycle first, then one MsgSearchReply whose lParam is the reply
    // length and whose data is the reply itself.
    EXPECT_EQ(rig.list.Numbers(), (std::vector<uint32_t>{MsgSearchCycle, MsgSearchReply}));
    EXPECT_EQ(rig.list.Messages()[1].lParam, 32);
    EXPECT_EQ(rig.list.Data(), std::vector<Bytes>{reply});
}

// RadioData routes by pipe. A 32-byte payload on pipe 1 is a search reply. A piece on pipe 0 that
// answers LastOpcode completes an answer. Pipe 2 and an empty payload change nothing.
TEST(Worker, RadioDataRouting) {
    struct Case {
        const char* name;
        uint8_t pipe;
        Bytes payload;
        int replies;
        bool answer;
    };
    // The one piece of a status answer to Save, which completes at once when LastOpcode is Save.
    const Bytes status = SplitPieces(AnswerMessage(OpcodeByte(Opcode::Save), 0))[0];
    Case cases[] = {
        {"search reply", 1, Bytes(32, 0x11), 1, false},
        {"narrow search reply", 1, Bytes(31, 0x11), 0, false},
        {"answer piece", 0, status, 0, true},
        {"answer piece on pipe 2", 2, status, 0, false},
        {"empty payload", 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.RegisterScreens();
        rig.worker.LastOpcode = Opcode::Save;
        Report r = PayloadReport(c.pipe, c.payload);
        rig.worker.RadioData(r.data(), r.size());
        EXPECT_EQ(rig.list.Count(MsgSearchReply), c.replies);
        EXPECT_EQ(rig.worker.AnswerComplete != 0, c.answer);
    }
}

// Asking for Search while already searching is accepted, but the next RunOnce drops the Requester
// without any done message.
TEST(Worker, SearchAgainInSearchStateClearsTheRequesterSilently) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = WorkerState::Search;
    ASSERT_TRUE(rig.worker.RequestState(WorkerState::Search, &rig.list));
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_EQ(rig.list.Numbers(), std::vector<uint32_t>{MsgSearchCycle});
}

// An unplug mid-opening goes to Idle without answering the requester, and the stale Requester
// makes new requests fail. After the replug, the first RunOnce leaves Idle and the second, a
// search cycle, drops the stale Requester.
TEST(Worker, RequestPendingAcrossUnplugIsClearedByTheNextSearch) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = WorkerState::OpeningSettings;
    rig.worker.NextState = WorkerState::OpenSettings;
    rig.worker.Requester = &rig.info;
    rig.hid.Unplug();
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    EXPECT_EQ(rig.info.Count(MsgSettingsOpenDone), 0);
    EXPECT_FALSE(rig.worker.RequestState(WorkerState::Search, &rig.list));

    rig.hid.Replug();
    rig.worker.RunOnce(); // idle -> search
    EXPECT_EQ(rig.worker.State, WorkerState::Search);
    rig.worker.RunOnce(); // the search takes the stale request off
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_TRUE(rig.worker.RequestState(WorkerState::Open, &rig.list));
}

// Each opening state needs a transceiver and its own window. Without either, RunStateHandler
// answers the requester with wParam 2, returns to Idle, clears the request and writes no payload.
TEST(Worker, OpeningStatesWithoutTransceiverOrWindowAnswerTwoAndIdle) {
    struct Case {
        WorkerState state;
        uint32_t answer;
        // Pointer to the worker's window field that the no-window variant sets to null.
        std::atomic<MessageTarget*> LampWorker::*window; // the window the state needs
    } cases[] = {
        {WorkerState::Leave, MsgLeaveDone, &LampWorker::LampListWindow},
        {WorkerState::Open, MsgOpenDone, &LampWorker::LampInfoWindow},
        {WorkerState::OpenSettings, MsgSettingsOpenDone, &LampWorker::SettingsWindow},
        {WorkerState::OpenService, MsgServiceOpenDone, &LampWorker::ServiceWindow},
    };
    for (const Case& c : cases) {
        for (bool unplugged : {false, true}) {
            SCOPED_TRACE(testing::Message() << "state " << StateNumber(c.state)
                                            << (unplugged ? ", unplugged" : ", no window"));
            WorkerRig rig;
            rig.RegisterScreens();
            if (unplugged)
                rig.hid.Unplug();
            else
                (rig.worker.*c.window) = nullptr;
            Recorder requester;
            rig.worker.State = c.state;
            ASSERT_TRUE(rig.worker.RequestState(c.state, &requester));
            // A refusal from an earlier attempt must not outlive this one.
            rig.worker.CodeRefused = 1;
            rig.worker.InfoErrors = 4;
            rig.hid.ClearWritten();
            rig.worker.RunStateHandler();

            EXPECT_EQ(requester.Messages(), (std::vector<Msg>{{c.answer, 2, 0}}));
            EXPECT_EQ(rig.worker.State, WorkerState::Idle);
            EXPECT_EQ(rig.worker.NextState, WorkerState::Idle);
            EXPECT_EQ(rig.worker.Requester, nullptr);
            EXPECT_TRUE(rig.hid.Payloads().empty());
            if (c.state == WorkerState::Open) {
                EXPECT_EQ(rig.worker.CodeRefused, 0);
                EXPECT_EQ(rig.worker.InfoErrors, 0);
            }
        }
    }
}

// With StopRequested set, a service-poll turn goes to Idle and drops the pending request. It does
// not write or tell the service screen.
TEST(Worker, ServicePollingEndsQuietlyWhenTheWorkerStops) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = WorkerState::ServicePoll;
    rig.worker.NextState = WorkerState::ServicePoll;
    ASSERT_TRUE(rig.worker.RequestState(WorkerState::SettingsPoll, &rig.service));
    rig.worker.StopRequested = true;
    rig.hid.ClearWritten();
    rig.worker.RunStateHandler();
    EXPECT_EQ(rig.worker.State, WorkerState::Idle);
    EXPECT_EQ(rig.worker.NextState, WorkerState::Idle);
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_TRUE(rig.hid.Payloads().empty());
    EXPECT_TRUE(rig.service.Messages().empty());
}

// A GUI thread as the worker sees it: a message from another thread is queued and the
// sender waits until the GUI's loop has handled it.
class GuiWindow : public MessageTarget {
  public:
    // Takes the next ticket and wakes WaitForPending. It then blocks, with the mutex released,
    // until Pump has marked that ticket handled, and returns 1.
    intptr_t HandleMessage(uint32_t, uintptr_t, intptr_t) override {
        std::unique_lock lock(mutex_);
        const uint64_t ticket = ++queued_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return handled_ >= ticket; });
        return 1;
    }
    // Runs the GUI loop once: handles everything queued.
    void Pump() {
        std::lock_guard lock(mutex_);
        handled_ = queued_;
        cv_.notify_all();
    }
    // True once a message is queued but not handled; false if none arrives within 10 s.
    bool WaitForPending() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] { return queued_ > handled_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t queued_ = 0, handled_ = 0;
};

// The worker thread sends to the list window and blocks inside GuiWindow::HandleMessage. The stop
// then succeeds only when the GUI side is pumped.
TEST(Worker, StopWorkerWhileTheWorkerWaitsForTheGui) {
    WorkerRig rig;
    GuiWindow gui;
    rig.worker.LampListWindow = &gui;
    rig.worker.Start();
    ASSERT_TRUE(gui.WaitForPending()); // blocked sending 2226

    // Without the GUI loop turning the worker cannot finish: the bounded wait gives up.
    EXPECT_FALSE(rig.worker.StopWorker({}, 200ms));
    EXPECT_TRUE(rig.worker.Running());

    // StopWorker gets a callback that pumps the window, so the blocked send returns and the loop
    // can exit.
    EXPECT_TRUE(rig.worker.StopWorker([&] { gui.Pump(); }));
    EXPECT_FALSE(rig.worker.Running());
    // The loop closed the transceiver on its way out.
    EXPECT_FALSE(rig.hid.IsOpen());
}

// An idle worker stops with default arguments and no GUI pumping.
TEST(Worker, StopWorkerOfAnIdleWorker) {
    WorkerRig rig;
    rig.worker.Start();
    EXPECT_TRUE(rig.worker.StopWorker());
    EXPECT_FALSE(rig.worker.Running());
}

} // namespace
