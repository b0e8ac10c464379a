#include "core/radio/LampWorker.h"

#include "core/log/Log.h"

#include <algorithm>
#include <cstring>

LampWorker::LampWorker(const ProtocolConstants& constants, Clock& clock)
    : RxBuffer(RxBufferSize, 0), clock_(clock), constants_(constants) {
    std::copy(constants_.UserCode.begin(), constants_.UserCode.end(), AccessCodes.begin());
    std::copy(constants_.ServiceCode.begin(), constants_.ServiceCode.end(),
              AccessCodes.begin() + 16);
}

LampWorker::~LampWorker() {
    StopRequested = true;
    if (thread_.joinable()) thread_.join();
    if (Radio) {
        // A handler starting from now on tells nobody: the windows may be going too.
        for (auto* w :
             {&MainWindow, &LampListWindow, &LampInfoWindow, &SettingsWindow, &ServiceWindow})
            *w = nullptr;
        // A plug event can still be on its way (a link that drops and returns now): once
        // these return, none of the worker's handlers runs again.
        Radio->SetOnFound({});
        Radio->SetOnLost({});
        Radio->SetOnRadioData({});
    }
    // The driver unhooks itself from the transport before the fields it calls go away.
    Radio.reset();
}

void LampWorker::Attach(Transport& hid, MessageTarget* mainWindow) {
    MainWindow = mainWindow;
    Radio = std::make_unique<KrxDriver>(hid, clock_, constants_.Pacing);
    NextState = WorkerState::Search;
    // The handlers get the driver itself: `Radio` is already empty while it is destroyed.
    KrxDriver* radio = Radio.get();
    Radio->SetOnFound([this, radio] { OnFoundHandler(*radio); });
    Radio->SetOnLost([this] { OnLostHandler(); });
    Radio->SetOnRadioData([this](const uint8_t* r, size_t n) { RadioData(r, n); });
    if (Radio->IsOpen()) OnFoundHandler(*radio);
}

void LampWorker::Start() {
    if (thread_.joinable()) return;
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
}

void LampWorker::Loop() {
    while (!StopRequested)
        RunOnce();
    if (Radio) Radio->Close();
    {
        std::lock_guard lock(doneMutex_);
        running_ = false;
    }
    doneCv_.notify_all();
}

