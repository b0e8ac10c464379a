/*
 * Runs a LampWorker on the chosen transport and turns its window messages into a queue that the
 * command thread waits on. HandleMessage, called by the worker, copies each message into events_
 * under mutex_ and wakes the waiters. Next, WaitFor, WaitUntil and Collect drain that queue
 * against both the worker's clock and a real-time cap. Request, OpenLamp, OpenSettings and
 * LeaveLamp build the lamp dialogue on top and write their failures to ctx.Err. Open must succeed
 * before any of them, and kept edits are written back into the edit image each time the lamp
 * resends its settings or texts.
 */
#include "cli/Session.h"

#include "core/text/CodePage.h"
#include "platform/DeviceFactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

// However the worker's clock runs, a command never hangs longer than this.
constexpr auto RealTimeCap = std::chrono::minutes(15);
// A state request ends in its result message once the state's nine failures are spent,
// well within this; it only guards a worker that lost the request.
constexpr int64_t StateTimeoutMs = 60 * 1000;

} // namespace

Session::Session(CliContext& ctx) : ctx_(ctx) {}

// The worker is stopped and destroyed before the transport it is attached to.
Session::~Session() {
    if (worker_) worker_->StopWorker();
    // The driver unhooks itself from the transport before the transport goes.
    worker_.reset();
    transport_.reset();
}

bool Session::Open() {
    // The built-in simulator runs in instant mode on a virtual clock: the same lamps, the
    // same bytes, without waiting for radio time.
    if (ctx_.Device == "sim" || ctx_.Device.rfind("sim:", 0) == 0)
        clock_ = std::make_unique<VirtualClock>();
    else
        clock_ = std::make_unique<SystemClock>();
    std::string error;
    // On failure the factory fills `error`, which is printed with the program prefix.
    transport_ = platform::MakeTransport(ctx_.Device, *clock_, ctx_.Constants, error);
    if (!transport_) {
        ctx_.Err << "doroz-cli: " << error << "\n";
        return false;
    }
    worker_ = std::make_unique<LampWorker>(ctx_.Constants, *clock_);
    // Every window the worker reports to is this session, so all its messages arrive through
    // HandleMessage.
    worker_->LampListWindow = this;
    worker_->LampInfoWindow = this;
    worker_->SettingsWindow = this;
    worker_->ServiceWindow = this;
    worker_->Attach(*transport_, this);
    // A transport can exist with no open radio behind it; connected_ is set and the worker started
    // only once the radio is open.
    if (!worker_->Radio->IsOpen()) {
        ctx_.Err << "doroz-cli: no KRX-03 transceiver found\n";
        return false;
    }
    connected_ = true;
    worker_->Start();
    return true;
}

intptr_t Session::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Kept edits are put back before the event is queued, so a waiter that sees the change already
    // finds them in EditImage.
    if (msg == MsgSettingsOldChanged || msg == MsgSettingsNewChanged || msg == MsgTextsReceived)
        PutBackKeptEdits();
    SessionEvent ev{msg, wParam, lParam, {}};
    const bool pointer = msg == MsgSearchReply || msg == MsgJournalRecords ||
                         msg == MsgDegradationCurve || msg == MsgLuxTempCurve;
    if (pointer) {
        // Valid only while the sender waits: copied here.
        if (wParam && lParam > 0) {
            const auto* p = reinterpret_cast<const uint8_t*>(wParam);
            ev.Data.assign(p, p + lParam);
        }
        // The pointer is cleared so that no reader uses it once the sender has moved on.
        ev.WParam = 0;
    }
    if (msg == MsgJournalRecords && worker_) {
        WorkerHold hold(*worker_);
        // The journal event carries the pending flags as they stand when the message arrives, read
        // under the hold.
        ev.Flags = worker_->PendingFlags;
    }
    {
        std::lock_guard lock(mutex_);
        if (msg == MsgTransceiverLost) connected_ = false;
        if (msg == MsgLampLost) lampLost_ = true;
        // Found again while running: the link dropped and came back.
        if (msg == MsgTransceiverFound && worker_ && worker_->Running()) reconnected_ = true;
        events_.push_back(std::move(ev));
    }
    // Notified after the lock is released; Next's 20 ms poll also covers a waiter that missed the
    // signal.
    cv_.notify_all();
    return 1;
}

