#pragma once
// The one background worker that owns the radio conversation with the lamps: a small
// state machine that searches lamps, opens one behind its access code, polls the block
// the shown screen needs, sends the screens' pending changes and reports to the screens
// through window messages.
//
// Threads: the worker thread (state handlers, commands, waits), the transport's delivery
// thread (RadioData, ReceivePiece, HandleAnswer) and the screens' thread. They share one
// data lock (`WorkerHold hold(worker);`). Everyone takes it for each read-modify step of
// the shared blocks (images, flags, codes, journal fields, curves, RxBuffer, the
// reassembly state) and nobody holds it while sleeping, waiting for the radio or sending
// a window message.

#include "core/config/Constants.h"
#include "core/radio/KrxDriver.h"
#include "core/radio/LampProtocol.h"
#include "core/radio/MessageTarget.h"
#include "core/radio/Transport.h"
#include "core/util/Clock.h"
#include "core/util/ThreadSafety.h"
#include "core/util/WakeSignal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The worker's data lock. Recursive: a screen may hold it around calls that take it too.
class CAPABILITY("mutex") DataMutex {
  public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }

  private:
    std::recursive_mutex m_;
};

class WorkerHold;

class LampWorker {
  public:
    // Blocks inside LampImage and EditImage.
    static constexpr size_t ImageSize = 965;
    static constexpr size_t InfoOffset = 0, InfoSize = 149;
    static constexpr size_t SettingsOldOffset = 149, SettingsOldSize = 142;
    static constexpr size_t SettingsNewOffset = 291, SettingsNewSize = 230;
    static constexpr size_t ServiceOffset = 521, ServiceSize = 83;
    static constexpr size_t TextOffset = 604, TextSize = 360;

    static constexpr size_t AssemblySize = 1500;
    static constexpr size_t RxBufferSize = 0x80000;
    static constexpr size_t MessageSize = 1560;
    static constexpr size_t MaxCommandData = MessageSize - 9;
    static constexpr size_t DegradationSize = 1001;
    static constexpr size_t LuxTempSize = 360;
    static constexpr int MaxAttempts = 10;

    using Image = std::array<uint8_t, ImageSize>;

    // Access code defaults and the code-change constant come from `constants`.
    LampWorker(const ProtocolConstants& constants, Clock& clock);
    // Stops and joins the thread if it still runs (unbounded: call StopWorker first).
    ~LampWorker();
    LampWorker(const LampWorker&) = delete;
    LampWorker& operator=(const LampWorker&) = delete;

