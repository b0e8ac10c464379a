#include "core/config/Constants.h"
#include "core/radio/KrxDriver.h"
#include "platform/TcpTransport.h"
#include "sim/Simulator.h"
#include "sim/TcpServer.h"

#include <QTest>

#include <atomic>

// The transceiver driver over the socket stream of the simulator server: the same bytes
// the real device would see, in both directions, and plugging by connection.
class SimLinkTest : public QObject {
    Q_OBJECT

  private slots:
    void driverFindsSendsAndFollowsPlugging();
};

void SimLinkTest::driverFindsSendsAndFollowsPlugging() {
    ProtocolConstants constants;
    std::string error;
    QVERIFY2(LoadDefaultConstants(constants, error), error.c_str());
    SystemClock clock;
    sim::Simulator simulator(sim::DefaultScenario(), constants, clock);
    sim::TcpServer server(simulator);
    QVERIFY2(server.Start(0, error), error.c_str());
    const uint16_t port = server.Port();

    platform::TcpTransport transport("127.0.0.1", port, 20);
    std::atomic<int> found{0}, lost{0};
    KrxDriver krx(transport, clock); // scans at once: connects and programs the radio
    krx.SetOnFound([&] { ++found; });
    krx.SetOnLost([&] { ++lost; });
    QVERIFY(krx.IsOpen());

    // A payload to a lamp of the demo set is acknowledged: output reports reached the
    // simulator intact and its STATUS answers came back as input reports.
    const uint8_t lamp[5] = {0x21, 0x11, 0x09, 0x04, 0x01};
    krx.SelectLamp(lamp);
    const uint8_t piece[4] = {1, 2, 3, 4};
    QCOMPARE(int(krx.Send(KrxSpiWrite, nrf::W_TX_PAYLOAD, sizeof piece, piece, 1)), 0);
    // To nobody: no acknowledgement within the wait.
    const uint8_t nobody[5] = {0x99, 0x99, 0x99, 0x99, 0x99};
    krx.SelectLamp(nobody);
    QCOMPARE(int(krx.Send(KrxSpiWrite, nrf::W_TX_PAYLOAD, sizeof piece, piece, 1)), 1);

    // The server goes away: an unplugged transceiver, seen by the driver's rescan. (While
    // the server shuts down, its listener may still take one short-lived connection, so
    // only the rescan that finds nothing proves the transceiver gone.)
    server.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(lost.load() > 0, 5000);
    QVERIFY(!krx.IsOpen());
    QCOMPARE(int(krx.Send(KrxSpiWrite, nrf::W_TX_PAYLOAD, sizeof piece, piece, 1)), 255);

    // Back on the same port: the retry reconnects and the driver opens it again.
    const int foundBefore = found;
    QVERIFY2(server.Start(port, error), error.c_str());
    QTRY_VERIFY_WITH_TIMEOUT(found.load() > foundBefore, 5000);
    QVERIFY(krx.IsOpen());
    krx.SelectLamp(lamp);
    QCOMPARE(int(krx.Send(KrxSpiWrite, nrf::W_TX_PAYLOAD, sizeof piece, piece, 1)), 0);
}

QTEST_GUILESS_MAIN(SimLinkTest)
#include "SimLinkTest.moc"