bool Session::KeepEdits(std::vector<KeptEdit> edits) {
    // All edits are checked before any is kept: non-empty, inside the image, a mask only on a
    // single byte, and a flag byte from 0 to 7. With an ImageSize of 100, 4 bytes at offset 97 are
    // refused because 97 > 96.
    for (const KeptEdit& e : edits)
        if (e.Bytes.empty() || e.Offset > LampWorker::ImageSize - e.Bytes.size() ||
            (e.Mask && e.Bytes.size() != 1) || e.FlagByte < 0 || e.FlagByte >= 8)
            return false;
    // Without a worker, only an empty list counts as kept.
    if (!worker_) return edits.empty();
    WorkerHold hold(*worker_);
    kept_ = std::move(edits);
    return true;
}

void Session::PutBackKeptEdits() {
    if (!worker_) return;
    WorkerHold hold(*worker_);
    for (const KeptEdit& e : kept_) {
        // An edit whose bit in PendingFlags is clear is left out.
        if (!(worker_->PendingFlags[size_t(e.FlagByte)] & e.FlagBit)) continue;
        uint8_t* at = worker_->EditImage.data() + e.Offset;
        // With a mask only the masked bits change: with mask 0x0F, the image byte 0xA5 and the new
        // byte 0x3C give 0xAC.
        if (e.Mask)
            *at = static_cast<uint8_t>((*at & ~e.Mask) | (e.Bytes[0] & e.Mask));
        else
            std::copy(e.Bytes.begin(), e.Bytes.end(), at);
    }
}

std::optional<SessionEvent> Session::Next(bool wait) {
    std::unique_lock lock(mutex_);
    // Waits at most 20 ms, so callers loop and check their own deadlines.
    if (events_.empty() && wait)
        cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !events_.empty(); });
    if (events_.empty()) return std::nullopt;
    SessionEvent ev = std::move(events_.front());
    events_.pop_front();
    return ev;
}

std::optional<SessionEvent> Session::WaitFor(std::initializer_list<uint32_t> msgs,
                                             int64_t timeoutMs) {
    // There are two limits: timeoutMs on the session's clock, which may be virtual, and
    // RealTimeCap of wall time. Events that do not match are dropped.
    const int64_t deadline = clock_->NowMs() + timeoutMs;
    const auto realEnd = std::chrono::steady_clock::now() + RealTimeCap;
    auto matches = [&](const SessionEvent& ev) {
        for (uint32_t m : msgs)
            if (ev.Msg == m) return true;
        // Losing the transceiver or the lamp ends every wait, whatever it is waiting for.
        return ev.Msg == MsgTransceiverLost || ev.Msg == MsgLampLost;
    };
    while (clock_->NowMs() < deadline && std::chrono::steady_clock::now() < realEnd) {
        auto ev = Next();
        if (ev && matches(*ev)) return ev;
    }
    // On a virtual clock the worker can pass the deadline before this thread has looked
    // at what it already sent.
    while (auto ev = Next(false))
        if (matches(*ev)) return ev;
    return std::nullopt;
}

