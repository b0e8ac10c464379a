#pragma once
// The simulator behind a TCP port on 127.0.0.1, for doroz-sim. The stream carries exactly
// 64-byte reports both ways and nothing else: output reports from the client (byte 0 = 1),
// input reports back (byte 0 = 7). One client at a time; a connecting client plugs the
// transceiver in, a closed connection unplugs it. Further clients are refused (closed at
// once) while one is connected, and a client that sends nothing for the idle time-out is
// let go, so that one silent connection cannot hold the transceiver for ever.

#include "sim/Simulator.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace sim {

class TcpServer {
  public:
    explicit TcpServer(Simulator& sim);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port) and serves on a thread of its own.
    bool Start(uint16_t port, std::string& error);
    // Closes the client and the listening socket and joins the thread.
    void Stop();
    // Milliseconds of silence after which the client is dropped (0: never). Before Start.
    void SetIdleTimeout(int ms) { idleTimeoutMs_ = ms; }
    static constexpr int DefaultIdleTimeoutMs = 20000;
    uint16_t Port() const { return port_; }
    bool ClientConnected() const { return connected_.load(); }
    uint64_t ClientsServed() const { return served_.load(); }

  private:
    void Run();
    void Serve(int fd);
    bool SendAll(int fd, const uint8_t* data, size_t size);

    Simulator& sim_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> served_{0};
    int idleTimeoutMs_ = DefaultIdleTimeoutMs;
    std::thread thread_;
};

} // namespace sim
