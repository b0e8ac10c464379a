#pragma once
// A window that records what the worker sends it, standing in for a screen.

#include "core/radio/MessageTarget.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace testrig {

struct Msg {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Msg&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Msg& m) {
    return os << "{" << m.msg << ", " << m.wParam << ", " << m.lParam << "}";
}

// The payload behind a 2225, 2326, 2526 or 2527 pointer is copied while the sender waits,
// as a screen would, and the pointer is recorded as 0: it dangles once the call returns.
class Recorder : public MessageTarget {
  public:
    using Payload = std::vector<uint8_t>;

    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        std::function<void(const Msg&)> hook;
        Msg m{msg, wParam, lParam};
        {
            std::lock_guard lock(mutex_);
            if (CarriesPayload(msg)) {
                const auto* p = reinterpret_cast<const uint8_t*>(wParam);
                data_.push_back(p && lParam > 0 ? Payload(p, p + lParam) : Payload{});
                m.wParam = 0;
            }
            messages_.push_back(m);
            hook = hook_;
        }
        if (hook) hook(m);
        return 1;
    }

    std::vector<Msg> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<uint32_t> Numbers() {
        std::vector<uint32_t> out;
        for (const Msg& m : Messages())
            out.push_back(m.msg);
        return out;
    }
    int Count(uint32_t msg) {
        int n = 0;
        for (const Msg& m : Messages())
            n += m.msg == msg;
        return n;
    }
    // The messages numbered `a` or `b`, in the order they came.
    std::vector<Msg> Of(uint32_t a, uint32_t b) {
        std::vector<Msg> out;
        for (const Msg& m : Messages())
            if (m.msg == a || m.msg == b) out.push_back(m);
        return out;
    }
    std::vector<Payload> Data() {
        std::lock_guard lock(mutex_);
        return data_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
        data_.clear();
    }
    // `hook` runs on the sender's thread after each message is recorded, before the
    // sender goes on.
    void OnMessage(std::function<void(const Msg&)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

  private:
    static bool CarriesPayload(uint32_t msg) {
        return msg == MsgSearchReply || msg == MsgJournalRecords || msg == MsgDegradationCurve ||
               msg == MsgLuxTempCurve;
    }

    std::mutex mutex_;
    std::vector<Msg> messages_;
    std::vector<Payload> data_;
    std::function<void(const Msg&)> hook_;
};

} // namespace testrig
