// scan: the lamps that answer the search broadcast.

#include "cli/Json.h"
#include "cli/Session.h"
#include "core/radio/Records.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace {

// Parses the options, gathers search replies for the chosen number of seconds, then prints one
// entry per serial, either as a JSON array or as aligned text. It returns 2 on a bad argument, 1
// if the session does not open, and 0 otherwise.
int Scan(CliContext& ctx) {
    int seconds = 3;
    bool json = false;
    // A "--seconds" with no value after it falls through to the bad-argument branch.
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        const std::string& a = ctx.Args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--seconds" && i + 1 < ctx.Args.size()) {
            char* end = nullptr;
            const long v = std::strtol(ctx.Args[++i].c_str(), &end, 10);
            // A trailing character such as "5s" leaves end on a non-null character and is refused.
            // An empty value parses as 0 and fails the range check.
            if (!end || *end || v < 1 || v > 3600) {
                ctx.Err << "scan: --seconds takes a whole number from 1 to 3600\n";
                return 2;
            }
            seconds = static_cast<int>(v);
        } else {
            ctx.Err << "scan: bad argument \"" << a << "\"\n";
            return 2;
        }
    }

    Session session(ctx);
    if (!session.Open()) return 1;
    std::vector<records::SearchReplyInfo> lamps; // in the order they first answered
    session.Collect(seconds * 1000, [&](const SessionEvent& ev) {
        records::SearchReplyInfo info;
        if (ev.Msg != MsgSearchReply ||
            !records::DecodeSearchReply(ByteView(ev.Data.data(), ev.Data.size()), info))
            return;
        // When a lamp answers again, its earlier entry is replaced in place. The list keeps the
        // order of first answers but holds the latest reply's fields.
        auto it = std::find_if(lamps.begin(), lamps.end(),
                               [&](const auto& l) { return l.Serial == info.Serial; });
        if (it == lamps.end())
            lamps.push_back(info);
        else
            *it = info;
    });

    auto text = [](const std::string& cp1251) {
        return LampText(reinterpret_cast<const uint8_t*>(cp1251.data()), cp1251.size());
    };
    if (json) {
        QJsonArray list;
        for (const auto& l : lamps)
            list.append(QJsonObject{{"serial", JsonText(l.Serial)},
                                    {"busy", l.Busy},
                                    {"pin", l.Pin},
                                    {"state", int(l.StateCode)},
                                    {"model", JsonText(text(l.Model))},
                                    {"description", JsonText(text(l.Description))}});
        PrintJson(ctx.Out, list);
    } else {
        for (const auto& l : lamps) {
            std::string model = text(l.Model);
            // Pads the model to at least 8 bytes so the description column lines up. A longer
            // model is left whole.
            model.resize(std::max<size_t>(model.size(), 8), ' ');
            // A state code below 10 gets three spaces and a larger one gets two, so one- and
            // two-digit codes end in the same column.
            ctx.Out << l.Serial << "  " << (l.Busy ? "busy" : "free") << "  "
                    << (l.Pin ? "pin" : "-  ") << "  " << int(l.StateCode)
                    << (l.StateCode < 10 ? "   " : "  ") << model << "  " << text(l.Description)
                    << "\n";
        }
    }
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("scan", "scan [--seconds N] [--json]", Scan);
