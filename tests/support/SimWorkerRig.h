#pragma once
// A worker on the in-process simulator in instant mode, with a recording window for each
// screen. Every cycle runs on the test thread (the worker thread is not started unless a
// test does), so each run is the same.

#include "Recorder.h"
#include "TestConstants.h"

#include "core/radio/LampWorker.h"
#include "core/util/Clock.h"
#include "sim/SimTransport.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace testrig {

struct SimWorkerRig {
    VirtualClock clock;
    ProtocolConstants constants;
    sim::SimTransport hid;
    Recorder main, list, info, settings, service;
    LampWorker worker;
    Msg last{}; // the result the last Request saw

    // Without `attach`, the caller sets up what must be there before the transceiver is
    // found (the lamps' handlers, the worker's hooks) and then calls Attach.
    // Without `pacing`, the pacing of the shipped settings ($DOROZ_PACING overriding it).
    explicit SimWorkerRig(const sim::Scenario& scenario = sim::DefaultScenario(),
                          bool attach = true, std::optional<RadioPacing> pacing = {})
        : constants(WithPacing(TestConstants(), pacing)),
          hid(scenario, constants, clock, sim::DeliveryMode::Instant), worker(constants, clock) {
        if (attach) Attach();
    }

    static ProtocolConstants WithPacing(ProtocolConstants c, std::optional<RadioPacing> pacing) {
        if (pacing) c.Pacing = *pacing;
        return c;
    }

    void Attach() {
        worker.LampListWindow = &list;
        worker.LampInfoWindow = &info;
        worker.SettingsWindow = &settings;
        worker.ServiceWindow = &service;
        worker.Attach(hid, &main);
    }

    sim::VirtualLamp& Lamp(const char* serial) { return *hid.Sim().FindLamp(serial); }

    // Runs worker cycles until `done` holds (at most `limit` cycles).
    bool RunUntil(const std::function<bool()>& done, int limit = 300) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            worker.RunOnce();
        }
        return done();
    }

    // Asks for `state` and runs until the requester got its result `msg`; the result, or -1.
    intptr_t Request(WorkerState state, Recorder& requester, uint32_t msg) {
        const int before = requester.Count(msg);
        if (!worker.RequestState(state, &requester)) return -1;
        if (!RunUntil([&] { return requester.Count(msg) > before; })) {
            WorkerHold hold(worker);
            ADD_FAILURE() << "state " << StateNumber(worker.State) << " next "
                          << StateNumber(worker.NextState) << " flags "
                          << int(worker.PendingFlags[0]) << "," << int(worker.PendingFlags[1])
                          << " errors " << int(worker.InfoErrors);
            return -1;
        }
        for (const Msg& m : requester.Messages())
            if (m.msg == msg) last = m;
        return static_cast<intptr_t>(last.wParam);
    }

    bool FlagsClear() {
        WorkerHold hold(worker);
        return worker.PendingFlags == std::array<uint8_t, 8>{};
    }
};

} // namespace testrig
