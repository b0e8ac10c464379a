// service: a lamp's service block, decoded; the sun angles also as minutes around the
// reference sunsets on the lamp's date at its place.

#include "cli/ServiceAccess.h"
#include "core/radio/Records.h"
#include "core/text/LampTime.h"
#include "core/text/SunMinutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

// Worker time for entering the service settings.
constexpr int64_t kOpenTimeoutMs = 60000;

using records::ServiceBlock;

} // namespace

// Takes every "name value" pair out of ctx.Args, so later argument parsing never sees it, and puts
// the value into value. It fails if the name is the last argument, or if value is already set,
// whether from an earlier match or on entry. After the erase, --i makes the loop look again at the
// index that now holds the next argument.
bool TakeOption(CliContext& ctx, const char* command, const char* name,
                std::optional<std::string>& value) {
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        if (ctx.Args[i] != name) continue;
        if (i + 1 >= ctx.Args.size()) {
            ctx.Err << command << ": " << name << " needs a value\n";
            return false;
        }
        if (value) {
            ctx.Err << command << ": " << name << " is given twice\n";
            return false;
        }
        value = ctx.Args[i + 1];
        ctx.Args.erase(ctx.Args.begin() + static_cast<std::ptrdiff_t>(i),
                       ctx.Args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return true;
}

// Starts from the code in ctx.Constants and lets a typed code replace it. It copies the code into
// the worker, asks the worker to enter the service settings, then waits up to kOpenTimeoutMs for
// MsgServiceOpenDone. Only ResultDone counts as success.
bool OpenService(Session& session, CliContext& ctx, const std::optional<std::string>& serviceCode) {
    std::array<uint8_t, 16> code = ctx.Constants.ServiceCode;
    // An empty code, or one that starts with a space, keeps the default code. Any other code must
    // pass TypedCode.
    if (serviceCode && !serviceCode->empty() && serviceCode->front() != ' ' &&
        !TypedCode(*serviceCode, code)) {
        ctx.Err << "doroz-cli: a service code has 1 to 16 characters\n";
        return false;
    }
    LampWorker& w = session.Worker();
    {
        WorkerHold hold(w);
        // The service code goes into the second 16 bytes of AccessCodes, indices 16 to 31.
        std::copy(code.begin(), code.end(), w.AccessCodes.begin() + 16);
    }
    // Zeroes the local copy once the worker has its own, so the code does not stay in this stack
    // frame.
    code.fill(0);
    if (!w.RequestState(WorkerState::OpenService, &session)) {
        ctx.Err << "doroz-cli: the worker is busy\n";
        return false;
    }
    const auto ev = session.WaitFor({MsgServiceOpenDone}, kOpenTimeoutMs);
    if (ev && ev->WParam == ResultDone) return true;
    // A timeout or ResultNoReceiver is reported as a failure to open. Every other result is
    // reported as a refusal.
    if (!ev || ev->WParam == ResultNoReceiver)
        ctx.Err << "doroz-cli: the lamp's service settings could not be opened\n";
    else
        ctx.Err << "doroz-cli: the lamp refused the service code (or did not answer)\n";
    return false;
}

namespace {

// A single-precision lamp value without the noise of its binary form.
double Real(float v) {
    // Rounds to four decimals. For example, 0.1f widens to 0.10000000149..., which becomes 0.1
    // again.
    return std::round(static_cast<double>(v) * 1e4) / 1e4;
}

// One integer per profile point, read by index from the profile bytes in point order.
QJsonArray Points(ByteView profile) {
    QJsonArray a;
    for (size_t i = 0; i < records::ServiceBlockLayout::ProfilePoints; ++i)
        a.append(records::ServiceBlockLayout::ProfilePoint(i).Get(profile));
    return a;
}

// The --service-code pair is taken out of the arguments first, so ParseLampArgs sees only the lamp
// arguments and --json. Each opening step in the chain below runs only if the one before it
// succeeded.
int Service(CliContext& ctx) {
    std::optional<std::string> serviceCode;
    if (!TakeOption(ctx, "service", "--service-code", serviceCode)) return 2;
    LampArgs args;
    if (!ParseLampArgs(ctx, "service", {"--json"}, args)) return 2;
    Session session(ctx);
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin) || !session.OpenSettings() ||
        !OpenService(session, ctx, serviceCode))
        return 1;
    LampWorker& w = session.Worker();
    std::vector<uint8_t> block;
    SunLocation where;
    {
        WorkerHold hold(w);
        // The service block, place and date are all read under one hold, so they come from the
        // same image. After that the lamp is left, and everything below works on these copies.
        block.assign(w.LampImage.begin() + LampWorker::ServiceOffset,
                     w.LampImage.begin() + LampWorker::ServiceOffset + LampWorker::ServiceSize);
        // The place and date of the settings block, as the service screen takes them.
        const bool isNew = w.LayoutNew;
        // Which settings layout applies, and where it sits in the image, depends on LayoutNew.
        const auto& L = records::SettingsFor(isNew);
        const ByteView s(w.LampImage.data() + (isNew ? LampWorker::SettingsNewOffset
                                                     : LampWorker::SettingsOldOffset),
                         L.Size);
        where.LongitudeMicro = L.Longitude.Get(s);
        where.LatitudeMicro = L.Latitude.Get(s);
        // The date given to the sun calculation is the lamp clock stored in the settings block,
        // not the computer's date.
        const LampDateTime d = SecondsToDateTime(L.LampClock.Get(s));
        where.Day = d.Day;
        where.Month = d.Month;
        where.Year = d.Year;
    }
    session.LeaveLamp();

    const ByteView b(block.data(), block.size());
    const uint16_t slope = ServiceBlock.Slope.Get(b);
    QJsonObject o;
    o["serial"] = QString::fromStdString(SerialText(args.Address));
    o["sun_angle_1"] = Real(ServiceBlock.SunAngle1.Get(b));
    o["sun_angle_2"] = Real(ServiceBlock.SunAngle2.Get(b));
    SunMinutes sun;
    // The raw float angles, not the rounded values, go to SunAngleToMinutes. Here k = 0 or 1
    // selects the reference sunset. An empty result becomes JSON null, which the text output
    // prints as "-".
    const float angles[2] = {ServiceBlock.SunAngle1.Get(b), ServiceBlock.SunAngle2.Get(b)};
    for (int k = 0; k < 2; ++k) {
        const auto m = sun.SunAngleToMinutes(angles[k], k, where);
        o[QStringLiteral("sun_angle_%1_minutes").arg(k + 1)] = m ? QJsonValue(*m) : QJsonValue();
    }
    o["sun_date"] = QString::asprintf("%04d-%02d-%02d", where.Year, where.Month, where.Day);
    o["min_illuminance"] = Real(ServiceBlock.MinIllumination.Get(b));
    o["normal_illuminance"] = Real(ServiceBlock.NormalIllumination.Get(b));
    // The window is stored in hundredths of a percent, so 1250 gives 12.5.
    o["adjustment_window_percent"] = ServiceBlock.AdjustmentWindow.Get(b) / 100.0;
    o["switch_off_allowed"] = ServiceBlock.SwitchOffAllowed.Get(b) != 0;
    o["profile_1"] = Points(ServiceBlock.Profile1.Get(b));
    o["profile_2"] = Points(ServiceBlock.Profile2.Get(b));
    o["min_power_percent"] = ServiceBlock.MinPower.Get(b) / 100.0;
    o["critical_temp"] = ServiceBlock.CriticalTemp.Get(b);
    o["slope"] = slope;
    // The seconds are 10000 / slope, so slope 200 gives 50 seconds. A slope of 0 yields 0 instead
    // of a division by zero.
    o["switch_on_seconds"] = slope == 0 ? 0.0 : 10000.0 / slope;
    o["maintenance_days"] = ServiceBlock.MaintenanceInterval.Get(b);
    o["switch_off_temp"] = ServiceBlock.SwitchOffTemp.Get(b);
    o["nominal_power_1"] = Real(ServiceBlock.NominalPower1.Get(b));
    o["nominal_power_2"] = Real(ServiceBlock.NominalPower2.Get(b));
    o["glass_darkening"] = Real(ServiceBlock.GlassDarkening.Get(b));

    if (args.Has("--json")) {
        ctx.Out << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return 0;
    }
    // The same keys, one a line, in the order above.
    const char* const order[] = {"serial",
                                 "sun_angle_1",
                                 "sun_angle_1_minutes",
                                 "sun_angle_2",
                                 "sun_angle_2_minutes",
                                 "sun_date",
                                 "min_illuminance",
                                 "normal_illuminance",
                                 "adjustment_window_percent",
                                 "switch_off_allowed",
                                 "profile_1",
                                 "profile_2",
                                 "min_power_percent",
                                 "critical_temp",
                                 "slope",
                                 "switch_on_seconds",
                                 "maintenance_days",
                                 "switch_off_temp",
                                 "nominal_power_1",
                                 "nominal_power_2",
                                 "glass_darkening"};
    // Formats each value by its JSON type: arrays as space-separated integers, booleans as yes or
    // no, null as "-", strings unchanged, and numbers with up to six significant digits (1234567
    // prints as 1.23457e+06).
    for (const char* key : order) {
        const QJsonValue v = o.value(QLatin1String(key));
        std::string text;
        if (v.isArray()) {
            for (const QJsonValue& p : v.toArray())
                text += (text.empty() ? "" : " ") + std::to_string(p.toInt());
        } else if (v.isBool()) {
            text = v.toBool() ? "yes" : "no";
        } else if (v.isNull()) {
            text = "-";
        } else if (v.isString()) {
            text = v.toString().toStdString();
        } else {
            text = QString::number(v.toDouble(), 'g', 6).toStdString();
        }
        ctx.Out << key << ": " << text << "\n";
    }
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("service", "service SERIAL [--pin CODE] [--service-code CODE] [--json]", Service);
