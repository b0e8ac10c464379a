// The real HID transport and its hot-plug monitor, driven by the transceiver driver,
// against the stand-in hidapi and udev: a bus with other devices, a transceiver played by
// the simulator, and devices that vanish in the middle of a read or a write.

#include "platform/HidTransport.h"

#include "FakeHidapi.h"

#include "core/radio/KrxDriver.h"
#include "sim/Simulator.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using platform::HidTransport;

namespace {

constexpr char Keyboard[] = "/dev/hidraw0";
constexpr char Nameless[] = "/dev/hidraw1";
constexpr char SilentKrx[] = "/dev/hidraw2"; // says USBKRX-3 but never answers
constexpr char Krx[] = "/dev/hidraw3";
constexpr int WaitMs = 10000; // an upper bound only; every step is event-driven

// The transceiver on the bus: the simulator executes what is written and its input
// reports come back through hid_read_timeout.
class SimDevice {
  public:
    SimDevice() : sim_(sim::DefaultScenario(), ProtocolConstants{}, clock_) {}
    fakehid::DeviceSpec Spec() {
        return {Krx, L"Tessaworks", L"USBKRX-3", false, [this](const uint8_t* r, size_t n) {
                    std::vector<fakehid::Report> out;
                    for (const auto& in : sim_.HandleOutputReport(r, n))
                        out.emplace_back(in.begin(), in.end());
                    return out;
                }};
    }
    const std::array<uint8_t, 12>& Identity() const { return sim_.Identity(); }

  private:
    VirtualClock clock_;
    sim::Simulator sim_;
};

void PlugBus(SimDevice& krx) {
    fakehid::Plug({Keyboard, L"Logitech", L"USB Keyboard", false, {}}, false);
    fakehid::Plug({Nameless, L"", L"", true, {}}, false);
    fakehid::Plug({SilentKrx, L"Tessaworks", L"USBKRX-3", false, {}}, false);
    fakehid::Plug(krx.Spec(), false);
}

// A transport with the driver on it, counting the driver's events.
struct Rig {
    SystemClock clock;
    HidTransport hid;
    std::unique_ptr<KrxDriver> driver;
    std::atomic<int> found{0}, lost{0};
    Rig() {
        driver = std::make_unique<KrxDriver>(hid, clock);
        driver->SetOnFound([this] { ++found; });
        driver->SetOnLost([this] { ++lost; });
    }
    ~Rig() { driver.reset(); }
};

} // namespace

class HidTransportTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { fakehid::Reset(); }
    void cleanup() { QCOMPARE(fakehid::Misuse(), 0); } // no call on a closed handle

    // Every device is listed; the driver skips the others and the silent namesake,
    // opens the transceiver with a reader and a writer handle, and identifies it.
    void findsTheTransceiverAmongOthers() {
        SimDevice krx;
        PlugBus(krx);
        {
            Rig rig;
            const auto devices = rig.hid.Enumerate();
            QCOMPARE(devices.size(), size_t(4));
            QCOMPARE(devices[0].Text, std::string("Logitech USB Keyboard (/dev/hidraw0)"));
            QCOMPARE(devices[1].Text, std::string("(/dev/hidraw1)"));
            QCOMPARE(devices[3].Id, std::string(Krx));
            QVERIFY(rig.driver->IsOpen());
            QCOMPARE(rig.driver->Identity(), krx.Identity());
            QCOMPARE(fakehid::OpenHandles(), 2);
            QVERIFY(fakehid::Written(Keyboard).empty());
            QVERIFY(!fakehid::Written(SilentKrx).empty()); // tried, then closed
            for (const auto& r : fakehid::Written(Krx)) {
                QCOMPARE(r.size(), Transport::ReportSize); // report number 1 + 63 bytes
                QCOMPARE(r[0], uint8_t(1));
            }
        }
        QCOMPARE(fakehid::OpenHandles(), 0);
    }

    // Reports reach the handler with the length that arrived, short and long ones too.
    void deliversReportsAsTheyArrive() {
        fakehid::Plug({Krx, L"Tessaworks", L"USBKRX-3", false, {}}, false);
        HidTransport hid;
        std::mutex m;
        std::vector<size_t> lengths;
        hid.SetReportHandler([&](const uint8_t*, size_t n) {
            std::lock_guard lock(m);
            lengths.push_back(n);
        });
        QVERIFY(hid.Open(Krx));
        fakehid::Inject(Krx, fakehid::Report(10, 7));
        fakehid::Inject(Krx, fakehid::Report(100, 7));
        fakehid::Inject(Krx, fakehid::Report(64, 7));
        const auto count = [&] {
            std::lock_guard lock(m);
            return lengths.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(count(), size_t(3), WaitMs);
        QCOMPARE(lengths, (std::vector<size_t>{10, 100, 64}));
        uint8_t report[Transport::ReportSize] = {1, 2, 3};
        QVERIFY(hid.Write(report));
        QCOMPARE(fakehid::Written(Krx).back(), fakehid::Report(report, report + 64));
    }

    // Pulled out while the reader waits (no udev event): the transport closes, the
    // driver hears of it and reports the loss; plugged in again, it is found again.
    void lostInTheMiddleOfAReadAndFoundAgain() {
        SimDevice krx;
        PlugBus(krx);
        Rig rig;
        QVERIFY(rig.driver->IsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(fakehid::ReadersWaiting(Krx) > 0, WaitMs);
        fakehid::Unplug(Krx, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.lost.load(), 1, WaitMs);
        QVERIFY(!rig.driver->IsOpen());
        QCOMPARE(fakehid::OpenHandles(), 0);
        uint8_t report[Transport::ReportSize] = {1};
        QVERIFY(!rig.hid.Write(report));

        fakehid::Plug(krx.Spec()); // with the udev "add" event
        QTRY_COMPARE_WITH_TIMEOUT(rig.found.load(), 1, WaitMs);
        QVERIFY(rig.driver->IsOpen());
        QCOMPARE(rig.driver->Identity(), krx.Identity());
        QCOMPARE(fakehid::OpenHandles(), 2);
    }

    // Pulled out while a report is being written: the write fails, the reader finds the
    // device gone, and the loss is reported once.
    void lostInTheMiddleOfAWrite() {
        SimDevice krx;
        PlugBus(krx);
        Rig rig;
        QVERIFY(rig.driver->IsOpen());
        fakehid::VanishDuringNextWrite(Krx);
        QCOMPARE(rig.driver->Send(KrxSpiRead, nrf::STATUS, 1, nullptr, 0), uint8_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(rig.lost.load(), 1, WaitMs);
        QVERIFY(!rig.driver->IsOpen());
        QCOMPARE(fakehid::OpenHandles(), 0);
        QCOMPARE(rig.found.load(), 0);
    }

    // udev's "remove" of the open node closes it at once; the removal of another
    // device leaves the transceiver open (had it closed it, the rescan on that event
    // would have found it again before the transceiver's own removal came).
    void udevRemovalOfTheOpenNodeOnly() {
        SimDevice krx;
        PlugBus(krx);
        Rig rig;
        QVERIFY(rig.hid.MonitorActive());
        fakehid::Unplug(Keyboard);
        fakehid::Plug({Keyboard, L"Logitech", L"USB Keyboard", false, {}});
        fakehid::Unplug(Krx);
        QTRY_COMPARE_WITH_TIMEOUT(rig.lost.load(), 1, WaitMs);
        QCOMPARE(rig.found.load(), 0);
        // Both the event and the reader's loss make the driver rescan (and try the silent
        // namesake): the handles are all closed once that is over.
        QTRY_COMPARE_WITH_TIMEOUT(fakehid::OpenHandles(), 0, WaitMs);
    }

    // A device that takes one handle only: reading and writing share it.
    void oneHandleWhenASecondOpenIsRefused() {
        SimDevice krx;
        PlugBus(krx);
        fakehid::RefuseSecondOpen(true);
        {
            Rig rig;
            QVERIFY(rig.driver->IsOpen());
            QCOMPARE(rig.driver->Identity(), krx.Identity());
            QCOMPARE(fakehid::OpenHandles(), 1);
        }
        QCOMPARE(fakehid::OpenHandles(), 0);
    }

    // Without udev there are no plug events, but a device lost under the reader is
    // still noticed, and a rescan finds it again.
    void withoutUdev() {
        fakehid::MonitorAvailable(false);
        SimDevice krx;
        PlugBus(krx);
        Rig rig;
        QVERIFY(!rig.hid.MonitorActive());
        QVERIFY(rig.driver->IsOpen());
        fakehid::Unplug(Krx);
        QTRY_COMPARE_WITH_TIMEOUT(rig.lost.load(), 1, WaitMs);
        fakehid::Plug(krx.Spec());
        rig.driver->Scan();
        QCOMPARE(rig.found.load(), 1);
        QVERIFY(rig.driver->IsOpen());
    }
};

QTEST_GUILESS_MAIN(HidTransportTest)
#include "HidTransportTest.moc"