    // --- wiring and control (screens' thread) ---
    // Creates the transceiver driver on `hid` (which must outlive the worker); `mainWindow`
    // receives 2124 and 2125. NextState becomes 2; if the transceiver is open already the
    // found handler runs at once.
    void Attach(Transport& hid, MessageTarget* mainWindow);
    // Starts the worker thread running the main loop.
    void Start();
    // Asks the loop to end and waits up to `limit` for the thread. While waiting, `pump`
    // (if given) is called every few milliseconds so that a GUI can keep delivering a
    // blocking message the worker is sending; without it such a wait could never end.
    bool StopWorker(const std::function<void()>& pump = {},
                    std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool Running() const { return running_.load(); }
    void DeviceChanged();
    // False while another request is pending; else the worker takes `state` next.
    bool RequestState(WorkerState state, MessageTarget* window);
    // Ends the worker's wait at once (fast pacing), e.g. after a screen raised a change flag.
    void Wake() { wake_.Raise(); }
    RadioPacing Pacing() const { return constants_.Pacing; }

    // --- main loop ---
    // One cycle: the state's handler, the state's wait, the state change.
    void RunOnce();
    void RunStateHandler();
    static int PeriodMs(WorkerState state);

    // --- link layer (worker thread) ---
    // 0: answer accepted; a non-zero status word of the answer; 1: no delivery or no
    // answer after all attempts; 255: transceiver not open; 254: the worker is stopping.
    uint16_t SendCommand(Opcode opcode, const uint8_t* data, size_t n);
    uint16_t SendCommand(Opcode opcode, std::initializer_list<uint8_t> data) {
        return SendCommand(opcode, data.begin(), data.size());
    }
    bool WaitAnswer(int periodMs, int limit);
    // Fast pacing: asks for delivery at once and every few milliseconds while pieces come,
    // backing off in silence; gives up after the same 2 s without a piece.
    bool WaitAnswerFast();

    // --- receive side (delivery thread) ---
    void RadioData(const uint8_t* report, size_t length);
    void ReceivePiece(const uint8_t* report, size_t length);
    // Files one accepted data answer by LastOpcode; false when it could not be taken.
    bool HandleAnswer(const uint8_t* payload, size_t n);
    // Merges of a block just filed into LampImage; call with the hold taken. Each
    // returns whether EditImage changed.
    bool MergeInfo() REQUIRES(dataMutex_);
    bool MergeSettingsOld() REQUIRES(dataMutex_);
    bool MergeSettingsNew() REQUIRES(dataMutex_);
    bool MergeService() REQUIRES(dataMutex_);
    bool MergeTexts() REQUIRES(dataMutex_);

    // --- command set and states (worker thread) ---
    void SendPendingChanges();

    // Sends a window message if `window` is set; never call it with the hold taken.
    intptr_t Notify(MessageTarget* window, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    Clock& WorkerClock() { return clock_; }
    const ProtocolConstants& Constants() const { return constants_; }

    // --- shared data; fields under the hold unless atomic ---
    std::atomic<uint8_t> LayoutNew{0};
    std::atomic<MessageTarget*> MainWindow{nullptr};
    std::atomic<MessageTarget*> LampListWindow{nullptr};
    std::atomic<MessageTarget*> LampInfoWindow{nullptr};
    std::atomic<MessageTarget*> SettingsWindow{nullptr};
    std::atomic<MessageTarget*> ServiceWindow{nullptr};
    std::array<uint8_t, 5> LampAddress GUARDED_BY(dataMutex_){};
    std::array<uint8_t, 5> OwnId GUARDED_BY(dataMutex_){};
    uint32_t RxLength GUARDED_BY(dataMutex_) = 0;
    std::vector<uint8_t> RxBuffer GUARDED_BY(dataMutex_);
    std::atomic<uint8_t> SearchErrors{0}, InfoErrors{0}, SettingsErrors{0}, ServiceErrors{0};
    std::array<uint8_t, AssemblySize> Assembly GUARDED_BY(dataMutex_){};
    std::atomic<Opcode> LastOpcode{};
    std::atomic<uint8_t> AnswerComplete{0};
    std::atomic<uint8_t> PieceArrived{0};
    std::atomic<uint16_t> LastStatus{0};
    Image LampImage GUARDED_BY(dataMutex_){};
    std::atomic<WorkerState> State{WorkerState::Idle};
    std::atomic<WorkerState> NextState{WorkerState::Idle};
    std::atomic<MessageTarget*> Requester{nullptr};
    std::atomic<bool> StopRequested{false};
    std::unique_ptr<KrxDriver> Radio;
    std::array<uint8_t, 8> PendingFlags GUARDED_BY(dataMutex_){};
    std::string FirmwareFile GUARDED_BY(dataMutex_);
    Image EditImage GUARDED_BY(dataMutex_){};
    std::array<uint8_t, DegradationSize> DegradationCurve GUARDED_BY(dataMutex_){};
    std::array<uint8_t, LuxTempSize> LuxTempCurve GUARDED_BY(dataMutex_){};
    std::array<uint8_t, 16> NewCode GUARDED_BY(dataMutex_){};
    std::array<uint8_t, 32> AccessCodes GUARDED_BY(dataMutex_){};
    int16_t JournalStart GUARDED_BY(dataMutex_) = 0;
    uint16_t JournalCount GUARDED_BY(dataMutex_) = 0;
    uint8_t JournalEnd GUARDED_BY(dataMutex_) = 0;
    uint8_t JournalKind GUARDED_BY(dataMutex_) = 0;
    uint8_t RestoreMode GUARDED_BY(dataMutex_) = 0;
    std::atomic<uint16_t> RetryCount{0};
    // Set when the first access code of a new connection was refused (worker only).
    uint8_t CodeRefused = 0;
    // State 9: the firmware upload. It must leave Requester cleared before its final
    // message; the worker then puts itself into state 0.
    std::function<void(LampWorker&)> FirmwareUpload;

  private:
    void Loop();
    // The loop's wait after a state's handler, in each pacing.
    void WaitClassic();
    void WaitFast();
    std::atomic<uint8_t>* ErrorCounter(WorkerState state);
    void OnFoundHandler(KrxDriver& radio);
    // Answers a request the worker cannot serve any more with its "no transceiver" result.
    void FailPendingRequest();
    void OnLostHandler();
    void AskPayloads();
    bool TransceiverOpen() const;
    // Counts a failed command: +1 while the transceiver is open, else the give-up value.
    void CountFailure(std::atomic<uint8_t>& counter, uint8_t giveUp = 9);
    // Clears Requester and sends it `msg`; the requester never sees a stale pointer.
    void Answer(uint32_t msg, uintptr_t wParam);
    // Clears Requester when the state is being kept (NextState == state).
    void ClearRequesterIfStaying(WorkerState state);
    bool AnyFlag();

    // State handlers.
    void StateIdle();
    void StateSearch();
    void StateLeave();
    void StateOpen();
    void StatePoll(WorkerState state, std::atomic<uint8_t>& errors,
                   std::atomic<MessageTarget*>& window, uint8_t selector);
    void StateOpenSettings();
    void StateOpenService();
    void StateFirmware();

    // Pending-change helpers (flags under the hold).
    bool TestFlag(int byte, uint8_t bit);
    void ClearFlag(int byte, uint8_t bit);
    void SetFlag(int byte, uint8_t bit);
    size_t SettingsBase() const;
    // Where a change lives in the images (Size 0 with a Mask: those bits of one byte;
    // nothing: a command without a field), so that a dropped change shows the lamp's value.
    struct ChangeField {
        size_t Offset = 0, Size = 0;
        uint8_t Mask = 0;
    };
    // A change the lamp answers with a failure status this many times in a row, or sent
    // this many times without the lamp ever reporting it back, is given up.
    static constexpr uint8_t RefusalLimit = 3;
    static constexpr uint8_t UnconfirmedLimit = 10;
    // Sends a *match* field: clears the flag when the lamp's copy equals the wanted one,
    // else sends the command built from the wanted bytes. A text field (`isText`) is sent
    // up to and including its zero byte, at most `size` bytes.
    void SendMatch(int byte, uint8_t bit, std::atomic<uint8_t>& counter, Opcode opcode,
                   size_t offset, size_t size, int k = -1, bool isReal = false,
                   bool isText = false);
    void SendMatchBit(int byte, uint8_t bit, std::atomic<uint8_t>& counter, Opcode opcode,
                      size_t offset, uint8_t mask);
    // Sends a *sent* command; clears the flag on success; returns the result.
    uint16_t SendOnce(int byte, uint8_t bit, std::atomic<uint8_t>& counter, Opcode opcode,
                      const std::vector<uint8_t>& data, bool resetRx = true);
    // Counts the outcome of a command sent for flag `bit` of byte `byte`; a failure raises
    // `counter`, a third refusal in a row drops the change.
    void NoteResult(int byte, uint8_t bit, uint16_t result, std::atomic<uint8_t>& counter,
                    ChangeField field, bool match);
    bool Unconfirmed(int byte, uint8_t bit) const;
    // Clears the flag, puts the lamp's value back into EditImage and tells the window of
    // the change's group (MsgChangeRefused).
    void DropChange(int byte, uint8_t bit, std::atomic<uint8_t>& counter, ChangeField field);
    // Forgets the counts of flags that are no longer set (confirmed, dropped or withdrawn).
    void ForgetClearedCounts();
    void SendRadioTest();
    void SendJournalFlags();
    void SendZoneName();
    void SendRestore();
    void SendSave();

    Clock& clock_;
    ProtocolConstants constants_;
    friend class WorkerHold;
    DataMutex dataMutex_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> identityKnown_{false};
    std::atomic<WorkerState> requestedState_{
        WorkerState::Idle}; // the state of the last accepted request
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    WakeSignal wake_;                     // requests, found transceiver, stop
    WakeSignal answer_;                   // an answer completed
    std::atomic<uint64_t> piecesSeen_{0}; // answer pieces handed to ReceivePiece
    int quickCycles_ = 0;                 // fast cycles in a row that kept pending changes unsent

    // Records asked by the journal page being read (the first page of a connection or
    // F0 0x04), 0 for any other command: only such a page can end the journal. Under the hold.
    uint16_t journalPageAsked_ GUARDED_BY(dataMutex_) = 0;
    // Per change flag [byte][bit number]: refusals in a row, sends not yet reported back.
    // Worker thread only.
    std::array<std::array<uint8_t, 8>, 8> refusals_{}, unconfirmed_{};

    // Reassembly state (under the hold).
    bool collecting_ GUARDED_BY(dataMutex_) = false;
    size_t collected_ GUARDED_BY(dataMutex_) = 0;
    unsigned expected_ GUARDED_BY(dataMutex_) = 0;
    int lastIndex_ GUARDED_BY(dataMutex_) = -1;
};

// A scoped hold on a worker's data lock.
class SCOPED_CAPABILITY WorkerHold {
  public:
    explicit WorkerHold(LampWorker& w) ACQUIRE(w.dataMutex_) : m_(&w.dataMutex_) { m_->lock(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    ~WorkerHold() RELEASE() {
        if (m_) m_->unlock();
    }
    void unlock() RELEASE() {
        m_->unlock();
        m_ = nullptr;
    }

  private:
    DataMutex* m_;
};
