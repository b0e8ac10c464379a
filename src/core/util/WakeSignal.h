#pragma once
// A counter one thread waits on, bounded by time, and other threads raise: the transceiver
// driver's STATUS reports, the worker's received pieces and state requests. On a virtual
// clock nothing arrives while the waiter sleeps (the simulator answers inside the write), so
// the wait only advances the clock.

#include "core/util/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class WakeSignal {
  public:
    uint64_t Count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void Raise() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        cv_.notify_all();
    }
    // Waits until the count differs from `seen` or `us` microseconds passed on `clock`;
    // true when it was raised.
    bool WaitFor(Clock& clock, uint64_t seen, int64_t us) {
        if (clock.IsVirtual()) {
            if (Count() != seen) return true;
            if (us > 0) clock.SleepUs(us);
            return Count() != seen;
        }
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::microseconds(us > 0 ? us : 0),
                            [&] { return count_ != seen; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t count_ = 0;
};
