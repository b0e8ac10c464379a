#pragma once
// A transport's handler, replaceable from any thread. Once Set returns, no call of the old
// handler is still running on another thread, so an owner can clear its handler and then
// go away. A handler may replace itself (or its sibling) while it runs.

#include <functional>
#include <mutex>
#include <utility>

namespace platform {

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

  private:
    std::recursive_mutex mutex_;
    std::function<Signature> fn_;
};

} // namespace platform
