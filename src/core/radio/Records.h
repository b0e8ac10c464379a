#pragma once
// Byte layouts of the blocks a lamp answers with and takes, as typed accessors over plain
// byte blocks. Every field knows its offset; reading a field that does not lie wholly inside
// the block gives 0 (or an empty text), writing one reports false and changes nothing, so a
// short or hostile answer can be handed to any accessor.
//
// Usage: records::InfoBlock.Led1Temp.Get(view), records::SettingsNew.TimeZone.Set(block, 3).
// Numbers are little-endian, f32 is IEEE 754 single, texts are Windows-1251 bytes that end at
// the first byte below 32 or at the field width. Times are signed seconds since
// 2000-01-01 00:00:00.

#include "core/util/Bytes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace records {

// A number of type T at a fixed offset.
template <typename T> struct Field {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 4);
    size_t Offset;
    static constexpr size_t Width = sizeof(T);

    T Get(ByteView b) const {
        if constexpr (std::is_same_v<T, float>) {
            return b.Has(Offset, 4) ? std::bit_cast<float>(b.U32(Offset)) : 0.0f;
        } else if constexpr (sizeof(T) == 1) {
            return static_cast<T>(b.U8(Offset));
        } else if constexpr (sizeof(T) == 2) {
            return static_cast<T>(b.U16(Offset));
        } else {
            return static_cast<T>(b.U32(Offset));
        }
    }
    bool Set(MutableByteView b, T v) const {
        if constexpr (std::is_same_v<T, float>) {
            return b.SetU32(Offset, std::bit_cast<uint32_t>(v));
        } else if constexpr (sizeof(T) == 1) {
            return b.SetU8(Offset, static_cast<uint8_t>(v));
        } else if constexpr (sizeof(T) == 2) {
            return b.SetU16(Offset, static_cast<uint16_t>(v));
        } else {
            return b.SetU32(Offset, static_cast<uint32_t>(v));
        }
    }
};

// One flag bit (or several bits read as one flag) of a byte.
struct Bit {
    size_t Offset;
    uint8_t Mask;
    bool Get(ByteView b) const { return (b.U8(Offset) & Mask) != 0; }
    bool Set(MutableByteView b, bool on) const {
        if (!b.Has(Offset, 1)) return false;
        uint8_t v = b.U8(Offset);
        return b.SetU8(Offset, on ? uint8_t(v | Mask) : uint8_t(v & ~Mask));
    }
};

// A group of bits of a byte read as a small number (not shifted: the mask starts at bit 0).
struct Bits {
    size_t Offset;
    uint8_t Mask;
    uint8_t Get(ByteView b) const { return uint8_t(b.U8(Offset) & Mask); }
    bool Set(MutableByteView b, uint8_t value) const {
        if (!b.Has(Offset, 1)) return false;
        return b.SetU8(Offset, uint8_t((b.U8(Offset) & ~Mask) | (value & Mask)));
    }
};

// A fixed text field. Get returns the raw bytes up to the first byte below 32 (or the field
// width, or the block's end); Set writes at most Width bytes and zero-fills the rest.
struct Text {
    size_t Offset;
    size_t Width;
    std::string Get(ByteView b) const;
    bool Set(MutableByteView b, std::string_view bytes) const;
};

// A run of raw bytes (a nested block, a schedule, a curve).
struct Range {
    size_t Offset;
    size_t Size;
    ByteView Get(ByteView b) const { return b.Sub(Offset, Size); }
    MutableByteView Get(MutableByteView b) const { return b.Sub(Offset, Size); }
    bool Fits(ByteView b) const { return b.Has(Offset, Size); }
    // Copies src (exactly Size bytes) into the block.
    bool Set(MutableByteView b, ByteView src) const;
};

