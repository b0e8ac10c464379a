// The socket transport's client side of the stream. A local peer (this harness, on the
// loopback interface only) writes arbitrary bytes in arbitrary pieces and then closes;
// the transport must hand over exactly the whole 64-byte reports in order, drop a torn
// last one, report the loss, and refuse to write afterwards.

#include "platform/TcpTransport.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) < 0 || ::listen(fd, 8) < 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0)
            std::abort();
        port = ntohs(a.sin_port);
    }
    // Closes connections left over from an earlier input.
    void Drain() {
        for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            ::close(c);
    }
    int Accept() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

template <class Done> void WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) __builtin_trap(); // the transport hangs
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

} // namespace

// Input: byte 0 bit 0 = the program writes one report first; then pieces [n, n bytes],
// written by the peer one by one (n = 0 pauses the peer briefly).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener listener;
    if (size < 1) return 0;
    listener.Drain();

    std::mutex m;
    std::vector<std::vector<uint8_t>> got;
    // No second attempt while an input runs: the peer accepts exactly one connection.
    platform::TcpTransport transport("127.0.0.1", listener.port, 60000);
    transport.SetReportHandler([&](const uint8_t* r, size_t n) {
        std::lock_guard lock(m);
        got.emplace_back(r, r + n);
    });
    if (!transport.Open(transport.Address())) __builtin_trap();
    const int peer = listener.Accept();
    if (peer < 0) __builtin_trap();

    if (data[0] & 1) {
        uint8_t report[Transport::ReportSize];
        for (size_t i = 0; i < sizeof report; ++i)
            report[i] = static_cast<uint8_t>(i * 7 + 1);
        if (!transport.Write(report)) __builtin_trap();
        uint8_t echo[Transport::ReportSize];
        size_t have = 0;
        while (have < sizeof echo) {
            ssize_t n = ::recv(peer, echo + have, sizeof echo - have, 0);
            if (n <= 0) __builtin_trap();
            have += size_t(n);
        }
        if (std::memcmp(echo, report, sizeof echo) != 0) __builtin_trap();
    }

    std::vector<uint8_t> stream;
    for (size_t pos = 1; pos < size;) {
        const size_t n = std::min<size_t>(data[pos], size - pos - 1);
        const uint8_t* piece = data + pos + 1;
        pos += 1 + n;
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (::send(peer, piece, n, MSG_NOSIGNAL) != ssize_t(n)) __builtin_trap();
        stream.insert(stream.end(), piece, piece + n);
    }
    ::close(peer);

    // The reader marks the device closed only after it delivered all it read.
    WaitFor([&] { return !transport.IsOpen(); });
    uint8_t report[Transport::ReportSize] = {1};
    if (transport.Write(report)) __builtin_trap(); // the peer is gone
    std::lock_guard lock(m);
    if (got.size() != stream.size() / Transport::ReportSize) __builtin_trap();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].size() != Transport::ReportSize ||
            std::memcmp(got[i].data(), stream.data() + i * Transport::ReportSize,
                        Transport::ReportSize) != 0)
            __builtin_trap();
    return 0;
}
