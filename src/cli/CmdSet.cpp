// set: changes settings of a lamp the way the settings screen does (the wanted value into
// the worker's edit image, its change flag raised) and returns once the lamp reports every
// value back, or fails naming the values it did not take.

#include "cli/Session.h"
#include "core/radio/Records.h"
#include "core/text/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// How long the lamp may take to report every value back (worker time). A value it refuses
// is given up by the worker after three refusals or ten unconfirmed passes.
constexpr int64_t ConfirmTimeoutMs = 60 * 1000;

// One NAME=VALUE request. It keeps the name and text as typed for messages, the pending-flag byte
// and bit that make the worker send the value, and the writer that puts the parsed value into the
// edit image.
struct Change {
    std::string name, text;
    int flagByte = 0;
    uint8_t flagBit = 0;
    // Writes the value into the settings block of the edit image.
    std::function<void(MutableByteView, const records::SettingsLayout&)> write;
};

// Matches are exact and case-sensitive. Both branches return true after assigning on. Any other
// word returns false and leaves on untouched.
bool ParseSwitch(const std::string& v, bool& on) {
    for (const char* t : {"on", "1", "yes", "true"})
        if (v == t) return on = true;
    for (const char* f : {"off", "0", "no", "false"})
        if (v == f) return !(on = false);
    return false;
}

// "80", "80.5", "12.25": percent with at most two decimals, 0..100, as percent x 100.
bool ParsePercent(const std::string& v, uint16_t& out) {
    // Plain decimals only: strtod would also take "0x10" or "1e1".
    if (v.find_first_not_of("0123456789.") != std::string::npos) return false;
    // "80.5" gives 8050. An empty string is refused. "." or "1.2.3" leave end on a non-null
    // character and are refused too.
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (v.empty() || !end || *end || !std::isfinite(d) || d < 0 || d > 100) return false;
    const double hundredths = d * 100;
    // The tolerance absorbs binary error: "80.05" times 100 gives about 8004.9999999, which rounds
    // to 8005. "12.345" gives 1234.5, which is more than two decimals and is refused.
    if (std::fabs(hundredths - std::round(hundredths)) > 1e-6) return false;
    out = static_cast<uint16_t>(std::lround(hundredths));
    return true;
}

