#pragma once
// A command-line session with the radio: the transport from --device, the worker, and
// this object standing in for every window the worker talks to. Messages arrive on the
// worker's or the delivery thread; the session copies what they point at while the
// sender waits and queues them for the command's thread, which waits on them.

#include "cli/Cli.h"
#include "core/radio/LampWorker.h"
#include "core/radio/Records.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct SessionEvent {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    std::vector<uint8_t> Data;      // what a pointer message pointed at
    std::array<uint8_t, 8> Flags{}; // 2326: the worker's change flags when it was sent
};

// A value written into EditImage that the merge of an arriving block does not protect
// (schedules, description, zone names). Offset is into EditImage; with a Mask, Bytes is one
// byte of which only the masked bits count.
struct KeptEdit {
    size_t Offset = 0;
    std::vector<uint8_t> Bytes;
    uint8_t Mask = 0;
    int FlagByte = 0;
    uint8_t FlagBit = 0;
};

class Session : public MessageTarget {
  public:
    explicit Session(CliContext& ctx);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens --device and starts the worker; false with a message on ctx.Err.
    bool Open();
    LampWorker& Worker() { return *worker_; }
    Clock& SessionClock() { return *clock_; }

    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

    // Waits (worker clock) for one of `msgs`, dropping other messages; nothing when the
    // time ran out. A lost transceiver (2124) or lamp (2328) ends the wait too.
    std::optional<SessionEvent> WaitFor(std::initializer_list<uint32_t> msgs, int64_t timeoutMs);
    // Waits (worker clock) until `done` holds; `done` runs under the worker's hold.
    // Messages that arrive meanwhile go to `seen` (if given). False on timeout or when the
    // transceiver or the lamp was lost.
    bool WaitUntil(const std::function<bool(LampWorker&)>& done, int64_t timeoutMs,
                   const std::function<void(const SessionEvent&)>& seen = {});
    // Runs `seen` for every message until `timeoutMs` of worker time have passed.
    void Collect(int64_t timeoutMs, const std::function<void(const SessionEvent&)>& seen);

    // Connects to the lamp (state 3); false with a message on ctx.Err. `pin` is the first
    // access code as typed, empty for the default one.
    bool OpenLamp(const std::array<uint8_t, 5>& address, const std::string& pin);
    // Opens the settings (state 5) of the connected lamp.
    bool OpenSettings();
    // Leaves the lamp (state 1); errors are only reported.
    void LeaveLamp();
    bool LampLost() const { return lampLost_; }

    // While an edit's change flag is set, puts it back into EditImage whenever an arriving
    // settings or text block replaced it, before the worker's next change pass (the
    // settings screen does the same from its own copy). Otherwise the worker finds the
    // lamp's value in place of the edit and drops the change as done. Best called in the
    // hold that writes the edits and raises their flags. Replaces the edits kept so far;
    // false (nothing kept) for an edit outside EditImage or the flags.
    bool KeepEdits(std::vector<KeptEdit> edits);

  private:
    // The next message, waiting a few milliseconds of real time at most (or not at all).
    std::optional<SessionEvent> Next(bool wait = true);
    // Asks the worker for `state` and waits for its result message.
    bool Request(WorkerState state, uint32_t answer, uintptr_t& result);
    // On the delivering thread, while the worker waits for the answer that was merged.
    void PutBackKeptEdits();

    CliContext& ctx_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<LampWorker> worker_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<SessionEvent> events_;
    bool connected_ = false;
    bool lampLost_ = false;
    bool reconnected_ = false;
    std::vector<KeptEdit> kept_; // under the worker's hold
};

// ---- helpers shared by the radio commands ----------------------------------------------

// The words of a lamp command: SERIAL, --pin CODE, the command's own flags, and (when the
// command takes them) further words such as NAME=VALUE.
struct LampArgs {
    std::array<uint8_t, 5> Address{};
    std::string Pin;
    std::vector<std::string> Flags;
    std::vector<std::string> Rest;
    bool Has(const std::string& flag) const;
};
// False with a message on ctx.Err for a missing or bad serial, an unknown option or a
// stray word.
bool ParseLampArgs(CliContext& ctx, const char* command, std::initializer_list<const char*> flags,
                   LampArgs& out, bool takesWords = false);

// Ten hex digits to the lamp's radio address, and back (upper case).
using records::ParseSerial;
using records::SerialText;
// A lamp text field: bytes up to the first byte below 32 or the width, as UTF-8.
std::string LampText(const uint8_t* field, size_t width);
// A real number at single precision for plain output ("null" when not finite).
std::string RealText(double v);
// The first access code as the code dialog forms it: the low byte of each typed
// character, zero-filled to 16. False when longer than 16 characters.
bool TypedCode(const std::string& utf8, std::array<uint8_t, 16>& code);
