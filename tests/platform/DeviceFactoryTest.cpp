/*
 * Qt Test cases for the device-string parser and the transport factory. ParseDevice turns "hid",
 * "sim" and "tcp:HOST:PORT" into a DeviceChoice, and MakeTransport must refuse the same bad
 * strings with the same error text. Further cases use transports built from accepted strings, tear
 * down a HidTransport repeatedly, and show that broken user constants stop only the simulator.
 * initTestCase points user-scope settings at a temporary folder before any test runs, so the last
 * test can write a broken file there.
 */
#include "platform/DeviceFactory.h"

#include "platform/HidTransport.h"
#include "platform/LanguageStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>

using platform::DeviceChoice;
using platform::MakeTransport;
using platform::ParseDevice;

// Lets the enum serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(DeviceChoice::Kind)

class DeviceFactoryTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void acceptedDevices_data();
    void acceptedDevices();
    void rejectedDevicesSayWhy_data();
    void rejectedDevicesSayWhy();
    void tcpDeviceGivesATransportForThatAddress();
    void hidEnumeratesWhateverIsAttached();
    void hidWithoutADeviceRefusesQuietly();
    void simGivesTheBuiltInTransceiver_data();
    void simGivesTheBuiltInTransceiver();
    void simRefusesWhenTheUserConstantsAreBroken();

  private:
    // Holds the substitute user settings for the whole run and is removed with the object.
    QTemporaryDir dir_;
};

void DeviceFactoryTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Never the real user's settings.
    QSettings::setPath(platform::PlainIniFormat(), QSettings::UserScope, dir_.filePath("user"));
}

void DeviceFactoryTest::acceptedDevices_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<DeviceChoice::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Non-TCP kinds have an empty host and port 0.
    QTest::newRow("hid") << "hid" << DeviceChoice::Kind::Hid << "" << 0;
    QTest::newRow("sim") << "sim" << DeviceChoice::Kind::Sim << "" << 0;
    QTest::newRow("loopback") << "tcp:127.0.0.1:7403" << DeviceChoice::Kind::Tcp << "127.0.0.1"
                              << 7403;
    // Ports 1 and 65535 are the ends of the accepted range, and the brackets around an IPv6 host
    // are dropped from the parsed host.
    QTest::newRow("name, lowest port")
        << "tcp:localhost:1" << DeviceChoice::Kind::Tcp << "localhost" << 1;
    QTest::newRow("ipv6, highest port")
        << "tcp:[::1]:65535" << DeviceChoice::Kind::Tcp << "::1" << 65535;
}

void DeviceFactoryTest::acceptedDevices() {
    QFETCH(QString, device);
    QFETCH(DeviceChoice::Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    std::string error;
    auto parsed = ParseDevice(device.toStdString(), error);
    QVERIFY2(parsed.has_value(), error.c_str());
    QCOMPARE(parsed->kind, kind);
    QCOMPARE(QString::fromStdString(parsed->host), host);
    QCOMPARE(int(parsed->port), port);
}

void DeviceFactoryTest::rejectedDevicesSayWhy_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("hint"); // part of the error text
    // Matching is exact: wrong case, padding and other schemes are all unknown devices.
    QTest::newRow("empty") << ""
                           << "unknown device";
    QTest::newRow("upper case") << "HID"
                                << "unknown device";
    QTest::newRow("padded") << " sim"
                            << "unknown device";
    QTest::newRow("other scheme") << "udp:127.0.0.1:7403"
                                  << "unknown device";
    QTest::newRow("no port") << "tcp:localhost"
                             << "no port";
    QTest::newRow("nothing") << "tcp:"
                             << "no port";
    QTest::newRow("no host") << "tcp::7403"
                             << "host";
    QTest::newRow("blank in host") << "tcp:local host:7403"
                                   << "host";
    QTest::newRow("empty brackets") << "tcp:[]:7403"
                                    << "host";
    // The port must be plain decimal digits from 1 to 65535; signs, letters, trailing blanks and
    // overflow are all refused.
    QTest::newRow("empty port") << "tcp:localhost:"
                                << "port";
    QTest::newRow("port zero") << "tcp:localhost:0"
                               << "port";
    QTest::newRow("port too big") << "tcp:localhost:65536"
                                  << "port";
    QTest::newRow("port overflows") << "tcp:localhost:99999999999999999999"
                                    << "port";
    QTest::newRow("port with sign") << "tcp:localhost:+80"
                                    << "port";
    QTest::newRow("port negative") << "tcp:localhost:-1"
                                   << "port";
    QTest::newRow("port with text") << "tcp:localhost:74o3"
                                    << "port";
    QTest::newRow("port then blank") << "tcp:localhost:7403 "
                                     << "port";
}

