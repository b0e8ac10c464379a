// settings: a lamp's settings block (either layout) and, on newer lamps, its zone names;
// with --out, the same as a settings file.

#include "cli/LampBackup.h"
#include "cli/Session.h"
#include "core/radio/Records.h"
#include "core/text/LampTime.h"
#include "platform/BinaryFile.h"

#include <cstdio>
#include <ostream>
#include <vector>

namespace {

using records::Schedule;

// Splits the hundredths into whole and fractional parts: 1234 becomes "12.34 %", and 5 becomes
// "0.05 %".
std::string Percent(uint16_t hundredths) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02u %%", hundredths / 100u, hundredths % 100u);
    return buf;
}

// Splits a count of minutes into hours and minutes: 90 becomes "01:30", and 1500 becomes "25:00"
// (hours are not wrapped).
std::string Minutes(uint16_t m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u", m / 60u, m % 60u);
    return buf;
}

// JSON gets the literals true and false; plain output gets on and off.
std::string Bool(bool b, bool json) {
    return json ? (b ? "true" : "false") : (b ? "on" : "off");
}

// JSON output is {"Flags": n, "Points": [[t, p], ...]} with raw numbers. Plain output reads, for
// example, "auto, enabled: 06:00 50.00 %, 22:00 0.00 %". The number of points comes from the
// caller (the layout's SchedulePoints), not from the block itself.
std::string ScheduleText(ByteView s, size_t points, bool json) {
    std::string out =
        json ? "{\"Flags\": " + std::to_string(Schedule.Flags.Get(s)) + ", \"Points\": ["
             : std::string(Schedule.AutoMode.Get(s) ? "auto" : "manual") +
                   (Schedule.WeekendEnabled.Get(s) ? ", enabled" : "") + ":";
    for (size_t k = 0; k < points; ++k) {
        const uint16_t t = Schedule.Time(k).Get(s), p = Schedule.Power(k).Get(s);
        // JSON puts a comma before every point except the first; plain text puts one after every
        // point except the last.
        if (json)
            out += (k ? ", [" : "[") + std::to_string(t) + ", " + std::to_string(p) + "]";
        else
            out += " " + Minutes(t) + " " + Percent(p) + (k + 1 < points ? "," : "");
    }
    // Only the JSON form needs closing brackets for the point array and the object.
    return json ? out + "]}" : out;
}

// --out FILE, taken out of the words before the lamp arguments are parsed.
bool TakeOutOption(CliContext& ctx, std::string& path) {
    // After the two words are erased, the next word has moved to index i, so --i makes the loop
    // look at it. When i is 0, the unsigned decrement wraps around and the ++i returns it to 0.
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        if (ctx.Args[i] != "--out") continue;
        // The caller passes an empty path, so a non-empty path here means --out was given twice. A
        // trailing --out with no FILE is refused the same way.
        if (i + 1 >= ctx.Args.size() || !path.empty()) {
            ctx.Err << "settings: --out needs one FILE\n";
            return false;
        }
        path = ctx.Args[i + 1];
        // Both words are removed so that ParseLampArgs, which allows only --json as an extra
        // option, never sees them.
        ctx.Args.erase(ctx.Args.begin() + std::ptrdiff_t(i),
                       ctx.Args.begin() + std::ptrdiff_t(i) + 2);
        --i;
    }
    return true;
}

// The lamp's settings as a settings file of its layout's version.
int SaveSettingsFile(CliContext& ctx, Session& session, const LampArgs& args,
                     const std::string& path) {
    // The settings are taken while the lamp is still open; after LeaveLamp, only this copy is
    // used.
    const LampSettings lamp = TakeLampSettings(session.Worker());
    session.LeaveLamp();
    const std::vector<uint8_t> bytes = lamp.FileBytes();
    QString error;
    // Empty bytes stop the command before any write is tried, so `error` is read only when the
    // write itself failed.
    if (bytes.empty() || !platform::WriteBinaryFile(QString::fromStdString(path), bytes, error)) {
        ctx.Err << "settings: "
                << (bytes.empty() ? "the lamp's settings are incomplete" : error.toStdString())
                << "\n";
        return 1;
    }
    // The printed version is 2 for the new layout and 1 for the old one, the same choice as
    // LayoutNew.
    ctx.Out << "lamp " << SerialText(args.Address) << ": settings saved to " << path << " (version "
            << (lamp.LayoutNew ? 2 : 1) << ", " << bytes.size() << " bytes)\n";
    return 0;
}