// Splits at the first '=', so the value itself may contain '='. An empty name is refused. An empty
// value is left to each setting's own parser to judge.
bool ParseChange(const std::string& word, Change& c, std::string& error) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "\"" + word + "\" is not NAME=VALUE";
        return false;
    }
    c.name = word.substr(0, eq);
    const std::string v = word.substr(eq + 1);
    c.text = v;
    using L = records::SettingsLayout;
    if (c.name == "led1" || c.name == "led2") {
        uint16_t p;
        if (!ParsePercent(v, p)) {
            error = c.name + " takes a percentage from 0 to 100 (at most two decimals)";
            return false;
        }
        const bool first = c.name == "led1";
        c.flagByte = 0;
        // led1 raises bit 0x08 of flag byte 0 and led2 raises bit 0x10. Both write the value in
        // hundredths of a percent.
        c.flagBit = first ? 0x08 : 0x10;
        c.write = [p, first](MutableByteView s, const L& l) {
            (first ? l.Led1Setting : l.Led2Setting).Set(s, p);
        };
        return true;
    }
    struct Option {
        const char* name;
        int byte;
        uint8_t bit;
        // A pointer to a Bit member of the layout lets one writer lambda serve every on/off
        // setting in the table.
        records::Bit L::*field;
    } options[] = {
        {"photo", 0, 0x20, &L::PhotoSensorOn},
        {"gps", 1, 0x01, &L::GpsOn},
        {"softstart", 0, 0x40, &L::SoftStartOn},
        {"degradation", 0, 0x80, &L::DegradationOn},
    };
    for (const Option& o : options) {
        if (c.name != o.name) continue;
        bool on;
        if (!ParseSwitch(v, on)) {
            error = c.name + " takes on or off";
            return false;
        }
        c.flagByte = o.byte;
        c.flagBit = o.bit;
        c.write = [on, field = o.field](MutableByteView s, const L& l) { (l.*field).Set(s, on); };
        return true;
    }
    if (c.name == "timezone") {
        char* end = nullptr;
        const long z = std::strtol(v.c_str(), &end, 10);
        // strtol takes whole numbers, so "+3" is accepted while "3.5" stops at '.' and is refused.
        if (v.empty() || !end || *end || z < -12 || z > 13) {
            error = "timezone takes whole hours from -12 to 13";
            return false;
        }
        c.flagByte = 1;
        c.flagBit = 0x08;
        c.write = [z](MutableByteView s, const L& l) { l.TimeZone.Set(s, static_cast<int8_t>(z)); };
        return true;
    }
    if (c.name == "description") {
        const std::vector<uint8_t> bytes = Utf8ToAnsi(v);
        bool printable = true;
        for (uint8_t b : bytes)
            printable = printable && b >= 32;
        // Converts to the lamp's code page and back. It refuses the text if it is over 18 bytes,
        // holds a control byte below 32, or does not survive the round trip unchanged, which shows
        // a character the code page lacks.
        if (bytes.size() > 18 || !printable || AnsiToUtf8(bytes.data(), bytes.size()) != v) {
            error = "description takes at most 18 characters of the lamp's alphabet";
            return false;
        }
        c.flagByte = 1;
        c.flagBit = 0x10;
        c.write = [bytes](MutableByteView s, const L& l) {
            // Clears the whole field first, so a shorter description leaves zeros behind it, not
            // the tail of the old text.
            std::memset(s.MutableData() + l.Description.Offset, 0, l.Description.Width);
            if (!bytes.empty())
                std::memcpy(s.MutableData() + l.Description.Offset, bytes.data(), bytes.size());
        };
        return true;
    }
    error = "unknown setting \"" + c.name +
            "\" (led1, led2, photo, gps, softstart, degradation, timezone, description)";
    return false;
}

