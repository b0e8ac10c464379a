#pragma once
// A handler replaceable from any thread. Once Set returns, no call of the old handler is
// still running on another thread and none starts later, so an owner can clear its handler
// and then go away. A handler may replace itself (or call Set on its own slot) while it
// runs: the lock is recursive and the call runs on a copy.

#include <functional>
#include <mutex>
#include <utility>

template <typename Signature> class HandlerSlot {
  public:
    void Set(std::function<Signature> fn) {
        std::lock_guard lock(mutex_);
        fn_ = std::move(fn);
    }
    template <typename... Args> void Call(Args&&... args) {
        std::lock_guard lock(mutex_);
        auto fn = fn_; // survives a Set from inside the call
        if (fn) fn(std::forward<Args>(args)...);
    }
    explicit operator bool() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(fn_);
    }

  private:
    std::recursive_mutex mutex_;
    std::function<Signature> fn_;
};
