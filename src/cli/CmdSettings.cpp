// settings: a lamp's settings block (either layout) and, on newer lamps, its zone names;
// with --out, the same as a settings file.

#include "cli/Json.h"
#include "cli/LampBackup.h"
#include "cli/Session.h"
#include "cli/SettingsFileText.h"
#include "core/radio/Records.h"
#include "core/text/LampTime.h"
#include "platform/BinaryFile.h"

#include <cstdio>
#include <ostream>
#include <vector>

namespace {

using records::Schedule;

std::string Percent(uint16_t hundredths) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02u %%", hundredths / 100u, hundredths % 100u);
    return buf;
}

std::string Minutes(uint16_t m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u", m / 60u, m % 60u);
    return buf;
}

std::string OnOff(bool b) {
    return b ? "on" : "off";
}

std::string ScheduleText(ByteView s, size_t points) {
    std::string out = std::string(Schedule.AutoMode.Get(s) ? "auto" : "manual") +
                      (Schedule.WeekendEnabled.Get(s) ? ", enabled" : "") + ":";
    for (size_t k = 0; k < points; ++k) {
        const uint16_t t = Schedule.Time(k).Get(s), p = Schedule.Power(k).Get(s);
        out += " " + Minutes(t) + " " + Percent(p) + (k + 1 < points ? "," : "");
    }
    return out;
}

// --out FILE, taken out of the words before the lamp arguments are parsed.
bool TakeOutOption(CliContext& ctx, std::string& path) {
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        if (ctx.Args[i] != "--out") continue;
        if (i + 1 >= ctx.Args.size() || !path.empty()) {
            ctx.Err << "settings: --out needs one FILE\n";
            return false;
        }
        path = ctx.Args[i + 1];
        ctx.Args.erase(ctx.Args.begin() + std::ptrdiff_t(i),
                       ctx.Args.begin() + std::ptrdiff_t(i) + 2);
        --i;
    }
    return true;
}

// The lamp's settings as a settings file of its layout's version.
int SaveSettingsFile(CliContext& ctx, Session& session, const LampArgs& args,
                     const std::string& path) {
    const LampSettings lamp = TakeLampSettings(session.Worker());
    session.LeaveLamp();
    const std::vector<uint8_t> bytes = lamp.FileBytes();
    QString error;
    if (bytes.empty() || !platform::WriteBinaryFile(QString::fromStdString(path), bytes, error)) {
        ctx.Err << "settings: "
                << (bytes.empty() ? "the lamp's settings are incomplete" : error.toStdString())
                << "\n";
        return 1;
    }
    ctx.Out << "lamp " << SerialText(args.Address) << ": settings saved to " << path << " (version "
            << (lamp.LayoutNew ? 2 : 1) << ", " << bytes.size() << " bytes)\n";
    return 0;
}

int Settings(CliContext& ctx) {
    std::string outPath;
    if (!TakeOutOption(ctx, outPath)) return 2;
    LampArgs args;
    if (!ParseLampArgs(ctx, "settings", {"--json"}, args)) return 2;
    if (!outPath.empty() && args.Has("--json")) {
        ctx.Err << "settings: --out and --json do not go together\n";
        return 2;
    }
    Session session(ctx);
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin) || !session.OpenSettings())
        return 1;
    if (!outPath.empty()) return SaveSettingsFile(ctx, session, args, outPath);
    LampWorker& w = session.Worker();
    bool isNew;
    std::vector<uint8_t> block, texts;
    {
        WorkerHold hold(w);
        isNew = w.LayoutNew;
        const size_t at = isNew ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        block.assign(w.LampImage.begin() + at,
                     w.LampImage.begin() + at + records::SettingsFor(isNew).Size);
        texts.assign(w.LampImage.begin() + LampWorker::TextOffset,
                     w.LampImage.begin() + LampWorker::TextOffset + LampWorker::TextSize);
    }
    session.LeaveLamp();

    const bool json = args.Has("--json");
    const auto& L = records::SettingsFor(isNew);
    const ByteView s(block.data(), block.size());
    const std::string description = [&] {
        const std::string raw = L.Description.Get(s);
        return LampText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    }();
    std::vector<std::string> zones;
    if (isNew)
        for (size_t k = 0; k < records::TextBlockLayout::Zones; ++k)
            zones.push_back(
                LampText(texts.data() + 24 * (k + records::TextBlockLayout::FirstZone), 24));

    if (json) {
        QJsonObject o{{"serial", JsonText(SerialText(args.Address))},
                      {"layout", isNew ? "new" : "old"},
                      {"led1_setting", L.Led1Setting.Get(s)},
                      {"led2_setting", L.Led2Setting.Get(s)},
                      {"photo_sensor_on", L.PhotoSensorOn.Get(s)},
                      {"gps_on", L.GpsOn.Get(s)},
                      {"soft_start_on", L.SoftStartOn.Get(s)},
                      {"degradation_on", L.DegradationOn.Get(s)},
                      {"time_zone", L.TimeZone.Get(s)},
                      {"description", JsonText(description)},
                      {"state_code", L.StateCode.Get(s)},
                      {"lamp_clock", qint64(L.LampClock.Get(s))},
                      {"led1_temp", L.Led1Temp.Get(s)},
                      {"led2_temp", L.Led2Temp.Get(s)},
                      {"weekday", ScheduleJson(L.Weekday.Get(s), L.SchedulePoints, false)},
                      {"weekend", ScheduleJson(L.Weekend.Get(s), L.SchedulePoints, true)}};
        if (isNew) {
            QJsonArray names;
            for (const std::string& z : zones)
                names.append(JsonText(z));
            o.insert("zone_names", names);
        }
        PrintJson(ctx.Out, o);
        return 0;
    }
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"Layout", isNew ? "new (230 bytes)" : "old (142 bytes)"},
        {"Led1Setting", Percent(L.Led1Setting.Get(s))},
        {"Led2Setting", Percent(L.Led2Setting.Get(s))},
        {"PhotoSensorOn", OnOff(L.PhotoSensorOn.Get(s))},
        {"GpsOn", OnOff(L.GpsOn.Get(s))},
        {"SoftStartOn", OnOff(L.SoftStartOn.Get(s))},
        {"DegradationOn", OnOff(L.DegradationOn.Get(s))},
        {"TimeZone", std::to_string(L.TimeZone.Get(s))},
        {"Description", description},
        {"StateCode", std::to_string(L.StateCode.Get(s))},
        {"LampClock", std::to_string(L.LampClock.Get(s)) + " (" + DateText(L.LampClock.Get(s), 1) +
                          " " + TimeText(L.LampClock.Get(s)) + " UTC)"},
        {"Led1Temp", std::to_string(L.Led1Temp.Get(s))},
        {"Led2Temp", std::to_string(L.Led2Temp.Get(s))},
        {"Weekday", ScheduleText(L.Weekday.Get(s), L.SchedulePoints)},
        {"Weekend", ScheduleText(L.Weekend.Get(s), L.SchedulePoints)},
    };
    ctx.Out << "Serial: " << SerialText(args.Address) << "\n";
    for (const auto& [name, text] : rows)
        ctx.Out << name << ": " << text << "\n";
    for (size_t k = 0; k < zones.size(); ++k)
        ctx.Out << "Zone" << k + 1 << ": " << zones[k] << "\n";
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("settings", "settings SERIAL [--pin CODE] [--json | --out FILE.qsls]", Settings);