void DeviceFactoryTest::rejectedDevicesSayWhy() {
    QFETCH(QString, device);
    QFETCH(QString, hint);
    std::string error;
    QVERIFY(!ParseDevice(device.toStdString(), error).has_value());
    QVERIFY2(QString::fromStdString(error).contains(hint), error.c_str());
    // Every refusal also shows the accepted tcp form.
    QVERIFY2(QString::fromStdString(error).contains("tcp:HOST:PORT"), error.c_str());

    SystemClock clock;
    std::string factoryError;
    // The factory must fail on the same strings with exactly the parser's error text.
    QVERIFY(MakeTransport(device.toStdString(), clock, factoryError) == nullptr);
    QCOMPARE(factoryError, error);
}

void DeviceFactoryTest::tcpDeviceGivesATransportForThatAddress() {
    SystemClock clock;
    std::string error;
    // Port 1 on loopback: nothing there, so no device, but a working transport.
    auto t = MakeTransport("tcp:127.0.0.1:1", clock, error);
    QVERIFY2(t != nullptr, error.c_str());
    QVERIFY(t->Enumerate().empty());
    QVERIFY(!t->Open("tcp:127.0.0.1:1"));
}

void DeviceFactoryTest::hidEnumeratesWhateverIsAttached() {
    SystemClock clock;
    std::string error;
    auto t = MakeTransport("hid", clock, error);
    QVERIFY2(t != nullptr, error.c_str());
    // Each listed device must have an id and show it in parentheses in its text; with nothing
    // attached, the loop checks nothing.
    for (const DeviceInfo& d : t->Enumerate()) {
        QVERIFY(!d.Id.empty());
        QVERIFY2(d.Text.find("(" + d.Id + ")") != std::string::npos, d.Text.c_str());
    }
}

void DeviceFactoryTest::hidWithoutADeviceRefusesQuietly() {
    // Built and torn down a few times: the monitor thread must stop every time.
    for (int i = 0; i < 3; ++i) {
        platform::HidTransport t;
        int plugs = 0;
        t.SetPlugHandler([&] { ++plugs; });
        QVERIFY(!t.Open("/dev/hidraw-does-not-exist"));
        QVERIFY(!t.IsOpen());
        // A full-size report whose first byte is 1; Write must fail because the open failed.
        std::array<uint8_t, Transport::ReportSize> r{1};
        QVERIFY(!t.Write(r.data()));
        // Closing twice must do no harm.
        t.Close();
        t.Close();
    }
}

void DeviceFactoryTest::simGivesTheBuiltInTransceiver_data() {
    QTest::addColumn<bool>("virtualClock");
    QTest::newRow("real time") << false;
    QTest::newRow("instant") << true;
}

void DeviceFactoryTest::simGivesTheBuiltInTransceiver() {
    QFETCH(bool, virtualClock);
    SystemClock systemClock;
    VirtualClock virtualTime;
    // The sim transport must work with both the real clock and the virtual one.
    Clock& clock = virtualClock ? static_cast<Clock&>(virtualTime) : systemClock;
    std::string error;
    auto t = MakeTransport("sim", clock, error);
    QVERIFY2(t != nullptr, error.c_str());
    auto devices = t->Enumerate();
    QCOMPARE(devices.size(), size_t(1));
    // The simulator offers exactly one transceiver, named in its text.
    QVERIFY(devices[0].Text.find("USBKRX-3") != std::string::npos);
    QVERIFY(t->Open(devices[0].Id));
    QVERIFY(t->IsOpen());
    t->Close();
    QVERIFY(!t->IsOpen());
}

void DeviceFactoryTest::simRefusesWhenTheUserConstantsAreBroken() {
    const QString path = platform::UserSettingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // ServiceCode is set too short, so the error must name that key.
    f.write("[Protocol]\nServiceCode=short\n");
    f.close();
    SystemClock clock;
    std::string error;
    QVERIFY(MakeTransport("sim", clock, error) == nullptr);
    QVERIFY2(error.find("Protocol/ServiceCode") != std::string::npos, error.c_str());
    // The other devices do not need the constants.
    QVERIFY(MakeTransport("tcp:127.0.0.1:1", clock, error) != nullptr);
    // Removed so that later runs start without the broken constants.
    QFile::remove(path);
}

QTEST_GUILESS_MAIN(DeviceFactoryTest)
#include "DeviceFactoryTest.moc"
