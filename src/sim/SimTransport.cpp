/*
 * Exposes the Simulator through the Transport interface in two delivery modes. Writes always run
 * the simulator on the caller's thread. In Instant mode the resulting input reports and plug
 * events reach their handlers inline; in RealTime mode they are queued in Shared with a due time,
 * and a delivery thread hands them out. Shared is owned jointly by the transport and that thread,
 * so a thread left detached still has its queue and flags. The open flag gates reports but not
 * plug events, and Close and Unplug drop queued reports while keeping plug events.
 */
#include "sim/SimTransport.h"

#include "core/util/HandlerSlot.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace sim {

namespace {

using Steady = std::chrono::steady_clock;
// A write takes about one USB frame; an input report reaches the host a little later.
constexpr int WriteLatencyMs = 1;
// Added to a report's due time only when the cost model is off; with costs on, reports are due at
// once.
constexpr auto DeliveryLatency = std::chrono::milliseconds(2);
constexpr auto JoinLimit = std::chrono::seconds(5);

} // namespace

struct SimTransport::Shared {
    struct Event {
        Steady::time_point Due;
        bool Plug = false; // a plug event, else an input report
        InputReport Report{};
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    // Reports are handed out only while this is true; plug events ignore it.
    bool open = false;
    bool stop = false;
    // Set by the delivery thread as its last act under the lock; the destructor waits on done for
    // it.
    bool finished = false;
    // Cleared handlers never run again, and clearing waits for a call under way.
    HandlerSlot<void(const uint8_t*, size_t)> report;
    HandlerSlot<void()> plug;
    std::deque<Event> events;

    // Plug events stay queued, so the plug handler still learns of an unplug after the device has
    // closed.
    void DropReports() {
        std::erase_if(events, [](const Event& e) { return !e.Plug; });
    }

