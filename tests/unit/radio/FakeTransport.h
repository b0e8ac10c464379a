#pragma once
// A transport for the driver and worker tests. It records every written report, lets a
// test inject input reports, and can play a transceiver with a lamp behind it: STATUS
// reads answer TX_DS for an acknowledged payload, the pieces of a command are collected
// into the command message, a `Lamp` callback queues the answer, and a kind-5 request
// delivers the queued payload reports at once, on the writer's thread.

#include "core/crc/Crc.h"
#include "core/radio/LampProtocol.h"
#include "core/radio/Transport.h"

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using Report = std::array<uint8_t, 64>;
using Bytes = std::vector<uint8_t>;

inline Report MakeReport(std::initializer_list<uint8_t> head) {
    Report r{};
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

// An answer message: count, opcode | 0x80, status, payload, CRC-16 (init 0x6363).
inline Bytes AnswerMessage(uint8_t opcode, uint16_t status, const Bytes& payload = {}) {
    const size_t total = payload.size() + 6;
    const size_t pieces = total <= 31 ? 1 : (total + 30) / 31;
    Bytes m{static_cast<uint8_t>(pieces), static_cast<uint8_t>(opcode | 0x80),
            static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8)};
    m.insert(m.end(), payload.begin(), payload.end());
    const uint16_t crc = Crc16(0x6363, m.data(), m.size());
    m.push_back(static_cast<uint8_t>(crc));
    m.push_back(static_cast<uint8_t>(crc >> 8));
    return m;
}
inline Bytes AnswerMessage(Opcode opcode, uint16_t status, const Bytes& payload = {}) {
    return AnswerMessage(OpcodeByte(opcode), status, payload);
}

// Radio pieces of a message: index, then up to 31 message bytes.
inline std::vector<Bytes> SplitPieces(const Bytes& message) {
    std::vector<Bytes> pieces;
    for (size_t i = 0; i * 31 < message.size(); ++i) {
        Bytes p{static_cast<uint8_t>(i)};
        const size_t n = std::min<size_t>(31, message.size() - i * 31);
        p.insert(p.end(), message.begin() + i * 31, message.begin() + i * 31 + n);
        pieces.push_back(p);
    }
    return pieces;
}

// Input report carrying a received payload: 7, 2, 0x61, pipe, width, payload.
inline Report PayloadReport(uint8_t pipe, const Bytes& payload) {
    Report r = MakeReport({7, 2, 0x61, pipe, static_cast<uint8_t>(payload.size())});
    if (!payload.empty())
        std::memcpy(r.data() + 5, payload.data(), std::min<size_t>(payload.size(), 59));
    return r;
}

class FakeTransport : public Transport {
  public:
    // The lamp: gets each complete command message (pieces acknowledged in order) and
    // returns the messages to answer with (none: it stays silent).
    using Lamp = std::function<std::vector<Bytes>(const Bytes& message)>;

    std::vector<DeviceInfo> Enumerate() override {
        std::lock_guard lock(mutex_);
        ++enumerations;
        return devices;
    }
    bool Open(const std::string& id) override {
        std::lock_guard lock(mutex_);
        ++opens;
        if (!openSucceeds) return false;
        open_ = true;
        openedId = id;
        return true;
    }
    void Close() override {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    bool IsOpen() const override {
        std::lock_guard lock(mutex_);
        return open_;
    }
    bool Write(const uint8_t* report) override;
    void SetReportHandler(ReportHandler h) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(h);
    }
    void SetPlugHandler(PlugHandler h) override {
        std::lock_guard lock(mutex_);
        plug_ = std::move(h);
    }

