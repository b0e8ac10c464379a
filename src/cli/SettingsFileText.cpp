/*
 * Turns a parsed settings file into readable lines or into a JSON object. Both walk the same
 * fields through f.Layout(), which supplies the field accessors for the old or the new layout,
 * applied to the bytes from f.SettingsView(). The anonymous helpers format the pieces both forms
 * share: hundredths as a percentage, schedules, the description, and the zone names read from the
 * separate text block. Zone names appear only for the new layout. FileErrorText stands apart and
 * flattens a file problem's message onto one terminal line.
 */
#include "cli/SettingsFileText.h"

#include "cli/Session.h"

#include <QJsonArray>

#include <cstdio>

namespace {

using records::Schedule;

// Hundredths of a percent with exactly two decimals: 1234 gives "12.34 %" and 5 gives "0.05 %".
std::string Percent(uint16_t hundredths) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%u.%02u %%", hundredths / 100u, hundredths % 100u);
    return buf;
}

// Builds one line per schedule: the mode, then for the weekend whether it is enabled, then each of
// the `points` entries. Each entry shows its minute count as HH:MM followed by its power, and
// entries are separated by commas. A time of 450 with a power of 5000 prints " 07:30 50.00 %".
std::string ScheduleText(ByteView s, size_t points, bool weekend) {
    std::string out = Schedule.AutoMode.Get(s) ? "auto" : "manual";
    if (weekend) out += Schedule.WeekendEnabled.Get(s) ? ", enabled" : ", disabled";
    out += ":";
    for (size_t k = 0; k < points; ++k) {
        const uint16_t t = Schedule.Time(k).Get(s), p = Schedule.Power(k).Get(s);
        char buf[16];
        std::snprintf(buf, sizeof buf, " %02u:%02u ", t / 60u, t % 60u);
        out += buf + Percent(p) + (k + 1 < points ? "," : "");
    }
    return out;
}

// Unlike the text form, keeps the raw numbers: the whole flags value next to the decoded modes,
// and each point as an unformatted [time, power] pair.
QJsonObject ScheduleJson(ByteView s, size_t points, bool weekend) {
    QJsonObject o;
    o["flags"] = Schedule.Flags.Get(s);
    o["auto_mode"] = Schedule.AutoMode.Get(s);
    if (weekend) o["weekend_enabled"] = Schedule.WeekendEnabled.Get(s);
    QJsonArray list;
    for (size_t k = 0; k < points; ++k)
        list.append(QJsonArray{Schedule.Time(k).Get(s), Schedule.Power(k).Get(s)});
    o["points"] = list;
    return o;
}

// The raw description bytes go through LampText, so the text ends at the first byte below 32.
std::string Description(const files::SettingsFileContents& f) {
    const std::string raw = f.Layout().Description.Get(f.SettingsView());
    return LampText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

std::string ZoneName(const files::SettingsFileContents& f, size_t k) {
    using T = records::TextBlockLayout;
    // Zone k's name is entry FirstZone + k of f.Texts, each entry EntrySize bytes wide.
    return LampText(f.Texts.data() + T::EntrySize * (T::FirstZone + k), T::EntrySize);
}

std::string OnOff(bool on) {
    return on ? "on" : "off";
}

} // namespace

void PrintSettingsFile(std::ostream& out, const files::SettingsFileContents& f) {
    const auto& L = f.Layout();
    const ByteView s = f.SettingsView();
    out << "Kind: settings file, version " << f.Version() << "\n"
        << "Layout: " << (f.LayoutNew ? "new (230 bytes)" : "old (142 bytes)") << "\n"
        << "Led1Setting: " << Percent(L.Led1Setting.Get(s)) << "\n"
        << "Led2Setting: " << Percent(L.Led2Setting.Get(s)) << "\n"
        << "PhotoSensorOn: " << OnOff(L.PhotoSensorOn.Get(s)) << "\n"
        << "GpsOn: " << OnOff(L.GpsOn.Get(s)) << "\n"
        << "SoftStartOn: " << OnOff(L.SoftStartOn.Get(s)) << "\n"
        << "DegradationOn: " << OnOff(L.DegradationOn.Get(s)) << "\n"
        << "TimeZone: " << int(L.TimeZone.Get(s)) << "\n"
        << "Description: " << Description(f) << "\n"
        << "Weekday: " << ScheduleText(L.Weekday.Get(s), L.SchedulePoints, false) << "\n"
        << "Weekend: " << ScheduleText(L.Weekend.Get(s), L.SchedulePoints, true) << "\n";
    // Only the new layout carries zone names, so an old-layout file prints none.
    if (f.LayoutNew)
        for (size_t k = 0; k < records::TextBlockLayout::Zones; ++k)
            out << "Zone" << k + 1 << ": " << ZoneName(f, k) << "\n";
}

QJsonObject SettingsFileJson(const files::SettingsFileContents& f) {
    const auto& L = f.Layout();
    const ByteView s = f.SettingsView();
    QJsonObject o;
    o["kind"] = "settings";
    o["version"] = f.Version();
    o["layout"] = f.LayoutNew ? "new" : "old";
    o["led1_setting"] = L.Led1Setting.Get(s);
    o["led2_setting"] = L.Led2Setting.Get(s);
    o["photo_sensor_on"] = L.PhotoSensorOn.Get(s);
    o["gps_on"] = L.GpsOn.Get(s);
    o["soft_start_on"] = L.SoftStartOn.Get(s);
    o["degradation_on"] = L.DegradationOn.Get(s);
    o["time_zone"] = L.TimeZone.Get(s);
    o["description"] = QString::fromStdString(Description(f));
    o["weekday"] = ScheduleJson(L.Weekday.Get(s), L.SchedulePoints, false);
    o["weekend"] = ScheduleJson(L.Weekend.Get(s), L.SchedulePoints, true);
    if (f.LayoutNew) {
        QJsonArray zones;
        for (size_t k = 0; k < records::TextBlockLayout::Zones; ++k)
            zones.append(QString::fromStdString(ZoneName(f, k)));
        o["zone_names"] = zones;
    }
    return o;
}

std::string FileErrorText(const files::FileError& error) {
    std::string text = files::FileProblemText(error.Problem, Language::English);
    // Each CRLF in the message becomes a single space, so the message fits on one line.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    return error.Detail.empty() ? text : text + " (" + error.Detail + ")";
}