bool Session::WaitUntil(const std::function<bool(LampWorker&)>& done, int64_t timeoutMs,
                        const std::function<void(const SessionEvent&)>& seen) {
    const int64_t deadline = clock_->NowMs() + timeoutMs;
    const auto realEnd = std::chrono::steady_clock::now() + RealTimeCap;
    for (;;) {
        bool finished;
        {
            WorkerHold hold(*worker_);
            // `done` is called under the worker's hold and is called again after the deadline.
            finished = done(*worker_);
        }
        if (finished) {
            // Messages sent before the worker got there are already queued: hand them on.
            while (auto ev = Next(false))
                if (seen) seen(*ev);
            return true;
        }
        if (clock_->NowMs() >= deadline || std::chrono::steady_clock::now() >= realEnd) {
            // On a virtual clock the worker can finish and run the clock past the deadline
            // between two looks: what it already did counts.
            bool lost = false;
            while (auto ev = Next(false)) {
                if (seen) seen(*ev);
                lost = lost || ev->Msg == MsgTransceiverLost || ev->Msg == MsgLampLost;
            }
            WorkerHold hold(*worker_);
            // On timeout, a loss found in the drained queue wins over `done`.
            return !lost && done(*worker_);
        }
        auto ev = Next();
        if (!ev) continue;
        if (seen) seen(*ev);
        // A loss ends the wait as a failure before the deadline.
        if (ev->Msg == MsgTransceiverLost || ev->Msg == MsgLampLost) return false;
    }
}

void Session::Collect(int64_t timeoutMs, const std::function<void(const SessionEvent&)>& seen) {
    // Every event is handed to `seen`, whatever its kind, until the deadline.
    const int64_t deadline = clock_->NowMs() + timeoutMs;
    const auto realEnd = std::chrono::steady_clock::now() + RealTimeCap;
    while (clock_->NowMs() < deadline && std::chrono::steady_clock::now() < realEnd) {
        auto ev = Next();
        if (ev) seen(*ev);
    }
    // What arrived before the deadline passed is still queued (see WaitFor).
    while (auto ev = Next(false))
        seen(*ev);
}

bool Session::Request(WorkerState state, uint32_t answer, uintptr_t& result) {
    // When the worker refuses the new state, nothing is waited for.
    if (!worker_->RequestState(state, this)) {
        ctx_.Err << "doroz-cli: the radio worker is busy\n";
        return false;
    }
    // The answer's wParam is the result code. A lost transceiver or lamp also ends the wait and is
    // told apart below.
    auto ev = WaitFor({answer}, StateTimeoutMs);
    if (!ev) {
        ctx_.Err << "doroz-cli: no result from the radio worker\n";
        return false;
    }
    if (ev->Msg == MsgTransceiverLost) {
        ctx_.Err << "doroz-cli: the transceiver was lost\n";
        return false;
    }
    if (ev->Msg == MsgLampLost) {
        ctx_.Err << "doroz-cli: the lamp stopped answering\n";
        return false;
    }
    result = ev->WParam;
    return true;
}

bool Session::OpenLamp(const std::array<uint8_t, 5>& address, const std::string& pin) {
    {
        // A lamp lost earlier in this session says nothing about the next one.
        std::lock_guard lock(mutex_);
        lampLost_ = false;
        std::erase_if(events_, [](const SessionEvent& ev) { return ev.Msg == MsgLampLost; });
    }
    // An empty pin keeps the default user code from the constants, and a typed one replaces it
    // through TypedCode.
    std::array<uint8_t, 16> code = ctx_.Constants.UserCode;
    if (!pin.empty() && !TypedCode(pin, code)) {
        ctx_.Err << "doroz-cli: an access code has 1 to 16 characters\n";
        return false;
    }
    {
        WorkerHold hold(*worker_);
        worker_->LampAddress = address;
        // The 16-byte code is written into the front of AccessCodes.
        std::copy(code.begin(), code.end(), worker_->AccessCodes.begin());
    }
    const std::string serial = SerialText(address);
    uintptr_t result = 0;
    if (!Request(WorkerState::Open, MsgOpenDone, result)) return false;
    // The result is MsgOpenDone's wParam. ResultDone succeeds, and any code not named here is
    // reported as a lamp that is not answering.
    switch (result) {
    case ResultDone:
        return true;
    case ResultCodeRefused:
        ctx_.Err << "doroz-cli: lamp " << serial << " refused the access code\n";
        break;
    case ResultNoReceiver: {
        std::lock_guard lock(mutex_);
        // reconnected_ is read under mutex_ because HandleMessage sets it on the worker's thread.
        ctx_.Err << (reconnected_ ? "doroz-cli: the link to the transceiver was reset; try again\n"
                                  : "doroz-cli: no transceiver\n");
        break;
    }
    default:
        ctx_.Err << "doroz-cli: lamp " << serial << " is not answering\n";
        break;
    }
    return false;
}