    // The delivery thread: hands out events when they are due, never holding the lock
    // while a handler runs.
    static void Run(std::shared_ptr<Shared> s) {
        // The thread holds its own shared_ptr, so Shared stays alive even after the transport is
        // gone. Events leave strictly in queue order, and the loop re-checks after every wake
        // because a wait can end early or a new event may have arrived.
        std::unique_lock<std::mutex> lk(s->mutex);
        while (!s->stop) {
            if (s->events.empty()) {
                s->wake.wait(lk);
                continue;
            }
            if (s->events.front().Due > Steady::now()) {
                s->wake.wait_until(lk, s->events.front().Due);
                continue;
            }
            Event e = s->events.front();
            s->events.pop_front();
            // The lock is released around each handler call, so a handler may call Write, Close or
            // the destructor without blocking on the mutex; a report that falls due after Close is
            // dropped.
            if (e.Plug) {
                lk.unlock();
                s->plug.Call();
                lk.lock();
            } else if (s->open) {
                lk.unlock();
                s->report.Call(e.Report.data(), e.Report.size());
                lk.lock();
            }
        }
        s->finished = true;
        s->done.notify_all();
    }
};

SimTransport::SimTransport(const Scenario& scenario, const ProtocolConstants& constants,
                           Clock& clock, DeliveryMode mode, uint64_t seed)
    : clock_(clock), mode_(mode), shared_(std::make_shared<Shared>()) {
    SimulatorOptions o;
    o.Seed = seed;
    // Works on a copy, so switching costs on for real time leaves the caller's scenario unchanged.
    // The thread touches only Shared, so it may start before sim_ exists.
    Scenario s = scenario;
    if (mode == DeliveryMode::RealTime) {
        // Real time charges what the hardware would: USB frames, air and lamp time.
        s.Costs.Enabled = true;
        o.IdentityDelayMs = 4; // a real transceiver takes a few milliseconds
        thread_ = std::thread(&Shared::Run, shared_);
    }
    // RealTime always charges costs; Instant follows the scenario.
    costs_ = s.Costs.Enabled;
    sim_ = std::make_unique<Simulator>(s, constants, clock, std::move(o));
}

SimTransport::~SimTransport() {
    if (!thread_.joinable()) return;
    // Clearing open stops further reports at once; stop ends the loop once any handler that is
    // running returns.
    std::unique_lock<std::mutex> lk(shared_->mutex);
    shared_->stop = true;
    shared_->open = false;
    shared_->wake.notify_all();
    // Joining from the delivery thread itself would never return, so it detaches instead; Shared
    // lives on through the thread's own pointer.
    if (thread_.get_id() == std::this_thread::get_id()) {
        lk.unlock();
        thread_.detach(); // destroyed from inside a handler
        return;
    }
    // A handler stuck for longer than JoinLimit makes the destructor detach the thread rather than
    // hang.
    const bool finished = shared_->done.wait_for(lk, JoinLimit, [&] { return shared_->finished; });
    lk.unlock();
    if (finished) {
        thread_.join();
    } else {
        std::fprintf(stderr, "simulator: a report handler did not return; thread left\n");
        thread_.detach();
    }
}

std::vector<DeviceInfo> SimTransport::Enumerate() {
    if (!sim_->Plugged()) return {};
    return {DeviceInfo{DeviceId, DeviceText}};
}

bool SimTransport::Open(const std::string& id) {
    if (id != DeviceId || !sim_->Plugged()) return false;
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->open = true;
    return true;
}

void SimTransport::Close() {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    shared_->open = false;
    shared_->DropReports();
}

// An unplugged simulator reads as closed even if open was never cleared.
bool SimTransport::IsOpen() const {
    std::lock_guard<std::mutex> lk(shared_->mutex);
    return shared_->open && sim_->Plugged();
}

// HandleOutputReport is given ReportSize bytes, so report must point to at least that many.
bool SimTransport::Write(const uint8_t* report) {
    if (!report || !IsOpen()) return false;
    // With the cost model the simulator itself takes the USB frames' time.
    if (mode_ == DeliveryMode::RealTime && !costs_) clock_.SleepMs(WriteLatencyMs);
    Deliver(sim_->HandleOutputReport(report, ReportSize));
    return true;
}

void SimTransport::Deliver(const std::vector<InputReport>& reports) {
    if (reports.empty()) return;
    std::unique_lock<std::mutex> lk(shared_->mutex);
    if (mode_ == DeliveryMode::RealTime) {
        // All reports from one write share one due time, which keeps them in order.
        const auto due = Steady::now() + (costs_ ? Steady::duration(0) : DeliveryLatency);
        for (const InputReport& r : reports)
            shared_->events.push_back({due, false, r});
        shared_->wake.notify_all();
        return;
    }
    // Stops mid-batch if a handler closes the transport; the lock is dropped around each call so
    // the handler may call back in.
    for (const InputReport& r : reports) {
        if (!shared_->open) break;
        lk.unlock();
        shared_->report.Call(r.data(), r.size());
        lk.lock();
    }
}

void SimTransport::SetReportHandler(ReportHandler handler) {
    shared_->report.Set(std::move(handler));
}

void SimTransport::SetPlugHandler(PlugHandler handler) {
    shared_->plug.Set(std::move(handler));
}

void SimTransport::FirePlug() {
    std::unique_lock<std::mutex> lk(shared_->mutex);
    if (mode_ == DeliveryMode::RealTime) {
        shared_->events.push_back({Steady::now(), true, {}});
        shared_->wake.notify_all();
        return;
    }
    lk.unlock();
    shared_->plug.Call();
}

// The order matters: the simulator is unplugged and the device closed before the plug handler
// runs, so that handler sees both IsOpen and Plugged false.
void SimTransport::Unplug() {
    if (!sim_->Plugged()) return;
    sim_->Unplug();
    {
        std::lock_guard<std::mutex> lk(shared_->mutex);
        shared_->open = false;
        shared_->DropReports();
    }
    FirePlug();
}

void SimTransport::Plug() {
    if (sim_->Plugged()) return;
    sim_->Plug();
    FirePlug();
}

bool SimTransport::Plugged() const {
    return sim_->Plugged();
}

} // namespace sim
