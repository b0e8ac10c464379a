#pragma once
// A main window on the in-process simulator (instant mode) with one lamp, opened and taken
// into the service state directly: a stand-in plays the settings screen, the service
// screen comes from the main window's factory.
#include "../shell/UiTestKit.h"

#include "core/radio/Records.h"
#include "sim/SimTransport.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/screens/settings/CurvesPage.h"
#include "ui/screens/settings/ServiceScreen.h"

#include <QtTest>

#include <mutex>
#include <vector>

namespace servicetest {

constexpr int kWait = 30000;
const char* const kSerial = "2111090401";

// Records the results the worker sends to the one asking for a state.
class Probe : public MessageTarget {
  public:
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t) override {
        std::lock_guard<std::mutex> lock(m_);
        seen_.push_back({msg, wParam});
        return 1;
    }
    int Count(uint32_t msg) {
        std::lock_guard<std::mutex> lock(m_);
        int n = 0;
        for (const auto& s : seen_)
            n += s.first == msg;
        return n;
    }
    uintptr_t Last(uint32_t msg) {
        std::lock_guard<std::mutex> lock(m_);
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (it->first == msg) return it->second;
        return ~uintptr_t(0);
    }

  private:
    std::mutex m_;
    std::vector<std::pair<uint32_t, uintptr_t>> seen_;
};

// Where Back leads: answers every message, shows nothing.
class StandInSettings : public Screen {
  public:
    explicit StandInSettings(MainWindow& m) : Screen(m) {}

  protected:
    intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 1; }
};

inline sim::LampSpec Lamp() {
    sim::LampSpec s;
    sim::ParseAddress(kSerial, s.Address);
    s.Description = "Street 1";
    s.Latitude = 55.012345;
    s.Longitude = 37.5;
    return s;
}

struct Rig {
    VirtualClock clock;
    sim::SimTransport* transport = nullptr;
    std::unique_ptr<MainWindow> main;
    StandInSettings* settings = nullptr;
    ServiceScreen* screen = nullptr;
    Probe probe;

    explicit Rig(const sim::LampSpec& lamp = Lamp()) {
        sim::Scenario scenario;
        scenario.Lamps = {lamp};
        auto t = std::make_unique<sim::SimTransport>(scenario, uitest::Constants(), clock,
                                                     sim::DeliveryMode::Instant);
        transport = t.get();
        main = uitest::MakeMain(std::move(t), &clock);
        main->MakeServiceScreen = [](MainWindow& m) -> Screen* { return new ServiceScreen(m); };
        main->LanguageIndex = 0; // the service screen is reached only in Russian
        main->show();
        StartScreen* start = main->startScreen;
        start->operateTimer.stop();
        for (int i = 0; i < 100; ++i)
            start->onOperateTimer();
    }
    ~Rig() { main.reset(); }
    LampWorker& W() { return *main->Worker(); }
    sim::VirtualLamp& L() { return *transport->Sim().FindLamp(kSerial); }
    ByteView LampService() {
        service_ = L().ServiceBlock();
        return ByteView(service_.data(), service_.size());
    }
    // Asks the worker for `state` and waits for the result `msg`; the result.
    uintptr_t Request(WorkerState state, uint32_t msg) {
        const int before = probe.Count(msg);
        bool asked = false;
        for (int i = 0; i < 500 && !asked; ++i) {
            asked = W().RequestState(state, &probe);
            if (!asked) QTest::qWait(5);
        }
        if (!asked) return ~uintptr_t(0);
        for (int i = 0; i < 6000 && probe.Count(msg) == before; ++i)
            QTest::qWait(5);
        return probe.Count(msg) > before ? probe.Last(msg) : ~uintptr_t(0);
    }
    // Opens the lamp, its settings and its service settings with `serviceCode` (the
    // shipped default when empty); the result of the service request.
    uintptr_t Open(std::array<uint8_t, 16> serviceCode = {}) {
        if (serviceCode == std::array<uint8_t, 16>{}) serviceCode = main->Constants().ServiceCode;
        {
            WorkerHold hold(W());
            const auto user = main->Constants().UserCode;
            std::copy(user.begin(), user.end(), W().AccessCodes.begin());
            std::copy(serviceCode.begin(), serviceCode.end(), W().AccessCodes.begin() + 16);
            sim::ParseAddress(kSerial, W().LampAddress);
        }
        // A new connection is one the list asks for.
        W().LampListWindow.store(&probe);
        W().LampInfoWindow.store(&probe);
        const auto opened = Request(WorkerState::Open, MsgOpenDone);
        W().LampListWindow.store(main->lampListScreen->Target());
        if (opened != ResultDone) return ResultFailed;
        settings = new StandInSettings(*main);
        main->settingsScreen = settings;
        W().SettingsWindow.store(&probe);
        if (Request(WorkerState::OpenSettings, MsgSettingsOpenDone) != ResultDone)
            return ResultFailed;
        W().SettingsWindow.store(settings->Target());
        main->serviceScreen = main->MakeServiceScreen(*main);
        screen = static_cast<ServiceScreen*>(main->serviceScreen);
        W().ServiceWindow.store(screen->Target());
        const uintptr_t r = Request(WorkerState::OpenService, MsgServiceOpenDone);
        if (r == ResultDone) main->ShowScreen(screen);
        return r;
    }
    // Leaves the screen and comes back: a new visit reads the whole block again.
    bool Reenter() {
        main->ShowScreen(settings);
        if (Request(WorkerState::OpenService, MsgServiceOpenDone) != ResultDone) return false;
        main->ShowScreen(screen);
        return true;
    }
    // Waits until no change is pending any more.
    bool Settled() {
        for (int i = 0; i < 3000; ++i) {
            {
                WorkerHold hold(W());
                if (W().PendingFlags == std::array<uint8_t, 8>{}) return true;
            }
            QTest::qWait(2);
        }
        return false;
    }
    uint8_t Flags(size_t byte) {
        WorkerHold hold(W());
        return W().PendingFlags[byte];
    }
    CurvesPage* Curves() { return screen->curves; }

  private:
    std::vector<uint8_t> service_;
};

} // namespace servicetest
