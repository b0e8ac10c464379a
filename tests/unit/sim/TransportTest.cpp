// The in-process transport and the TCP server, seen from the program's side.
#include "Harness.h"

#include "sim/SimTransport.h"
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace simtest;

namespace {

std::array<uint8_t, 64> Report(uint8_t kind, uint8_t command, const Bytes& data = {}) {
    std::array<uint8_t, 64> r{};
    r[0] = 1;
    r[1] = kind;
    r[2] = command;
    r[3] = uint8_t(data.size());
    std::copy(data.begin(), data.end(), r.begin() + 5);
    return r;
}

TEST(SimTransport, InstantModeDeliversInsideWriteAndFollowsPlugging) {
    VirtualClock clock;
    sim::SimTransport t(SmallScenario(), TestConstants(), clock, sim::DeliveryMode::Instant);
    std::vector<InputReport> got;
    std::vector<std::thread::id> threads;
    int plugs = 0;
    t.SetReportHandler([&](const uint8_t* r, size_t n) {
        ASSERT_EQ(n, 64u);
        got.emplace_back();
        std::copy(r, r + 64, got.back().begin());
        threads.push_back(std::this_thread::get_id());
    });
    t.SetPlugHandler([&] { ++plugs; });

    auto devices = t.Enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_NE(devices[0].Text.find("USBKRX-3"), std::string::npos);
    auto reset = Report(0, 0);
    EXPECT_FALSE(t.Write(reset.data())); // not open yet
    EXPECT_FALSE(t.Open("another"));
    ASSERT_TRUE(t.Open(devices[0].Id));
    EXPECT_TRUE(t.IsOpen());

    ASSERT_TRUE(t.Write(reset.data()));
    ASSERT_EQ(got.size(), 1u); // already delivered when Write returned
    EXPECT_EQ(got[0][1], 3);   // the identity
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    auto status = Report(2, 0x07, B({0}));
    ASSERT_TRUE(t.Write(status.data()));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1][2], 0x07);

    t.Unplug();
    EXPECT_EQ(plugs, 1);
    EXPECT_TRUE(t.Enumerate().empty());
    EXPECT_FALSE(t.IsOpen());
    EXPECT_FALSE(t.Write(status.data()));
    EXPECT_FALSE(t.Open(sim::SimTransport::DeviceId));
    t.Unplug(); // already out: no second event
    EXPECT_EQ(plugs, 1);

    t.Plug();
    EXPECT_EQ(plugs, 2);
    ASSERT_EQ(t.Enumerate().size(), 1u);
    EXPECT_FALSE(t.IsOpen()); // the driver opens it again on its next scan
    ASSERT_TRUE(t.Open(sim::SimTransport::DeviceId));
    t.Close();
    EXPECT_FALSE(t.Write(status.data()));
    EXPECT_EQ(got.size(), 2u);
}

TEST(SimTransport, RealTimeModeDeliversOnItsOwnThread) {
    SystemClock clock;
    auto t = std::make_unique<sim::SimTransport>(SmallScenario(), TestConstants(), clock,
                                                 sim::DeliveryMode::RealTime);
    std::mutex m;
    std::condition_variable cv;
    std::vector<InputReport> got;
    std::thread::id deliveredOn;
    int plugs = 0;
    t->SetReportHandler([&](const uint8_t* r, size_t) {
        std::lock_guard<std::mutex> lk(m);
        got.emplace_back();
        std::copy(r, r + 64, got.back().begin());
        deliveredOn = std::this_thread::get_id();
        cv.notify_all();
    });
    t->SetPlugHandler([&] {
        std::lock_guard<std::mutex> lk(m);
        ++plugs;
        cv.notify_all();
    });
    ASSERT_TRUE(t->Open(sim::SimTransport::DeviceId));
    auto reset = Report(0, 0), status = Report(2, 0x07, B({0}));
    ASSERT_TRUE(t->Write(reset.data()));
    // The identity answering the reset comes a few milliseconds later, with the next report.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(t->Write(status.data()));
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return got.size() == 2; }));
        EXPECT_NE(deliveredOn, std::this_thread::get_id());
        EXPECT_EQ(got[0][1], 3); // in the order written
        EXPECT_EQ(got[1][2], 0x07);
    }
    t->Unplug();
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return plugs == 1; }));
    }
    t.reset(); // joins the delivery thread
}