// Parses and checks every change before connecting, writes them all into the edit image, and waits
// for the raised flags to clear. It reports refusals, optionally asks for a save, and prints the
// confirmed values.
int Set(CliContext& ctx) {
    LampArgs args;
    if (!ParseLampArgs(ctx, "set", {"--save"}, args, true)) return 2;
    if (args.Rest.empty()) {
        ctx.Err << "set: give at least one NAME=VALUE\n";
        return 2;
    }
    std::vector<Change> changes;
    for (const std::string& word : args.Rest) {
        Change c;
        std::string error;
        if (!ParseChange(word, c, error)) {
            ctx.Err << "set: " << error << "\n";
            return 2;
        }
        // A name given twice is refused before anything is sent to the lamp.
        for (const Change& other : changes)
            if (other.name == c.name) {
                ctx.Err << "set: " << c.name << " is given twice\n";
                return 2;
            }
        changes.push_back(std::move(c));
    }

    Session session(ctx);
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin) || !session.OpenSettings())
        return 1;
    LampWorker& w = session.Worker();
    // Records the bits this command raised. The wait below watches only these, not flags raised by
    // anything else.
    std::array<uint8_t, 8> raised{};
    {
        // Value and flag in one hold, as a screen writes them.
        WorkerHold hold(w);
        const bool isNew = w.LayoutNew;
        const auto& L = records::SettingsFor(isNew);
        const size_t base = isNew ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        MutableByteView s(w.EditImage.data() + base, L.Size);
        for (const Change& c : changes) {
            c.write(s, L);
            w.PendingFlags[c.flagByte] |= c.flagBit;
            raised[c.flagByte] |= c.flagBit;
        }
        // The description is the one value here that an arriving settings block replaces
        // while it is on its way; the session puts it back.
        if (raised[1] & 0x10) {
            const auto at = w.EditImage.begin() + ptrdiff_t(base + L.Description.Offset);
            session.KeepEdits(
                {{base + L.Description.Offset,
                  std::vector<uint8_t>(at, at + ptrdiff_t(L.Description.Width)), 0, 1, 0x10}});
        }
    }
    // Values the lamp keeps refusing come back as 2430 (flag byte, bit); the others and
    // the save go on without them.
    std::array<uint8_t, 8> refused{};
    // Collects refused bits per flag byte from MsgChangeRefused events. A WParam of 8 or more is
    // ignored, which keeps the index inside refused.
    auto note = [&](const SessionEvent& ev) {
        if (ev.Msg == MsgChangeRefused && ev.WParam < refused.size())
            refused[ev.WParam] |= static_cast<uint8_t>(ev.LParam);
    };
    // Lists the changes as name=value, either the refused ones (wanted true) or the accepted ones
    // (wanted false).
    auto names = [&](bool wanted, const char* separator) {
        std::string out;
        for (const Change& c : changes)
            if (((refused[c.flagByte] & c.flagBit) != 0) == wanted)
                out += (out.empty() ? "" : separator) + c.name + "=" + c.text;
        return out;
    };
    // Reads the still-pending flags under a hold and names the changes whose bits have not
    // cleared.
    auto remaining = [&] {
        std::string out;
        WorkerHold hold(w);
        for (const Change& c : changes)
            if (w.PendingFlags[c.flagByte] & c.flagBit) out += (out.empty() ? "" : ", ") + c.name;
        return out;
    };
    // The wait ends once none of the raised bits is still pending. note sees every event that
    // arrives meanwhile.
    const bool confirmed = session.WaitUntil(
        [&](LampWorker& t) {
            for (int i = 0; i < 8; ++i)
                if (t.PendingFlags[i] & raised[i]) return false;
            return true;
        },
        ConfirmTimeoutMs, note);
    // Reports which changes are still unconfirmed, saying whether the lamp was lost or merely
    // silent, and exits 1 without saving.
    if (!confirmed) {
        if (session.LampLost())
            ctx.Err << "set: the lamp stopped answering; not confirmed: " << remaining() << "\n";
        else
            ctx.Err << "set: the lamp did not confirm: " << remaining() << "\n";
        session.LeaveLamp();
        return 1;
    }
    const bool anyRefused =
        std::any_of(refused.begin(), refused.end(), [](uint8_t b) { return b; });
    const std::string landed = names(false, " ");
    if (anyRefused) ctx.Err << "set: the lamp refused " << names(true, ", ") << "\n";
    // If every change was refused, there is nothing to save or report as confirmed, so the command
    // leaves the lamp and exits 1.
    if (landed.empty()) {
        session.LeaveLamp();
        return 1;
    }
    bool saved = false;
    // The save raises bit 0x20 of flag byte 1. It counts only if that flag clears and a
    // MsgSaveRestoreDone event was seen. A refused save shows up through note in refused[1].
    if (args.Has("--save")) {
        bool done = false;
        {
            WorkerHold hold(w);
            w.PendingFlags[1] |= 0x20;
        }
        const bool ended = session.WaitUntil(
            [](LampWorker& t) { return !(t.PendingFlags[1] & 0x20); }, ConfirmTimeoutMs,
            [&](const SessionEvent& ev) {
                note(ev);
                done = done || ev.Msg == MsgSaveRestoreDone;
            });
        saved = ended && done;
        if (!saved) {
            ctx.Err << "set: the lamp " << ((refused[1] & 0x20) ? "refused" : "did not confirm")
                    << " the save\n";
        }
    }
    session.LeaveLamp();
    ctx.Out << "lamp " << SerialText(args.Address) << " confirmed " << landed
            << (saved ? ", saved\n" : "\n");
    // Returns 1 when any value was refused, or when a requested save was not confirmed, even
    // though the confirmed values were printed above.
    return anyRefused || (args.Has("--save") && !saved) ? 1 : 0;
}

} // namespace

DOROZ_CLI_COMMAND("set", "set SERIAL NAME=VALUE... [--pin CODE] [--save]", Set);
