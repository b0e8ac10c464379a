// journal: every record of a lamp's event (or critical-values) journal, page by page as
// the lamp information screen asks for them, until the lamp has no more.

#include "cli/Session.h"
#include "core/radio/Records.h"
#include "core/text/LampTime.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr uint16_t PageSize = 35;
constexpr int PageTries = 5;
constexpr int64_t PageTimeoutMs = 60 * 1000;

// "yyyy-mm-dd hh:mm:ss" of a record's local time.
std::string LocalTime(const records::JournalEntry& e) {
    const LampDateTime t = SecondsToDateTime(e.LocalTime());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return buf;
}

int Journal(CliContext& ctx) {
    LampArgs args;
    if (!ParseLampArgs(ctx, "journal", {"--critical", "--csv"}, args)) return 2;
    const uint8_t kind = args.Has("--critical") ? 1 : 0;
    Session session(ctx);
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin)) return 1;
    LampWorker& w = session.Worker();

    std::vector<records::JournalEntry> entries;
    auto decode = [&](const std::vector<uint8_t>& bytes) {
        const ByteView v(bytes.data(), bytes.size());
        records::JournalEntry e;
        for (size_t i = 0; records::DecodeJournalRecord(v, i, e); ++i)
            entries.push_back(e);
    };
    // The fetch of new records brings the newest event records, logged while the journal
    // is read among them: they are kept too.
    auto fetched = [&](const SessionEvent& ev) {
        if (ev.Msg == MsgJournalRecords && (ev.Flags[0] & 0x02) && kind == 0) decode(ev.Data);
    };
    // Waits out a fetch of new records, asking for one first if `ask`.
    auto fetchNew = [&](bool ask) {
        if (ask) {
            WorkerHold hold(w);
            w.PendingFlags[0] |= 0x02;
        }
        if (session.WaitUntil([](LampWorker& t) { return !(t.PendingFlags[0] & 0x02); },
                              PageTimeoutMs, fetched))
            return true;
        ctx.Err << "journal: the lamp stopped answering\n";
        return false;
    };
    // The fetch of new records a connection starts answers with records too: let it end.
    if (!fetchNew(false)) return 1;

    uint32_t start = 0;
    int tries = 0;
    for (;;) {
        {
            WorkerHold hold(w);
            w.JournalKind = kind;
            w.JournalStart = static_cast<int16_t>(start);
            w.JournalCount = PageSize;
            w.JournalEnd = 0;
            w.PendingFlags[0] |= 0x04;
        }
        bool got = false;
        std::vector<uint8_t> page;
        const bool sent = session.WaitUntil(
            [](LampWorker& t) { return !(t.PendingFlags[0] & 0x04); }, PageTimeoutMs,
            [&](const SessionEvent& ev) {
                fetched(ev);
                // The page asked for: not the records of a new-record fetch.
                if (ev.Msg != MsgJournalRecords || !(ev.Flags[0] & 0x04) || (ev.Flags[0] & 0x02))
                    return;
                page = ev.Data;
                got = true;
            });
        if (!sent) {
            ctx.Err << "journal: the lamp stopped answering\n";
            return 1;
        }
        uint8_t end;
        {
            WorkerHold hold(w);
            end = w.JournalEnd;
        }
        if (got) {
            decode(page);
            start += PageSize;
            tries = 0;
        } else if (!end && ++tries >= PageTries) {
            ctx.Err << "journal: the lamp does not send the records from " << start << "\n";
            return 1;
        }
        // Record indices are 16-bit: nothing lies past them.
        if (end || start + PageSize > 0xFFFF) break;
    }
    // Events logged during the last pages may not have shown in a poll yet: fetch the
    // newest records once more before leaving (what was seen already is dropped below).
    if (kind == 0 && !fetchNew(true)) return 1;
    session.LeaveLamp();

    // A new event moves every record on by one, so a page can repeat the last record of the
    // one before. The same rule as the journal table: one record per local time, code and
    // temperatures; the newest first.
    std::set<std::tuple<int64_t, uint8_t, int8_t, int8_t>> seen;
    std::erase_if(entries, [&](const records::JournalEntry& e) {
        return !seen.insert({e.LocalTime(), e.EventCode, e.Temp1, e.Temp2}).second;
    });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.LocalTime() > b.LocalTime(); });

    const bool csv = args.Has("--csv");
    if (csv) ctx.Out << "index,time,zone,code,temp1,temp2,power\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        char line[160];
        std::snprintf(line, sizeof line,
                      csv ? "%zu,%s,%d,%u,%d,%d,%s\n" : "%4zu  %s  %+3d  %3u  %4d  %4d  %s W\n", i,
                      LocalTime(e).c_str(), int(e.TimeZone), unsigned(e.EventCode), int(e.Temp1),
                      int(e.Temp2), RealText(e.EventPower).c_str());
        ctx.Out << line;
    }
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("journal", "journal SERIAL [--pin CODE] [--critical] [--csv]", Journal);