// ---- Search reply (32 bytes, payload of a piece on pipe 1) ----------------------------------
//  0  5  lamp radio address = serial number, first byte first
//  5  1  bit 7 busy with another transceiver, bit 6 access code set, bits 0-5 state code
//  6  8  model text
// 14 18  description text
struct SearchReplyLayout {
    static constexpr size_t Size = 32;
    Range Address{0, 5};
    Field<uint8_t> Status{5};
    Bit Busy{5, 0x80};
    Bit Pin{5, 0x40};
    Bits StateCode{5, 0x3F};
    Text Model{6, 8};
    Text Description{14, 18};
};
inline constexpr SearchReplyLayout SearchReply{};

// Lamp state codes (search reply, InfoBlock StateFlags, settings byte 20).
inline constexpr uint8_t StateNormal = 0;
inline constexpr uint8_t StateFailure = 60;
inline constexpr uint8_t StateMaintenance = 61;

struct SearchReplyInfo {
    std::array<uint8_t, 5> Address{};
    std::string Serial; // 10 upper-case hex digits
    bool Busy = false;
    bool Pin = false;
    uint8_t StateCode = 0;
    std::string Model;       // Windows-1251 bytes
    std::string Description; // Windows-1251 bytes
};
// False (and `out` untouched) unless the reply is exactly 32 bytes.
bool DecodeSearchReply(ByteView reply, SearchReplyInfo& out);
// The five address bytes as ten upper-case hex digits; empty unless exactly 5 bytes.
std::string SerialText(ByteView address);
std::string SerialText(const std::array<uint8_t, 5>& address);
// Ten hex digits (either case) to the five address bytes; false and `address` untouched
// on anything else.
bool ParseSerial(std::string_view text, std::array<uint8_t, 5>& address);

// ---- Answer of command 17: selector byte, then the block ------------------------------------
inline constexpr uint8_t SelectorInfo = 0;
inline constexpr uint8_t SelectorSettings = 1;
inline constexpr uint8_t SelectorService = 2;

// ---- InfoBlock (149 bytes; older lamps send 148, byte 148 then reads 0) ----------------------
//   0  5  (not used by the program)      89 u8  EnergyValid      130 u32 UsedSeconds
//   5 t8  Model                          90 u16 Led1Percent      134 u32 LifetimeSeconds
//  13 i32 ManufactureDate                92 f32 Led1Power        138 i8  Led1Temp (-128 fault)
//  17  8  (not used)                     96 u16 Led2Percent      139 i8  Led2Temp
//  25 i32 Longitude (1e-6 deg)           98 f32 Led2Power        140 f32 Illumination
//  29 i32 Latitude                      102 u8  StateFlags       144 u16 CriticalCount
//  33 t16 FirmwareDate                  103 u8  PositionFlags    146 u16 NewRecords
//  49 t16 FirmwareTime                  104 i32 InstallDate      148 u8  JournalExtended
//  65 t8  FirmwareVersion               108 t18 Description
//  73 f32 EnergyTotal, 77 EnergyDay, 81 EnergyMonth, 85 EnergyYear; 126 i32 NextServiceDate
struct InfoBlockLayout {
    static constexpr size_t Size = 149;
    static constexpr size_t OlderSize = 148;
    // Data bytes of a command 17 answer: selector + block.
    static constexpr size_t AnswerSize = Size + 1;
    static constexpr size_t OlderAnswerSize = OlderSize + 1;
    Text Model{5, 8};
    Field<int32_t> ManufactureDate{13};
    Field<int32_t> Longitude{25};
    Field<int32_t> Latitude{29};
    Text FirmwareDate{33, 16};
    Text FirmwareTime{49, 16};
    Text FirmwareVersion{65, 8};
    Field<float> EnergyTotal{73};
    Field<float> EnergyDay{77};
    Field<float> EnergyMonth{81};
    Field<float> EnergyYear{85};
    Field<uint8_t> EnergyValid{89};
    Field<uint16_t> Led1Percent{90};
    Field<float> Led1Power{92};
    Field<uint16_t> Led2Percent{96};
    Field<float> Led2Power{98};
    Field<uint8_t> StateFlags{102};
    Bits StateCode{102, 0x3F};
    Bit GpsOn{102, 0x40};
    Field<uint8_t> PositionFlags{103};
    Bit CoordinatesValid{103, 0x01};
    Bit LocateOn{103, 0x02};
    Field<int32_t> InstallDate{104};
    Text Description{108, 18};
    Field<int32_t> NextServiceDate{126};
    Field<uint32_t> UsedSeconds{130};
    Field<uint32_t> LifetimeSeconds{134};
    Field<int8_t> Led1Temp{138};
    Field<int8_t> Led2Temp{139};
    Field<float> Illumination{140};
    Field<uint16_t> CriticalCount{144};
    Field<uint16_t> NewRecords{146};
    Field<uint8_t> JournalExtended{148};
};
inline constexpr InfoBlockLayout InfoBlock{};
inline constexpr int8_t TempSensorFault = -128;