// ---- TCP server --------------------------------------------------------------------------

int Connect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{5, 0}; // a test never hangs on a missing report
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Reads exactly n bytes; false on end of stream or time-out.
bool ReadExactly(int fd, uint8_t* out, size_t n) {
    while (n) {
        ssize_t k = ::recv(fd, out, n, 0);
        if (k <= 0) return false;
        out += k;
        n -= size_t(k);
    }
    return true;
}

// Waits for a condition the server thread brings about, with a deadline.
template <typename F> bool Eventually(F condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(TcpServer, CarriesWhole64ByteReportsAndFollowsTheConnection) {
    VirtualClock clock;
    sim::Simulator simulator(SmallScenario(), TestConstants(), clock);
    sim::TcpServer server(simulator);
    std::string error;
    ASSERT_TRUE(server.Start(0, error)) << error;
    ASSERT_NE(server.Port(), 0);
    EXPECT_FALSE(simulator.Plugged()); // no client, no transceiver

    int fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Eventually([&] { return server.ClientConnected(); }));
    EXPECT_TRUE(simulator.Plugged());

    // A report split over two writes is still one report.
    auto reset = Report(0, 0);
    ASSERT_EQ(::send(fd, reset.data(), 10, 0), 10);
    ASSERT_EQ(::send(fd, reset.data() + 10, 54, 0), 54);
    std::array<uint8_t, 64> in{};
    ASSERT_TRUE(ReadExactly(fd, in.data(), 64));
    EXPECT_EQ(in[0], 7);
    EXPECT_EQ(in[1], 3);
    EXPECT_TRUE(
        std::equal(simulator.Identity().begin(), simulator.Identity().end(), in.begin() + 2));

    // Two reports in one write: two answers, nothing else in the stream.
    auto status = Report(2, 0x07, B({0}));
    std::array<uint8_t, 128> two{};
    std::copy(status.begin(), status.end(), two.begin());
    std::copy(status.begin(), status.end(), two.begin() + 64);
    ASSERT_EQ(::send(fd, two.data(), two.size(), 0), 128);
    ASSERT_TRUE(ReadExactly(fd, in.data(), 64));
    EXPECT_EQ(in[2], 0x07);
    ASSERT_TRUE(ReadExactly(fd, in.data(), 64));
    EXPECT_EQ(in[2], 0x07);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 50), 0);

    // A second client is turned away while the first is connected.
    int other = Connect(server.Port());
    ASSERT_GE(other, 0);
    uint8_t b = 0;
    EXPECT_EQ(::recv(other, &b, 1, 0), 0);
    ::close(other);
    EXPECT_TRUE(server.ClientConnected());

    // Closing the connection unplugs the transceiver; a new one plugs it in again.
    ::close(fd);
    ASSERT_TRUE(Eventually([&] { return !server.ClientConnected(); }));
    EXPECT_FALSE(simulator.Plugged());
    fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Eventually([&] { return server.ClientConnected(); }));
    EXPECT_TRUE(simulator.Plugged());
    EXPECT_EQ(server.ClientsServed(), 2u);

    // Stopping with a client connected ends its stream.
    server.Stop();
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0);
    ::close(fd);
    EXPECT_LT(Connect(server.Port()), 0);
}

TEST(TcpServer, ASilentClientIsLetGoAndTheNextIsServed) {
    VirtualClock clock;
    sim::Simulator simulator(SmallScenario(), TestConstants(), clock);
    sim::TcpServer server(simulator);
    server.SetIdleTimeout(100);
    std::string error;
    ASSERT_TRUE(server.Start(0, error)) << error;

    const int silent = Connect(server.Port());
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(Eventually([&] { return server.ClientConnected(); }));
    uint8_t b = 0;
    EXPECT_EQ(::recv(silent, &b, 1, 0), 0); // closed by the server, not by the 5 s limit
    ::close(silent);
    ASSERT_TRUE(Eventually([&] { return !server.ClientConnected(); }));

    const int next = Connect(server.Port());
    ASSERT_GE(next, 0);
    auto reset = Report(0, 0);
    ASSERT_EQ(::send(next, reset.data(), reset.size(), 0), 64);
    std::array<uint8_t, 64> in{};
    ASSERT_TRUE(ReadExactly(next, in.data(), 64));
    EXPECT_EQ(in[1], 3);
    ::close(next);
}

} // namespace
