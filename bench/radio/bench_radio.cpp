// The radio exchanges a user waits for, run on the simulator's virtual clock with its cost
// model (USB frames, air time, lamp processing, reply slots), in both pacings. Each figure
// is printed beside its physical floor from the same model: the USB frames and air time
// the exchange needs at the least. Times are simulated, so every run prints the same.

#include "Recorder.h"

#include "core/config/Constants.h"
#include "core/firmware/Pack.h"
#include "core/firmware/Upload.h"
#include "core/radio/LampWorker.h"
#include "core/radio/Records.h"
#include "core/util/Clock.h"
#include "sim/SimTransport.h"
#include "sim/firmware/UpdateMode.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One result line: the simulated time an exchange took, and the least time the cost model allows
// for it.
struct Figure {
    double MeasuredMs = 0;
    double FloorMs = 0;
    bool Complete = true; // the exchange reached its end
};

// name + pacing -> figure, for the plain lines printed last.
std::map<std::string, Figure>& Figures() {
    // A function-local static, so it outlives each benchmark run and main can print it after
    // RunSpecifiedBenchmarks returns.
    static std::map<std::string, Figure> f;
    return f;
}

ProtocolConstants Constants(RadioPacing pacing) {
    ProtocolConstants c;
    std::string error;
    // No usable constants means no test can run, so the process aborts.
    if (!LoadConstants(DOROZ_TEST_CONFIG, c, error)) std::abort();
    c.Pacing = pacing;
    return c;
}

// A window that notes the simulated time of every message it gets, and the floor so far.
class Window : public testrig::Recorder {
  public:
    explicit Window(Clock& clock) : clock_(clock) {}
    // Optional. When set, it samples the model's floor at the moment each message arrives.
    std::function<double()> floor;
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        // Only search replies carrying a pointer and a 32-byte length are read for a serial.
        if (msg == MsgSearchReply && wParam && lParam == 32) {
            // Serial = reply bytes 0..4 (the lamp's address).
            const auto* p = reinterpret_cast<const uint8_t*>(wParam);
            std::string serial(reinterpret_cast<const char*>(p), 5);
            // emplace leaves an existing entry alone, so each serial keeps the time of its first
            // reply and later replies do not move it.
            firstReply.emplace(serial, clock_.NowUs());
        }
        // Overwritten on every message of this kind, so it holds the latest arrival.
        last[msg] = clock_.NowUs();
        if (floor) floorAt[msg] = floor();
        // Still passes the message to Recorder, which keeps the Count and Messages history the
        // benchmarks read.
        return Recorder::HandleMessage(msg, wParam, lParam);
    }
    std::map<std::string, int64_t> firstReply;
    std::map<uint32_t, int64_t> last;
    std::map<uint32_t, double> floorAt;

  private:
    Clock& clock_;
};

// Only the last address byte is set from the argument, so lamps made from different values get
// different addresses.
sim::LampSpec BenchLamp(uint8_t last) {
    sim::LampSpec l;
    l.Address = {0x21, 0x11, 0x09, 0x04, last};
    l.LiveValues = false;
    return l;
}

// The members are built in declaration order. clock and constants must come before hid and worker,
// which take them in their constructors.
struct Rig {
    VirtualClock clock;
    ProtocolConstants constants;
    sim::SimTransport hid;
    Window main{clock}, list{clock}, info{clock}, settings{clock}, service{clock};
    LampWorker worker;

