// info: a lamp's information block, as the lamp information screen reads it.

#include "cli/Json.h"
#include "cli/Session.h"
#include "core/radio/Records.h"
#include "core/text/LampTime.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using records::InfoBlock;

// Field describes one information-block value. kind selects which getter is set: text for Text,
// number for Integer, Real and Date.
struct Field {
    const char* name;
    enum Kind { Text, Integer, Real, Date } kind;
    std::function<std::string(ByteView)> text; // Text: UTF-8
    std::function<double(ByteView)> number;    // the others
};

// A template, so any record type whose Get returns a number can be wrapped. The value is widened
// to double for both output forms.
template <typename F> Field Number(const char* name, Field::Kind kind, F field) {
    return {name, kind, {}, [field](ByteView b) { return static_cast<double>(field.Get(b)); }};
}

// The record's raw bytes go through LampText, so the text getter always returns UTF-8.
Field TextField(const char* name, records::Text field) {
    return {name,
            Field::Text,
            [field](ByteView b) {
                const std::string raw = field.Get(b);
                return LampText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
            },
            {}};
}

// The list is built once, on the first call. Its order is the output order for both the plain and
// the JSON form.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        TextField("Model", InfoBlock.Model),
        Number("ManufactureDate", Field::Date, InfoBlock.ManufactureDate),
        Number("Longitude", Field::Integer, InfoBlock.Longitude),
        Number("Latitude", Field::Integer, InfoBlock.Latitude),
        TextField("FirmwareDate", InfoBlock.FirmwareDate),
        TextField("FirmwareTime", InfoBlock.FirmwareTime),
        TextField("FirmwareVersion", InfoBlock.FirmwareVersion),
        Number("EnergyTotal", Field::Real, InfoBlock.EnergyTotal),
        Number("EnergyDay", Field::Real, InfoBlock.EnergyDay),
        Number("EnergyMonth", Field::Real, InfoBlock.EnergyMonth),
        Number("EnergyYear", Field::Real, InfoBlock.EnergyYear),
        Number("EnergyValid", Field::Integer, InfoBlock.EnergyValid),
        Number("Led1Percent", Field::Integer, InfoBlock.Led1Percent),
        Number("Led1Power", Field::Real, InfoBlock.Led1Power),
        Number("Led2Percent", Field::Integer, InfoBlock.Led2Percent),
        Number("Led2Power", Field::Real, InfoBlock.Led2Power),
        Number("StateFlags", Field::Integer, InfoBlock.StateFlags),
        Number("PositionFlags", Field::Integer, InfoBlock.PositionFlags),
        Number("InstallDate", Field::Date, InfoBlock.InstallDate),
        TextField("Description", InfoBlock.Description),
        Number("NextServiceDate", Field::Date, InfoBlock.NextServiceDate),
        Number("UsedSeconds", Field::Integer, InfoBlock.UsedSeconds),
        Number("LifetimeSeconds", Field::Integer, InfoBlock.LifetimeSeconds),
        Number("Led1Temp", Field::Integer, InfoBlock.Led1Temp),
        Number("Led2Temp", Field::Integer, InfoBlock.Led2Temp),
        Number("Illumination", Field::Real, InfoBlock.Illumination),
        Number("CriticalCount", Field::Integer, InfoBlock.CriticalCount),
        Number("NewRecords", Field::Integer, InfoBlock.NewRecords),
        Number("JournalExtended", Field::Integer, InfoBlock.JournalExtended),
    };
    return fields;
}

std::string Plain(const Field& f, ByteView b) {
    switch (f.kind) {
    case Field::Text:
        return f.text(b);
    case Field::Real:
        return RealText(f.number(b));
    // A date prints as its raw number followed by DateText of it in parentheses. In JSON, the
    // default branch below gives only the raw number.
    case Field::Date: {
        const auto v = static_cast<int64_t>(f.number(b));
        return std::to_string(v) + " (" + DateText(v, 1) + ")";
    }
    default:
        // Integer values are cast back from double to int64 for printing, so no decimal point
        // appears.
        return std::to_string(static_cast<int64_t>(f.number(b)));
    }
}

QJsonValue Json(const Field& f, ByteView b) {
    switch (f.kind) {
    case Field::Text:
        return JsonText(f.text(b));
    case Field::Real:
        return JsonNumber(f.number(b));
    default:
        // Integer and Date fields become JSON integers. Only Real fields go through JsonNumber.
        return static_cast<qint64>(f.number(b));
    }
}

int Info(CliContext& ctx) {
    LampArgs args;
    if (!ParseLampArgs(ctx, "info", {"--json"}, args)) return 2;
    Session session(ctx);
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin)) return 1;
    // The block is copied out under the hold and the lamp is left before printing, so the output
    // depends only on this copy.
    std::array<uint8_t, LampWorker::InfoSize> block;
    {
        WorkerHold hold(session.Worker());
        std::copy_n(session.Worker().LampImage.begin() + LampWorker::InfoOffset, block.size(),
                    block.begin());
    }
    session.LeaveLamp();

    const ByteView b(block.data(), block.size());
    if (args.Has("--json")) {
        // The serial comes from the command argument rather than the block, and it is written
        // first.
        QJsonObject o{{"serial", JsonText(SerialText(args.Address))}};
        for (const Field& f : Fields())
            o.insert(JsonKey(f.name), Json(f, b));
        PrintJson(ctx.Out, o);
    } else {
        ctx.Out << "Serial: " << SerialText(args.Address) << "\n";
        for (const Field& f : Fields())
            ctx.Out << f.name << ": " << Plain(f, b) << "\n";
    }
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("info", "info SERIAL [--pin CODE] [--json]", Info);
