// inventory: every lamp in reach with its information block, one row each; the lamps that
// cannot be read are listed with the reason, never dropped.

#include "cli/Fleet.h"
#include "core/radio/LampProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace {

using records::InfoBlock;

// Row is one scanned lamp. Serial, model, description and state come from the scan; the other
// values count only when Read is set, and Reason explains a lamp not read.
struct Row {
    std::string Serial, Model, Description, Firmware, Reason;
    int StateCode = 0;
    bool Read = false; // the information block came
    bool Fix = false;  // GPS coordinates valid
    double Latitude = 0, Longitude = 0;
    uint32_t UsedSeconds = 0, LifetimeSeconds = 0;
    double EnergyTotal = 0, EnergyYear = 0, EnergyMonth = 0, EnergyDay = 0;
    bool EnergyValid = false;
    int Critical = 0;
};

// Codes outside the three known states print as "state N".
std::string StateText(int code) {
    switch (code) {
    case lampstate::Normal:
        return "normal";
    case lampstate::Failure:
        return "failure";
    case lampstate::MaintenanceDue:
        return "maintenance due";
    default:
        return "state " + std::to_string(code);
    }
}

// A non-finite value gives an empty cell. Otherwise there are fixed decimals, so Number(1.23456,
// 3) gives "1.235".
std::string Number(double v, int decimals) {
    if (!std::isfinite(v)) return "";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A lamp's texts are outside input: a cell a spreadsheet would take for a formula is
// quoted as text, and separators are escaped.
std::string CsvCell(std::string s, bool text) {
    // Text cells starting with =, +, -, @, tab or CR get a leading apostrophe. Numeric columns
    // skip this, so a latitude of "-33.5" stays a number.
    if (text && !s.empty() && std::string("=+-@\t\r").find(s[0]) != std::string::npos)
        s.insert(s.begin(), '\'');
    // A cell containing a comma, quote, CR or LF is wrapped in quotes with inner quotes doubled,
    // so a"b,c becomes "a""b,c".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Setting Read here replaces the scan's model, description and state with the block's values.
void FillFromInfo(Row& row, ByteView b) {
    row.Read = true;
    row.Model = LampTextOf(InfoBlock.Model.Get(b));
    row.Description = LampTextOf(InfoBlock.Description.Get(b));
    row.Firmware = LampTextOf(InfoBlock.FirmwareVersion.Get(b));
    row.StateCode = InfoBlock.StateCode.Get(b);
    row.Fix = InfoBlock.CoordinatesValid.Get(b);
    // Coordinates are stored in millionths of a degree, so 50123456 becomes 50.123456.
    row.Latitude = InfoBlock.Latitude.Get(b) / 1e6;
    row.Longitude = InfoBlock.Longitude.Get(b) / 1e6;
    row.UsedSeconds = InfoBlock.UsedSeconds.Get(b);
    row.LifetimeSeconds = InfoBlock.LifetimeSeconds.Get(b);
    row.EnergyValid = InfoBlock.EnergyValid.Get(b) != 0;
    row.EnergyTotal = InfoBlock.EnergyTotal.Get(b);
    row.EnergyYear = InfoBlock.EnergyYear.Get(b);
    row.EnergyMonth = InfoBlock.EnergyMonth.Get(b);
    row.EnergyDay = InfoBlock.EnergyDay.Get(b);
    row.Critical = InfoBlock.CriticalCount.Get(b);
}

// text marks a column that gets formula quoting in CsvCell; get reads the cell from a Row.
struct Column {
    const char* name;
    bool text;
    std::string (*get)(const Row&);
};

// The CSV header and every line follow this order. Unread rows leave their value columns empty
// rather than showing zeros.
const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = {
        {"serial", true, [](const Row& r) { return r.Serial; }},
        {"model", true, [](const Row& r) { return r.Model; }},
        {"description", true, [](const Row& r) { return r.Description; }},
        {"firmware", true, [](const Row& r) { return r.Firmware; }},
        {"state", true, [](const Row& r) { return StateText(r.StateCode); }},
        {"latitude", false,
         [](const Row& r) { return r.Fix ? Number(r.Latitude, 6) : std::string(); }},
        {"longitude", false,
         [](const Row& r) { return r.Fix ? Number(r.Longitude, 6) : std::string(); }},
        {"used_hours", false,
         [](const Row& r) { return r.Read ? std::to_string(r.UsedSeconds / 3600) : ""; }},
        {"lifetime_hours", false,
         [](const Row& r) { return r.Read ? std::to_string(r.LifetimeSeconds / 3600) : ""; }},
        {"energy_total", false,
         [](const Row& r) { return r.EnergyValid ? Number(r.EnergyTotal, 3) : ""; }},
        {"energy_year", false,
         [](const Row& r) { return r.EnergyValid ? Number(r.EnergyYear, 3) : ""; }},
        {"energy_month", false,
         [](const Row& r) { return r.EnergyValid ? Number(r.EnergyMonth, 3) : ""; }},
        {"energy_day", false,
         [](const Row& r) { return r.EnergyValid ? Number(r.EnergyDay, 3) : ""; }},
        {"critical_events", false,
         [](const Row& r) { return r.Read ? std::to_string(r.Critical) : ""; }},
        {"read", false, [](const Row& r) { return std::string(r.Read ? "yes" : "no"); }},
        {"reason", true, [](const Row& r) { return r.Reason; }},
    };
    return columns;
}

// A row that was not read stops after "reason", so it has no firmware, position or counters. A
// read row has no "reason" key.
QJsonObject JsonRow(const Row& r) {
    QJsonObject o;
    o["serial"] = QString::fromStdString(r.Serial);
    o["model"] = QString::fromStdString(r.Model);
    o["description"] = QString::fromStdString(r.Description);
    o["state"] = QString::fromStdString(StateText(r.StateCode));
    o["state_code"] = r.StateCode;
    o["read"] = r.Read;
    if (!r.Read) {
        o["reason"] = QString::fromStdString(r.Reason);
        return o;
    }
    o["firmware"] = QString::fromStdString(r.Firmware);
    if (r.Fix) {
        o["latitude"] = r.Latitude;
        o["longitude"] = r.Longitude;
    } else {
        o["latitude"] = QJsonValue::Null;
        o["longitude"] = QJsonValue::Null;
    }
    // Hours are whole hours, truncated: 7199 seconds gives 1.
    o["used_hours"] = qint64(r.UsedSeconds / 3600);
    o["lifetime_hours"] = qint64(r.LifetimeSeconds / 3600);
    // The energy keys are omitted entirely when the counters are not valid or the total is not
    // finite.
    if (r.EnergyValid && std::isfinite(r.EnergyTotal)) {
        o["energy_total"] = r.EnergyTotal;
        o["energy_year"] = r.EnergyYear;
        o["energy_month"] = r.EnergyMonth;
        o["energy_day"] = r.EnergyDay;
    }
    o["critical_events"] = r.Critical;
    return o;
}

// GeoJSON (RFC 7946): positions are [longitude, latitude].
QJsonObject GeoJson(const std::vector<Row>& rows) {
    // Only lamps that were read and have a GPS fix become features; every other lamp is left out
    // of the collection.
    QJsonArray features;
    for (const Row& r : rows) {
        if (!r.Read || !r.Fix) continue;
        QJsonObject properties;
        properties["serial"] = QString::fromStdString(r.Serial);
        properties["model"] = QString::fromStdString(r.Model);
        properties["description"] = QString::fromStdString(r.Description);
        properties["state"] = QString::fromStdString(StateText(r.StateCode));
        properties["firmware"] = QString::fromStdString(r.Firmware);
        QJsonObject geometry{{"type", "Point"},
                             {"coordinates", QJsonArray{r.Longitude, r.Latitude}}};
        features.append(
            QJsonObject{{"type", "Feature"}, {"geometry", geometry}, {"properties", properties}});
    }
    return QJsonObject{{"type", "FeatureCollection"}, {"features", features}};
}

int Inventory(CliContext& ctx) {
    int seconds = 3;
    std::string format = "table";
    PinBook pins;
    // Only one format option is allowed. --seconds or --pin without a following value falls
    // through to "bad argument".
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        const std::string& a = ctx.Args[i];
        if (a == "--csv" || a == "--json" || a == "--geojson") {
            if (format != "table") {
                ctx.Err << "inventory: give one of --csv, --json, --geojson\n";
                return 2;
            }
            // The format name is stored without its dashes, as "csv", "json" or "geojson".
            format = a.substr(2);
        } else if (a == "--seconds" && i + 1 < ctx.Args.size()) {
            if (!ParseSeconds(ctx.Args[++i], seconds)) {
                ctx.Err << "inventory: --seconds takes a whole number from 1 to 3600\n";
                return 2;
            }
        } else if (a == "--pin" && i + 1 < ctx.Args.size()) {
            if (!ParsePinArgument(ctx, "inventory", ctx.Args[++i], pins)) return 2;
        } else {
            ctx.Err << "inventory: bad argument \"" << a << "\"\n";
            return 2;
        }
    }

    StopSignals stops;
    // The session's messages become the rows' reasons; they reach stderr only when the
    // transceiver itself fails.
    std::ostringstream sessionErr;
    // This context is a copy whose Err points at sessionErr, so per-lamp session messages are
    // captured for the rows instead of reaching stderr.
    CliContext quiet{.Device = ctx.Device,
                     .Constants = ctx.Constants,
                     .Args = {},
                     .Out = ctx.Out,
                     .Err = sessionErr};
    Session session(quiet);
    // If the transceiver cannot be opened, the buffered messages are passed on to stderr.
    if (!session.Open()) {
        ctx.Err << sessionErr.str();
        return 1;
    }
    const auto found = ScanLamps(session, seconds);
    FleetProgress progress(ctx, found.size());
    std::vector<Row> rows;
    bool transceiverLost = false;
    for (size_t i = 0; i < found.size(); ++i) {
        const auto& lamp = found[i];
        Row row;
        row.Serial = lamp.Serial;
        row.Model = LampTextOf(lamp.Model);
        row.Description = LampTextOf(lamp.Description);
        row.StateCode = lamp.StateCode;
        // A lamp without the PIN mark takes the default code; a given one is for the others.
        const std::string pin = lamp.Pin ? pins.For(lamp.Serial) : std::string();
        // The checks run in priority order: a stop signal, an earlier transceiver loss, a busy
        // lamp, then a missing PIN. Each of them records a reason without contacting the lamp.
        if (stops.Count() > 0) {
            row.Reason = "not read: interrupted";
        } else if (transceiverLost) {
            row.Reason = "not read: the transceiver was lost";
        } else if (lamp.Busy) {
            row.Reason = "busy: in a session with another transceiver";
        } else if (lamp.Pin && pin.empty()) {
            row.Reason = "protected by a PIN (give it with --pin)";
        } else {
            progress.StartLamp(i, lamp.Serial, "reading");
            // The buffer is cleared so that Reason reflects only this lamp's session messages.
            sessionErr.str({});
            if (session.OpenLamp(lamp.Address, pin)) {
                std::array<uint8_t, LampWorker::InfoSize> block{};
                {
                    WorkerHold hold(session.Worker());
                    std::copy_n(session.Worker().LampImage.begin() + LampWorker::InfoOffset,
                                block.size(), block.begin());
                }
                session.LeaveLamp();
                FillFromInfo(row, ByteView(block.data(), block.size()));
            } else {
                // Two known session messages are rewritten into shorter reasons. Any other message
                // is kept as ReasonOf returns it.
                row.Reason = ReasonOf(sessionErr.str());
                if (row.Reason.find("refused the access code") != std::string::npos)
                    row.Reason = "protected by a PIN: the code given was refused";
                else if (row.Reason.find("is not answering") != std::string::npos)
                    row.Reason = "silent: did not answer the session request";
                // Once set, this stays true, because later lamps stop at the transceiverLost check
                // above and never reach this line.
                transceiverLost = sessionErr.str().find("transceiver") != std::string::npos;
            }
            // FleetStep is optional and is called once for each lamp that was actually tried.
            if (ctx.FleetStep) ctx.FleetStep("lamp-done");
        }
        rows.push_back(std::move(row));
    }
    progress.EndLamp();

    if (format == "json" || format == "geojson") {
        QJsonDocument doc;
        if (format == "geojson") {
            doc = QJsonDocument(GeoJson(rows));
        } else {
            QJsonArray all;
            for (const Row& r : rows)
                all.append(JsonRow(r));
            doc = QJsonDocument(all);
        }
        ctx.Out << doc.toJson(QJsonDocument::Indented).toStdString();
    } else if (format == "csv") {
        std::string header;
        for (const Column& c : Columns())
            header += (header.empty() ? "" : ",") + std::string(c.name);
        ctx.Out << header << "\n";
        for (const Row& r : rows) {
            std::string line;
            // Cells follow the header's column order, each escaped according to its column's text
            // flag.
            for (size_t k = 0; k < Columns().size(); ++k)
                line += (k ? "," : "") + CsvCell(Columns()[k].get(r), Columns()[k].text);
            ctx.Out << line << "\n";
        }
    } else {
        // The table shows "-" for values that are unknown, because the lamp was not read or has no
        // GPS fix.
        std::vector<std::vector<std::string>> table = {{"SERIAL", "MODEL", "FIRMWARE", "STATE",
                                                        "POSITION", "USED H", "CRITICAL",
                                                        "DESCRIPTION", "NOTE"}};
        for (const Row& r : rows)
            table.push_back({r.Serial, r.Model, r.Firmware, StateText(r.StateCode),
                             r.Fix ? Number(r.Latitude, 6) + " " + Number(r.Longitude, 6) : "-",
                             r.Read ? std::to_string(r.UsedSeconds / 3600) : "-",
                             r.Read ? std::to_string(r.Critical) : "-", r.Description, r.Reason});
        PrintTable(ctx.Out, table);
    }
    // Exit status 0 requires every row to have been read and no stop signal. With no lamps found,
    // all_of is true and the status is 0.
    const bool all = std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.Read; });
    return all && stops.Count() == 0 ? 0 : 1;
}

// The help text is printed by the command framework together with the usage line below.
constexpr char kHelp[] =
    "Scans for --seconds (default 3), then opens each free lamp in turn and reads its\n"
    "information block: model, serial, description, firmware, state, GPS position,\n"
    "hours used and lifetime, energy counters and critical events. Lamps that are busy,\n"
    "behind an unknown PIN or silent are listed with the reason.\n"
    "  --pin CODE|FILE  the first access code for every lamp, or a file of SERIAL CODE\n"
    "                   lines readable by its owner only (chmod 600)\n"
    "  --csv, --json    one row or object per lamp\n"
    "  --geojson        the lamps with a GPS fix as a GeoJSON FeatureCollection\n"
    "Ctrl+C stops before the next lamp; the lamps not read are listed as interrupted.\n"
    "Exit status 0 when every lamp found was read.\n";

} // namespace

DOROZ_CLI_COMMAND_HELP("inventory",
                       "inventory [--seconds N] [--pin CODE|FILE] [--csv|--json|--geojson]", kHelp,
                       Inventory);
