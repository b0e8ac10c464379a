/*
 * Serves the simulator to one TCP client on the loopback interface from a thread of its own. Start
 * opens the listening socket and a wake pipe, then launches Run, which waits for a connection and
 * hands it to Serve. Serve plugs the transceiver in, cuts the byte stream into 64-byte output
 * reports, feeds each one to the simulator and writes back its input reports, then unplugs when
 * the client goes. Stop sets stop_ and writes to the wake pipe, which breaks whichever poll the
 * thread is in.
 */
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr size_t ReportSize = 64;

// Leaves the descriptor at -1, so closing twice closes only once.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

TcpServer::TcpServer(Simulator& sim) : sim_(sim) {}

TcpServer::~TcpServer() {
    Stop();
}

bool TcpServer::Start(uint16_t port, std::string& error) {
    if (thread_.joinable()) {
        error = "the server is already running";
        return false;
    }
    // Closes everything opened so far, so Start can be called again after a failure. The error
    // text reads errno before those closes can change it.
    auto fail = [&](const char* what) {
        error = std::string(what) + ": " + std::strerror(errno);
        CloseFd(listenFd_);
        CloseFd(wakePipe_[0]);
        CloseFd(wakePipe_[1]);
        return false;
    };
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return fail("socket");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only, never the network
    addr.sin_port = htons(port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        return fail(("cannot listen on 127.0.0.1:" + std::to_string(port)).c_str());
    if (::listen(listenFd_, 4) < 0) return fail("listen");
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks the port; reading it back makes Port() report the real one.
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
        return fail("getsockname");
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) < 0) return fail("pipe");
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    stop_ = false;
    sim_.Unplug(); // no client yet: no transceiver
    thread_ = std::thread(&TcpServer::Run, this);
    return true;
}

void TcpServer::Stop() {
    if (thread_.joinable()) {
        // stop_ is set first, so the thread sees it as soon as the pipe wakes its poll.
        stop_ = true;
        const char x = 'x';
        (void)!::write(wakePipe_[1], &x, 1);
        // The thread only waits in poll() and in sends bounded by SO_SNDTIMEO.
        thread_.join();
    }
    // The descriptors are closed only after the join, so the thread never polls a closed one.
    CloseFd(listenFd_);
    CloseFd(wakePipe_[0]);
    CloseFd(wakePipe_[1]);
}

void TcpServer::Run() {
    while (!stop_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Anything on the wake pipe ends the thread.
        if (fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) Serve(fd);
        }
    }
}

void TcpServer::Serve(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval limit{2, 0}; // a client that stops reading is dropped, not waited for
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ++served_;
    connected_ = true;
    sim_.Plug();

    uint8_t report[ReportSize];
    size_t have = 0;
    using Steady = std::chrono::steady_clock;
    auto lastHeard = Steady::now();
    while (!stop_) {
        // With a time-out, poll waits only for the time left: a 20000 ms limit and 15000 ms of
        // silence give 5000 ms.
        int waitMs = -1;
        if (idleTimeoutMs_ > 0) {
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - lastHeard)
                    .count();
            if (idle >= idleTimeoutMs_) break; // silent too long: let the slot go
            waitMs = int(idleTimeoutMs_ - idle);
        }
        pollfd fds[3] = {{fd, POLLIN, 0}, {listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, waitMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents) break;
        if (fds[1].revents & POLLIN) {
            // One client at a time: a second one is closed at once.
            int other = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (other >= 0) ::close(other);
        }
        // Hang-up and error wake the loop too, so recv returns 0 or -1 and the client is let go.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(fd, report + have, ReportSize - have, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break; // closed or failed: the transceiver is unplugged
            lastHeard = Steady::now();
            // Reports can arrive in parts: 40 bytes then 24 complete one report, which is handled
            // only when all 64 are in.
            have += size_t(n);
            if (have < ReportSize) continue;
            have = 0;
            bool ok = true;
            // Input reports go back in order; a failed or timed-out send drops the client.
            for (const InputReport& r : sim_.HandleOutputReport(report, ReportSize))
                if (!(ok = SendAll(fd, r.data(), r.size()))) break;
            if (!ok) break;
        }
    }
    ::close(fd);
    // Every way out of the loop ends here, closing the client and unplugging the transceiver.
    sim_.Unplug();
    connected_ = false;
}

bool TcpServer::SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, and the
        // loop carries on after partial sends.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace sim
