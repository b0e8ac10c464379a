/*
 * Builds a main window on a simulated transport that delivers instantly, with one lamp of the new
 * settings layout and one of the old. It also provides Open, which walks list, information and
 * settings screens until the settings screen is live. Rig owns the virtual clock and the window.
 * Its helpers read the worker's pending flags under a WorkerHold and read the simulated lamps'
 * blocks. The free functions read 16-bit fields, read and write files, answer the comparison
 * dialog and drag clock handles, so the tests can drive the screen as a user would and check the
 * lamp's bytes.
 */
#pragma once
// A main window on the instant simulator with one lamp of each settings layout, and the
// way to their settings screen through the list and the information screen.

#include "../shell/UiTestKit.h"

#include "core/files/SettingsFile.h"
#include "core/radio/Records.h"
#include "sim/SimTransport.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/screens/settings/ScheduleMapping.h"
#include "ui/screens/settings/SettingsDiffDialog.h"
#include "ui/screens/settings/SettingsScreen.h"
#include "ui/screens/settings/SettingsTexts.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace settingstest {

using records::Schedule;

// Timeout in milliseconds for every wait and QTRY in these tests. With instant delivery it is only
// reached when something hangs.
constexpr int kWait = 30000;
inline const char* const kNewLamp = "2111090401";
inline const char* const kOldLamp = "2111090402";

// Parses the serial into the lamp's address and sets layout, description and record counts. Tests
// then adjust fields such as RefusedOpcodes on the returned spec.
inline sim::LampSpec Lamp(const char* serial, bool layoutNew) {
    sim::LampSpec s;
    sim::ParseAddress(serial, s.Address);
    s.Description = layoutNew ? "Street 1" : "Yard";
    s.LayoutNew = layoutNew;
    s.EventRecords = 4;
    s.CriticalRecords = 1;
    return s;
}

// The clock is declared before main, so it is destroyed after the window that was given its
// address.
struct Rig {
    VirtualClock clock;
    sim::SimTransport* transport = nullptr;
    std::unique_ptr<MainWindow> main;

    explicit Rig(sim::Scenario scenario) {
        auto t = std::make_unique<sim::SimTransport>(scenario, uitest::Constants(), clock,
                                                     sim::DeliveryMode::Instant);
        // The raw pointer is taken before the unique_ptr is moved into MakeMain, so tests can
        // still reach the simulator.
        transport = t.get();
        main = uitest::MakeMain(std::move(t), &clock);
        // Settings() casts main->settingsScreen with static_cast, which holds only because this
        // factory makes a SettingsScreen.
        main->MakeSettingsScreen = [](MainWindow& m) -> ::Screen* { return new SettingsScreen(m); };
        main->show();
        StartScreen* start = main->startScreen;
        // The operate timer is stopped and its handler is called 100 times by hand, so the start
        // screen advances with no real waiting.
        start->operateTimer.stop();
        for (int i = 0; i < 100; ++i)
            start->onOperateTimer();
    }

    // The new lamp is index 0, so tests that edit sc.Lamps[0] on Both() change the new-layout
    // lamp.
    static sim::Scenario Both() {
        sim::Scenario s;
        s.Lamps = {Lamp(kNewLamp, true), Lamp(kOldLamp, false)};
        return s;
    }

    sim::VirtualLamp& LampOf(const char* serial) { return *transport->Sim().FindLamp(serial); }
    LampWorker& Worker() { return *main->Worker(); }
    SettingsScreen* Settings() { return static_cast<SettingsScreen*>(main->settingsScreen); }

    // Linear search of the list rows by serial. Returns -1 when the lamp is not listed, which
    // makes the free check in Open fail.
    int RowOf(const char* serial) const {
        for (int r = 0; r < main->lampListScreen->rows().Count(); ++r)
            if (main->lampListScreen->rows().At(r).serial == QLatin1String(serial)) return r;
        return -1;
    }

