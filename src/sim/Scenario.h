#pragma once
// What the simulator is made of: the transceiver's identity, global fault knobs and the
// lamps in range. Read from a small text file (see data/scenarios/README.md) or built in
// code; DefaultScenario() is the demo set used by `doroz --device sim` and `doroz-sim`.

#include "sim/CostModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Fault knobs; each is a probability 0..1 that one event goes wrong. A lamp's own knobs
// add to the global ones (an event fails when either draw says so).
struct FaultKnobs {
    double PieceLoss = 0;     // a command piece never reaches the lamp (sender sees MAX_RT)
    double AckLoss = 0;       // the lamp got the piece but the sender sees MAX_RT
    double AnswerLoss = 0;    // one piece of an answer or a search reply is lost
    double CrcCorruption = 0; // an answer message goes out with a damaged CRC
    // Global only: the transceiver's identity report comes this many milliseconds after
    // the request that asks for it (a real device takes a few).
    int IdentityDelayMs = 0;
};

struct LampSpec {
    std::array<uint8_t, 5> Address{};                   // radio address = serial number
    std::string Model = "VLM-2256";                     // Windows-1251 bytes, at most 8
    std::string Description;                            // Windows-1251 bytes, at most 18
    bool LayoutNew = true;                              // 230-byte settings (else 142)
    bool InfoOlder = false;                             // 148-byte information block
    std::optional<std::array<uint8_t, 16>> Pin;         // own first access code (PIN mark)
    std::optional<std::array<uint8_t, 16>> ServiceCode; // else the default one
    uint8_t StateCode = 0;                              // 0, 60 failure, 61 maintenance
    bool Busy = false;                                  // held by another transceiver
    bool Silent = false;                                // answers nothing at all
    bool LiveValues = true;                             // clock, temperatures, light move
    uint8_t Channel = 1;
    std::string FirmwareVersion = "v1.31";
    std::string FirmwareDate = "14.02.2023";
    std::string FirmwareTime = "11:42:05";
    int32_t LampTime = 771'595'200; // lamp clock at start: 2024-06-13 12:00 UTC
    int8_t TimeZone = 3;
    double Latitude = 54.519886;
    double Longitude = 36.287155;
    bool GpsOn = true;
    bool CoordinatesValid = true;
    int8_t Temp1 = 31; // matrix temperatures at rest, deg C
    int8_t Temp2 = 32;
    bool Sensor1Fault = false;
    bool Sensor2Fault = false;
    uint16_t Led1Setting = 8000; // matrix power settings, % x 100
    uint16_t Led2Setting = 8000;
    float NominalPower1 = 60; // W
    float NominalPower2 = 60;
    bool PhotoSensor = true;
    bool SoftStart = true;
    bool Degradation = false;
    int EventRecords = 40; // generated journal records
    int CriticalRecords = 4;
    int NewRecords = 0;                    // of the event records, not yet fetched
    float EnergyTotal = 1234.5f;           // kWh
    int32_t ManufactureDate = 700'099'200; // 2022-03-09
    int32_t InstallDate = 705'110'400;     // 2022-05-06
    int32_t NextServiceDate = 799'804'800; // 2025-05-06
    uint32_t LifetimeHours = 60000;
    uint32_t UsedHours = 9125;
    FaultKnobs Faults;
    // Misbehaviour for tests: opcodes answered "wrong value" (335) whatever they carry,
    // opcodes answered "done" without any effect, and the number of journal pages (after
    // the first) after each of which the lamp logs a new event (shifting the records by one).
    std::vector<uint8_t> RefusedOpcodes;
    std::vector<uint8_t> IgnoredOpcodes;
    int EventsDuringRead = 0;
};

struct Scenario {
    std::array<uint8_t, 12> Identity{0x4B, 0x52, 0x58, 0x03, 0x01, 0x24,
                                     0x06, 0x15, 0x00, 0x00, 0x00, 0x01};
    FaultKnobs Faults;
    CostModel Costs; // off unless a scenario or the real-time simulator turns it on
    std::vector<LampSpec> Lamps;
};

// Parses scenario text. On an error returns false, leaves `out` untouched and names the
// line and the problem in `error`.
bool ParseScenario(std::string_view text, Scenario& out, std::string& error);
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error);

// The built-in demo set and its text (the same text as data/scenarios/default.txt).
const char* DefaultScenarioText();
Scenario DefaultScenario();

// "2111090401" -> address; false unless exactly ten hex digits.
bool ParseAddress(std::string_view text, std::array<uint8_t, 5>& out);

} // namespace sim