// ---- SettingsOld (142 bytes) and SettingsNew (230 bytes) ------------------------------------
// Shared offsets:                                  old / new:
//   0 u16 matrix 1 power now (% x 100)              72 / 72   weekday schedule (17 / 61)
//   2 f32 matrix 1 power now, W                     89 / 133  weekend schedule (17 / 61)
//   6 u16 matrix 2 power now                       114 / 202  i8 matrix 1 temperature
//   8 f32 matrix 2 power now, W                    115 / 203  i8 matrix 2 temperature
//  12 u16 power threshold (old: weekday)           116 / 204  u8 matrix 1 on
//  14 u16 matrix 1 power setting                   117 / 205  u8 matrix 2 on
//  16 u16 old only: power threshold weekend        118 / 206  i32 lamp clock (UTC)
//  18 u16 matrix 2 power setting                   122 / 210  i8 time zone, hours
//  20 u8  bits 0-5 state, bit 6 GPS, bit 7 photo   123 / 211  t18 description
//  21 u8  bit 2 soft start, bit 3 degradation      141 / 229  i8 gauge colour threshold
//  62 u8  fault bits, 63 u8 too-cold bits, 64 i32 longitude, 68 i32 latitude
struct SettingsLayout {
    size_t Size;
    size_t SchedulePoints; // points per schedule: 4 (old) or 15 (new)
    Range Weekday;
    Range Weekend;
    Field<int8_t> Led1Temp;
    Field<int8_t> Led2Temp;
    Field<uint8_t> Led1On;
    Field<uint8_t> Led2On;
    Field<int32_t> LampClock;
    Field<int8_t> TimeZone;
    Text Description;
    Field<int8_t> GaugeThreshold;

    Field<uint16_t> Led1PercentNow{0};
    Field<float> Led1PowerNow{2};
    Field<uint16_t> Led2PercentNow{6};
    Field<float> Led2PowerNow{8};
    Field<uint16_t> PowerThreshold{12};
    Field<uint16_t> Led1Setting{14};
    Field<uint16_t> PowerThresholdWeekend{16}; // older layout only
    Field<uint16_t> Led2Setting{18};
    Field<uint8_t> Options{20};
    Bits StateCode{20, 0x3F};
    Bit GpsOn{20, 0x40};
    Bit PhotoSensorOn{20, 0x80};
    Field<uint8_t> Options2{21};
    Bit SoftStartOn{21, 0x04};
    Bit DegradationOn{21, 0x08};
    Field<uint8_t> FaultBits{62};
    Field<uint8_t> ColdBits{63};
    Field<int32_t> Longitude{64};
    Field<int32_t> Latitude{68};

    size_t AnswerSize() const { return Size + 1; }
};

inline constexpr SettingsLayout SettingsOld{.Size = 142,
                                            .SchedulePoints = 4,
                                            .Weekday = {72, 17},
                                            .Weekend = {89, 17},
                                            .Led1Temp = {114},
                                            .Led2Temp = {115},
                                            .Led1On = {116},
                                            .Led2On = {117},
                                            .LampClock = {118},
                                            .TimeZone = {122},
                                            .Description = {123, 18},
                                            .GaugeThreshold = {141}};

