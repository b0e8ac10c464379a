#include "WorkerRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

using namespace std::chrono_literals;

namespace {

int Asks(FakeTransport& hid) {
    int n = 0;
    for (const Report& r : hid.Written())
        n += r[1] == 5;
    return n;
}

TEST(Worker, DefaultAccessCodesComeFromTheConstants) {
    WorkerRig rig(false);
    const ProtocolConstants c = TestConstants();
    EXPECT_TRUE(std::equal(c.UserCode.begin(), c.UserCode.end(), rig.worker.AccessCodes.begin()));
    EXPECT_TRUE(std::equal(c.ServiceCode.begin(), c.ServiceCode.end(),
                           rig.worker.AccessCodes.begin() + 16));
}

TEST(Worker, TransceiverFoundLostAndFoundAgain) {
    WorkerRig rig(false);
    rig.RegisterScreens();
    rig.worker.Attach(rig.hid, &rig.main);
    EXPECT_EQ(rig.main.Numbers(), std::vector<uint32_t>{MsgTransceiverFound});
    EXPECT_EQ(rig.worker.NextState, 2);
    {
        auto hold = rig.worker.Hold();
        EXPECT_EQ(rig.worker.OwnId, (std::array<uint8_t, 5>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    }

    rig.worker.State = 4;
    rig.worker.NextState = 4;
    rig.worker.SearchErrors = 1;
    rig.worker.InfoErrors = 2;
    rig.worker.SettingsErrors = 3;
    rig.worker.ServiceErrors = 4;
    rig.hid.Unplug();
    EXPECT_EQ(rig.worker.State, 0);
    EXPECT_EQ(rig.worker.NextState, 0);
    EXPECT_EQ(rig.worker.SearchErrors + rig.worker.InfoErrors + rig.worker.SettingsErrors +
                  rig.worker.ServiceErrors,
              0);
    EXPECT_EQ(rig.main.Numbers(), (std::vector<uint32_t>{MsgTransceiverFound, MsgTransceiverLost}));
    EXPECT_EQ(rig.list.Numbers(), std::vector<uint32_t>{MsgTransceiverLost});

    rig.hid.Replug();
    EXPECT_EQ(rig.main.Count(MsgTransceiverFound), 2);
    EXPECT_EQ(rig.worker.NextState, 2);
}

TEST(Worker, AttachWithoutTransceiverStaysQuiet) {
    WorkerRig rig(false);
    rig.hid.devices.clear();
    rig.worker.Attach(rig.hid, &rig.main);
    EXPECT_TRUE(rig.main.Messages().empty());
    EXPECT_FALSE(rig.worker.Radio->IsOpen());
    EXPECT_EQ(rig.worker.SendCommand(OpSave, nullptr, 0), 255);
}

TEST(Worker, RequestStateWhileBusyIsRefusedAndChangesNothing) {
    WorkerRig rig;
    EXPECT_TRUE(rig.worker.RequestState(3, &rig.list));
    EXPECT_FALSE(rig.worker.RequestState(5, &rig.info));
    EXPECT_EQ(rig.worker.NextState, 3);
    EXPECT_EQ(rig.worker.Requester, &rig.list);
}

TEST(Worker, CyclePeriodsAndPayloadRequests) {
    struct Case {
        int32_t state;
        bool request;
        int64_t elapsed;
        int asks;
    } cases[] = {
        {0, false, 1000, 0}, {2, false, 350, 3}, // turns 0 and 5, then once more after the wait
        {0, true, 50, 0}, // a request ends the wait of a polling state at once
        {2, true, 50, 1},    {4, false, 1000, 4}, // polling: every fifth turn, no extra request
        {6, false, 1000, 4}, {8, false, 1000, 4}, {4, true, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << (c.request ? " with request" : ""));
        WorkerRig rig;
        rig.worker.State = c.state;
        rig.worker.NextState = c.state;
        if (c.request) rig.worker.RequestState(7, &rig.settings);
        rig.hid.ClearWritten();
        const int64_t start = rig.clock.NowMs();
        rig.worker.RunOnce();
        EXPECT_EQ(rig.clock.NowMs() - start, c.elapsed);
        EXPECT_EQ(Asks(rig.hid), c.asks);
        EXPECT_EQ(rig.worker.State, c.request ? 7 : c.state);
    }
    EXPECT_EQ(LampWorker::PeriodMs(103), LampWorker::PeriodMs(3));
    EXPECT_EQ(LampWorker::PeriodMs(3), 1500);
}

TEST(Worker, PendingChangesHoldTheStateUntilCleared) {
    WorkerRig rig;
    rig.worker.State = 2;
    ASSERT_TRUE(rig.worker.RequestState(3, &rig.list));
    {
        auto hold = rig.worker.Hold();
        rig.worker.PendingFlags[5] = 0x01;
    }
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, 2);
    {
        auto hold = rig.worker.Hold();
        rig.worker.PendingFlags[5] = 0;
    }
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, 3);
}

TEST(Worker, IdleStateDropsEveryPendingChange) {
    WorkerRig rig;
    {
        auto hold = rig.worker.Hold();
        rig.worker.PendingFlags.fill(0xFF);
    }
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.State, 2);
    auto hold = rig.worker.Hold();
    EXPECT_EQ(rig.worker.PendingFlags, (std::array<uint8_t, 8>{}));
}