    // attach=false defers Attach, so a caller can first install firmware handlers on the simulator
    // and the worker, as BM_Upload128k and BM_Scan200 do.
    Rig(sim::Scenario scenario, RadioPacing pacing, bool attach = true)
        : constants(Constants(pacing)),
          hid(WithCosts(std::move(scenario)), constants, clock, sim::DeliveryMode::Instant),
          worker(constants, clock) {
        worker.LampListWindow = &list;
        worker.LampInfoWindow = &info;
        worker.SettingsWindow = &settings;
        worker.ServiceWindow = &service;
        for (Window* w : {&main, &list, &info, &settings, &service})
            w->floor = [this] { return FloorMs(); };
        if (attach) worker.Attach(hid, &main);
    }
    static sim::Scenario WithCosts(sim::Scenario s) {
        s.Costs.Enabled = true;
        return s;
    }
    // Steps the worker at most limit times, stopping as soon as done holds. It returns done() at
    // the end, so hitting the step limit reports false.
    bool RunUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit && !done(); ++i)
            worker.RunOnce();
        return done();
    }
    double FloorMs() { return double(hid.Sim().Stats().FloorUs) / 1000.0; }
    // Connects to the first lamp as the lamp list does; the simulated start time.
    bool Open(int64_t& startUs) {
        // Waits for the worker to reach Search before it is given a lamp address, as the lamp list
        // does.
        if (!RunUntil([&] { return worker.State == WorkerState::Search; })) return false;
        {
            // The worker's fields are written only under WorkerHold.
            WorkerHold hold(worker);
            worker.LampAddress = hid.Sim().Lamp(0).Address();
        }
        startUs = clock.NowUs();
        if (!worker.RequestState(WorkerState::Open, &list)) return false;
        // Open counts as done when the list window has seen MsgOpenDone.
        return RunUntil([&] { return list.Count(MsgOpenDone) > 0; });
    }
};

void Record(benchmark::State& state, const std::string& name, RadioPacing pacing, const Figure& f) {
    Figures()[name + " " + PacingName(pacing)] = f;
    // The benchmarks use manual time, so the simulated duration replaces wall-clock time in the
    // report.
    state.SetIterationTime(f.MeasuredMs / 1000.0);
    state.counters["measured_ms"] = f.MeasuredMs;
    state.counters["floor_ms"] = f.FloorMs;
    // With no floor the ratio is reported as 0 rather than dividing by zero.
    state.counters["ratio"] = f.FloorMs > 0 ? f.MeasuredMs / f.FloorMs : 0;
    if (!f.Complete) state.SkipWithError("the exchange did not finish");
}

// open, access code, hello, journal head and the information block.
void BM_Info(benchmark::State& state) {
    // The argument is the RadioPacing value that Pacings registered.
    const auto pacing = static_cast<RadioPacing>(state.range(0));
    for (auto _ : state) {
        sim::Scenario s;
        s.Lamps = {BenchLamp(1)};
        // A fresh rig each iteration, so the clock and the floor both start from zero.
        Rig rig(s, pacing);
        int64_t start = 0;
        const uint64_t floorBefore = 0;
        Figure f;
        f.Complete = rig.Open(start);
        (void)floorBefore;
        f.MeasuredMs = double(rig.list.last[MsgOpenDone] - start) / 1000.0;
        f.FloorMs = rig.list.floorAt[MsgOpenDone];
        Record(state, "info", pacing, f);
    }
}

// One setting changed, confirmed by the lamp's block, then saved.
void BM_Settings(benchmark::State& state) {
    const auto pacing = static_cast<RadioPacing>(state.range(0));
    for (auto _ : state) {
        sim::Scenario s;
        s.Lamps = {BenchLamp(1)};
        Rig rig(s, pacing);
        int64_t start = 0;
        Figure f;
        f.Complete = rig.Open(start) &&
                     rig.worker.RequestState(WorkerState::OpenSettings, &rig.settings) &&
                     rig.RunUntil([&] { return rig.worker.State == WorkerState::SettingsPoll; });
        // Taken before the change, and subtracted below, so the floor counts only the settings
        // exchange.
        const double floorBefore = rig.FloorMs();
        start = rig.clock.NowUs();
        {
            WorkerHold hold(rig.worker);
            // The settings block's offset, size and field layout depend on whether the lamp uses
            // the new layout.
            const auto& layout = records::SettingsFor(rig.worker.LayoutNew);
            const size_t base = rig.worker.LayoutNew ? LampWorker::SettingsNewOffset
                                                     : LampWorker::SettingsOldOffset;
            MutableByteView block(rig.worker.EditImage.data() + base,
                                  rig.worker.LayoutNew ? LampWorker::SettingsNewSize
                                                       : LampWorker::SettingsOldSize);
            layout.Led1Setting.Set(block, uint16_t(4321));
            rig.worker.PendingFlags[0] |= 0x08; // matrix 1 power
            rig.worker.PendingFlags[1] |= 0x20; // save
        }
        // Wakes the worker after the hold has been released, so it can act on the pending flags.
        rig.worker.Wake();
        // The change counts as sent once every pending flag is cleared. The flags are read under
        // the hold, because the worker clears them.
        f.Complete = f.Complete && rig.RunUntil([&] {
            WorkerHold hold(rig.worker);
            return rig.worker.PendingFlags == std::array<uint8_t, 8>{};
        });
        // A fallback end time. It is replaced below by the arrival of MsgSaveRestoreDone, or the
        // figure is marked incomplete if that never came.
        f.MeasuredMs = double(rig.clock.NowUs() - start) / 1000.0;
        if (auto it = rig.settings.last.find(MsgSaveRestoreDone); it != rig.settings.last.end()) {
            f.MeasuredMs = double(it->second - start) / 1000.0;
            f.FloorMs = rig.settings.floorAt[MsgSaveRestoreDone] - floorBefore;
        } else {
            f.Complete = false;
        }
        Record(state, "settings", pacing, f);
    }
}

