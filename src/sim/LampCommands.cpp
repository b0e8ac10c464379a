// What a virtual lamp does on each opcode.
#include "sim/VirtualLamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace sim {

using namespace records;

namespace {

LampReply Status(uint16_t s) {
    return LampReply::WithStatus(s);
}

// Equal only when the sizes match and every byte matches; the size-zero case skips memcmp, so two
// empty views compare equal without their data pointers being used.
bool Same(ByteView a, ByteView b) {
    return a.Size() == b.Size() &&
           (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

// Text bytes of a command: up to (not including) the first zero byte.
std::string_view TextUpToZero(ByteView d) {
    const char* p = reinterpret_cast<const char*>(d.Data());
    // With no zero byte the whole view is taken; for example the bytes 'A', 'B', 0, 'C' give "AB".
    // The result points into the command data and lives only as long as it does.
    size_t n = 0;
    while (n < d.Size() && p[n] != 0)
        ++n;
    return {p, n};
}

// Answer payloads for ReadBlock and ReadTexts: the selector byte first, then the block, so a
// 3-byte block becomes 4 bytes.
Bytes WithSelector(uint8_t selector, ByteView block) {
    Bytes out;
    out.reserve(block.Size() + 1);
    out.push_back(selector);
    out.insert(out.end(), block.Data(), block.Data() + block.Size());
    return out;
}

// Opcodes that need the service code in CheckAccess. ReadBlock and Restore are not listed, because
// only some of their forms are service operations; CheckAccess decides those by their first data
// byte.
bool IsServiceOpcode(Opcode opcode) {
    switch (opcode) {
    case Opcode::Slope:
    case Opcode::WriteDegradation:
    case Opcode::CriticalTemp:
    case Opcode::ReadDegradation:
    case Opcode::WriteLuxTemp:
    case Opcode::ReadLuxTemp:
    case Opcode::Illuminance:
    case Opcode::SunAngle:
    case Opcode::ClearJournal:
    case Opcode::ClearMemory:
    case Opcode::MinPower:
    case Opcode::Profile:
    case Opcode::Maintenance:
    case Opcode::SwitchOffTemp:
    case Opcode::GlassDarkening:
    case Opcode::SwitchOffAllowed:
    case Opcode::NominalPower:
    case Opcode::AdjustmentWindow:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns Ok, or the status that refuses the command: Busy when the lamp is held by a foreign
// session or by another sender, otherwise NotAllowed when the needed code has not been given in
// this session.
LampReply VirtualLamp::CheckAccess(const CommandMessage& c) {
    // A foreign session refuses every command before its opcode is even looked at.
    if (foreignSession_) return Status(status::Busy);
    if (sessionOwner_ && *sessionOwner_ != c.Sender) return Status(status::Busy);
    // Each command the owner sends refreshes the activity time.
    if (sessionOwner_) lastActivityMs_ = clock_.NowMs();
    switch (c.Op) {
    // Opening, closing, codes, greeting, radio test and the firmware opcodes need no code, so a
    // sender can always open a session and then give its codes.
    case Opcode::Open:
    case Opcode::Close:
    case Opcode::AccessCode:
    case Opcode::Hello:
    case Opcode::RadioTest:
    case Opcode::UpdateMode:
    case Opcode::FirmwareFrame:
        return LampReply::Ok();
    default:
        break;
    }
    bool service = IsServiceOpcode(c.Op);
    // ReadBlock is a service command only for the service selector. Empty data counts as a user
    // command and is then refused as BadData by ReadCommand.
    if (c.Op == Opcode::ReadBlock) service = !c.Data.empty() && c.Data[0] == SelectorService;
    // Restore modes 2 and 3 need the service code; mode 1 and every other mode need the user code.
    if (c.Op == Opcode::Restore) service = !c.Data.empty() && (c.Data[0] == 2 || c.Data[0] == 3);
    // For example, Slope after only the user code: service is true and service_ is false, so the
    // answer is NotAllowed.
    if (service ? !service_ : !user_) return Status(status::NotAllowed);
    return LampReply::Ok();
}

// Takes exactly one byte, 0 or 1. Writing the value the bit already holds answers Unchanged and
// writes nothing.
LampReply VirtualLamp::SetSettingsBit(const Bit& bit, ByteView d) {
    if (d.Size() != 1 || d.U8(0) > 1) return Status(status::BadData);
    const bool on = d.U8(0) == 1;
    if (bit.Get(Settings()) == on) return Status(status::Unchanged);
    bit.Set(Settings(), on);
    return LampReply::Ok();
}

// Takes two bytes no larger than max; for example, Maintenance with 3651 is BadData. The same
// value again answers Unchanged.
LampReply VirtualLamp::SetServiceU16(const Field<uint16_t>& f, ByteView d, uint16_t max) {
    if (d.Size() != 2 || d.U16(0) > max) return Status(status::BadData);
    MutableByteView s(live_.Service.data(), live_.Service.size());
    if (f.Get(s) == d.U16(0)) return Status(status::Unchanged);
    f.Set(s, d.U16(0));
    return LampReply::Ok();
}

// lo and hi are both inclusive, so CriticalTemp accepts 0 through 125.
LampReply VirtualLamp::SetServiceI8(const Field<int8_t>& f, ByteView d, int lo, int hi) {
    if (d.Size() != 1 || d.I8(0) < lo || d.I8(0) > hi) return Status(status::BadData);
    MutableByteView s(live_.Service.data(), live_.Service.size());
    if (f.Get(s) == d.I8(0)) return Status(status::Unchanged);
    f.Set(s, d.I8(0));
    return LampReply::Ok();
}

// Accepts finite values from 0 to 100000, so NaN and infinity are refused. Unlike the integer
// setters it never answers Unchanged: writing the same value again answers Ok.
LampReply VirtualLamp::SetServiceF32(const Field<float>& f, ByteView d) {
    const float v = Field<float>{0}.Get(d);
    if (d.Size() != 4 || !std::isfinite(v) || v < 0 || v > 100000) return Status(status::BadData);
    f.Set(MutableByteView(live_.Service.data(), live_.Service.size()), v);
    return LampReply::Ok();
}

// The data holds a u16 first index and a u16 end index. The answer is records first to end - 1,
// cut at the end of the list and at JournalPageMax, encoded back to back.
LampReply VirtualLamp::ReadJournal(const std::vector<JournalEntry>& list, ByteView d,
                                   uint16_t endStatus) {
    if (d.Size() != 4) return Status(status::BadData);
    const size_t first = d.U16(0), end = d.U16(2);
    // A start at or past the end of the list, or an empty range, answers endStatus; this status is
    // how a reader learns the journal is done.
    if (first >= list.size() || end <= first) return Status(endStatus);
    // For example, with 10 records, first 4 and end 100: n = 10 - 4 = 6, then count = min(6,
    // JournalPageMax).
    const size_t n = std::min({end, list.size()}) - first;
    const size_t count = std::min(n, JournalPageMax);
    Bytes out(count * JournalRecordLayout::Size);
    MutableByteView v(out.data(), out.size());
    for (size_t i = 0; i < count; ++i)
        EncodeJournalRecord(v, i * JournalRecordLayout::Size, list[first + i]);
    return LampReply::Data(std::move(out));
}

// Copies factory values back into the live state only, leaving saved_ as it was. Modes 1 to 3 are
// accepted and any other mode is BadData; each accepted restore logs event 31.
LampReply VirtualLamp::Restore(uint8_t mode) {
    const SettingsLayout& L = Layout();
    MutableByteView s = Settings();
    MutableByteView service(live_.Service.data(), live_.Service.size());
    ByteView factoryService(factory_.Service.data(), factory_.Service.size());
    switch (mode) {
    case 1: { // user settings; the installation's description, zone and place stay
        const std::string description = L.Description.Get(s);
        const int8_t zone = L.TimeZone.Get(s);
        const int32_t lon = L.Longitude.Get(s), lat = L.Latitude.Get(s);
        // The whole settings block is replaced, so s is fetched again afterwards and refers to the
        // block as it now is.
        live_.Settings = factory_.Settings;
        s = Settings();
        L.Description.Set(s, description);
        L.TimeZone.Set(s, zone);
        L.Longitude.Set(s, lon);
        L.Latitude.Set(s, lat);
        break;
    }
    case 2: { // service parameters; the profiles are curves and stay
        // The two 22-byte profiles are copied out before the service block is replaced and written
        // back after it.
        Bytes p1(22), p2(22);
        std::memcpy(p1.data(), records::ServiceBlock.Profile1.Get(service).Data(), 22);
        std::memcpy(p2.data(), records::ServiceBlock.Profile2.Get(service).Data(), 22);
        live_.Service = factory_.Service;
        records::ServiceBlock.Profile1.Set(service, ByteView(p1.data(), 22));
        records::ServiceBlock.Profile2.Set(service, ByteView(p2.data(), 22));
        break;
    }
    case 3: // the curves
        // Mode 3 puts back both curves, plus only the two profile fields of the service block,
        // taken from the factory copy.
        live_.Degradation = factory_.Degradation;
        live_.LuxTemp = factory_.LuxTemp;
        records::ServiceBlock.Profile1.Set(service,
                                           records::ServiceBlock.Profile1.Get(factoryService));
        records::ServiceBlock.Profile2.Set(service,
                                           records::ServiceBlock.Profile2.Get(factoryService));
        break;
    default:
        return Status(status::BadData);
    }
    AddEvent(31);
    return LampReply::Ok();
}

// Open, close, codes and the radio test.
std::optional<LampReply> VirtualLamp::SessionCommand(const CommandMessage& c) {
    const ByteView d(c.Data.data(), c.Data.size());
    const int64_t now = clock_.NowMs();

    switch (c.Op) {
    // Open makes the sender the owner and drops both code grants, so the codes must be given again
    // in every session.
    case Opcode::Open:
        sessionOwner_ = c.Sender;
        user_ = service_ = false;
        lastActivityMs_ = now;
        return LampReply::Ok();
    case Opcode::Close:
        // Event 45 is logged only when a session was open; closing without one still answers Ok.
        if (sessionOwner_) AddEvent(45);
        sessionOwner_.reset();
        user_ = service_ = false;
        return LampReply::Ok();
    case Opcode::Hello:
        return LampReply::Ok();
    case Opcode::AccessCode: {
        // The data is a kind byte (0 for the user code, 1 for the service code) followed by the
        // 16-byte code.
        if (d.Size() != 17 || d.U8(0) > 1) return Status(status::BadData);
        const bool serviceCode = d.U8(0) == 1;
        const auto& expected = serviceCode ? serviceCode_ : live_.UserCode;
        if (std::memcmp(expected.data(), d.Data() + 1, 16) != 0) return Status(status::CodeRefused);
        // The service code counts only after the user code. A correct service code without the
        // user code is refused and grants nothing.
        if (serviceCode && !user_) return Status(status::NotAllowed);
        // A correct code also takes the lamp for a sender that never sent Open.
        if (!sessionOwner_) sessionOwner_ = c.Sender;
        lastActivityMs_ = now;
        (serviceCode ? service_ : user_) = true;
        AddEvent(serviceCode ? 33 : 32);
        return LampReply::Ok();
    }
    case Opcode::ChangeCode: {
        // The data is a zero byte, then a 16-byte constant that must match the lamp's, then the
        // 16-byte new user code.
        if (d.Size() != 33 || d.U8(0) != 0) return Status(status::BadData);
        if (std::memcmp(constants_.CodeChangeConstant.data(), d.Data() + 1, 16) != 0)
            return Status(status::CodeRefused);
        std::memcpy(live_.UserCode.data(), d.Data() + 17, 16);
        saved_.UserCode = live_.UserCode; // codes are kept at once, without a save
        AddEvent(40);
        return LampReply::Ok();
    }
    case Opcode::RadioTest: {
        // The test passes only when the data is exactly these 22 letters; the literal's closing
        // zero is not part of the comparison.
        static constexpr char pattern[] = "abcdefghijklmnopqrstuv";
        return Same(d, ByteView(reinterpret_cast<const uint8_t*>(pattern), 22))
                   ? LampReply::Ok()
                   : Status(status::BadData);
    }
    default:
        // nullopt lets Dispatch offer the command to the next group of handlers.
        return std::nullopt;
    }
}

// Blocks, texts, curves and journals.
std::optional<LampReply> VirtualLamp::ReadCommand(const CommandMessage& c) {
    const ByteView d(c.Data.data(), c.Data.size());
    MutableByteView service(live_.Service.data(), live_.Service.size());

    switch (c.Op) {
    // Takes one selector byte; the answer repeats that selector in front of the block.
    case Opcode::ReadBlock: {
        if (d.Size() != 1) return Status(status::BadData);
        switch (d.U8(0)) {
        case SelectorInfo: {
            Bytes b = InfoBlock();
            return LampReply::Data(WithSelector(SelectorInfo, ByteView(b.data(), b.size())));
        }
        case SelectorSettings: {
            Bytes b = SettingsBlock();
            return LampReply::Data(WithSelector(SelectorSettings, ByteView(b.data(), b.size())));
        }
        case SelectorService:
            return LampReply::Data(WithSelector(SelectorService, service));
        default:
            return Status(status::BadData);
        }
    }
    case Opcode::ReadTexts:
        // Texts exist only in the new layout, so lamps with the old layout answer Unsupported.
        if (!layoutNew_) return Status(status::Unsupported);
        if (d.Size() != 1 || d.U8(0) != 0) return Status(status::BadData);
        return LampReply::Data(WithSelector(0, ByteView(live_.Texts.data(), live_.Texts.size())));
    case Opcode::ReadDegradation:
        return LampReply::Data(Bytes(live_.Degradation.begin(), live_.Degradation.end()));
    case Opcode::ReadLuxTemp:
        return LampReply::Data(Bytes(live_.LuxTemp.begin(), live_.LuxTemp.end()));
    case Opcode::ReadJournal: {
        LampReply page = ReadJournal(events_, d, status::JournalEnd);
        // Only pages after the first (first index above 0) trigger this, and the event is added
        // after the page is built, so it shifts the next page. With eventsDuringRead_ = 2, the
        // next two such reads add events 17 and then 16.
        if (eventsDuringRead_ > 0 && d.Size() == 4 && d.U16(0) > 0) {
            // Something happens while the journal is paged: every record moves on by one.
            --eventsDuringRead_;
            AddEvent(uint8_t(16 + eventsDuringRead_ % 8)); // told apart even within a second
        }
        return page;
    }
    case Opcode::ReadCriticalJournal:
        return ReadJournal(critical_, d, status::CriticalEnd);
    case Opcode::NewRecordsFetched:
        // Only the count of new records is cleared; the records stay in the journal.
        newRecords_ = 0;
        return LampReply::Ok();
    default:
        return std::nullopt;
    }
}

// The user settings block and the texts.
std::optional<LampReply> VirtualLamp::SettingsCommand(const CommandMessage& c) {
    const ByteView d(c.Data.data(), c.Data.size());
    const SettingsLayout& L = Layout();

    switch (c.Op) {
    case Opcode::Gps:
        return SetSettingsBit(L.GpsOn, d);
    case Opcode::PhotoSensor:
        return SetSettingsBit(L.PhotoSensorOn, d);
    case Opcode::SoftStart:
        return SetSettingsBit(L.SoftStartOn, d);
    case Opcode::DegradationComp:
        return SetSettingsBit(L.DegradationOn, d);
    case Opcode::MatrixPower: {
        // The data is a matrix index (0 or 1), then a u16 power.
        if (d.Size() != 3 || d.U8(0) > 1) return Status(status::BadData);
        const Field<uint16_t>& f = d.U8(0) == 0 ? L.Led1Setting : L.Led2Setting;
        // Values above 10000 are clamped, not refused: 12000 is stored as 10000.
        const uint16_t v = std::min<uint16_t>(d.U16(1), 10000); // the lamp's limit
        if (f.Get(Settings()) == v) return Status(status::Unchanged);
        f.Set(Settings(), v);
        return LampReply::Ok();
    }
    case Opcode::Schedule: {
        // The data is 0 for weekdays or 1 for the weekend, then one whole schedule block. Every
        // time in it must be a minute of the day, 0 to 1439.
        if (d.Size() != 1 + L.Weekday.Size || d.U8(0) > 1) return Status(status::BadData);
        ByteView in = d.Sub(1, L.Weekday.Size);
        for (size_t k = 0; k < L.SchedulePoints; ++k)
            if (Schedule.Time(k).Get(in) > 1439) return Status(status::BadData);
        // The block is copied in only after every time has passed the check, so one bad point
        // changes nothing.
        MutableByteView target = (d.U8(0) == 0 ? L.Weekday : L.Weekend).Get(Settings());
        std::memcpy(target.MutableData(), in.Data(), in.Size());
        for (size_t k = 0; k < L.SchedulePoints; ++k)
            Schedule.Power(k).Set(target, std::min<uint16_t>(Schedule.Power(k).Get(target), 10000));
        if (layoutNew_ && Schedule.AutoMode.Get(target)) {
            // In automatic mode the lamp puts its own sunrise and sunset in the first points.
            Schedule.Time(0).Set(target, 120);
            Schedule.Power(0).Set(target, 10000);
            Schedule.Time(1).Set(target, 1090);
        }
        return LampReply::Ok();
    }
    case Opcode::TimeZone: {
        // The accepted time zones run from -12 to 13, both inclusive.
        if (d.Size() != 1 || d.I8(0) < -12 || d.I8(0) > 13) return Status(status::BadData);
        if (L.TimeZone.Get(Settings()) == d.I8(0)) return Status(status::Unchanged);
        L.TimeZone.Set(Settings(), d.I8(0));
        return LampReply::Ok();
    }
    case Opcode::Description: {
        // The text is cut at the first zero byte, so a zero-padded field and the bare text compare
        // equal for the Unchanged check.
        if (d.Size() < 1 || d.Size() > L.Description.Width) return Status(status::BadData);
        std::string_view text = TextUpToZero(d);
        if (L.Description.Get(Settings()) == text) return Status(status::Unchanged);
        L.Description.Set(Settings(), text);
        return LampReply::Ok();
    }
    case Opcode::WriteText: {
        if (!layoutNew_) return Status(status::Unsupported);
        // The data is a zero byte, the zone index k, then the text. k must name one of the zone
        // entries, so k = FirstZone + Zones is refused.
        if (d.Size() < 3 || d.Size() > 2 + TextBlockLayout::EntrySize || d.U8(0) != 0)
            return Status(status::BadData);
        const uint8_t k = d.U8(1);
        if (k < TextBlockLayout::FirstZone ||
            k >= TextBlockLayout::FirstZone + TextBlockLayout::Zones)
            return Status(status::BadData);
        records::TextBlock.Entry(k).Set(MutableByteView(live_.Texts.data(), live_.Texts.size()),
                                        TextUpToZero(d.Sub(2, d.Size() - 2)));
        return LampReply::Ok();
    }
    case Opcode::Locate:
        if (d.Size() != 1 || d.U8(0) > 1) return Status(status::BadData);
        // Locate only sets the flag and never answers Unchanged.
        locate_ = d.U8(0) == 1;
        return LampReply::Ok();
    case Opcode::Save:
        // Save copies the whole live state into saved_ and logs event 1. Here, only ChangeCode
        // (for the user code) otherwise changes saved_.
        saved_ = live_;
        AddEvent(1);
        return LampReply::Ok();
    case Opcode::Restore:
        if (d.Size() != 1) return Status(status::BadData);
        return Restore(d.U8(0));
    default:
        return std::nullopt;
    }
}

// The service block and the curves; only after the service code (CheckAccess).
std::optional<LampReply> VirtualLamp::ServiceCommand(const CommandMessage& c) {
    const ByteView d(c.Data.data(), c.Data.size());
    MutableByteView service(live_.Service.data(), live_.Service.size());

    switch (c.Op) {
    case Opcode::Slope:
        return SetServiceU16(records::ServiceBlock.Slope, d, 10000);
    case Opcode::MinPower:
        return SetServiceU16(records::ServiceBlock.MinPower, d, 10000);
    case Opcode::Maintenance:
        return SetServiceU16(records::ServiceBlock.MaintenanceInterval, d, 3650);
    case Opcode::AdjustmentWindow:
        return SetServiceU16(records::ServiceBlock.AdjustmentWindow, d, 10000);
    case Opcode::CriticalTemp:
        return SetServiceI8(records::ServiceBlock.CriticalTemp, d, 0, 125);
    case Opcode::SwitchOffTemp:
        return SetServiceI8(records::ServiceBlock.SwitchOffTemp, d, 0, 125);
    case Opcode::SwitchOffAllowed:
        if (d.Size() != 1 || d.U8(0) > 1) return Status(status::BadData);
        // Written without an Unchanged check.
        records::ServiceBlock.SwitchOffAllowed.Set(service, d.U8(0));
        return LampReply::Ok();
    case Opcode::GlassDarkening:
        return SetServiceF32(records::ServiceBlock.GlassDarkening, d);
    case Opcode::Illuminance:
    case Opcode::SunAngle:
    case Opcode::NominalPower: {
        // Index 0 picks the first value of the pair and 1 the second; a 4-byte float follows.
        if (d.Size() != 5 || d.U8(0) > 1) return Status(status::BadData);
        const bool first = d.U8(0) == 0;
        const Field<float>& f =
            c.Op == Opcode::Illuminance ? (first ? records::ServiceBlock.MinIllumination
                                                 : records::ServiceBlock.NormalIllumination)
            : c.Op == Opcode::SunAngle
                ? (first ? records::ServiceBlock.SunAngle1 : records::ServiceBlock.SunAngle2)
                : (first ? records::ServiceBlock.NominalPower1
                         : records::ServiceBlock.NominalPower2);
        return SetServiceF32(f, d.Sub(1, 4));
    }
    case Opcode::Profile: {
        // The data is the profile index, then 22 bytes of points. A single point above 10000
        // refuses the whole profile.
        if (d.Size() != 23 || d.U8(0) > 1) return Status(status::BadData);
        ByteView points = d.Sub(1, 22);
        for (size_t i = 0; i < ServiceBlockLayout::ProfilePoints; ++i)
            if (records::ServiceBlock.ProfilePoint(i).Get(points) > 10000)
                return Status(status::BadData);
        (d.U8(0) == 0 ? records::ServiceBlock.Profile1 : records::ServiceBlock.Profile2)
            .Set(service, points);
        return LampReply::Ok();
    }
    case Opcode::WriteDegradation:
        // Curves must be sent whole, exactly the stored size, and are copied without any range
        // check.
        if (d.Size() != live_.Degradation.size()) return Status(status::BadData);
        std::memcpy(live_.Degradation.data(), d.Data(), d.Size());
        return LampReply::Ok();
    case Opcode::WriteLuxTemp:
        if (d.Size() != live_.LuxTemp.size()) return Status(status::BadData);
        std::memcpy(live_.LuxTemp.data(), d.Data(), d.Size());
        return LampReply::Ok();
    case Opcode::ClearJournal:
        // ClearJournal empties both journals and their counters; ClearMemory does the same and
        // also zeroes the energy counters.
        events_.clear();
        critical_.clear();
        newRecords_ = 0;
        criticalCount_ = 0;
        return LampReply::Ok();
    case Opcode::ClearMemory:
        events_.clear();
        critical_.clear();
        newRecords_ = 0;
        criticalCount_ = 0;
        energyTotal_ = energyDay_ = energyMonth_ = energyYear_ = 0;
        return LampReply::Ok();
    default:
        return std::nullopt;
    }
}

// Tries the four groups in turn, and the first one that returns a reply wins. An opcode handled by
// two groups therefore gets the earlier handler.
LampReply VirtualLamp::Dispatch(const CommandMessage& c) {
    if (auto r = SessionCommand(c)) return *r;
    if (auto r = ReadCommand(c)) return *r;
    if (auto r = SettingsCommand(c)) return *r;
    if (auto r = ServiceCommand(c)) return *r;
    // Firmware opcodes reach here only without a handler (it sees them first).
    return Status(status::Unsupported);
}

} // namespace sim
