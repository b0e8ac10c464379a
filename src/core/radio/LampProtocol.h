#pragma once
// The one vocabulary of the lamp radio protocol, shared by the worker, the command line
// and the simulated lamps: opcodes, status words, worker states and journal event codes.
// The numbers are what the lamps and the program's files use; they never change.

#include <cstdint>

// Lamp command opcodes. An answer echoes the opcode with bit 7 set.
enum class Opcode : uint8_t {
    Gps = 1,                   // GPS receiver on/off
    PhotoSensor = 2,           // photo sensor on/off
    Slope = 5,                 // soft-start slope, u16
    Schedule = 6,              // k (0 weekday, 1 weekend) + schedule block
    WriteDegradation = 7,      // degradation curve, 1001 bytes
    MatrixPower = 8,           // k (matrix), power setting u16
    ReadTexts = 10,            // text block (newer layout)
    WriteText = 11,            // 0, zone index + 2, text
    CriticalTemp = 12,         // critical temperature, 1 byte
    ReadDegradation = 14,      // answers the degradation curve
    ReadBlock = 17,            // selector 0 information, 1 settings, 2 service
    Restore = 18,              // restore mode 1..3
    UpdateMode = 21,           // switch to firmware update mode
    Open = 22,                 // start a session
    Close = 23,                // leave the session
    WriteLuxTemp = 37,         // brightness-temperature curve, 360 bytes
    ReadLuxTemp = 38,          // answers the brightness-temperature curve
    ReadJournal = 43,          // first and end record index, u16 each
    Illuminance = 44,          // k (0 minimum, 1 normal level), f32
    ChangeCode = 45,           // 0, code-change constant, new code
    SunAngle = 46,             // k (first, second), f32
    Locate = 47,               // locate mode on/off
    Description = 48,          // description bytes with their zero byte
    Save = 50,                 // make the settings permanent
    ClearJournal = 54,         // clear the event journal
    AccessCode = 56,           // k (0 first code, 1 service code), 16-byte code
    ClearMemory = 57,          // clear the lamp's memory
    Hello = 64,                // first command of a session
    MinPower = 66,             // minimum power, u16
    SoftStart = 67,            // soft start on/off
    Profile = 68,              // k (matrix), power-brightness profile, 22 bytes
    Maintenance = 69,          // maintenance interval, u16
    TimeZone = 70,             // time zone, 1 byte
    SwitchOffTemp = 71,        // switch-off temperature, 1 byte
    GlassDarkening = 72,       // photo sensor glass darkening, f32
    NewRecordsFetched = 80,    // the new journal records were read
    DegradationComp = 81,      // degradation compensation on/off
    SwitchOffAllowed = 83,     // switching off allowed, 1 byte
    RadioTest = 85,            // the 22 letters a..v
    NominalPower = 89,         // k (matrix), nominal power f32
    AdjustmentWindow = 96,     // photo/GPS adjustment window, u16
    ReadCriticalJournal = 102, // first and end record index, u16 each
    FirmwareFrame = 112,       // one encrypted firmware frame
};

constexpr uint8_t OpcodeByte(Opcode op) {
    return static_cast<uint8_t>(op);
}
// Bit 7 of an answer's opcode byte marks the answer to the command with that opcode.
constexpr uint8_t kAnswerBit = 0x80;

// Lamp status words of the answers. 0, 309, 320 and 342 are successes.
namespace status {
inline constexpr uint16_t Ok = 0;
inline constexpr uint16_t Unchanged = 309;   // the value was already set
inline constexpr uint16_t JournalEnd = 320;  // event journal: no records from there on
inline constexpr uint16_t CodeRefused = 332; // wrong access code or code-change constant
inline constexpr uint16_t NotAllowed = 333;  // no session, or not the access level needed
inline constexpr uint16_t Busy = 334;        // another transceiver holds the session
inline constexpr uint16_t BadData = 335;     // wrong length, index or value
inline constexpr uint16_t Unsupported = 336; // unknown opcode, or not on this lamp
inline constexpr uint16_t CriticalEnd = 342; // critical-values journal: no more records

constexpr bool IsSuccess(uint16_t s) {
    return s == Ok || s == Unchanged || s == JournalEnd || s == CriticalEnd;
}
} // namespace status

// Results of sending a command besides 0 and the lamp's status words.
namespace linkresult {
inline constexpr uint16_t NoAnswer = 1;        // no delivery or no answer after every attempt
inline constexpr uint16_t Stopping = 254;      // the worker is stopping
inline constexpr uint16_t NoTransceiver = 255; // the transceiver is not open
} // namespace linkresult

// The worker's states. A screen asks for Leave, Search, Open, OpenSettings, SettingsPoll,
// OpenService or Firmware; the "running" forms mark a state whose handler is under way.
enum class WorkerState : int32_t {
    Idle = 0,
    Leave = 1,
    Search = 2,
    Open = 3, // open the lamp, or come back to its information
    InfoPoll = 4,
    OpenSettings = 5,
    SettingsPoll = 6,
    OpenService = 7,
    ServicePoll = 8,
    Firmware = 9,
    Leaving = 101,
    Opening = 103,
    OpeningSettings = 105,
    OpeningService = 107,
};

constexpr int32_t StateNumber(WorkerState s) {
    return static_cast<int32_t>(s);
}
inline constexpr int32_t kRunningFormOffset = 100;
constexpr bool IsRunningForm(WorkerState s) {
    return StateNumber(s) >= kRunningFormOffset;
}

// Lamp state codes (bits 0-5 of the state byte of the search reply and the blocks).
namespace lampstate {
inline constexpr uint8_t Normal = 0;
inline constexpr uint8_t Failure = 60;
inline constexpr uint8_t MaintenanceDue = 61;
} // namespace lampstate
