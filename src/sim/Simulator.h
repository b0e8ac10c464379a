#pragma once
// The simulator core: one virtual KRX-03 transceiver and the lamps of a scenario in the air
// around it. Transports (SimTransport in-process, TcpServer for doroz-sim) feed it output
// reports and pass on the input reports it produces.
//
// Timing: without the scenario's cost model, answers and search replies travel with the
// delays of SimulatorOptions (all zero for instant mode, so that they are ready at the next
// delivery request). With it (CostModel.h), every report takes its USB frame (the caller
// sleeps it: real time, or the virtual clock advances), payloads take their air time and
// lamps their processing time. Either way they are matched against the transceiver's pipes
// when they arrive.
//
// Thread-safe: every public operation takes the simulator's (recursive) lock. Tests and
// tools that change lamps while a transport thread runs hold Lock() around the change.

#include "core/config/Constants.h"
#include "core/util/Clock.h"
#include "sim/CostModel.h"
#include "sim/LampFirmwareHook.h"
#include "sim/Random.h"
#include "sim/Scenario.h"
#include "sim/Transceiver.h"
#include "sim/VirtualLamp.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The common address every lamp listens on for the search broadcast.
inline constexpr Address5 CommonAddress = {0x79, 0x78, 0x91, 0x60, 0x4C};

struct SimulatorOptions {
    uint64_t Seed = 1;
    int AnswerDelayMs = 0;   // last command piece -> first answer piece
    int PieceSpacingMs = 0;  // between the pieces of one answer
    int ReplySpreadMs = 0;   // search replies arrive spread over this window
    int IdentityDelayMs = 0; // at least this late comes the identity report (the knob adds)
};

struct SimulatorStats {
    uint64_t Reports = 0;     // output reports executed
    uint64_t Transmitted = 0; // payloads that went on the air
    uint64_t Acknowledged = 0;
    uint64_t Unacknowledged = 0;
    uint64_t LostToFaults = 0; // pieces, acknowledgements and answer pieces dropped
    uint64_t NotHeard = 0;     // arrived while no pipe listened for them
    // With the cost model: the least USB and air time of the exchanges so far (each piece
    // a lamp took, each answer it gave), search replies lost to collisions, and when the
    // first lamp's and the last new lamp's reply could at the earliest reach the PC.
    uint64_t FloorUs = 0;
    uint64_t Collisions = 0;
    int64_t FirstReplyUs = 0;
    int64_t LastNewReplyUs = 0;
};

class Simulator final : private RadioMedium {
  public:
    using FirmwareHandlerFactory = std::function<std::shared_ptr<FirmwareHandler>(VirtualLamp&)>;

    Simulator(const Scenario& scenario, const ProtocolConstants& constants, Clock& clock,
              SimulatorOptions options = {});
    ~Simulator() override;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Executes one output report as the device would. Returns the input reports it sends
    // back at once; nothing when unplugged or when the report is not a 64-byte output
    // report with byte 0 = 1.
    std::vector<InputReport> HandleOutputReport(const uint8_t* report, size_t length);

    // A plugged-in transceiver starts from its power-on state; unplugging loses the radio's
    // state and everything queued. Lamps keep theirs.
    void Plug();
    void Unplug();
    bool Plugged() const;

    size_t LampCount() const;
    VirtualLamp& Lamp(size_t index);
    VirtualLamp* FindLamp(std::string_view serial); // 10 hex digits, any case
    VirtualLamp& AddLamp(const LampSpec& spec);
    bool RemoveLamp(std::string_view serial);

    void SetFaults(const FaultKnobs& knobs);
    FaultKnobs Faults() const;
    void Seed(uint64_t seed);
    // Gives every lamp (present and added later) a firmware handler.
    void SetFirmwareHandlerFactory(FirmwareHandlerFactory factory);
    // Called (under the lock) with every command piece a lamp receives, in order.
    using PieceObserver = std::function<void(const Address5& lamp, ByteView piece)>;
    void SetPieceObserver(PieceObserver observer);
    void SetCosts(const CostModel& costs);
    CostModel Costs() const;

    const std::array<uint8_t, 12>& Identity() const { return identity_; }
    Clock& GetClock() { return clock_; }
    const ProtocolConstants& Constants() const { return constants_; }
    VirtualTransceiver& Transceiver() { return transceiver_; }
    SimulatorStats Stats() const;
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

  private:
    struct InFlight {
        int64_t ArrivalUs = 0;
        uint8_t Channel = 0;
        uint8_t Rate = 0;
        Address5 To{};
        std::vector<uint8_t> Bytes;
        bool Collided = false; // a search reply that met another in the air
    };

    bool Transmit(const AirSettings& air, ByteView payload, bool wantAck) override;
    void SendAnswer(VirtualLamp& lamp, const Address5& from, const Bytes& message, int64_t startMs);
    std::vector<InputReport> HandleWithCosts(const uint8_t* report);
    void SleepUntil(int64_t us);
    void MarkCollisions();
    void DeliverDue(int64_t nowUs);
    bool Lost(double global, double lamp);
    void LogLine(const std::string& line);

    mutable std::recursive_mutex mutex_;
    Clock& clock_;
    ProtocolConstants constants_;
    SimulatorOptions options_;
    std::array<uint8_t, 12> identity_{};
    FaultKnobs faults_;
    Prng prng_;
    uint64_t lampSeed_ = 0;
    std::vector<std::unique_ptr<VirtualLamp>> lamps_;
    FirmwareHandlerFactory firmwareFactory_;
    VirtualTransceiver transceiver_;
    std::vector<InFlight> inFlight_;
    struct DelayedInput {
        int64_t DueMs = 0;
        InputReport Report{};
    };
    // Input reports the transceiver sends later (its identity), released by the next
    // output report once due.
    std::vector<DelayedInput> delayedInputs_;
    CostModel costs_;
    int64_t nowUs_ = 0;     // when the report being executed reaches the transceiver
    int64_t outFreeUs_ = 0; // the USB frames taken so far, each way
    int64_t inFreeUs_ = 0;
    std::vector<Address5> heard_; // lamps whose search reply got through
    PieceObserver pieceObserver_;
    bool plugged_ = true;
    SimulatorStats stats_;
};

} // namespace sim