// mkstemp creates a uniquely named file. Its descriptor is closed and the file is rewritten by
// name, and the caller removes it.
std::string TempFile(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/doroz-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return name;
}

// A 128 KiB image in frames of 1024 bytes and more, the update-mode pause left out.
void BM_Upload128k(benchmark::State& state) {
    const auto pacing = static_cast<RadioPacing>(state.range(0));
    for (auto _ : state) {
        sim::Scenario s;
        s.Lamps = {BenchLamp(1)};
        Rig rig(s, pacing, false);
        // Set before Attach (the rig was built with attach=false), so the lamp already answers in
        // update mode when the worker first connects.
        rig.hid.Sim().SetFirmwareHandlerFactory([&](sim::VirtualLamp&) {
            return std::make_shared<sim::LampUpdateMode>(rig.constants);
        });
        firmware::InstallFirmwareUpload(rig.worker);
        rig.worker.Attach(rig.hid, &rig.main);

        firmware::PackRequest req;
        req.Model = "VLM-2256";
        req.Version = "v1.33";
        req.Image.resize(128 * 1024);
        for (size_t i = 0; i < req.Image.size(); ++i)
            req.Image[i] = uint8_t(i * 131 + 7);
        std::vector<uint8_t> file;
        std::string error;
        if (!firmware::PackFirmware(rig.constants, req, file, error)) std::abort();
        const std::string path = TempFile(file);

        int64_t start = 0;
        Figure f;
        f.Complete = rig.Open(start) &&
                     rig.worker.RequestState(WorkerState::OpenSettings, &rig.settings) &&
                     rig.RunUntil([&] { return rig.worker.State == WorkerState::SettingsPoll; });
        {
            WorkerHold hold(rig.worker);
            // The path is set under the hold before the Firmware state is requested, so the worker
            // finds it when the upload starts.
            rig.worker.FirmwareFile = path;
        }
        const double floorBefore = rig.FloorMs();
        start = rig.clock.NowUs();
        f.Complete = f.Complete && rig.worker.RequestState(WorkerState::Firmware, &rig.settings) &&
                     rig.RunUntil([&] {
                         // Stops on a failure message or once the worker is back to Idle.
                         return rig.settings.Count(MsgFirmwareFailed) > 0 ||
                                rig.worker.State == WorkerState::Idle;
                     });
        bool finished = false;
        // Counts as finished only if some progress message had wParam equal to a positive lParam.
        for (const auto& m : rig.settings.Messages())
            finished = finished || (m.msg == MsgFirmwareProgress &&
                                    m.wParam == uintptr_t(m.lParam) && m.lParam > 0);
        f.Complete = f.Complete && finished;
        const int64_t end = rig.settings.last[MsgFirmwareProgress];
        // The update-mode pause is taken out of the measured time, as the benchmark's heading
        // says. The floor is not adjusted.
        f.MeasuredMs = double(end - start) / 1000.0 - firmware::UpdateModePauseMs;
        f.FloorMs = rig.settings.floorAt[MsgFirmwareProgress] - floorBefore;
        std::remove(path.c_str());
        Record(state, "upload128k", pacing, f);
    }
}

