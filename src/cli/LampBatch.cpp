/*
 * Parses the serials or --all of a multi-lamp command and drives one Session across those lamps.
 * ParseBatchArgs fills BatchArgs, Start opens the session and builds the lamp list, Run calls the
 * command's work per lamp, and Finish prints the tally and gives the exit code. The session writes
 * its errors into captured_, and FlushErrors forwards them after each step, keeping the last line
 * as a failed lamp's reason.
 */
#include "cli/LampBatch.h"

#include "core/radio/Records.h"

#include <algorithm>
#include <ostream>

namespace {

// As long as a plain scan listens.
constexpr int kScanMs = 3000;

bool IsOneOf(const std::string& a, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* f) { return a == f; });
}

} // namespace

bool BatchArgs::Has(const std::string& flag) const {
    return std::find(Flags.begin(), Flags.end(), flag) != Flags.end();
}

bool ParseBatchArgs(CliContext& ctx, const char* command, size_t words,
                    std::initializer_list<const char*> flags,
                    std::initializer_list<const char*> valueOptions, BatchArgs& out) {
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        const std::string& a = ctx.Args[i];
        // --pin takes a value in every command; the command's own value options are added to it.
        const bool takesValue = a == "--pin" || IsOneOf(a, valueOptions);
        if (takesValue) {
            if (i + 1 >= ctx.Args.size()) {
                ctx.Err << command << ": " << a << " needs a value\n";
                return false;
            }
            const std::string& v = ctx.Args[++i];
            if (a == "--pin") {
                std::array<uint8_t, 16> code;
                // The code is only checked here; the typed text is kept and converted again when
                // the lamp is opened.
                if (!TypedCode(v, code)) {
                    ctx.Err << command << ": an access code has 1 to 16 characters\n";
                    return false;
                }
                out.Pin = v;
            } else {
                out.Values[a] = v;
            }
        } else if (a == "--all") {
            out.All = true;
        } else if (a.rfind("--", 0) == 0) {
            if (!IsOneOf(a, flags)) {
                ctx.Err << command << ": bad argument \"" << a << "\"\n";
                return false;
            }
            out.Flags.push_back(a);
        } else if (out.Words.size() < words) {
            out.Words.push_back(a);
        } else {
            std::array<uint8_t, 5> address;
            if (!ParseSerial(a, address)) {
                ctx.Err << command << ": \"" << a << "\" is not a serial number (10 hex digits)\n";
                return false;
            }
            if (std::find(out.Addresses.begin(), out.Addresses.end(), address) ==
                out.Addresses.end())
                out.Addresses.push_back(address);
        }
    }
    if (out.Words.size() < words) {
        ctx.Err << command << ": too few arguments\n";
        return false;
    }
    // Exactly one of the two is required: --all together with serials is refused, and so is
    // neither.
    if (out.All == !out.Addresses.empty()) {
        ctx.Err << command << ": give the lamps' serial numbers or --all\n";
        return false;
    }
    return true;
}

LampBatch::LampBatch(CliContext& ctx, const char* command) : ctx_(ctx), command_(command) {
    // The session gets a copy of the context with no arguments and its error stream pointed at
    // captured_, while its output still goes to the real stream.
    sessionCtx_ =
        std::make_unique<CliContext>(CliContext{ctx.Device, ctx.Constants, {}, ctx.Out, captured_});
    session_ = std::make_unique<Session>(*sessionCtx_);
}

LampBatch::~LampBatch() {
    // The session is destroyed first, so what it reports while closing is captured and then
    // flushed.
    session_.reset();
    FlushErrors();
}

std::string LampBatch::FlushErrors() {
    const std::string text = captured_.str();
    captured_.str({});
    ctx_.Err << text;
    // Finds the last non-empty line by dropping trailing newlines and then everything up to the
    // last newline left: "a\nb\n\n" gives "b".
    std::string last = text;
    while (!last.empty() && last.back() == '\n')
        last.pop_back();
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    const std::string prefix = "doroz-cli: ";
    // The session's program prefix is cut off so that the line reads as a reason in the summary.
    if (last.rfind(prefix, 0) == 0) last = last.substr(prefix.size());
    return last;
}

bool LampBatch::Start(const BatchArgs& args) {
    if (!session_->Open()) {
        FlushErrors();
        return false;
    }
    if (!args.All) {
        for (const auto& a : args.Addresses)
            lamps_.push_back({a, SerialText(a), args.Pin});
        return true;
    }
    std::vector<records::SearchReplyInfo> found;
    // A lamp that answers several times keeps only its latest reply, matched by serial.
    session_->Collect(kScanMs, [&](const SessionEvent& ev) {
        records::SearchReplyInfo info;
        if (ev.Msg != MsgSearchReply ||
            !records::DecodeSearchReply(ByteView(ev.Data.data(), ev.Data.size()), info))
            return;
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const auto& l) { return l.Serial == info.Serial; });
        if (it == found.end())
            found.push_back(info);
        else
            *it = info;
    });
    FlushErrors();
    if (found.empty()) {
        ctx_.Err << command_ << ": no lamp answered the search\n";
        return false;
    }
    for (const auto& l : found) {
        // Busy lamps are recorded as skipped at once and never reach Run.
        if (l.Busy) {
            results_.push_back(
                {l.Serial, {BatchResult::Kind::Skipped, "busy with another transceiver"}});
            continue;
        }
        // The typed --pin is used only for lamps whose reply sets Pin; the others get an empty
        // code, which OpenLamp takes as the default one.
        lamps_.push_back({l.Address, l.Serial, l.Pin ? args.Pin : std::string()});
    }
    return true;
}

void LampBatch::Run(const std::function<BatchResult(const BatchLamp&)>& work) {
    for (const BatchLamp& lamp : lamps_) {
        BatchResult r = work(lamp);
        // Flushed after each lamp so that its error lines are not taken as the next lamp's reason.
        const std::string last = FlushErrors();
        if (r.What == BatchResult::Kind::Failed && r.Detail.empty())
            r.Detail = last.empty() ? "failed" : last;
        results_.push_back({lamp.Serial, r});
    }
}

int LampBatch::Finish(const char* doneWord) {
    FlushErrors();
    bool failed = false;
    int counts[4] = {};
    for (const auto& [serial, r] : results_) {
        failed = failed || r.What == BatchResult::Kind::Failed;
        // The enum's order Done, Unchanged, Skipped, Failed indexes both counts and kinds.
        ++counts[int(r.What)];
    }
    // A single result prints no summary; only the exit code reflects it.
    if (results_.size() > 1) {
        ctx_.Out << "summary: " << counts[0] << " " << doneWord << ", " << counts[1]
                 << " unchanged, " << counts[2] << " skipped, " << counts[3] << " failed\n";
        const char* kinds[] = {doneWord, "unchanged", "skipped", "failed"};
        for (const auto& [serial, r] : results_) {
            const char* kind = kinds[int(r.What)];
            ctx_.Out << "  " << serial << "  " << kind << (r.Detail.empty() ? "" : ": ") << r.Detail
                     << "\n";
        }
    }
    return failed ? 1 : 0;
}
