#pragma once
// A main window on the instant simulator with one lamp of each settings layout, and the
// way to their settings screen through the list and the information screen.

#include "../shell/UiTestKit.h"

#include "core/radio/Records.h"
#include "sim/SimTransport.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/screens/settings/SettingsScreen.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace settingstest {

constexpr int kWait = 30000;
inline const char* const kNewLamp = "2111090401";
inline const char* const kOldLamp = "2111090402";

inline sim::LampSpec Lamp(const char* serial, bool layoutNew) {
    sim::LampSpec s;
    sim::ParseAddress(serial, s.Address);
    s.Description = layoutNew ? "Street 1" : "Yard";
    s.LayoutNew = layoutNew;
    s.EventRecords = 4;
    s.CriticalRecords = 1;
    return s;
}

struct Rig {
    VirtualClock clock;
    sim::SimTransport* transport = nullptr;
    std::unique_ptr<MainWindow> main;

    explicit Rig(sim::Scenario scenario) {
        auto t = std::make_unique<sim::SimTransport>(scenario, uitest::Constants(), clock,
                                                     sim::DeliveryMode::Instant);
        transport = t.get();
        main = uitest::MakeMain(std::move(t), &clock);
        main->MakeSettingsScreen = [](MainWindow& m) -> ::Screen* { return new SettingsScreen(m); };
        main->show();
        StartScreen* start = main->fStart;
        start->tmrOperate.stop();
        for (int i = 0; i < 100; ++i)
            start->tmrOperateTimer();
    }

    static sim::Scenario Both() {
        sim::Scenario s;
        s.Lamps = {Lamp(kNewLamp, true), Lamp(kOldLamp, false)};
        return s;
    }

    sim::VirtualLamp& LampOf(const char* serial) { return *transport->Sim().FindLamp(serial); }
    LampWorker& Worker() { return *main->Worker(); }
    SettingsScreen* Settings() { return static_cast<SettingsScreen*>(main->fSettings); }

    int RowOf(const char* serial) const {
        for (int r = 0; r < main->fLampList->rows().Count(); ++r)
            if (main->fLampList->rows().At(r).serial == QLatin1String(serial)) return r;
        return -1;
    }

    // List -> information -> settings, with the lamp's blocks on the screen.
    bool Open(const char* serial) {
        if (!QTest::qWaitFor([&] { return RowOf(serial) >= 0; }, kWait)) return false;
        QTest::keyPress(main->fLampList, Qt::Key(Qt::Key_1 + RowOf(serial)), Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return main->CurrentScreen() == main->fLampInfo; }, kWait))
            return false;
        QTest::mouseClick(main->fLampInfo->settingsButton, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return main->CurrentScreen() == main->fSettings; }, kWait))
            return false;
        return QTest::qWaitFor([&] { return Settings()->Live() && Settings()->bSave->isEnabled(); },
                               kWait);
    }

    uint8_t Flags(int byte) {
        WorkerHold hold(Worker());
        return Worker().PendingFlags[static_cast<size_t>(byte)];
    }
    bool Idle() {
        WorkerHold hold(Worker());
        return Worker().PendingFlags == std::array<uint8_t, 8>{};
    }
    // The lamp's live settings block.
    std::vector<uint8_t> Block(const char* serial) { return LampOf(serial).SettingsBlock(); }
};

} // namespace settingstest