    // Test side.
    void Inject(const Report& r) { Inject(r.data(), r.size()); }
    void Inject(const uint8_t* report, size_t length) {
        ReportHandler h;
        {
            std::lock_guard lock(mutex_);
            h = handler_;
        }
        if (h) h(report, length);
    }
    void Unplug() {
        PlugHandler p;
        {
            std::lock_guard lock(mutex_);
            open_ = false;
            saved_ = devices;
            devices.clear();
            p = plug_;
        }
        if (p) p();
    }
    void Replug() {
        PlugHandler p;
        {
            std::lock_guard lock(mutex_);
            devices = saved_;
            p = plug_;
        }
        if (p) p();
    }
    std::vector<Report> Written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    void ClearWritten() {
        std::lock_guard lock(mutex_);
        written_.clear();
    }
    // Written W_TX_PAYLOAD reports only.
    std::vector<Report> Payloads() {
        std::vector<Report> out;
        for (const Report& r : Written())
            if (r[1] == 1 && r[2] == 0xA0) out.push_back(r);
        return out;
    }
    void Queue(const Report& r) {
        std::lock_guard lock(mutex_);
        inbox_.push_back(r);
    }
    void QueueMessage(const Bytes& message) {
        for (const Bytes& p : SplitPieces(message))
            Queue(PayloadReport(0, p));
    }
    void SetLamp(Lamp lamp) {
        std::lock_guard lock(mutex_);
        lamp_ = std::move(lamp);
    }
    // Commands the lamp received, as complete messages.
    std::vector<Bytes> Commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    std::vector<DeviceInfo> devices{{"hid-1", "Tessaworks USBKRX-3 /dev/hidraw1"}};
    bool openSucceeds = true;
    int opens = 0;
    int enumerations = 0;
    std::string openedId;
    // Playing a device: answer STATUS reads, collect commands, deliver on kind 5.
    bool device = true;
    bool sendsIdentity = true; // the identity report answers kind 3, also without `device`
    std::array<uint8_t, 12> identity{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 6, 7, 8, 9, 10, 11, 12};
    // Decides per W_TX_PAYLOAD (counted from 0) whether its acknowledgement comes.
    std::function<bool(int payload)> acked = [](int) { return true; };
    // STATUS byte for a payload that got no acknowledgement.
    uint8_t nackStatus = 0x10;
    // When set, the STATUS byte of the n-th STATUS read since the last payload.
    std::function<uint8_t(int read)> statusFor;

  private:
    mutable std::mutex mutex_;
    bool open_ = false;
    ReportHandler handler_;
    PlugHandler plug_;
    std::vector<Report> written_;
    std::vector<DeviceInfo> saved_;
    std::deque<Report> inbox_;
    Lamp lamp_;
    std::vector<Bytes> commands_;
    Bytes message_;
    int payloadCount_ = 0;
    int statusReads_ = 0;
    bool lastAcked_ = false;
};

inline bool FakeTransport::Write(const uint8_t* report) {
    Report r;
    std::memcpy(r.data(), report, r.size());
    std::vector<Report> replies;
    Lamp lamp;
    Bytes command;
    {
        std::lock_guard lock(mutex_);
        if (!open_) return false;
        written_.push_back(r);
        if (r[1] == 3 && sendsIdentity) {
            // Even a plain fake reports who it is, or the driver would not take it.
            Report id = MakeReport({7, 3});
            std::memcpy(id.data() + 2, identity.data(), identity.size());
            replies.push_back(id);
        } else if (!device) {
        } else if (r[1] == 2 && r[2] == 0x07) {
            const uint8_t status = statusFor    ? statusFor(statusReads_)
                                   : lastAcked_ ? uint8_t(0x20)
                                                : nackStatus;
            ++statusReads_;
            replies.push_back(MakeReport({7, 2, 0x07, 1, status}));
        } else if (r[1] == 1 && r[2] == 0xA0) {
            lastAcked_ = acked(payloadCount_++);
            statusReads_ = 0;
            if (lastAcked_) {
                // Byte 5 = piece index i, carrying message bytes from 31 * i; a piece
                // sent again replaces what it carried before.
                message_.resize(std::min<size_t>(message_.size(), size_t(r[5]) * 31));
                message_.insert(message_.end(), r.begin() + 6, r.begin() + 5 + r[3]);
                if (r[4] == 1) {
                    command = message_;
                    commands_.push_back(message_);
                    lamp = lamp_;
                }
            }
        } else if (r[1] == 5) {
            replies.assign(inbox_.begin(), inbox_.end());
            inbox_.clear();
        }
    }
    if (lamp) {
        for (const Bytes& m : lamp(command))
            QueueMessage(m);
    }
    for (const Report& reply : replies)
        Inject(reply);
    return true;
}