bool LampWorker::StopWorker(const std::function<void()>& pump, std::chrono::milliseconds limit) {
    StopRequested = true;
    wake_.Raise();
    answer_.Raise();
    if (!thread_.joinable()) return true;
    // Real time on purpose: the bound protects the user, whatever clock the worker uses.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto step = pump ? std::chrono::milliseconds(5) : std::chrono::milliseconds(100);
    for (;;) {
        {
            std::unique_lock lock(doneMutex_);
            if (doneCv_.wait_for(lock, step, [this] { return !running_; })) break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A worker blocked in a message to the GUI needs the GUI's loop to turn.
        if (pump) pump();
    }
    thread_.join();
    return true;
}

void LampWorker::DeviceChanged() {
    if (Radio) Radio->DeviceChanged();
}

bool LampWorker::RequestState(WorkerState state, MessageTarget* window) {
    // Under the hold so the worker never sees the new requester with the old NextState.
    WorkerHold hold(*this);
    if (Requester.load()) return false;
    NextState = state;
    Requester = window;
    requestedState_ = state;
    wake_.Raise();
    return true;
}

intptr_t LampWorker::Notify(MessageTarget* window, uint32_t msg, uintptr_t wParam,
                            intptr_t lParam) {
    return window ? window->HandleMessage(msg, wParam, lParam) : 0;
}

bool LampWorker::TransceiverOpen() const {
    // Without the transceiver's identity no command may go out: it names the sender.
    return identityKnown_ && Radio && Radio->IsOpen();
}

void LampWorker::AskPayloads() {
    if (Radio) Radio->RequestPayloads();
}

void LampWorker::CountFailure(std::atomic<uint8_t>& counter, uint8_t giveUp) {
    if (!TransceiverOpen()) {
        counter = giveUp;
        return;
    }
    // Saturates: a wrap to 0 would hide hundreds of failures from the give-up test.
    uint8_t v = counter.load();
    if (v < 255) counter = static_cast<uint8_t>(v + 1);
}

void LampWorker::Answer(uint32_t msg, uintptr_t wParam) {
    MessageTarget* r;
    {
        WorkerHold hold(*this);
        r = Requester.exchange(nullptr);
    }
    Notify(r, msg, wParam);
}

void LampWorker::ClearRequesterIfStaying(WorkerState state) {
    WorkerHold hold(*this);
    if (NextState == state && Requester.load()) Requester = nullptr;
}

bool LampWorker::AnyFlag() {
    WorkerHold hold(*this);
    return std::any_of(PendingFlags.begin(), PendingFlags.end(), [](uint8_t b) { return b; });
}

void LampWorker::OnFoundHandler(KrxDriver& radio) {
    auto id = radio.Identity();
    {
        WorkerHold hold(*this);
        std::copy_n(id.begin(), OwnId.size(), OwnId.begin());
    }
    identityKnown_ = true;
    // A command that failed while the transceiver went away can raise a counter after the
    // loss cleared it; left at 9 it would fail the next connection before it is tried.
    SearchErrors = InfoErrors = SettingsErrors = ServiceErrors = 0;
    NextState = WorkerState::Search;
    LogLine(LogCategory::Radio, "transceiver found");
    Notify(MainWindow, MsgTransceiverFound);
    // The radio was programmed afresh: a request taken before can no longer be served as
    // asked. It is answered now instead of being dropped by the search.
    FailPendingRequest();
}

void LampWorker::FailPendingRequest() {
    MessageTarget* requester;
    WorkerState asked;
    {
        WorkerHold hold(*this);
        // A running upload reports its own end.
        if (State == WorkerState::Firmware) return;
        requester = Requester.exchange(nullptr);
        asked = requestedState_; // NextState may have been reset by a loss since
    }
    if (!requester) return;
    switch (asked) {
    case WorkerState::Leave:
        Notify(requester, MsgLeaveDone, 2);
        break;
    case WorkerState::Open:
        Notify(requester, MsgOpenDone, 2);
        break;
    case WorkerState::OpenSettings:
        Notify(requester, MsgSettingsOpenDone, 2);
        break;
    case WorkerState::OpenService:
        Notify(requester, MsgServiceOpenDone, 2);
        break;
    case WorkerState::Firmware:
        Notify(requester, MsgFirmwareFailed, 1); // the lamp never went into update mode
        break;
    default:
        break; // staying in a polling state or searching: nothing to answer
    }
}

void LampWorker::OnLostHandler() {
    identityKnown_ = false;
    State = WorkerState::Idle;
    NextState = WorkerState::Idle;
    SearchErrors = InfoErrors = SettingsErrors = ServiceErrors = 0;
    LogLine(LogCategory::Radio, "transceiver lost");
    Notify(MainWindow, MsgTransceiverLost);
    Notify(LampListWindow, MsgTransceiverLost);
}

int LampWorker::PeriodMs(WorkerState state) {
    // Indexed by state number; a running form uses the entry of its state.
    static constexpr int periods[10] = {1000, 395, 395, 1500, 1000, 1500, 1000, 1000, 1000, 1000};
    int n = StateNumber(state);
    if (IsRunningForm(state)) n -= kRunningFormOffset;
    return n >= 0 && n < 10 ? periods[n] : 1000;
}

namespace {

bool Asking(WorkerState s) {
    using enum WorkerState;
    return s == Search || s == InfoPoll || s == SettingsPoll || s == ServicePoll;
}
bool Polling(WorkerState s) {
    return s == WorkerState::Idle || Asking(s);
}
int FlagBits(const std::array<uint8_t, 8>& flags) {
    int n = 0;
    for (uint8_t b : flags)
        n += __builtin_popcount(b);
    return n;
}

// Fast pacing: while searching, delivery is asked for often enough that a full reply
// window never overflows the transceiver's buffer; else as often as in the classic loop.
constexpr int64_t kSearchAskUs = 20'000;
constexpr int64_t kPollAskUs = 250'000;
constexpr int64_t kSliceUs = 50'000;
// Cycles in a row that may follow at once while pending changes are not yet confirmed.
constexpr int kMaxQuickCycles = 3;

} // namespace

void LampWorker::RunOnce() {
    const WorkerState state = State;
    std::atomic<uint8_t>* errors = ErrorCounter(state);
    const uint8_t errorsBefore = errors ? errors->load() : 0;
    int flagsBefore;
    {
        WorkerHold hold(*this);
        flagsBefore = FlagBits(PendingFlags);
    }
    RunStateHandler();
    if (StopRequested) return;

    if (constants_.Pacing == RadioPacing::Fast) {
        int flagsAfter;
        {
            WorkerHold hold(*this);
            flagsAfter = FlagBits(PendingFlags);
        }
        // Changes go out cycle after cycle while commands succeed; a lamp that never
        // confirms a value falls back to the state's period.
        if (flagsAfter == 0 || flagsAfter < flagsBefore) quickCycles_ = 0;
        const bool quick = flagsBefore > 0 && flagsAfter > 0 && Asking(State) && State == state &&
                           (!errors || errors->load() <= errorsBefore) &&
                           quickCycles_ < kMaxQuickCycles;
        if (quick)
            ++quickCycles_;
        else
            WaitFast();
    } else {
        WaitClassic();
    }
    if (State == WorkerState::Search) AskPayloads();
    if (!IsRunningForm(State) && !AnyFlag()) {
        const WorkerState next = NextState.load();
        if (next != State && LogEnabled(LogCategory::Worker))
            LogLine(LogCategory::Worker, "state " + std::to_string(StateNumber(State)) + " -> " +
                                             std::to_string(StateNumber(next)));
        State = next;
    }
}

void LampWorker::WaitClassic() {
    const int turns = PeriodMs(State) / 50;
    for (int turn = 0; turn < turns && !StopRequested; ++turn) {
        clock_.SleepMs(50);
        if (Requester.load() && Polling(State)) break;
        if (turn % 5 == 0 && Asking(State)) AskPayloads();
    }
}

void LampWorker::WaitFast() {
    const WorkerState state = State;
    const int64_t start = clock_.NowUs();
    const int64_t end = start + int64_t(PeriodMs(state) / 50 * 50) * 1000;
    const bool searching = state == WorkerState::Search;
    const int64_t askEvery = searching ? kSearchAskUs : kPollAskUs;
    int64_t nextAsk = start + (searching ? kSearchAskUs : kSliceUs);
    std::array<uint8_t, 8> flagsAtStart;
    {
        WorkerHold hold(*this);
        flagsAtStart = PendingFlags;
    }
    uint64_t seen = wake_.Count();
    for (;;) {
        if (StopRequested) return;
        const int64_t now = clock_.NowUs();
        if (Polling(state)) {
            // A request is taken at once; with changes still pending it waits one slice,
            // as the classic loop does.
            if (Requester.load()) {
                if (!AnyFlag() || now - start >= kSliceUs) return;
            } else if (NextState != state) {
                return; // the transceiver was found: the search starts now
            }
        }
        {
            WorkerHold hold(*this);
            for (size_t i = 0; i < PendingFlags.size(); ++i)
                if (PendingFlags[i] & ~flagsAtStart[i]) return; // a screen raised a change
        }
        if (now >= end) return;
        if (Asking(state) && now >= nextAsk) {
            AskPayloads();
            nextAsk += askEvery;
            continue;
        }
        int64_t until = std::min(end, now + kSliceUs);
        if (Asking(state)) until = std::min(until, nextAsk);
        if (wake_.WaitFor(clock_, seen, until - now)) seen = wake_.Count();
    }
}

std::atomic<uint8_t>* LampWorker::ErrorCounter(WorkerState state) {
    switch (StateNumber(state) % kRunningFormOffset) {
    case 1:
        return &SearchErrors;
    case 3:
    case 4:
        return &InfoErrors;
    case 5:
    case 6:
        return &SettingsErrors;
    case 7:
    case 8:
        return &ServiceErrors;
    default:
        return nullptr;
    }
}

void LampWorker::RunStateHandler() {
    switch (State.load()) {
    case WorkerState::Idle:
        StateIdle();
        break;
    case WorkerState::Leave:
    case WorkerState::Leaving:
        StateLeave();
        break;
    case WorkerState::Search:
        StateSearch();
        break;
    case WorkerState::Open:
    case WorkerState::Opening:
        StateOpen();
        break;
    case WorkerState::InfoPoll:
        StatePoll(WorkerState::InfoPoll, InfoErrors, LampInfoWindow, 0);
        break;
    case WorkerState::OpenSettings:
    case WorkerState::OpeningSettings:
        StateOpenSettings();
        break;
    case WorkerState::SettingsPoll:
        StatePoll(WorkerState::SettingsPoll, SettingsErrors, SettingsWindow, 1);
        break;
    case WorkerState::OpenService:
    case WorkerState::OpeningService:
        StateOpenService();
        break;
    case WorkerState::ServicePoll:
        StatePoll(WorkerState::ServicePoll, ServiceErrors, ServiceWindow, 2);
        break;
    case WorkerState::Firmware:
        StateFirmware();
        break;
    default:
        break;
    }
}

void LampWorker::StateIdle() {
    WorkerHold hold(*this);
    PendingFlags.fill(0);
}

void LampWorker::StateSearch() {
    ClearRequesterIfStaying(WorkerState::Search);
    MessageTarget* list = LampListWindow;
    if (!TransceiverOpen() || !list) return;
    Notify(list, MsgSearchCycle);
    Radio->ListenCommon();
    Radio->Broadcast();
    AskPayloads();
}

void LampWorker::StateFirmware() {
    if (FirmwareUpload) {
        FirmwareUpload(*this);
    } else {
        Answer(MsgFirmwareFailed, 0);
    }
    Requester = nullptr;
    State = WorkerState::Idle;
    NextState = WorkerState::Idle;
}

void LampWorker::RadioData(const uint8_t* report, size_t length) {
    // Report: 0..2 = 7, 2, 0x61; 3 = pipe; 4 = payload width W; 5.. = payload.
    if (!report || length < 5) return;
    const uint8_t pipe = report[3], width = report[4];
    if (pipe == 1) {
        // A search reply: exactly 32 bytes; narrower ones are not replies.
        if (width != 32 || length < 5 + 32) return;
        Notify(LampListWindow, MsgSearchReply, reinterpret_cast<uintptr_t>(report + 5), 32);
    } else if (pipe == 0) {
        ReceivePiece(report, length);
    }
}