TEST(Worker, SearchBroadcastsAndRoutesReplies) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = 2;
    Bytes reply(32);
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(0x30 + i);
    rig.hid.Queue(PayloadReport(1, reply));
    rig.hid.Queue(PayloadReport(1, Bytes(reply.begin(), reply.end() - 1))); // 31 bytes
    rig.hid.Queue(PayloadReport(2, reply));                                 // another pipe
    rig.hid.ClearWritten();
    rig.worker.RunOnce();

    auto written = rig.hid.Written();
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const Report& r) {
        return r == MakeReport({1, 1, 0xB0, 1, 1, 0});
    }));
    EXPECT_EQ(rig.list.Numbers(), (std::vector<uint32_t>{MsgSearchCycle, MsgSearchReply}));
    EXPECT_EQ(rig.list.Messages()[1].lParam, 32);
    EXPECT_EQ(rig.list.Data(), std::vector<Bytes>{reply});
}

TEST(Worker, RadioDataRouting) {
    struct Case {
        const char* name;
        uint8_t pipe;
        Bytes payload;
        int replies;
        bool answer;
    };
    const Bytes status = SplitPieces(AnswerMessage(OpSave, 0))[0];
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
        rig.worker.LastOpcode = OpSave;
        Report r = PayloadReport(c.pipe, c.payload);
        rig.worker.RadioData(r.data(), r.size());
        EXPECT_EQ(rig.list.Count(MsgSearchReply), c.replies);
        EXPECT_EQ(rig.worker.AnswerComplete != 0, c.answer);
    }
}

TEST(Worker, SearchAgainInSearchStateClearsTheRequesterSilently) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = 2;
    ASSERT_TRUE(rig.worker.RequestState(2, &rig.list));
    rig.worker.RunOnce();
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_EQ(rig.list.Numbers(), std::vector<uint32_t>{MsgSearchCycle});
}

TEST(Worker, RequestPendingAcrossUnplugIsClearedByTheNextSearch) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = 105;
    rig.worker.NextState = 5;
    rig.worker.Requester = &rig.info;
    rig.hid.Unplug();
    EXPECT_EQ(rig.worker.State, 0);
    EXPECT_EQ(rig.info.Count(MsgSettingsOpenDone), 0);
    EXPECT_FALSE(rig.worker.RequestState(2, &rig.list));

    rig.hid.Replug();
    rig.worker.RunOnce(); // idle -> search
    EXPECT_EQ(rig.worker.State, 2);
    rig.worker.RunOnce(); // the search takes the stale request off
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_TRUE(rig.worker.RequestState(3, &rig.list));
}

TEST(Worker, OpeningStatesWithoutTransceiverOrWindowAnswerTwoAndIdle) {
    struct Case {
        int32_t state;
        uint32_t answer;
        std::atomic<MessageTarget*> LampWorker::*window; // the window the state needs
    } cases[] = {
        {1, MsgLeaveDone, &LampWorker::LampListWindow},
        {3, MsgOpenDone, &LampWorker::LampInfoWindow},
        {5, MsgSettingsOpenDone, &LampWorker::SettingsWindow},
        {7, MsgServiceOpenDone, &LampWorker::ServiceWindow},
    };
    for (const Case& c : cases) {
        for (bool unplugged : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "state " << c.state << (unplugged ? ", unplugged" : ", no window"));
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
            EXPECT_EQ(rig.worker.State, 0);
            EXPECT_EQ(rig.worker.NextState, 0);
            EXPECT_EQ(rig.worker.Requester, nullptr);
            EXPECT_TRUE(rig.hid.Payloads().empty());
            if (c.state == 3) {
                EXPECT_EQ(rig.worker.CodeRefused, 0);
                EXPECT_EQ(rig.worker.InfoErrors, 0);
            }
        }
    }
}

TEST(Worker, ServicePollingEndsQuietlyWhenTheWorkerStops) {
    WorkerRig rig;
    rig.RegisterScreens();
    rig.worker.State = 8;
    rig.worker.NextState = 8;
    ASSERT_TRUE(rig.worker.RequestState(6, &rig.service));
    rig.worker.StopRequested = true;
    rig.hid.ClearWritten();
    rig.worker.RunStateHandler();
    EXPECT_EQ(rig.worker.State, 0);
    EXPECT_EQ(rig.worker.NextState, 0);
    EXPECT_EQ(rig.worker.Requester, nullptr);
    EXPECT_TRUE(rig.hid.Payloads().empty());
    EXPECT_TRUE(rig.service.Messages().empty());
}

// A GUI thread as the worker sees it: a message from another thread is queued and the
// sender waits until the GUI's loop has handled it.
class GuiWindow : public MessageTarget {
  public:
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
    bool WaitForPending() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] { return queued_ > handled_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t queued_ = 0, handled_ = 0;
};

TEST(Worker, StopWorkerWhileTheWorkerWaitsForTheGui) {
    WorkerRig rig;
    GuiWindow gui;
    rig.worker.LampListWindow = &gui;
    rig.worker.Start();
    ASSERT_TRUE(gui.WaitForPending()); // blocked sending 2226

    // Without the GUI loop turning the worker cannot finish: the bounded wait gives up.
    EXPECT_FALSE(rig.worker.StopWorker({}, 200ms));
    EXPECT_TRUE(rig.worker.Running());

    EXPECT_TRUE(rig.worker.StopWorker([&] { gui.Pump(); }));
    EXPECT_FALSE(rig.worker.Running());
    // The loop closed the transceiver on its way out.
    EXPECT_FALSE(rig.hid.IsOpen());
}

TEST(Worker, StopWorkerOfAnIdleWorker) {
    WorkerRig rig;
    rig.worker.Start();
    EXPECT_TRUE(rig.worker.StopWorker());
    EXPECT_FALSE(rig.worker.Running());
}

} // namespace
