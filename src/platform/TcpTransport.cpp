#include "platform/TcpTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Every blocking call wakes at least this often, so a stop is seen promptly and every
// join below is bounded.
constexpr int PollMs = 100;
constexpr int ConnectTimeoutMs = 1000;
constexpr int SendTimeoutMs = 2000;
// Pauses between connection attempts: from this (or the retry period, if shorter) up to
// about a second.
constexpr int MinBackoffMs = 50;
constexpr int MaxBackoffMs = 1000;

int ConnectOne(const addrinfo* ai) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return -1;
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc < 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, ConnectTimeoutMs) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            rc = 0;
    }
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A peer that stops reading must not hold a writer (and the io lock) for ever.
    timeval tv{SendTimeoutMs / 1000, (SendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

} // namespace

TcpTransport::TcpTransport(std::string host, uint16_t port, int retryMs)
    : host_(std::move(host)), port_(port), retryMs_(retryMs) {
    supervisor_ = std::thread(&TcpTransport::SupervisorLoop, this);
}

TcpTransport::~TcpTransport() {
    {
        std::lock_guard lock(eventMutex_);
        stop_ = true;
    }
    eventCv_.notify_all();
    if (supervisor_.joinable()) supervisor_.join();
    std::lock_guard lock(connectMutex_);
    DropConnection();
}

std::string TcpTransport::Address() const {
    return "tcp:" + host_ + ":" + std::to_string(port_);
}

std::vector<DeviceInfo> TcpTransport::Enumerate() {
    if (!EnsureConnected()) return {};
    return {{Address(), "doroz-sim USBKRX-3 (" + Address() + ")"}};
}

bool TcpTransport::Open(const std::string& id) {
    if (id != Address() || !EnsureConnected()) return false;
    open_ = true;
    return true;
}

void TcpTransport::Close() {
    open_ = false;
}

bool TcpTransport::IsOpen() const {
    return open_;
}

bool TcpTransport::Write(const uint8_t* report) {
    if (report == nullptr) return false;
    std::lock_guard lock(ioMutex_);
    if (!open_ || fd_ < 0) return false;
    size_t sent = 0;
    while (sent < ReportSize) {
        ssize_t n = ::send(fd_, report + sent, ReportSize - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A failed write leaves the stream out of step; the reader sees the same loss
        // (or the peer does) and the connection is dropped as an unplug.
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void TcpTransport::SetReportHandler(ReportHandler handler) {
    reportHandler_.Set(std::move(handler));
}

void TcpTransport::SetPlugHandler(PlugHandler handler) {
    plugHandler_.Set(std::move(handler));
}

bool TcpTransport::EnsureConnected() {
    std::lock_guard lock(connectMutex_);
    return connected_ || Connect();
}

bool TcpTransport::Connect() {
    // Called from the report handler the old reader would have to join itself.
    if (reader_.joinable() && reader_.get_id() == std::this_thread::get_id()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt_) return false;
    const int first = std::min(retryMs_, MinBackoffMs);
    backoffMs_ = carried_.exchange(false) || backoffMs_ == 0
                     ? first
                     : std::min(backoffMs_ * 2, std::max(retryMs_, MaxBackoffMs));
    nextAttempt_ = now + std::chrono::milliseconds(backoffMs_);
    DropConnection(); // a connection the reader found dead

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &list) != 0)
        return false;
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next)
        fd = ConnectOne(ai);
    ::freeaddrinfo(list);
    if (fd < 0) return false;

    {
        std::lock_guard lock(ioMutex_);
        fd_ = fd;
    }
    readerStop_ = false;
    connected_ = true;
    reader_ = std::thread(&TcpTransport::ReaderLoop, this, fd);
    return true;
}

void TcpTransport::DropConnection() {
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id()) return;
        readerStop_ = true;
        {
            std::lock_guard lock(ioMutex_);
            if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR); // wakes the reader's poll at once
        }
        reader_.join();
    }
    std::lock_guard lock(ioMutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connected_ = false;
    open_ = false;
}

void TcpTransport::ReaderLoop(int fd) {
    // Reports may arrive split over several reads or several per read; `filled` carries
    // a partial report over to the next read.
    uint8_t report[ReportSize];
    size_t filled = 0;
    while (!readerStop_) {
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, PollMs);
        if (rc == 0 || (rc < 0 && errno == EINTR)) continue;
        ssize_t n = rc < 0 ? -1 : ::recv(fd, report + filled, ReportSize - filled, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
        if (filled < ReportSize) continue;
        filled = 0;
        carried_ = true;
        if (!open_) continue; // a plugged but closed device: its reports go nowhere
        reportHandler_.Call(report, ReportSize);
    }
    if (readerStop_) return; // dropped on purpose: no unplug to report
    open_ = false;
    connected_ = false;
    {
        std::lock_guard lock(eventMutex_);
        lostPending_ = true;
    }
    eventCv_.notify_all();
}

void TcpTransport::SupervisorLoop() {
    using namespace std::chrono;
    auto nextTry = steady_clock::now();
    for (;;) {
        bool lost = false;
        {
            std::unique_lock lock(eventMutex_);
            eventCv_.wait_until(lock, nextTry, [&] { return stop_ || lostPending_; });
            if (stop_) return;
            lost = std::exchange(lostPending_, false);
        }
        if (lost) {
            {
                std::lock_guard lock(connectMutex_);
                if (!connected_) DropConnection();
            }
            FirePlug();
            // Give the peer a moment before knocking again, so that an unplug is seen.
            nextTry = steady_clock::now() + milliseconds(retryMs_);
            continue;
        }
        if (steady_clock::now() < nextTry) continue;
        nextTry = steady_clock::now() + milliseconds(retryMs_);
        bool plugged = false;
        {
            std::lock_guard lock(connectMutex_);
            if (!connected_) plugged = Connect();
        }
        if (plugged) FirePlug();
    }
}

void TcpTransport::FirePlug() {
    plugHandler_.Call();
}

} // namespace platform
