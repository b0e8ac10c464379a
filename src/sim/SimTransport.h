#pragma once
// In-process transport to the simulator: the program's transceiver driver talks to a
// virtual KRX-03 through the same Transport interface as to the real device.
//
// Instant mode (for tests, with a VirtualClock): Write executes the report at once and calls
// the report handler inline, on the writer's thread, before Write returns; plug and unplug
// call the plug handler inline too. No thread, fully deterministic.
// Real-time mode (with SystemClock): the scenario's cost model is switched on, so writes,
// input reports, air time and lamps take their time (CostModel.h), and input reports and
// plug events are delivered on the transport's own delivery thread. Instant mode uses the
// model only when the scenario turns it on; the clock then advances by the costs.

#include "core/radio/Transport.h"
#include "core/util/Clock.h"
#include "sim/Simulator.h"

#include <memory>
#include <thread>

namespace sim {

enum class DeliveryMode { Instant, RealTime };

class SimTransport final : public Transport {
  public:
    static constexpr const char* DeviceId = "sim:0";
    static constexpr const char* DeviceText = "Tessaworks USBKRX-3 (simulator)";

    SimTransport(const Scenario& scenario, const ProtocolConstants& constants, Clock& clock,
                 DeliveryMode mode, uint64_t seed = 1);
    ~SimTransport() override;
    SimTransport(const SimTransport&) = delete;
    SimTransport& operator=(const SimTransport&) = delete;

    Simulator& Sim() { return *sim_; }
    DeliveryMode Mode() const { return mode_; }

    // Transport. Enumerate lists the one device while it is plugged in.
    std::vector<DeviceInfo> Enumerate() override;
    bool Open(const std::string& id) override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* report) override;
    void SetReportHandler(ReportHandler handler) override;
    void SetPlugHandler(PlugHandler handler) override;

    // Pulls the transceiver out (the device closes) or puts it back (the driver's next scan
    // opens it); both fire the plug handler.
    void Unplug();
    void Plug();
    bool Plugged() const;

  private:
    // What the delivery thread shares with the transport; it outlives a thread that a
    // bounded join had to leave behind.
    struct Shared;
    void Deliver(const std::vector<InputReport>& reports);
    void FirePlug();

    Clock& clock_;
    DeliveryMode mode_;
    bool costs_ = false;
    std::unique_ptr<Simulator> sim_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace sim
