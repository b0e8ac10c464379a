#pragma once
// A virtual lamp: it takes command pieces addressed to it, reassembles and checks them,
// executes the command like a lamp's firmware and answers with an answer message. It keeps
// its blocks (information, one of the two settings layouts, service, zone names, curves),
// its two journals, its access codes, a saved copy of its configuration (what survives a
// restart) and factory values (what a restore brings back). Live values - clock,
// temperatures, illuminance, powers, energy counters - follow the simulator's clock.
//
// Not thread-safe by itself: the simulator calls it under its lock.

#include "core/config/Constants.h"
#include "core/radio/LampProtocol.h"
#include "core/radio/Records.h"
#include "core/util/Clock.h"
#include "sim/LampFirmwareHook.h"
#include "sim/Message.h"
#include "sim/Random.h"
#include "sim/Scenario.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Opcodes a lamp understands.
// A journal page answers at most this many records (1200 bytes; the program's answer area
// holds 1500).
inline constexpr size_t JournalPageMax = 100;
// A session nobody talks to for this long ends by itself (lamp time).
inline constexpr int64_t SessionTimeoutMs = 30'000;

struct LampCounters {
    uint64_t PiecesReceived = 0;
    uint64_t Commands = 0;    // complete, checked command messages
    uint64_t BadMessages = 0; // pieces or messages dropped by the reassembly
    uint64_t Answers = 0;
    std::array<uint32_t, 256> PerOpcode{};
};

class VirtualLamp {
  public:
    VirtualLamp(const LampSpec& spec, const ProtocolConstants& constants, Clock& clock,
                uint64_t seed);
    ~VirtualLamp();
    VirtualLamp(const VirtualLamp&) = delete;
    VirtualLamp& operator=(const VirtualLamp&) = delete;

    // ---- radio side ----
    const std::array<uint8_t, 5>& Address() const { return address_; }
    std::string Serial() const;
    uint8_t Channel() const { return channel_; }
    bool Silent() const { return silent_; }
    void SetSilent(bool silent) { silent_ = silent; }
    const FaultKnobs& Faults() const { return faults_; }
    void SetFaults(const FaultKnobs& knobs) { faults_ = knobs; }
    // The 32-byte answer to the search broadcast.
    std::array<uint8_t, records::SearchReplyLayout::Size> SearchReply();
    // One command piece arrived (the radio already acknowledged it). Returns the whole
    // answer message to send back, or nothing.
    Bytes ReceivePiece(ByteView piece);
    // Executes one checked command message (ReceivePiece ends here).
    LampReply Execute(const CommandMessage& command);

    // ---- for the firmware handler ----
    void SetFirmwareHandler(std::shared_ptr<FirmwareHandler> handler);
    FirmwareHandler* GetFirmwareHandler() const { return firmware_.get(); }
    void SetAddress(const std::array<uint8_t, 5>& address) { address_ = address; }
    std::string Model() const;
    std::string FirmwareVersion() const;
    void SetFirmwareVersion(std::string_view text); // Windows-1251 bytes, at most 8
    void SetFirmwareDate(std::string_view text);    // at most 16
    void SetFirmwareTime(std::string_view text);    // at most 16
    const ProtocolConstants& Constants() const { return constants_; }
    // Power cycle: unsaved changes, the session and locate mode are gone.
    void Restart();
    // Lamp clock, seconds since 2000-01-01 UTC.
    int32_t LampTime() const;
    void AddEvent(uint8_t code);

    // ---- state, for tests and tools ----
    bool LayoutNew() const { return layoutNew_; }
    uint8_t StateCode() const { return stateCode_; }
    void SetStateCode(uint8_t code);
    // Blocks as the lamp would answer them now (the information block is 148 or 149 bytes).
    Bytes InfoBlock();
    Bytes SettingsBlock();
    Bytes SavedSettingsBlock() const { return saved_.Settings; }
    Bytes ServiceBlock() const;
    Bytes TextBlock() const;
    Bytes DegradationCurve() const;
    Bytes LuxTempCurve() const;
    bool SessionOpen() const { return sessionOwner_.has_value() || foreignSession_; }
    bool UserAuthorized() const { return user_; }
    bool ServiceAuthorized() const { return service_; }
    bool LocateOn() const { return locate_; }
    uint16_t NewRecords() const { return newRecords_; }
    // Newest first, as the journal pages count them.
    const std::vector<records::JournalEntry>& Events() const { return events_; }
    const std::vector<records::JournalEntry>& CriticalEvents() const { return critical_; }
    const std::array<uint8_t, 16>& UserCode() const { return live_.UserCode; }
    // Freezes (false) or resumes the live values and the lamp clock.
    void SetLiveValues(bool on);
    const LampCounters& Counters() const { return counters_; }

