#pragma once
// A worker on a fake transceiver, with recording windows, for driving the worker's
// cycles from the test thread (the worker thread is not started unless a test does).

#include "FakeTransport.h"
#include "core/config/Constants.h"
#include "core/radio/LampThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

struct Msg {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Msg&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Msg& m) {
    return os << "{" << m.msg << ", " << m.wParam << ", " << m.lParam << "}";
}

// A window that records its messages; the payload behind a 2225 or 2326 pointer is
// copied while the sender waits, as a screen would.
class Recorder : public MessageTarget {
  public:
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        std::function<void(uint32_t)> hook;
        {
            std::lock_guard lock(mutex_);
            Msg m{msg, wParam, lParam};
            if (msg == MsgSearchReply || msg == MsgJournalRecords || msg == MsgDegradationCurve ||
                msg == MsgLuxTempCurve) {
                const auto* p = reinterpret_cast<const uint8_t*>(wParam);
                data_.emplace_back(p, p + lParam);
                m.wParam = 0;
            }
            messages_.push_back(m);
            hook = hook_;
        }
        if (hook) hook(msg);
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
    std::vector<Bytes> Data() {
        std::lock_guard lock(mutex_);
        return data_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
        data_.clear();
    }
    void OnMessage(std::function<void(uint32_t)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

  private:
    std::mutex mutex_;
    std::vector<Msg> messages_;
    std::vector<Bytes> data_;
    std::function<void(uint32_t)> hook_;
};

inline ProtocolConstants TestConstants() {
    ProtocolConstants c;
    std::string error;
    EXPECT_TRUE(LoadConstants(DOROZ_DEFAULT_CONFIG, c, error)) << error;
    return c;
}

struct WorkerRig {
    VirtualClock clock;
    FakeTransport hid;
    Recorder main, list, info, settings, service;
    TLightThread worker{TestConstants(), clock};

    explicit WorkerRig(bool attach = true) {
        if (attach) worker.Attach(hid, &main);
    }
    void RegisterScreens() {
        worker.LampListWindow = &list;
        worker.LampInfoWindow = &info;
        worker.SettingsWindow = &settings;
        worker.ServiceWindow = &service;
    }
    // The data a command message carried: bytes 7 .. size - 3.
    static Bytes CommandData(const Bytes& message) {
        return message.size() >= 9 ? Bytes(message.begin() + 7, message.end() - 2) : Bytes{};
    }
    static uint8_t CommandOpcode(const Bytes& message) {
        return message.size() > 1 ? message[1] : 0;
    }
};
