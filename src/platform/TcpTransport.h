#pragma once
// The transceiver played by doroz-sim (or any program speaking the same stream) over TCP.
// The stream carries exactly 64-byte reports both ways and nothing else. A live
// connection is a plugged transceiver, a closed one an unplugged transceiver.
//
// Threads: a reader per connection reassembles reports and calls the report handler; a
// supervisor retries the connection every second while there is none and calls the plug
// handler, with a growing pause between attempts. The plug handler never runs on the
// reader, so it may scan, open and write
// (and wait for the answers that the reader delivers) without deadlocking.

#include "core/radio/Transport.h"
#include "core/util/HandlerSlot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class TcpTransport final : public Transport {
  public:
    // `retryMs`: pause between reconnection attempts while there is no connection.
    TcpTransport(std::string host, uint16_t port, int retryMs = 1000);
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    // Connects if not connected; one device while connected, none otherwise.
    std::vector<DeviceInfo> Enumerate() override;
    bool Open(const std::string& id) override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* report) override;
    void SetReportHandler(ReportHandler handler) override;
    void SetPlugHandler(PlugHandler handler) override;

    // "tcp:HOST:PORT", the device id and the tail of its display text.
    std::string Address() const;

  private:
    bool EnsureConnected();
    // Caller holds connectMutex_. Refuses to knock again before the back-off has passed.
    bool Connect();
    void DropConnection(); // caller holds connectMutex_; never on the reader
    void ReaderLoop(int fd);
    void SupervisorLoop();
    void FirePlug();

    const std::string host_;
    const uint16_t port_;
    const int retryMs_;

    // Serialises connect/disconnect (Enumerate, Open, supervisor, destructor).
    std::mutex connectMutex_;
    std::thread reader_;
    std::atomic<bool> readerStop_{false};
    // Connection attempts, from any path (a plug handler rescanning included), are spaced
    // by a pause that doubles up to about a second while connections fail or die without
    // carrying a report, so a peer that closes at once is not hammered. Under connectMutex_.
    std::chrono::steady_clock::time_point nextAttempt_{};
    int backoffMs_ = 0;
    std::atomic<bool> carried_{false}; // the current connection delivered a whole report

    // Keeps the socket from being closed while a write is in progress.
    std::mutex ioMutex_;
    int fd_ = -1;
    std::atomic<bool> connected_{false};
    std::atomic<bool> open_{false};

    HandlerSlot<void(const uint8_t*, size_t)> reportHandler_;
    HandlerSlot<void()> plugHandler_;

    // Supervisor wake-ups: a plug event to report, a lost connection to clean up, or stop.
    std::mutex eventMutex_;
    std::condition_variable eventCv_;
    bool stop_ = false;
    bool plugPending_ = false;
    bool lostPending_ = false;
    std::thread supervisor_;
};

} // namespace platform