  private:
    // What a save keeps and a restart brings back.
    struct Config {
        Bytes Settings;
        std::array<uint8_t, records::ServiceBlockLayout::Size> Service{};
        std::array<uint8_t, records::TextBlockLayout::Size> Texts{};
        std::array<uint8_t, records::DegradationCurveLayout::Size> Degradation{};
        std::array<uint8_t, records::LuxTempCurveLayout::Size> LuxTemp{};
        std::array<uint8_t, 16> UserCode{};
    };

    // Lamp side of each opcode (LampCommands.cpp).
    LampReply Dispatch(const CommandMessage& c);
    std::optional<LampReply> SessionCommand(const CommandMessage& c);
    std::optional<LampReply> ReadCommand(const CommandMessage& c);
    std::optional<LampReply> SettingsCommand(const CommandMessage& c);
    std::optional<LampReply> ServiceCommand(const CommandMessage& c);
    LampReply SetSettingsBit(const records::Bit& bit, ByteView data);
    LampReply SetServiceU16(const records::Field<uint16_t>& f, ByteView data, uint16_t max);
    LampReply SetServiceI8(const records::Field<int8_t>& f, ByteView data, int lo, int hi);
    LampReply SetServiceF32(const records::Field<float>& f, ByteView data);
    LampReply ReadJournal(const std::vector<records::JournalEntry>& list, ByteView data,
                          uint16_t endStatus);
    LampReply Restore(uint8_t mode);
    LampReply CheckAccess(const CommandMessage& c);

    void BuildFactory(const LampSpec& spec);
    void GenerateJournal(const LampSpec& spec);
    void Refresh(); // brings the live values up to the clock
    void ExpireSession(int64_t nowMs);
    void AddEventAt(int32_t time, uint8_t code);
    MutableByteView Settings() { return {live_.Settings.data(), live_.Settings.size()}; }
    const records::SettingsLayout& Layout() const { return records::SettingsFor(layoutNew_); }
    int64_t ElapsedMs() const;

    Clock& clock_;
    ProtocolConstants constants_;
    Prng prng_;
    std::array<uint8_t, 5> address_{};
    uint8_t channel_ = 1;
    bool silent_ = false;
    FaultKnobs faults_;
    std::vector<uint8_t> refused_, ignored_;
    int eventsDuringRead_ = 0;
    bool layoutNew_ = true;
    bool infoOlder_ = false;
    uint8_t stateCode_ = 0;
    bool sensor1Fault_ = false, sensor2Fault_ = false;
    int8_t restTemp1_ = 30, restTemp2_ = 30;
    std::array<uint8_t, records::InfoBlockLayout::Size> info_{};
    std::array<uint8_t, 16> serviceCode_{};
    Config live_, saved_, factory_;
    std::vector<records::JournalEntry> events_, critical_;
    uint16_t newRecords_ = 0;
    uint16_t criticalCount_ = 0;
    bool locate_ = false;

    // Session.
    std::optional<std::array<uint8_t, 5>> sessionOwner_;
    bool foreignSession_ = false; // held by another transceiver for good (scenario "busy")
    bool user_ = false, service_ = false;
    int64_t lastActivityMs_ = 0;

    // Live values.
    bool liveValues_ = true;
    int64_t resumeMs_ = 0;
    int32_t startLampTime_ = 0;
    int64_t frozenElapsedMs_ = 0;
    int64_t lastRefreshMs_ = -1;
    double energyTotal_ = 0, energyDay_ = 0, energyMonth_ = 0, energyYear_ = 0;
    int32_t lastDay_ = 0;
    uint32_t usedSecondsBase_ = 0;
    bool lampsOn_ = false;

    CommandAssembler assembler_;
    Bytes lastAnswer_; // of the last complete multi-piece command, for a repeated last piece
    std::shared_ptr<FirmwareHandler> firmware_;
    LampCounters counters_;
};

} // namespace sim
