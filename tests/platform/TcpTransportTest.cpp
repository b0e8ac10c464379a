#include "platform/TcpTransport.h"

#include <QTest>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::TcpTransport;

namespace {

using Report = std::array<uint8_t, Transport::ReportSize>;

Report MakeReport(uint8_t first, uint8_t seed) {
    Report r{};
    r[0] = first;
    for (size_t i = 1; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(seed + i);
    return r;
}

// The peer side of the stream on 127.0.0.1, driven step by step from the test. Bound
// but not listening, its port refuses connections: no transceiver there (yet).
class Peer {
  public:
    enum Start { Listen, Refuse };
    explicit Peer(Start start = Listen) {
        Bind();
        if (start == Listen) StartListening();
    }
    ~Peer() {
        Drop();
        if (listenFd_ >= 0) ::close(listenFd_);
    }

    uint16_t Port() const { return port_; }
    std::string Id() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
    bool StartListening() { return ::listen(listenFd_, 4) == 0; }

    bool Accept(int timeoutMs = 5000) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        client_ = ::accept(listenFd_, nullptr, nullptr);
        int one = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return client_ >= 0;
    }
    void Drop() {
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }
    bool Send(const uint8_t* data, size_t size) {
        return ::send(client_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }
    // Reads until `size` bytes or end of stream; returns what came.
    std::vector<uint8_t> Receive(size_t size, int timeoutMs = 5000) {
        std::vector<uint8_t> out;
        uint8_t buffer[256];
        while (out.size() < size) {
            pollfd p{client_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1) break;
            ssize_t n = ::recv(client_, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    // True when the other side closed without sending anything more.
    bool ClosedWithoutMore(int timeoutMs = 5000) {
        pollfd p{client_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        uint8_t b;
        return ::recv(client_, &b, 1, 0) == 0;
    }

  private:
    void Bind() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }

    int listenFd_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};

// What the transport handed to its handlers, safe to read from the test thread.
struct Recorder {
    std::mutex m;
    std::vector<std::vector<uint8_t>> reports;
    std::atomic<int> plugs{0};

    void Attach(Transport& t) {
        t.SetReportHandler([this](const uint8_t* r, size_t n) {
            std::lock_guard lock(m);
            reports.emplace_back(r, r + n);
        });
        t.SetPlugHandler([this] { ++plugs; });
    }
    size_t Count() {
        std::lock_guard lock(m);
        return reports.size();
    }
};

constexpr int RetryMs = 20;

} // namespace

class TcpTransportTest : public QObject {
    Q_OBJECT

  private slots:
    void listsOneTransceiverOnlyWhileSomebodyListens();
    void reportsAreReassembledFromAnyChunking_data();
    void reportsAreReassembledFromAnyChunking();
    void writesCarryExactlyTheReportsAndNothingElse();
    void closedConnectionIsAnUnplugAndAReconnectAPlug();
    void closeFromInsideTheReportHandlerReturns();
    void clearedHandlerIsNeverRunningAfterwards();
    void aPeerThatClosesAtOnceIsNotHammered();
};

void TcpTransportTest::listsOneTransceiverOnlyWhileSomebodyListens() {
    Peer peer;
    TcpTransport t("127.0.0.1", peer.Port(), RetryMs);

    auto devices = t.Enumerate();
    QCOMPARE(devices.size(), size_t(1));
    QCOMPARE(devices[0].Id, peer.Id());
    QVERIFY(devices[0].Text.find("USBKRX-3") != std::string::npos);
    QVERIFY(devices[0].Text.find("(" + peer.Id() + ")") != std::string::npos);

    QVERIFY(!t.Open("tcp:127.0.0.1:1"));
    QVERIFY(!t.IsOpen());
    QVERIFY(t.Open(peer.Id()));
    QVERIFY(t.IsOpen());

    Peer nobody(Peer::Refuse);
    TcpTransport absent("127.0.0.1", nobody.Port(), RetryMs);
    QVERIFY(absent.Enumerate().empty());
    QVERIFY(!absent.Open(nobody.Id()));
    const Report r = MakeReport(1, 0);
    QVERIFY(!absent.Write(r.data()));
}

void TcpTransportTest::reportsAreReassembledFromAnyChunking_data() {
    QTest::addColumn<QList<int>>("chunks"); // sizes of the pieces the peer sends
    QTest::newRow("whole reports") << QList<int>{64, 64, 64};
    QTest::newRow("one byte then the rest") << QList<int>{1, 63, 1, 127};
    QTest::newRow("boundaries inside pieces") << QList<int>{10, 100, 30, 52};
    QTest::newRow("all at once") << QList<int>{192};
    QTest::newRow("byte by byte start") << QList<int>{1, 1, 1, 1, 188};
}

void TcpTransportTest::reportsAreReassembledFromAnyChunking() {
    QFETCH(QList<int>, chunks);
    Peer peer;
    TcpTransport t("127.0.0.1", peer.Port(), RetryMs);
    Recorder rec;
    rec.Attach(t);
    QVERIFY(t.Open(peer.Id()));
    QVERIFY(peer.Accept());

    std::vector<uint8_t> stream;
    for (uint8_t k = 0; k < 3; ++k) {
        Report r = MakeReport(7, static_cast<uint8_t>(k * 50));
        stream.insert(stream.end(), r.begin(), r.end());
    }
    size_t at = 0;
    for (int size : chunks) {
        QVERIFY(peer.Send(stream.data() + at, size));
        at += size;
    }
    QCOMPARE(at, stream.size());

    QTRY_COMPARE_WITH_TIMEOUT(rec.Count(), size_t(3), 5000);
    std::lock_guard lock(rec.m);
    for (size_t k = 0; k < 3; ++k) {
        QCOMPARE(rec.reports[k].size(), Transport::ReportSize);
        QVERIFY(std::equal(rec.reports[k].begin(), rec.reports[k].end(), stream.begin() + k * 64));
    }
}

void TcpTransportTest::writesCarryExactlyTheReportsAndNothingElse() {
    Peer peer;
    auto t = std::make_unique<TcpTransport>("127.0.0.1", peer.Port(), RetryMs);
    QVERIFY(t->Open(peer.Id()));
    QVERIFY(peer.Accept());

    std::vector<uint8_t> expected;
    for (uint8_t k = 0; k < 3; ++k) {
        Report r = MakeReport(1, static_cast<uint8_t>(k * 70));
        QVERIFY(t->Write(r.data()));
        expected.insert(expected.end(), r.begin(), r.end());
    }
    t->Close();
    const Report late = MakeReport(1, 9);
    QVERIFY(!t->Write(late.data())); // closed: nothing goes out
    QVERIFY(!t->Write(nullptr));

    QVERIFY(peer.Receive(expected.size()) == expected);
    t.reset();
    QVERIFY(peer.ClosedWithoutMore());
}

void TcpTransportTest::closedConnectionIsAnUnplugAndAReconnectAPlug() {
    // Starting with nobody listening makes every plug event one the test caused.
    Peer peer(Peer::Refuse);
    TcpTransport t("127.0.0.1", peer.Port(), RetryMs);
    Recorder rec;
    rec.Attach(t);
    QVERIFY(t.Enumerate().empty());
    QVERIFY(peer.StartListening());
    QTRY_COMPARE_WITH_TIMEOUT(rec.plugs.load(), 1, 5000); // found by the background retry
    QVERIFY(peer.Accept());
    QVERIFY(t.Open(peer.Id()));

    // Half a report and then the peer goes: an unplugged transceiver.
    const Report half = MakeReport(7, 1);
    QVERIFY(peer.Send(half.data(), 32));
    peer.Drop();
    QTRY_VERIFY_WITH_TIMEOUT(rec.plugs.load() >= 2, 5000);
    QVERIFY(!t.IsOpen());
    const Report r = MakeReport(1, 2);
    QVERIFY(!t.Write(r.data()));
    QCOMPARE(rec.Count(), size_t(0)); // the torn report is not delivered

    // The retry connects again and announces it; the driver's rescan then opens it.
    QTRY_COMPARE_WITH_TIMEOUT(rec.plugs.load(), 3, 5000);
    QVERIFY(!t.IsOpen());
    QVERIFY(peer.Accept());
    QCOMPARE(t.Enumerate().size(), size_t(1));
    QVERIFY(t.Open(peer.Id()));
    QVERIFY(t.Write(r.data()));
    const auto got = peer.Receive(64);
    QVERIFY(got.size() == 64 && std::equal(got.begin(), got.end(), r.begin()));
    // The new stream starts on a report boundary: nothing of the torn one is left over.
    const Report next = MakeReport(7, 3);
    QVERIFY(peer.Send(next.data(), next.size()));
    QTRY_COMPARE_WITH_TIMEOUT(rec.Count(), size_t(1), 5000);
    std::lock_guard lock(rec.m);
    QVERIFY(std::equal(next.begin(), next.end(), rec.reports[0].begin()));
    QCOMPARE(rec.plugs.load(), 3);
}

void TcpTransportTest::closeFromInsideTheReportHandlerReturns() {
    Peer peer;
    TcpTransport t("127.0.0.1", peer.Port(), RetryMs);
    std::atomic<int> calls{0};
    t.SetReportHandler([&](const uint8_t*, size_t) {
        ++calls;
        t.Close();
    });
    QVERIFY(t.Open(peer.Id()));
    QVERIFY(peer.Accept());
    const Report r = MakeReport(7, 4);
    QVERIFY(peer.Send(r.data(), r.size()));
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 5000);
    QVERIFY(!t.IsOpen());
    QVERIFY(t.Open(peer.Id()));
    QVERIFY(peer.Send(r.data(), r.size()));
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 2, 5000);
}

void TcpTransportTest::clearedHandlerIsNeverRunningAfterwards() {
    // The driver clears its handlers in its destructor and then is gone: clearing must
    // wait for a call in progress and stop all later ones.
    Peer peer;
    TcpTransport t("127.0.0.1", peer.Port(), RetryMs);
    std::atomic<bool> inside{false}, release{false};
    std::atomic<int> calls{0};
    t.SetReportHandler([&](const uint8_t*, size_t) {
        ++calls;
        inside = true;
        while (!release)
            std::this_thread::yield();
        inside = false;
    });
    QVERIFY(t.Open(peer.Id()));
    QVERIFY(peer.Accept());
    const Report r = MakeReport(7, 5);
    QVERIFY(peer.Send(r.data(), r.size()));
    QTRY_VERIFY_WITH_TIMEOUT(inside.load(), 5000);

    std::atomic<bool> cleared{false}, insideWhenCleared{false};
    std::thread owner([&] {
        t.SetReportHandler({});
        insideWhenCleared = inside.load();
        cleared = true;
    });
    QTest::qWait(50); // the owner is now blocked in SetReportHandler, or the slot is broken
    QVERIFY(!cleared);
    release = true;
    owner.join();
    QVERIFY(!insideWhenCleared);

    QVERIFY(peer.Send(r.data(), r.size()));
    const Report w = MakeReport(1, 6);
    QVERIFY(t.Write(w.data())); // the stream is alive, the report went somewhere harmless
    QVERIFY(peer.Receive(64).size() == 64);
    QCOMPARE(calls.load(), 1);
}

void TcpTransportTest::aPeerThatClosesAtOnceIsNotHammered() {
    // A busy transceiver (its slot held by another client) takes the connection and closes
    // it. The driver rescans on every plug event, so each close brings a new attempt; they
    // must back off instead of spinning.
    Peer peer;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread closer([&] {
        while (!stop) {
            if (!peer.Accept(20)) continue;
            ++accepted;
            peer.Drop();
        }
    });
    {
        TcpTransport t("127.0.0.1", peer.Port(), RetryMs);
        t.SetPlugHandler([&] {
            if (!t.Enumerate().empty()) t.Open(peer.Id());
        });
        t.Enumerate();
        QTest::qWait(1500);
        t.SetPlugHandler({});
    }
    stop = true;
    closer.join();
    // 50 ms doubling to a second: about six attempts in 1.5 s; spinning made thousands.
    QVERIFY2(accepted.load() <= 10, std::to_string(accepted.load()).c_str());
    QVERIFY(accepted.load() >= 2);
}

QTEST_GUILESS_MAIN(TcpTransportTest)
#include "TcpTransportTest.moc"