// 200 lamps in range: the first reply, and the last lamp found (run until every lamp was
// found or 10 s passed; the goal is 3 s).
void BM_Scan200(benchmark::State& state) {
    const auto pacing = static_cast<RadioPacing>(state.range(0));
    constexpr size_t Lamps = 200;
    for (auto _ : state) {
        sim::Scenario s;
        for (size_t i = 0; i < Lamps; ++i) {
            sim::LampSpec l = BenchLamp(uint8_t(i));
            // For i below 256 this byte is always 0x10, so the last byte alone tells the lamps
            // apart. For example, i = 199 gives {0x21, 0x11, 0x09, 0x10, 199}.
            l.Address[3] = uint8_t(0x10 + i / 256);
            s.Lamps.push_back(l);
        }
        Rig rig(s, pacing, false);
        // Read before Attach, so the time the search starts up counts toward both figures.
        const int64_t start = rig.clock.NowUs();
        rig.worker.Attach(rig.hid, &rig.main);
        rig.RunUntil(
            [&] {
                return rig.list.firstReply.size() == Lamps ||
                       rig.clock.NowUs() - start >= 10'000'000;
            },
            100000);
        size_t foundAt3s = 0;
        for (const auto& [serial, at] : rig.list.firstReply)
            foundAt3s += at - start <= 3'000'000;
        Figure first, all;
        // If no lamp replied, firstAt stays INT64_MAX and the figure is marked incomplete just
        // below.
        int64_t firstAt = INT64_MAX, lastAt = 0;
        for (const auto& [serial, at] : rig.list.firstReply) {
            firstAt = std::min(firstAt, at);
            lastAt = std::max(lastAt, at);
        }
        const auto stats = rig.hid.Sim().Stats();
        first.Complete = !rig.list.firstReply.empty();
        first.MeasuredMs = double(firstAt - start) / 1000.0;
        // The floors come from the model's own first and last new-reply times, measured from the
        // same start.
        first.FloorMs = double(stats.FirstReplyUs - start) / 1000.0;
        all.Complete = rig.list.firstReply.size() == Lamps;
        all.MeasuredMs = double(lastAt - start) / 1000.0;
        all.FloorMs = double(stats.LastNewReplyUs - start) / 1000.0;
        state.counters["found_by_3s"] = double(foundAt3s);
        state.counters["collisions"] = double(stats.Collisions);
        state.counters["dropped"] = double(rig.hid.Sim().Transceiver().RxDropped());
        Record(state, "scan200_first", pacing, first);
        // Stored directly rather than through Record, so only the first-reply figure sets this
        // run's iteration time.
        Figures()["scan200_all " + std::string(PacingName(pacing))] = all;
        state.counters["all_ms"] = all.MeasuredMs;
        state.counters["all_floor_ms"] = all.FloorMs;
    }
}

void Pacings(benchmark::internal::Benchmark* b) {
    b->Arg(int(RadioPacing::Fast))->Arg(int(RadioPacing::Classic));
    // One iteration per pacing, since every run on the virtual clock gives the same time.
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Upload128k)->Apply(Pacings);
BENCHMARK(BM_Info)->Apply(Pacings);
BENCHMARK(BM_Settings)->Apply(Pacings);
BENCHMARK(BM_Scan200)->Apply(Pacings);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Exits with 1 if any argument was left that the benchmark library did not recognize.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // For scripts: one plain line per figure and pacing.
    for (const char* name : {"upload128k", "info", "settings", "scan200_all", "scan200_first"}) {
        for (const char* pacing : {"fast", "classic"}) {
            auto it = Figures().find(std::string(name) + " " + pacing);
            // Figures are missing for benchmarks that were filtered out, and those are skipped.
            if (it == Figures().end()) continue;
            const Figure& f = it->second;
            std::printf("radio %s %s measured_ms=%.1f floor_ms=%.1f ratio=%.2f%s\n", name, pacing,
                        f.MeasuredMs, f.FloorMs, f.FloorMs > 0 ? f.MeasuredMs / f.FloorMs : 0.0,
                        f.Complete ? "" : " incomplete");
        }
    }
    return 0;
}
