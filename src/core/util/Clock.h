#pragma once
// Time as the worker, the transceiver driver and the simulator see it. Production uses
// the steady clock; tests use a virtual clock whose sleeps advance time at once, so that
// waits of seconds run in microseconds and give the same result on every run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    // Microseconds, for waits shorter than a millisecond and the simulator's costs.
    virtual int64_t NowUs() { return NowMs() * 1000; }
    virtual void SleepUs(int64_t us) { SleepMs(int((us + 999) / 1000)); }
    // True when sleeps do not really pass time (the simulator's instant mode).
    virtual bool IsVirtual() const { return false; }
};

class SystemClock final : public Clock {
  public:
    int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    int64_t NowUs() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepUs(int64_t us) override {
        if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

class VirtualClock final : public Clock {
  public:
    int64_t NowMs() override { return now_.load() / 1000; }
    void SleepMs(int ms) override { SleepUs(int64_t(ms) * 1000); }
    int64_t NowUs() override { return now_.load(); }
    void SleepUs(int64_t us) override {
        if (us > 0) now_.fetch_add(us);
        // Let other threads (a test driving the screens) run between virtual sleeps.
        std::this_thread::yield();
    }
    void Advance(int64_t ms) { now_.fetch_add(ms * 1000); }
    bool IsVirtual() const override { return true; }

  private:
    std::atomic<int64_t> now_{1'000'000'000}; // microseconds
};