    // List -> information -> settings, with the lamp's blocks on the screen.
    bool Open(const char* serial) {
        // A lamp just left may be listed busy until its session ends; opening it then only
        // warns.
        auto free = [&] {
            const int r = RowOf(serial);
            return r >= 0 && !main->lampListScreen->rows().At(r).busy;
        };
        if (!QTest::qWaitFor(free, kWait)) return false;
        // Ctrl plus a digit picks a row: row 0 is Ctrl+1, and row 1 is Ctrl+2.
        QTest::keyPress(main->lampListScreen, Qt::Key(Qt::Key_1 + RowOf(serial)),
                        Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return main->CurrentScreen() == main->lampInfoScreen; }, kWait))
            return false;
        QTest::mouseClick(main->lampInfoScreen->settingsButton, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return main->CurrentScreen() == main->settingsScreen; }, kWait))
            return false;
        // Both conditions are needed, because the screen can be live while Apply is still disabled
        // by a save in progress.
        return QTest::qWaitFor(
            [&] { return Settings()->Live() && Settings()->saveButton->isEnabled(); }, kWait);
    }

    // Reads one byte of the worker's PendingFlags under a WorkerHold, so the byte is not read
    // while the worker changes it.
    uint8_t Flags(int byte) {
        WorkerHold hold(Worker());
        return Worker().PendingFlags[static_cast<size_t>(byte)];
    }
    // Idle means all eight pending-flag bytes are zero, meaning nothing is waiting to be sent to
    // the lamp.
    bool Idle() {
        WorkerHold hold(Worker());
        return Worker().PendingFlags == std::array<uint8_t, 8>{};
    }
    // The lamp's live settings block.
    std::vector<uint8_t> Block(const char* serial) { return LampOf(serial).SettingsBlock(); }
};

// ---- shared checks ----

inline QString S(int lang, settings::Text id) {
    return settings::Entry(lang, id);
}

inline const records::SettingsLayout& L(bool isNew) {
    return records::SettingsFor(isNew);
}

inline ByteView V(const std::vector<uint8_t>& b) {
    return ByteView(b.data(), b.size());
}

// Reads the 16-bit field at the given byte offset through ByteView, the same reader the code under
// test uses.
inline uint16_t U16(const std::vector<uint8_t>& b, size_t offset) {
    return ByteView(b.data(), b.size()).U16(offset);
}

inline std::vector<uint8_t> ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so the caller's size comparison fails instead
    // of the test crashing.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return {a.begin(), a.end()};
}

inline void WriteAll(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    // QVERIFY returns from this void function on failure and marks the calling test failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Answers the next comparison dialog with Apply or Cancel; tells what it listed.
inline void AnswerNextDiff(bool apply, int* rows = nullptr) {
    // Polls every 2 ms for the modal comparison dialog. Ticks before it appears do nothing. The
    // first tick that finds it stops and frees the timer, so only one dialog is answered.
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, apply, rows] {
        auto* d = qobject_cast<SettingsDiffDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        if (rows) *rows = d->table->rowCount();
        QTest::mouseClick(apply ? d->applyButton : d->cancelButton, Qt::LeftButton);
    });
    timer->start();
}

// Drags the time handle of item `item` of the visible clock by `by` minutes; returns the
// item's time afterwards (the model snaps it and keeps it between its neighbours).
template <class C> int DragTime(C* clock, int item, int by) {
    // Renders first so the handle's X and Y match the current model before the press.
    clock->RenderFrame();
    auto* h = clock->Items().Items()[static_cast<size_t>(item)]->TimeHandle();
    const QPointF from(h->X, h->Y);
    const int start = clock->Diagram()->Item(item)->Time;
    QTest::mouseMove(clock, from.toPoint());
    QTest::mousePress(clock, Qt::LeftButton, {}, from.toPoint());
    // The target point is computed from the model's time plus `by`, not from the handle's screen
    // position, so the model's snapping decides the final time.
    const QPointF at = clock->Root().OnClock(clock->Geometry().TimeRing, start + by);
    QTest::mouseMove(clock, at.toPoint());
    QTest::mouseRelease(clock, Qt::LeftButton, {}, at.toPoint());
    return clock->Diagram()->Item(item)->Time;
}

} // namespace settingstest