// Exit status is 2 for bad arguments, 1 when the transceiver, lamp or settings cannot be opened or
// the file cannot be written, and 0 otherwise. The --out option has to be removed before the lamp
// arguments are parsed.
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
    // The three opens run in this order, and the first failure ends the command with status 1.
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin) || !session.OpenSettings())
        return 1;
    if (!outPath.empty()) return SaveSettingsFile(ctx, session, args, outPath);
    LampWorker& w = session.Worker();
    bool isNew;
    std::vector<uint8_t> block, texts;
    {
        // Everything taken from the worker is copied inside this scope, while `hold` lives; the
        // parsing and printing below use only these copies.
        WorkerHold hold(w);
        isNew = w.LayoutNew;
        // The block's offset and size both depend on the layout; the Layout row below gives the
        // sizes as 230 and 142 bytes.
        const size_t at = isNew ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        block.assign(w.LampImage.begin() + at,
                     w.LampImage.begin() + at + records::SettingsFor(isNew).Size);
        // The text area is copied for both layouts, but only the new layout reads zone names from
        // it.
        texts.assign(w.LampImage.begin() + LampWorker::TextOffset,
                     w.LampImage.begin() + LampWorker::TextOffset + LampWorker::TextSize);
    }
    // The lamp is left before any formatting, since nothing below needs it.
    session.LeaveLamp();

    const bool json = args.Has("--json");
    const auto& L = records::SettingsFor(isNew);
    const ByteView s(block.data(), block.size());
    // Raw description bytes go through LampText, the same conversion that LampTextOf in Fleet.cpp
    // applies to lamp text.
    const std::string description = [&] {
        const std::string raw = L.Description.Get(s);
        return LampText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    }();
    std::vector<std::string> zones;
    // Each zone name is a 24-byte slot, counted from slot FirstZone; zone k starts at byte 24 × (k
    // + FirstZone) of the text area.
    if (isNew)
        for (size_t k = 0; k < records::TextBlockLayout::Zones; ++k)
            zones.push_back(
                LampText(texts.data() + 24 * (k + records::TextBlockLayout::FirstZone), 24));

    // Each row carries both renderings, so one table drives both outputs and keeps their order the
    // same.
    struct Row {
        const char* name;
        std::string plain, json;
    };
    const std::vector<Row> rows = {
        {"Layout", isNew ? "new (230 bytes)" : "old (142 bytes)", isNew ? "\"new\"" : "\"old\""},
        {"Led1Setting", Percent(L.Led1Setting.Get(s)), std::to_string(L.Led1Setting.Get(s))},
        {"Led2Setting", Percent(L.Led2Setting.Get(s)), std::to_string(L.Led2Setting.Get(s))},
        {"PhotoSensorOn", Bool(L.PhotoSensorOn.Get(s), false), Bool(L.PhotoSensorOn.Get(s), true)},
        {"GpsOn", Bool(L.GpsOn.Get(s), false), Bool(L.GpsOn.Get(s), true)},
        {"SoftStartOn", Bool(L.SoftStartOn.Get(s), false), Bool(L.SoftStartOn.Get(s), true)},
        {"DegradationOn", Bool(L.DegradationOn.Get(s), false), Bool(L.DegradationOn.Get(s), true)},
        {"TimeZone", std::to_string(L.TimeZone.Get(s)), std::to_string(L.TimeZone.Get(s))},
        {"Description", description, JsonString(description)},
        {"StateCode", std::to_string(L.StateCode.Get(s)), std::to_string(L.StateCode.Get(s))},
        {"LampClock",
         std::to_string(L.LampClock.Get(s)) + " (" + DateText(L.LampClock.Get(s), 1) + " " +
             TimeText(L.LampClock.Get(s)) + " UTC)",
         std::to_string(L.LampClock.Get(s))},
        {"Led1Temp", std::to_string(L.Led1Temp.Get(s)), std::to_string(L.Led1Temp.Get(s))},
        {"Led2Temp", std::to_string(L.Led2Temp.Get(s)), std::to_string(L.Led2Temp.Get(s))},
        {"Weekday", ScheduleText(L.Weekday.Get(s), L.SchedulePoints, false),
         ScheduleText(L.Weekday.Get(s), L.SchedulePoints, true)},
        {"Weekend", ScheduleText(L.Weekend.Get(s), L.SchedulePoints, false),
         ScheduleText(L.Weekend.Get(s), L.SchedulePoints, true)},
    };
    // JSON output is a single-line object: Serial first, then the rows in table order, with
    // ZoneNames only for the new layout.
    if (json) {
        ctx.Out << "{\"Serial\": " << JsonString(SerialText(args.Address));
        for (const Row& r : rows)
            ctx.Out << ", \"" << r.name << "\": " << r.json;
        if (isNew) {
            ctx.Out << ", \"ZoneNames\": [";
            for (size_t k = 0; k < zones.size(); ++k)
                ctx.Out << (k ? ", " : "") << JsonString(zones[k]);
            ctx.Out << "]";
        }
        ctx.Out << "}\n";
    } else {
        // Plain output writes one "Name: value" line per row, then the zones numbered from 1; the
        // zone list is empty for the old layout.
        ctx.Out << "Serial: " << SerialText(args.Address) << "\n";
        for (const Row& r : rows)
            ctx.Out << r.name << ": " << r.plain << "\n";
        for (size_t k = 0; k < zones.size(); ++k)
            ctx.Out << "Zone" << k + 1 << ": " << zones[k] << "\n";
    }
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("settings", "settings SERIAL [--pin CODE] [--json | --out FILE.qsls]", Settings);