bool Session::OpenSettings() {
    uintptr_t result = 0;
    if (!Request(WorkerState::OpenSettings, MsgSettingsOpenDone, result)) return false;
    // Result 0 is success and 2 means no transceiver; any other value means the settings did not
    // arrive.
    if (result == 0) return true;
    ctx_.Err << "doroz-cli: "
             << (result == 2 ? "no transceiver" : "the lamp did not send its settings") << "\n";
    return false;
}

void Session::LeaveLamp() {
    uintptr_t result = 0;
    // Kept edits are dropped first so that nothing is put back while leaving.
    KeepEdits({});
    // With the lamp or the transceiver gone, no leave request is sent.
    if (lampLost_ || !connected_) return;
    {
        // Whatever is still unsent is given up: the worker leaves only without changes.
        WorkerHold hold(*worker_);
        worker_->PendingFlags.fill(0);
    }
    // A failed request has already printed its own error; only a nonzero result adds the warning.
    if (Request(WorkerState::Leave, MsgLeaveDone, result) && result != 0)
        ctx_.Err << "doroz-cli: warning: the lamp did not confirm the end of the session\n";
}

// ---- helpers ---------------------------------------------------------------------------

bool LampArgs::Has(const std::string& flag) const {
    return std::find(Flags.begin(), Flags.end(), flag) != Flags.end();
}

bool ParseLampArgs(CliContext& ctx, const char* command, std::initializer_list<const char*> flags,
                   LampArgs& out, bool takesWords) {
    bool haveSerial = false;
    // Takes one serial, then extra words only when takesWords is set, with --pin CODE anywhere.
    // "--pin 1234 0011223344 x" without takesWords fails at "x".
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        const std::string& a = ctx.Args[i];
        if (a == "--pin") {
            if (i + 1 >= ctx.Args.size()) {
                ctx.Err << command << ": --pin needs a code\n";
                return false;
            }
            out.Pin = ctx.Args[++i];
            std::array<uint8_t, 16> code;
            if (!TypedCode(out.Pin, code)) {
                ctx.Err << command << ": an access code has 1 to 16 characters\n";
                return false;
            }
        } else if (a.rfind("--", 0) == 0) {
            if (std::find_if(flags.begin(), flags.end(), [&](const char* f) { return a == f; }) ==
                flags.end()) {
                ctx.Err << command << ": bad argument \"" << a << "\"\n";
                return false;
            }
            out.Flags.push_back(a);
        } else if (!haveSerial) {
            if (!ParseSerial(a, out.Address)) {
                ctx.Err << command << ": \"" << a << "\" is not a serial number (10 hex digits)\n";
                return false;
            }
            haveSerial = true;
        } else if (takesWords) {
            out.Rest.push_back(a);
        } else {
            ctx.Err << command << ": bad argument \"" << a << "\"\n";
            return false;
        }
    }
    if (!haveSerial) {
        ctx.Err << command << ": SERIAL is required\n";
        return false;
    }
    return true;
}

std::string LampText(const uint8_t* field, size_t width) {
    size_t n = 0;
    // Stops at the first byte below 32, so a NUL or control byte ends the field; width bounds it
    // when there is none.
    while (n < width && field[n] >= 32)
        ++n;
    return AnsiToUtf8(field, n);
}

std::string RealText(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Seven significant digits, as JsonNumber uses, but as text, with "null" for values that are
    // not finite.
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

bool TypedCode(const std::string& utf8, std::array<uint8_t, 16>& code) {
    const std::u16string text = Utf8ToWide(utf8);
    // The limit counts UTF-16 units of the typed text, 1 to 16 of them.
    if (text.empty() || text.size() > code.size()) return false;
    code.fill(0);
    // The low byte of each typed character, as the code dialog takes it.
    for (size_t i = 0; i < text.size(); ++i)
        code[i] = static_cast<uint8_t>(text[i]);
    return true;
}
