/*
 * Builds a simulated lamp from a LampSpec and keeps its blocks current against the shared clock.
 * The constructor fills the factory configuration, copies it into the live and saved copies,
 * writes the fixed part of the information block and generates both journals, newest first.
 * Refresh derives every time-dependent value (clock, illuminance, LED powers, temperatures,
 * energy, fault bits) from the elapsed milliseconds and writes them into the live settings and the
 * information block, so each block read or command calls it first. Command pieces go through
 * ReceivePiece, the assembler and Execute, which checks the firmware handler, access and the
 * refused and ignored opcode lists before Dispatch.
 */
#include "sim/VirtualLamp.h"

#include "core/log/Log.h"
#include "core/text/CodePage.h"
#include "core/text/LampTime.h"
#include "core/text/Sun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

using namespace records;

namespace {

// Both journals are capped at this many entries; AddEventAt drops the oldest entry once an insert
// goes past it.
constexpr size_t MaxJournal = 2000;
constexpr int64_t Day = 86400;

// AddEventAt also inserts an event into the critical journal and raises criticalCount_ when its
// code is in this list.
bool IsCritical(uint8_t code) {
    static constexpr uint8_t codes[] = {4, 5, 7, 8, 31, 34, 36, 38, 46, 49, 51, 60};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// The result is a std::string holding the converted code-page bytes rather than UTF-8, ready for
// the text block's fixed fields.
std::string Ansi(std::string_view utf8) {
    std::vector<uint8_t> b = Utf8ToAnsi(utf8);
    return std::string(b.begin(), b.end());
}

// Rounds toward negative infinity instead of toward zero, so times before the epoch still fall on
// the right day: FloorDiv(-3600, 86400) is 0 - 1 = -1, while -3600 / 86400 would give 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Writes at most `count` points, ignoring any extras in `points`; slots past the given points
// repeat the last one written, and with an empty list every slot becomes time 0, power 0.
void WriteSchedule(MutableByteView s, uint8_t flags,
                   std::initializer_list<std::pair<uint16_t, uint16_t>> points, size_t count) {
    Schedule.Flags.Set(s, flags);
    size_t k = 0;
    std::pair<uint16_t, uint16_t> last{0, 0};
    for (const auto& p : points) {
        if (k >= count) break;
        Schedule.Time(k).Set(s, p.first);
        Schedule.Power(k).Set(s, p.second);
        last = p;
        ++k;
    }
    for (; k < count; ++k) { // unused points repeat the last one
        Schedule.Time(k).Set(s, last.first);
        Schedule.Power(k).Set(s, last.second);
    }
}

} // namespace

// layoutNew_ and stateCode_ must be set before BuildFactory, because Layout() and the StateCode
// field depend on them; the live copy then takes the spec's PIN, and saved_ copies live_ so a
// Restart comes back to this state.
VirtualLamp::VirtualLamp(const LampSpec& spec, const ProtocolConstants& constants, Clock& clock,
                         uint64_t seed)
    : clock_(clock), constants_(constants), prng_(seed) {
    address_ = spec.Address;
    channel_ = spec.Channel;
    silent_ = spec.Silent;
    faults_ = spec.Faults;
    refused_ = spec.RefusedOpcodes;
    ignored_ = spec.IgnoredOpcodes;
    eventsDuringRead_ = spec.EventsDuringRead;
    layoutNew_ = spec.LayoutNew;
    infoOlder_ = spec.InfoOlder;
    // Masking to six bits keeps the state code clear of the 0x40 GPS bit that Refresh ORs into
    // StateFlags.
    stateCode_ = spec.StateCode & 0x3F;
    sensor1Fault_ = spec.Sensor1Fault;
    sensor2Fault_ = spec.Sensor2Fault;
    restTemp1_ = spec.Temp1;
    restTemp2_ = spec.Temp2;
    serviceCode_ = spec.ServiceCode.value_or(constants.ServiceCode);
    foreignSession_ = spec.Busy;
    liveValues_ = spec.LiveValues;

    BuildFactory(spec);
    live_ = factory_;
    live_.UserCode = spec.Pin.value_or(constants.UserCode);
    saved_ = live_;

    // Fixed part of the information block.
    MutableByteView info(info_.data(), info_.size());
    // The information block starts with the lamp's five address bytes.
    std::copy(address_.begin(), address_.end(), info_.begin());
    records::InfoBlock.Model.Set(info, spec.Model);
    records::InfoBlock.ManufactureDate.Set(info, spec.ManufactureDate);
    // Coordinates are stored as rounded millionths of a degree, e.g. 37.6173 becomes 37617300.
    records::InfoBlock.Longitude.Set(info, int32_t(std::lround(spec.Longitude * 1e6)));
    records::InfoBlock.Latitude.Set(info, int32_t(std::lround(spec.Latitude * 1e6)));
    records::InfoBlock.FirmwareDate.Set(info, spec.FirmwareDate);
    records::InfoBlock.FirmwareTime.Set(info, spec.FirmwareTime);
    records::InfoBlock.FirmwareVersion.Set(info, spec.FirmwareVersion);
    records::InfoBlock.CoordinatesValid.Set(info, spec.CoordinatesValid);
    records::InfoBlock.InstallDate.Set(info, spec.InstallDate);
    records::InfoBlock.NextServiceDate.Set(info, spec.NextServiceDate);
    records::InfoBlock.LifetimeSeconds.Set(info, spec.LifetimeHours * 3600u);
    records::InfoBlock.JournalExtended.Set(info, layoutNew_ ? 1 : 0);
    // Refresh adds the elapsed lamp seconds to this base to produce UsedSeconds.
    usedSecondsBase_ = spec.UsedHours * 3600u;

    energyTotal_ = spec.EnergyTotal;
    // The period counters start as fixed shares of the total: a total of 1000 gives year 180,
    // month 15 and day 0.5.
    energyYear_ = spec.EnergyTotal * 0.18;
    energyMonth_ = spec.EnergyTotal * 0.015;
    energyDay_ = spec.EnergyTotal * 0.0005;

    // ElapsedMs measures from resumeMs_, and LampTime adds that to startLampTime_.
    resumeMs_ = clock_.NowMs();
    startLampTime_ = spec.LampTime;
    // lastRefreshMs_ is still -1 here, so this first Refresh accrues no energy and logs no on/off
    // event.
    GenerateJournal(spec);
    Refresh();
}

VirtualLamp::~VirtualLamp() = default;

// Fills factory_, which is what a restore brings back; Layout() chooses the field map by
// layoutNew_.
void VirtualLamp::BuildFactory(const LampSpec& spec) {
    const SettingsLayout& L = Layout();
    factory_.Settings.assign(L.Size, 0);
    MutableByteView s = {factory_.Settings.data(), factory_.Settings.size()};
    L.PowerThreshold.Set(s, 3000);
    // Only the older layout has a separate weekend power threshold.
    if (!layoutNew_) L.PowerThresholdWeekend.Set(s, 3000);
    // LED settings are capped at 10000, the same cap Refresh applies when it turns them into
    // powers.
    L.Led1Setting.Set(s, std::min<uint16_t>(spec.Led1Setting, 10000));
    L.Led2Setting.Set(s, std::min<uint16_t>(spec.Led2Setting, 10000));
    L.StateCode.Set(s, stateCode_);
    L.GpsOn.Set(s, spec.GpsOn);
    L.PhotoSensorOn.Set(s, spec.PhotoSensor);
    L.SoftStartOn.Set(s, spec.SoftStart);
    L.DegradationOn.Set(s, spec.Degradation);
    L.Longitude.Set(s, int32_t(std::lround(spec.Longitude * 1e6)));
    L.Latitude.Set(s, int32_t(std::lround(spec.Latitude * 1e6)));
    if (layoutNew_) {
        // Sunrise and sunset points first (filled by the lamp in automatic mode), then the
        // eight numbered points.
        std::initializer_list<std::pair<uint16_t, uint16_t>> pts = {
            {120, 10000}, {1090, 0},    {540, 1000},  {1020, 5000}, {1080, 7000},
            {1140, 8000}, {1260, 7000}, {1380, 4000}, {300, 3000},  {360, 3000}};
        // Weekday and weekend schedules get identical points; WriteSchedule pads or trims them to
        // the layout's point count.
        WriteSchedule(L.Weekday.Get(s), 0x01, pts, L.SchedulePoints);
        WriteSchedule(L.Weekend.Get(s), 0x01, pts, L.SchedulePoints);
    } else {
        // Morning, day, evening, night; each power is that of the period ending there.
        std::initializer_list<std::pair<uint16_t, uint16_t>> pts = {
            {300, 3000}, {420, 5000}, {1200, 0}, {1380, 10000}};
        WriteSchedule(L.Weekday.Get(s), 0x01, pts, L.SchedulePoints);
        WriteSchedule(L.Weekend.Get(s), 0x01, pts, L.SchedulePoints);
    }
    L.TimeZone.Set(s, spec.TimeZone);
    L.Description.Set(s, spec.Description);
    L.GaugeThreshold.Set(s, 70);

    MutableByteView v(factory_.Service.data(), factory_.Service.size());
    records::ServiceBlock.SunAngle1.Set(v, 90.8333f);
    records::ServiceBlock.SunAngle2.Set(v, 96.0f);
    records::ServiceBlock.MinIllumination.Set(v, 10.0f);
    records::ServiceBlock.NormalIllumination.Set(v, 30.0f);
    records::ServiceBlock.AdjustmentWindow.Set(v, 2000);
    records::ServiceBlock.SwitchOffAllowed.Set(v, 1);
    // Both profiles ramp linearly: point i gets i * 1000, so 0, 1000, 2000 and so on.
    for (size_t i = 0; i < ServiceBlockLayout::ProfilePoints; ++i) {
        records::ServiceBlock.ProfilePoint(i).Set(records::ServiceBlock.Profile1.Get(v),
                                                  uint16_t(i * 1000));
        records::ServiceBlock.ProfilePoint(i).Set(records::ServiceBlock.Profile2.Get(v),
                                                  uint16_t(i * 1000));
    }
    records::ServiceBlock.MinPower.Set(v, 1000);
    records::ServiceBlock.CriticalTemp.Set(v, 85);
    records::ServiceBlock.Slope.Set(v, 100);
    records::ServiceBlock.MaintenanceInterval.Set(v, 365);
    records::ServiceBlock.SwitchOffTemp.Set(v, 95);
    records::ServiceBlock.NominalPower1.Set(v, spec.NominalPower1);
    records::ServiceBlock.NominalPower2.Set(v, spec.NominalPower2);
    records::ServiceBlock.GlassDarkening.Set(v, 0.0f);

    // Zone names exist only in the new layout; they are converted from UTF-8 to the code page
    // before being stored.
    factory_.Texts.fill(0);
    if (layoutNew_) {
        static const char* zones[] = {"Утро",   "День",   "Вечер",  "Ночь",
                                      "Zone 5", "Zone 6", "Zone 7", "Zone 8"};
        MutableByteView t(factory_.Texts.data(), factory_.Texts.size());
        for (size_t k = 0; k < TextBlockLayout::Zones; ++k)
            records::TextBlock.Entry(TextBlockLayout::FirstZone + k).Set(t, Ansi(zones[k]));
    }
    // Integer division makes the curve step down once every 50 bytes: bytes 0..49 hold 100, 50..99
    // hold 99, 100..149 hold 98.
    for (size_t i = 0; i < factory_.Degradation.size(); ++i)
        factory_.Degradation[i] = uint8_t(100 - i / 50);
    MutableByteView lt(factory_.LuxTemp.data(), factory_.LuxTemp.size());
    // The curve stays at 10000 up to 70 degrees and then loses 100 per degree, e.g. 75 degrees
    // gives 9500.
    for (size_t i = 0; i < LuxTempCurveLayout::Points; ++i) {
        int t = LuxTempCurveLayout::FirstTemperature + int(i);
        records::LuxTempCurve.Point(i).Set(lt, uint16_t(t <= 70 ? 10000 : 10000 - (t - 70) * 100));
    }
    // The factory code comes from the constants rather than the spec's PIN, so a factory restore
    // brings back the default user code.
    factory_.UserCode = constants_.UserCode;
}

// Ordinary events start 1200 s before the lamp clock and step back by 3 hours plus a random
// offset; when the state code is 60 or above, the newest event carries it. Each random draw
// advances prng_, so the same seed reproduces the same journal.
void VirtualLamp::GenerateJournal(const LampSpec& spec) {
    // Newest first: a lamp's ordinary days going back from its clock.
    static constexpr uint8_t ordinary[] = {11, 54, 17, 18, 53, 10, 19, 16, 32, 45, 1, 35};
    static constexpr uint8_t critical[] = {4, 5, 7, 8, 34, 36, 38, 46, 49, 51};
    const int8_t zone = spec.TimeZone;
    int32_t t = spec.LampTime - 1200;
    for (int i = 0; i < spec.EventRecords; ++i) {
        JournalEntry e;
        e.EventTime = t;
        e.TimeZone = zone;
        e.EventCode =
            (i == 0 && stateCode_ >= 60) ? stateCode_ : ordinary[prng_.Below(std::size(ordinary))];
        e.Temp1 = int8_t(restTemp1_ + int(prng_.Below(7)) - 3);
        e.Temp2 = sensor2Fault_ ? TempSensorFault : int8_t(restTemp2_ + int(prng_.Below(7)) - 3);
        e.EventPower = float(40 + prng_.Below(80));
        events_.push_back(e);
        t -= int32_t(3 * 3600 + prng_.Below(5 * 3600));
    }
    // Critical events start an hour before the clock and step back by two days plus a random
    // offset; a failed lamp's newest critical record is StateFailure.
    t = spec.LampTime - 3600;
    for (int i = 0; i < spec.CriticalRecords; ++i) {
        JournalEntry e;
        e.EventTime = t;
        e.TimeZone = zone;
        e.EventCode = (i == 0 && stateCode_ == StateFailure)
                          ? StateFailure
                          : critical[prng_.Below(std::size(critical))];
        e.Temp1 = int8_t(restTemp1_ + 40 + int(prng_.Below(10)));
        e.Temp2 = sensor2Fault_ ? TempSensorFault : int8_t(restTemp2_ + 40);
        e.EventPower = float(prng_.Below(120));
        critical_.push_back(e);
        t -= int32_t(2 * Day + prng_.Below(10 * Day));
    }
    criticalCount_ = uint16_t(critical_.size());
    // The new-record count can never exceed the number of generated events: NewRecords 50 with 20
    // records gives 20.
    newRecords_ = uint16_t(std::clamp(spec.NewRecords, 0, spec.EventRecords));
}

std::string VirtualLamp::Serial() const {
    return SerialText(ByteView(address_.data(), address_.size()));
}

std::string VirtualLamp::Model() const {
    return records::InfoBlock.Model.Get(ByteView(info_.data(), info_.size()));
}

std::string VirtualLamp::FirmwareVersion() const {
    return records::InfoBlock.FirmwareVersion.Get(ByteView(info_.data(), info_.size()));
}

void VirtualLamp::SetFirmwareVersion(std::string_view text) {
    records::InfoBlock.FirmwareVersion.Set(MutableByteView(info_.data(), info_.size()), text);
}

void VirtualLamp::SetFirmwareDate(std::string_view text) {
    records::InfoBlock.FirmwareDate.Set(MutableByteView(info_.data(), info_.size()), text);
}

void VirtualLamp::SetFirmwareTime(std::string_view text) {
    records::InfoBlock.FirmwareTime.Set(MutableByteView(info_.data(), info_.size()), text);
}

void VirtualLamp::SetFirmwareHandler(std::shared_ptr<FirmwareHandler> handler) {
    firmware_ = std::move(handler);
}

void VirtualLamp::SetStateCode(uint8_t code) {
    stateCode_ = code & 0x3F;
    Layout().StateCode.Set(Settings(), stateCode_);
}

// Freezing folds the running time into frozenElapsedMs_. Resuming restarts the measurement at now,
// and the -1 makes the next Refresh skip energy and the on/off comparison, so the frozen gap
// leaves no trace.
void VirtualLamp::SetLiveValues(bool on) {
    if (on == liveValues_) return;
    const int64_t now = clock_.NowMs();
    if (on) {
        resumeMs_ = now;
        lastRefreshMs_ = -1; // no energy for the frozen time
    } else {
        frozenElapsedMs_ += now - resumeMs_;
    }
    liveValues_ = on;
}

// Example: frozen total 5000 ms, resumed at 10000, now 12500 gives 7500 ms.
int64_t VirtualLamp::ElapsedMs() const {
    return frozenElapsedMs_ + (liveValues_ ? clock_.NowMs() - resumeMs_ : 0);
}

int32_t VirtualLamp::LampTime() const {
    // Partial seconds are dropped toward negative infinity and the sum is clamped to the int32
    // range: start 700000000 plus 1999 ms gives 700000001.
    int64_t t = int64_t(startLampTime_) + FloorDiv(ElapsedMs(), 1000);
    return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

// Resetting the assembler drops any half-received message, and clearing lastAnswer_ keeps a
// repeated last piece from getting an answer from before the restart.
void VirtualLamp::Restart() {
    live_ = saved_;
    sessionOwner_.reset();
    user_ = service_ = false;
    locate_ = false;
    assembler_.Reset();
    lastAnswer_.clear();
    Refresh();
}

void VirtualLamp::ExpireSession(int64_t nowMs) {
    // Only a session owned through sessionOwner_ expires; a foreign session set from the scenario
    // stays open.
    if (sessionOwner_ && nowMs - lastActivityMs_ > SessionTimeoutMs) {
        sessionOwner_.reset();
        user_ = service_ = false;
    }
}

void VirtualLamp::AddEvent(uint8_t code) {
    AddEventAt(LampTime(), code);
}

// Temperatures and power come from the information block as the last Refresh left it. Entries are
// inserted at the front to keep newest-first order. newRecords_ and criticalCount_ stop at 0xFFFF
// instead of wrapping.
void VirtualLamp::AddEventAt(int32_t time, uint8_t code) {
    ByteView info(info_.data(), info_.size());
    JournalEntry e;
    e.EventTime = time;
    e.TimeZone = Layout().TimeZone.Get(ByteView(live_.Settings.data(), live_.Settings.size()));
    e.EventCode = code;
    e.Temp1 = records::InfoBlock.Led1Temp.Get(info);
    e.Temp2 = records::InfoBlock.Led2Temp.Get(info);
    e.EventPower = records::InfoBlock.Led1Power.Get(info) + records::InfoBlock.Led2Power.Get(info);
    events_.insert(events_.begin(), e);
    if (events_.size() > MaxJournal) events_.pop_back();
    if (newRecords_ < 0xFFFF) ++newRecords_;
    if (IsCritical(code)) {
        critical_.insert(critical_.begin(), e);
        if (critical_.size() > MaxJournal) critical_.pop_back();
        if (criticalCount_ < 0xFFFF) ++criticalCount_;
    }
}

void VirtualLamp::Refresh() {
    const int64_t now = clock_.NowMs();
    // Session expiry is checked first so the block written below already shows a timed-out
    // session.
    ExpireSession(now);
    const SettingsLayout& L = Layout();
    MutableByteView s = Settings();
    ByteView sv = s;
    MutableByteView info(info_.data(), info_.size());
    ByteView service(live_.Service.data(), live_.Service.size());

    const int32_t t = LampTime();
    const int8_t zone = L.TimeZone.Get(sv);
    const int64_t local = int64_t(t) + zone * 3600;
    // Seconds into the local day, always in [0, 86400): local -3600 gives FloorDiv -1 and tod
    // 82800, i.e. 23:00.
    const double tod = double(local - FloorDiv(local, Day) * Day); // seconds of the day
    constexpr double pi = std::numbers::pi;

    // Daylight from 06:00 to 20:00 local time.
    float lux = 0.5f;
    // A half sine over the fourteen daylight hours: at 13:00 the argument is pi/2 and lux peaks at
    // 20020; outside daylight it stays 0.5.
    if (tod >= 6 * 3600 && tod < 20 * 3600)
        lux = float(20000 * std::sin(pi * (tod - 6 * 3600) / (14 * 3600)) + 20);
    // With the factory NormalIllumination of 30, the LEDs are on at night and for the first and
    // last minutes of daylight, when lux is still below 30.
    const bool on = lux < records::ServiceBlock.NormalIllumination.Get(service);
    // A failed state forces LED 2 to zero power while LED 1 works normally.
    const bool matrix2Dead = stateCode_ == StateFailure;
    const uint16_t p1 = on ? std::min<uint16_t>(L.Led1Setting.Get(sv), 10000) : 0;
    const uint16_t p2 = on && !matrix2Dead ? std::min<uint16_t>(L.Led2Setting.Get(sv), 10000) : 0;
    // Watts scale with the setting out of 10000: nominal 100 at setting 5000 gives 50 W.
    const float w1 = records::ServiceBlock.NominalPower1.Get(service) * p1 / 10000.0f;
    const float w2 = records::ServiceBlock.NominalPower2.Get(service) * p2 / 10000.0f;

    // Ambient swings ±5 degrees over the day and peaks at 15:00; wobble adds ±2 degrees with a
    // 900-second period of lamp time.
    const double ambient = 5 * std::sin(2 * pi * (tod - 9 * 3600) / Day);
    const double wobble = 2 * std::sin(2 * pi * double(t % 900) / 900);
    auto temp = [&](int rest, uint16_t pct, bool fault) -> int8_t {
        if (fault) return TempSensorFault;
        // A lit LED warms by up to 10 degrees in proportion to its setting, and an unlit one runs
        // 5 degrees cooler: rest 30 at 10000 with no ambient or wobble gives 40.
        double v = rest + ambient + wobble + (pct ? 10.0 * pct / 10000 : -5);
        return int8_t(std::clamp<long>(std::lround(v), -127, 127));
    };
    const int8_t t1 = temp(restTemp1_, p1, sensor1Fault_);
    const int8_t t2 = temp(restTemp2_, p2, sensor2Fault_);

    if (liveValues_) {
        if (lastRefreshMs_ >= 0 && now > lastRefreshMs_) {
            // Watts to kilowatts times milliseconds to hours: 100 W over 3600000 ms adds 0.1 kWh.
            double kwh = (w1 + w2) / 1000.0 * double(now - lastRefreshMs_) / 3.6e6;
            energyTotal_ += kwh;
            energyYear_ += kwh;
            energyMonth_ += kwh;
            energyDay_ += kwh;
        }
        const int32_t day = int32_t(FloorDiv(local, Day));
        // A change of local day clears the day counter, the 1st of a month also clears the month
        // counter, and 1 January clears the year counter.
        if (lastDay_ && day != lastDay_) {
            LampDateTime d = SecondsToDateTime(local);
            energyDay_ = 0;
            if (d.Day == 1) energyMonth_ = 0;
            if (d.Day == 1 && d.Month == 1) energyYear_ = 0;
        }
        lastDay_ = day;
        // An on/off change is journalled as code 10 or 11 at the current lamp time, but never on
        // the first live refresh.
        if (lastRefreshMs_ >= 0 && on != lampsOn_) AddEventAt(t, on ? 10 : 11);
        lastRefreshMs_ = now;
    }
    // This updates even while frozen, so resuming compares against the state at the moment of
    // freezing.
    lampsOn_ = on;

    uint8_t faults = 0, cold = 0;
    const int8_t critical = records::ServiceBlock.CriticalTemp.Get(service);
    if (matrix2Dead) faults |= FaultLed2Failure;
    if (sensor1Fault_) faults |= FaultLed1Malfunction;
    if (sensor2Fault_) faults |= FaultLed2Malfunction;
    // Overheat and cold bits are derived only from working sensors; a faulty sensor sets its
    // malfunction bit instead.
    if (!sensor1Fault_ && t1 > critical) faults |= FaultLed1Overheat;
    if (!sensor2Fault_ && t2 > critical) faults |= FaultLed2Overheat;
    if (!sensor1Fault_ && t1 < -20) cold |= ColdLed1;
    if (!sensor2Fault_ && t2 < -20) cold |= ColdLed2;

    L.Led1PercentNow.Set(s, p1);
    L.Led1PowerNow.Set(s, w1);
    L.Led2PercentNow.Set(s, p2);
    L.Led2PowerNow.Set(s, w2);
    L.StateCode.Set(s, stateCode_);
    L.FaultBits.Set(s, faults);
    L.ColdBits.Set(s, cold);
    L.Led1Temp.Set(s, t1);
    L.Led2Temp.Set(s, t2);
    L.Led1On.Set(s, p1 ? 1 : 0);
    L.Led2On.Set(s, p2 ? 1 : 0);
    L.LampClock.Set(s, t);

    records::InfoBlock.EnergyTotal.Set(info, float(energyTotal_));
    records::InfoBlock.EnergyDay.Set(info, float(energyDay_));
    records::InfoBlock.EnergyMonth.Set(info, float(energyMonth_));
    records::InfoBlock.EnergyYear.Set(info, float(energyYear_));
    records::InfoBlock.EnergyValid.Set(info, 1);
    records::InfoBlock.Led1Percent.Set(info, p1);
    records::InfoBlock.Led1Power.Set(info, w1);
    records::InfoBlock.Led2Percent.Set(info, p2);
    records::InfoBlock.Led2Power.Set(info, w2);
    // The low six bits carry the state code, and 0x40 marks GPS on.
    records::InfoBlock.StateFlags.Set(info, uint8_t(stateCode_ | (L.GpsOn.Get(sv) ? 0x40 : 0)));
    records::InfoBlock.LocateOn.Set(info, locate_);
    records::InfoBlock.Description.Set(info, L.Description.Get(sv));
    // Frozen time is excluded from ElapsedMs, so used seconds stop advancing while live values are
    // frozen.
    records::InfoBlock.UsedSeconds.Set(info, usedSecondsBase_ + uint32_t(ElapsedMs() / 1000));
    records::InfoBlock.Led1Temp.Set(info, t1);
    records::InfoBlock.Led2Temp.Set(info, t2);
    records::InfoBlock.Illumination.Set(info, lux);
    records::InfoBlock.CriticalCount.Set(info, criticalCount_);
    records::InfoBlock.NewRecords.Set(info, newRecords_);
}

Bytes VirtualLamp::InfoBlock() {
    Refresh();
    // A lamp with the older information layout answers only the first OlderSize bytes of the same
    // buffer.
    const size_t n = infoOlder_ ? InfoBlockLayout::OlderSize : InfoBlockLayout::Size;
    return Bytes(info_.begin(), info_.begin() + n);
}

Bytes VirtualLamp::SettingsBlock() {
    Refresh();
    return live_.Settings;
}

Bytes VirtualLamp::ServiceBlock() const {
    return {live_.Service.begin(), live_.Service.end()};
}
Bytes VirtualLamp::TextBlock() const {
    return {live_.Texts.begin(), live_.Texts.end()};
}
Bytes VirtualLamp::DegradationCurve() const {
    return {live_.Degradation.begin(), live_.Degradation.end()};
}
Bytes VirtualLamp::LuxTempCurve() const {
    return {live_.LuxTemp.begin(), live_.LuxTemp.end()};
}

// Busy also counts a foreign session, and Pin is set whenever the live user code differs from the
// default in the constants.
std::array<uint8_t, SearchReplyLayout::Size> VirtualLamp::SearchReply() {
    Refresh();
    std::array<uint8_t, SearchReplyLayout::Size> r{};
    MutableByteView v(r.data(), r.size());
    std::copy(address_.begin(), address_.end(), r.begin());
    records::SearchReply.StateCode.Set(v, stateCode_);
    records::SearchReply.Busy.Set(v, SessionOpen());
    records::SearchReply.Pin.Set(v, live_.UserCode != constants_.UserCode);
    records::SearchReply.Model.Set(v, Model());
    records::SearchReply.Description.Set(
        v, Layout().Description.Get(ByteView(live_.Settings.data(), live_.Settings.size())));
    return r;
}

// Repeat answers with lastAnswer_, which holds only multi-piece answers, so a repeated
// single-piece command gets an empty reply; a NoAnswer command clears it.
Bytes VirtualLamp::ReceivePiece(ByteView piece) {
    ++counters_.PiecesReceived;
    CommandMessage cmd;
    switch (assembler_.Add(piece, cmd)) {
    case CommandAssembler::Result::Incomplete:
        return {};
    case CommandAssembler::Result::Ignored:
        ++counters_.BadMessages;
        return {};
    case CommandAssembler::Result::Repeat:
        return lastAnswer_; // its answer was lost
    case CommandAssembler::Result::Complete:
        break;
    }
    LampReply reply = Execute(cmd);
    // Multi-piece when the data plus CommandHeader plus two bytes exceed one piece's PieceData.
    const bool multiPiece = cmd.Data.size() + CommandHeader + 2 > PieceData;
    if (reply.NoAnswer) {
        lastAnswer_.clear();
        return {};
    }
    Bytes answer = BuildAnswer(OpcodeByte(cmd.Op), reply.Status,
                               ByteView(reply.Payload.data(), reply.Payload.size()));
    lastAnswer_ = multiPiece ? answer : Bytes();
    ++counters_.Answers;
    return answer;
}

// Checks run in a fixed order: the firmware handler first, then CheckAccess, then the refused list
// (answered with BadData) and the ignored list (answered Ok with no effect). A handler that
// returns nothing falls through to these checks, and the refused and ignored lists apply only
// after access passes.
LampReply VirtualLamp::Execute(const CommandMessage& c) {
    ++counters_.Commands;
    ++counters_.PerOpcode[OpcodeByte(c.Op)];
    Refresh();
    ByteView data(c.Data.data(), c.Data.size());
    if (firmware_ && (firmware_->InUpdateMode() || c.Op == Opcode::UpdateMode ||
                      c.Op == Opcode::Open || c.Op == Opcode::FirmwareFrame)) {
        if (auto r = firmware_->HandleCommand(*this, c.Op, data)) return *r;
    }
    LampReply refused = CheckAccess(c);
    if (refused.Status != status::Ok) return refused;
    auto listed = [&](const std::vector<uint8_t>& ops) {
        return std::find(ops.begin(), ops.end(), OpcodeByte(c.Op)) != ops.end();
    };
    if (listed(refused_)) return LampReply::WithStatus(status::BadData);
    if (listed(ignored_)) return LampReply::Ok();
    LampReply r = Dispatch(c);
    Refresh(); // the next block read shows the change at once
    // The log string is built only when the Sim category is enabled.
    if (LogEnabled(LogCategory::Sim))
        LogLine(LogCategory::Sim, "lamp " + Serial() + " op " + std::to_string(OpcodeByte(c.Op)) +
                                      " data [" +
                                      LoggedCommandData(c.Op, c.Data.data(), c.Data.size()) +
                                      "] -> status " + std::to_string(r.Status));
    return r;
}

} // namespace sim