inline constexpr SettingsLayout SettingsNew{.Size = 230,
                                            .SchedulePoints = 15,
                                            .Weekday = {72, 61},
                                            .Weekend = {133, 61},
                                            .Led1Temp = {202},
                                            .Led2Temp = {203},
                                            .Led1On = {204},
                                            .Led2On = {205},
                                            .LampClock = {206},
                                            .TimeZone = {210},
                                            .Description = {211, 18},
                                            .GaugeThreshold = {229}};

inline const SettingsLayout& SettingsFor(bool layoutNew) {
    return layoutNew ? SettingsNew : SettingsOld;
}

// Fault bits of settings byte 62 and cold bits of byte 63.
inline constexpr uint8_t FaultLed1Malfunction = 0x04;
inline constexpr uint8_t FaultLed2Malfunction = 0x08;
inline constexpr uint8_t FaultLed1Failure = 0x10;
inline constexpr uint8_t FaultLed2Failure = 0x20;
inline constexpr uint8_t FaultLed1Overheat = 0x40;
inline constexpr uint8_t FaultLed2Overheat = 0x80;
inline constexpr uint8_t ColdLed1 = 0x01;
inline constexpr uint8_t ColdLed2 = 0x02;

// In a newer settings block as the program keeps it, these u16 values (time and power of
// the first point, time of the second point, of each schedule) are zero: the screen fixes
// those points itself.
inline constexpr std::array<size_t, 6> SettingsNewFixedPointOffsets = {73, 75, 77, 134, 136, 138};

// ---- Schedule (inside a settings block) ----------------------------------------------------
//  0     u8  bit 0 automatic mode, bit 1 weekend schedule enabled (weekend block only)
//  1+4k  u16 time of point k, minutes after UTC midnight (0..1439)
//  3+4k  u16 power of point k, percent x 100
struct ScheduleLayout {
    static constexpr size_t OldPoints = 4;
    static constexpr size_t NewPoints = 15;
    static constexpr size_t SizeFor(size_t points) { return 1 + 4 * points; }
    Field<uint8_t> Flags{0};
    Bit AutoMode{0, 0x01};
    Bit WeekendEnabled{0, 0x02};
    static constexpr Field<uint16_t> Time(size_t k) { return {1 + 4 * k}; }
    static constexpr Field<uint16_t> Power(size_t k) { return {3 + 4 * k}; }
};
inline constexpr ScheduleLayout Schedule{};

// ---- ServiceBlock (83 bytes) ----------------------------------------------------------------
//  0 f32 first sun zenith angle      19 11xu16 matrix 1 power-brightness profile
//  4 f32 second sun zenith angle     41 11xu16 matrix 2 profile
//  8 f32 minimum illuminance, lux    63 u16 minimum power (% x 100)
// 12 f32 normal illuminance, lux     65 i8  critical temperature
// 16 u16 adjustment window (% x 100) 66 u16 soft-start slope (10000 / s)
// 18 u8  switching off allowed       68 u16 maintenance interval, days
// 70 i8 switch-off temperature; 71 f32 / 75 f32 matrix 1 / 2 nominal power, W;
// 79 f32 photo sensor glass darkening, lux
struct ServiceBlockLayout {
    static constexpr size_t Size = 83;
    static constexpr size_t AnswerSize = Size + 1;
    static constexpr size_t ProfilePoints = 11;
    Field<float> SunAngle1{0};
    Field<float> SunAngle2{4};
    Field<float> MinIllumination{8};
    Field<float> NormalIllumination{12};
    Field<uint16_t> AdjustmentWindow{16};
    Field<uint8_t> SwitchOffAllowed{18};
    Range Profile1{19, 22};
    Range Profile2{41, 22};
    Field<uint16_t> MinPower{63};
    Field<int8_t> CriticalTemp{65};
    Field<uint16_t> Slope{66};
    Field<uint16_t> MaintenanceInterval{68};
    Field<int8_t> SwitchOffTemp{70};
    Field<float> NominalPower1{71};
    Field<float> NominalPower2{75};
    Field<float> GlassDarkening{79};
    // Point i (0..10) of a profile, relative to the profile's own start.
    static constexpr Field<uint16_t> ProfilePoint(size_t i) { return {2 * i}; }
};
inline constexpr ServiceBlockLayout ServiceBlock{};

// ---- TextBlock (360 bytes): 15 texts of 24 bytes; texts 2..9 name the schedule zones --------
struct TextBlockLayout {
    static constexpr size_t Size = 360;
    static constexpr size_t AnswerSize = Size + 1; // command 10: selector 0, then the block
    static constexpr size_t EntrySize = 24;
    static constexpr size_t Entries = 15;
    static constexpr size_t FirstZone = 2;
    static constexpr size_t Zones = 8;
    static constexpr Text Entry(size_t k) { return {EntrySize * k, EntrySize}; }
    static constexpr Range EntryBytes(size_t k) { return {EntrySize * k, EntrySize}; }
};
inline constexpr TextBlockLayout TextBlock{};

// ---- JournalRecord (12 bytes; journal answers are whole multiples of it) --------------------
//  0 i32 EventTime (UTC)   4 i8 TimeZone (hours)   5 u8 EventCode
//  6 i8  Temp1             7 i8 Temp2              8 f32 EventPower, W
struct JournalRecordLayout {
    static constexpr size_t Size = 12;
    Field<int32_t> EventTime{0};
    Field<int8_t> TimeZone{4};
    Field<uint8_t> EventCode{5};
    Field<int8_t> Temp1{6};
    Field<int8_t> Temp2{7};
    Field<float> EventPower{8};
};
inline constexpr JournalRecordLayout JournalRecord{};

struct JournalEntry {
    int32_t EventTime = 0;
    int8_t TimeZone = 0;
    uint8_t EventCode = 0;
    int8_t Temp1 = 0;
    int8_t Temp2 = 0;
    float EventPower = 0;
    bool operator==(const JournalEntry&) const = default;
    // EventTime + TimeZone hours; a zone outside -12..+13 counts as 0.
    int64_t LocalTime() const {
        const int zone = (TimeZone >= -12 && TimeZone <= 13) ? TimeZone : 0;
        return int64_t{EventTime} + int64_t{zone} * 3600;
    }
};
// Record `index` of a journal answer; false when it does not lie wholly inside the block.
bool DecodeJournalRecord(ByteView records, size_t index, JournalEntry& out);
// Writes one record at `offset`; false when it does not fit.
bool EncodeJournalRecord(MutableByteView block, size_t offset, const JournalEntry& entry);

// ---- DegradationCurve (1001 bytes): point i belongs to the argument 10 * i ------------------
struct DegradationCurveLayout {
    static constexpr size_t Size = 1001;
    static constexpr int ArgumentStep = 10;
    static constexpr Field<uint8_t> Point(size_t i) { return {i}; }
};
inline constexpr DegradationCurveLayout DegradationCurve{};

// ---- LuxTempCurve (360 bytes): 180 u16, value i (% x 100) belongs to i - 59 deg C -----------
struct LuxTempCurveLayout {
    static constexpr size_t Size = 360;
    static constexpr size_t Points = 180;
    static constexpr int FirstTemperature = -59;
    static constexpr Field<uint16_t> Point(size_t i) { return {2 * i}; }
};
inline constexpr LuxTempCurveLayout LuxTempCurve{};

// ---- LampImage / EditImage (965 bytes each) -------------------------------------------------
//   0 149 InfoBlock   149 142 SettingsOld   291 230 SettingsNew   521 83 ServiceBlock
// 604 360 TextBlock   (byte 964 is spare)
struct ImageLayout {
    static constexpr size_t Size = 965;
    Range InfoBlock{0, InfoBlockLayout::Size};
    Range SettingsOld{149, 142};
    Range SettingsNew{291, 230};
    Range ServiceBlock{521, ServiceBlockLayout::Size};
    Range TextBlock{604, TextBlockLayout::Size};
    Range Settings(bool layoutNew) const { return layoutNew ? SettingsNew : SettingsOld; }
};
inline constexpr ImageLayout Image{};

using ImageBytes = std::array<uint8_t, ImageLayout::Size>;

} // namespace records
