// fw-update FILE SERIAL...|--all: one firmware file into every lamp of its model, one lamp
// at a time, each backed up first, with a summary at the end.

#include "cli/FleetUpdate.h"

#include "cli/Fleet.h"
#include "cli/LampBackup.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Inspect.h"
#include "core/firmware/Upload.h"
#include "core/firmware/Version.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace {

// PrintSummary counts outcomes in an array of five, indexed by these values in this order.
enum class Outcome { Updated, Skipped, Failed, NotStarted, LeftInUpdateMode };

const char* OutcomeText(Outcome o) {
    switch (o) {
    case Outcome::Updated:
        return "updated";
    case Outcome::Skipped:
        return "skipped";
    case Outcome::Failed:
        return "failed";
    case Outcome::NotStarted:
        return "not started";
    case Outcome::LeftInUpdateMode:
        return "LEFT IN UPDATE MODE";
    }
    return "";
}

// One entry per lamp to visit, in visiting order; Result stays NotStarted until a check or the
// upload decides it.
struct LampResult {
    std::string Serial{}, Model{};
    Outcome Result = Outcome::NotStarted;
    std::string Detail{};
    std::string Backup{};
    bool Counts = true; // part of what the exit status answers for
};

// Stands between the worker and the session during an upload: a second Ctrl+C stops the
// worker as soon as the command under way has answered, before the next frame goes out.
// It outlives the session (declared before it), so a worker still sending finds it.
class UploadTarget final : public MessageTarget {
  public:
    UploadTarget(const StopSignals& stops, CliContext& ctx) : stops_(stops), ctx_(ctx) {}
    void Attach(Session& session) { session_ = &session; }
    // Messages that arrive before Attach are dropped with 0. After that, every message is passed
    // on to the session, once the progress hook has been called and a second Ctrl+C has been
    // turned into StopRequested.
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        if (!session_) return 0;
        if (msg == MsgFirmwareProgress && ctx_.FleetStep) ctx_.FleetStep("upload-frame");
        if (stops_.Count() >= 2) session_->Worker().StopRequested = true;
        return session_->HandleMessage(msg, wParam, lParam);
    }

  private:
    Session* session_ = nullptr;
    const StopSignals& stops_;
    CliContext& ctx_;
};

// By default, backups go to the current folder and the scan lasts 3 seconds.
struct Options {
    std::string File;
    LampSelection Lamps;
    PinBook Pins;
    bool Force = false;
    bool NoBackup = false;
    std::string BackupDir = ".";
    int Seconds = 3;
};

// `position` is a byte offset and appears only in the frame error and no-answer texts; an unknown
// reason is shown as its number.
std::string FailureText(uintptr_t reason, intptr_t position) {
    switch (reason) {
    case firmware::UploadFileMissing:
        return "the firmware file was not found";
    case firmware::UploadNoUpdateMode:
        return "the lamp did not switch to update mode";
    case firmware::UploadCannotReopen:
        return "the lamp could not be reached in update mode";
    case firmware::UploadFrameBad:
        return "frame CRC error at byte " + std::to_string(position);
    case firmware::UploadFileCrcBad:
        return "firmware file CRC error";
    case firmware::UploadStopped:
        return "the lamp stopped answering at byte " + std::to_string(position);
    default:
        return "upload failed (" + std::to_string(reason) + ")";
    }
}

// Runs the upload of the opened lamp; fills `r` with what became of it.
void Upload(Session& session, UploadTarget& target, const StopSignals& stops,
            FleetProgress& progress, const std::string& path, LampResult& r) {
    LampWorker& worker = session.Worker();
    {
        WorkerHold hold(worker);
        worker.FirmwareFile = path;
    }
    firmware::InstallFirmwareUpload(worker);
    // The worker is given `target`, so its messages reach the session through UploadTarget and its
    // Ctrl+C check.
    if (!worker.RequestState(WorkerState::Firmware, &target)) {
        r.Result = Outcome::Failed;
        r.Detail = "the radio worker is busy";
        return;
    }
    bool finished = false, inUpdateMode = false;
    size_t events = 0; // progress and failure messages seen
    uintptr_t lastSent = 0;
    // Sorts each event into an outcome; once `finished` is set, later events are ignored, so the
    // first final event decides the result.
    const auto seen = [&](const SessionEvent& ev) {
        if (finished) return;
        if (ev.Msg == MsgFirmwareProgress) {
            ++events;
            // A progress message with both values zero is read as an empty firmware file.
            if (ev.WParam == 0 && ev.LParam == 0) {
                r.Result = Outcome::Failed;
                r.Detail = "the firmware file is empty";
                finished = true;
                return;
            }
            // The first progress comes once the lamp was reopened in update mode.
            inUpdateMode = true;
            lastSent = ev.WParam;
            progress.Step(ev.WParam, static_cast<size_t>(ev.LParam));
            // WParam counts the bytes sent and LParam the total: 4096 of 4096 means Updated, while
            // any message with a total of 0 never does.
            if (ev.LParam > 0 && ev.WParam == static_cast<uintptr_t>(ev.LParam)) {
                r.Result = Outcome::Updated;
                finished = true;
            }
        } else if (ev.Msg == MsgFirmwareFailed) {
            ++events;
            // Both of these reasons come from a lamp that was already switched toward update mode,
            // so it counts as left there even without any progress message.
            inUpdateMode = inUpdateMode || ev.WParam == firmware::UploadCannotReopen ||
                           ev.WParam == firmware::UploadStopped;
            r.Result = inUpdateMode ? Outcome::LeftInUpdateMode : Outcome::Failed;
            r.Detail = FailureText(ev.WParam, ev.LParam);
            finished = true;
        } else if (ev.Msg == MsgTransceiverLost || ev.Msg == MsgLampLost) {
            r.Result = inUpdateMode ? Outcome::LeftInUpdateMode : Outcome::Failed;
            r.Detail = ev.Msg == MsgTransceiverLost ? "the transceiver was lost"
                                                    : "the lamp stopped answering";
            finished = true;
        }
    };
    // Each frame is one command; its retries end well within this much worker time (the
    // update-mode pause included).
    constexpr int64_t FrameTimeoutMs = 60 * 1000;
    // Each wait lasts at most 60 s and ends early when the upload finishes, or when a second
    // Ctrl+C has been given and the worker has stopped.
    for (;;) {
        const size_t before = events;
        const bool done = session.WaitUntil(
            [&](LampWorker& w) { return finished || (stops.Count() >= 2 && !w.Running()); },
            FrameTimeoutMs, seen);
        // On a virtual clock the worker may be past the deadline, searching again, before
        // this thread has looked at what it sent: take what is queued first.
        if (!done) session.Collect(0, seen);
        if (finished) return;
        // The second Ctrl+C has stopped the worker; lastSent reports how far the upload got.
        if (stops.Count() >= 2 && !worker.Running()) {
            r.Result = inUpdateMode ? Outcome::LeftInUpdateMode : Outcome::Failed;
            r.Detail = "stopped by a second Ctrl+C at byte " + std::to_string(lastSent);
            return;
        }
        // A timeout counts as failure only if no progress or failure event arrived in that wait,
        // so a long upload that keeps reporting progress goes on waiting.
        if (!done && events == before && stops.Count() < 2) {
            r.Result = inUpdateMode ? Outcome::LeftInUpdateMode : Outcome::Failed;
            r.Detail = "no word from the radio worker";
            return;
        }
    }
}

// Options may appear anywhere. "--pin", "--backup-dir" or "--seconds" as the last word has no
// value and falls through to "bad argument". The first plain word is FILE; the rest are serials,
// with repeats dropped and first positions kept.
bool ParseOptions(CliContext& ctx, Options& o) {
    std::vector<std::string> words;
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        const std::string& a = ctx.Args[i];
        const bool hasValue = i + 1 < ctx.Args.size();
        if (a == "--all") {
            o.Lamps.All = true;
        } else if (a == "--force") {
            o.Force = true;
        } else if (a == "--no-backup") {
            o.NoBackup = true;
        } else if (a == "--pin" && hasValue) {
            if (!ParsePinArgument(ctx, "fw-update", ctx.Args[++i], o.Pins)) return false;
        } else if (a == "--backup-dir" && hasValue) {
            o.BackupDir = ctx.Args[++i];
        } else if (a == "--seconds" && hasValue) {
            if (!ParseSeconds(ctx.Args[++i], o.Seconds)) {
                ctx.Err << "fw-update: --seconds takes a whole number from 1 to 3600\n";
                return false;
            }
        } else if (a.rfind("--", 0) == 0) {
            ctx.Err << "fw-update: bad argument \"" << a << "\"\n";
            return false;
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) {
        ctx.Err << "fw-update: FILE is required\n";
        return false;
    }
    o.File = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        LampAddress address;
        if (!ParseSerial(words[i], address)) {
            ctx.Err << "fw-update: \"" << words[i] << "\" is not a serial number (10 hex digits)\n";
            return false;
        }
        if (std::find(o.Lamps.Serials.begin(), o.Lamps.Serials.end(), address) ==
            o.Lamps.Serials.end())
            o.Lamps.Serials.push_back(address);
    }
    // Exactly one of the two is required: --all together with serials is refused, and so is
    // neither.
    if (o.Lamps.All == !o.Lamps.Serials.empty()) {
        ctx.Err << "fw-update: give SERIAL... or --all\n";
        return false;
    }
    return true;
}

// The table lists "-" where no backup was written. The count line and the warnings for lamps left
// in update mode follow the table.
void PrintSummary(CliContext& ctx, const std::vector<LampResult>& results) {
    std::vector<std::vector<std::string>> table = {
        {"SERIAL", "MODEL", "RESULT", "DETAIL", "BACKUP"}};
    size_t counts[5] = {};
    for (const auto& r : results) {
        table.push_back({r.Serial, r.Model, OutcomeText(r.Result), r.Detail,
                         r.Backup.empty() ? "-" : r.Backup});
        ++counts[static_cast<int>(r.Result)];
    }
    ctx.Out << "\n";
    PrintTable(ctx.Out, table);
    ctx.Out << "updated " << counts[int(Outcome::Updated)] << ", skipped "
            << counts[int(Outcome::Skipped)] << ", failed " << counts[int(Outcome::Failed)]
            << ", not started " << counts[int(Outcome::NotStarted)] << ", left in update mode "
            << counts[int(Outcome::LeftInUpdateMode)] << "\n";
    for (const auto& r : results)
        if (r.Result == Outcome::LeftInUpdateMode)
            ctx.Out << "lamp " << r.Serial
                    << " is in update mode: run fw-update on it again before anything else\n";
}

} // namespace

// Exit status is 2 for bad arguments or a missing backup folder, 1 for an unreadable or unsound
// file, a failed transceiver open, or any counting lamp not updated, and 0 otherwise.
int FleetFwUpdate(CliContext& ctx) {
    Options o;
    if (!ParseOptions(ctx, o)) return 2;

    // The whole file is checked once, before any lamp hears of it.
    std::vector<uint8_t> file;
    std::string why;
    if (!firmware::ReadWholeFile(o.File, file, firmware::MaxFileSize, &why)) {
        ctx.Err << "fw-update: cannot read " << o.File << ": " << why << "\n";
        return 1;
    }
    const firmware::FirmwareInfo info =
        firmware::InspectFirmware(ctx.Constants, file.data(), file.size(), firmware::MaxFramePart);
    if (!info.LongEnough || !info.CrcHolds || info.FrameError || !info.HexComplete ||
        info.StreamLength == 0) {
        ctx.Err << "fw-update: " << o.File
                << " is not a sound firmware file (see doroz-cli fw-info)\n";
        return 1;
    }
    std::error_code ec;
    // The folder is checked only when backups are wanted. Any filesystem error lands in `ec`, so
    // an unreachable path is reported as not a folder.
    if (!o.NoBackup && !std::filesystem::is_directory(o.BackupDir, ec)) {
        ctx.Err << "fw-update: --backup-dir " << o.BackupDir << " is not a folder\n";
        return 2;
    }

    // Declaration order sets lifetimes: sessionErr, quiet and target are destroyed after the
    // session that uses them, and Ctrl+C counting covers the whole run.
    StopSignals stops;
    std::ostringstream sessionErr;
    // Session errors go into sessionErr, not ctx.Err, so each lamp's failure can be reduced by
    // ReasonOf to its detail cell.
    CliContext quiet{.Device = ctx.Device,
                     .Constants = ctx.Constants,
                     .Args = {},
                     .Out = ctx.Out,
                     .Err = sessionErr,
                     .FleetStep = ctx.FleetStep};
    UploadTarget target(stops, ctx);
    Session session(quiet);
    target.Attach(session);
    if (!session.Open()) {
        ctx.Err << sessionErr.str();
        return 1;
    }
    // A single scan serves every lamp; a lamp that does not answer now is not looked for again.
    const auto found = ScanLamps(session, o.Seconds);

    // The lamps to visit, in the order given (or found).
    std::vector<LampResult> results;
    std::vector<const records::SearchReplyInfo*> replies;
    // With --all, lamps are visited in the order they answered. With serials, the given order is
    // kept, and a serial that did not answer gets a null reply.
    if (o.Lamps.All) {
        for (const auto& l : found) {
            results.push_back({.Serial = l.Serial, .Model = LampTextOf(l.Model)});
            // These pointers point into `found`, which is not changed after the scan.
            replies.push_back(&l);
        }
    } else {
        for (const auto& address : o.Lamps.Serials) {
            const std::string serial = SerialText(address);
            auto it = std::find_if(found.begin(), found.end(),
                                   [&](const auto& l) { return l.Serial == serial; });
            results.push_back(
                {.Serial = serial, .Model = it == found.end() ? "" : LampTextOf(it->Model)});
            replies.push_back(it == found.end() ? nullptr : &*it);
        }
    }

    FleetProgress progress(ctx, results.size());
    progress.Line("fw-update: " + o.File + " is for " + info.Model + ", version " +
                  (info.Version.empty() ? "unknown" : info.Version));
    bool transceiverLost = false;
    // The cheap checks run first, with no radio traffic: no answer, wrong model, busy, missing
    // PIN. A Ctrl+C or a lost transceiver then leaves the lamp NotStarted with a reason, and the
    // loop continues so later lamps are still sorted.
    for (size_t i = 0; i < results.size(); ++i) {
        LampResult& r = results[i];
        const records::SearchReplyInfo* reply = replies[i];
        if (!reply) {
            r.Result = Outcome::Failed;
            r.Detail = "did not answer the scan";
            continue;
        }
        if (!firmware::ModelsMatch(reply->Model, info.Model)) {
            r.Result = Outcome::Skipped;
            r.Detail = "model " + r.Model + ", the file is for " + info.Model;
            r.Counts = !o.Lamps.All; // --all asks only for the file's model
            continue;
        }
        if (reply->Busy) {
            r.Result = Outcome::Skipped;
            r.Detail = "busy: in a session with another transceiver";
            continue;
        }
        // A code is looked up only for lamps that report a PIN; For returns empty when no code
        // applies.
        const std::string pin = reply->Pin ? o.Pins.For(r.Serial) : std::string();
        if (reply->Pin && pin.empty()) {
            r.Result = Outcome::Skipped;
            r.Detail = "protected by a PIN (give it with --pin)";
            continue;
        }
        if (stops.Count() > 0) {
            r.Detail = "interrupted by Ctrl+C";
            continue;
        }
        if (transceiverLost) {
            r.Detail = "the transceiver was lost";
            continue;
        }

        progress.StartLamp(i, r.Serial, "opening");
        // The buffer is cleared so that the failure reason below belongs to this lamp alone.
        sessionErr.str({});
        if (!session.OpenLamp(reply->Address, pin) || !session.OpenSettings()) {
            r.Result = Outcome::Failed;
            r.Detail = ReasonOf(sessionErr.str());
            // A lost transceiver is recognised only by that word in the error text. The lamp is
            // then not left, and every later lamp gets the lost-transceiver reason.
            transceiverLost = sessionErr.str().find("transceiver") != std::string::npos;
            if (!transceiverLost) session.LeaveLamp();
            continue;
        }
        LampWorker& worker = session.Worker();
        if (!firmware::CompareModelVersion(&worker, o.File)) {
            r.Result = Outcome::Skipped;
            r.Detail = "its information block names another model than the file";
            session.LeaveLamp();
            continue;
        }
        // The firmware family matters only for this model, as on the settings screen.
        if (r.Model == "VLM-2" && !o.Force &&
            firmware::CheckFirmwareVersion(ctx.Constants, o.File) !=
                firmware::CheckFirmwareVersion_2(&worker)) {
            r.Result = Outcome::Skipped;
            r.Detail = "another firmware family than the lamp's (--force updates anyway)";
            session.LeaveLamp();
            continue;
        }
        if (!o.NoBackup) {
            progress.StartLamp(i, r.Serial, "backing up");
            std::string error;
            // Any failure yields an empty path, and the lamp is then not updated at all.
            r.Backup = BackupOpenLamp(session, r.Serial, o.BackupDir, error);
            if (r.Backup.empty()) {
                r.Result = Outcome::Failed;
                r.Detail = "backup failed, not updated: " + error;
                session.LeaveLamp();
                continue;
            }
        }
        // A second Ctrl+C during the backup ends the run before the upload starts; the final loop
        // below gives the remaining lamps their reason.
        if (stops.Count() >= 2) {
            r.Detail = "interrupted by Ctrl+C before the upload";
            session.LeaveLamp();
            break;
        }
        progress.StartLamp(i, r.Serial, "uploading");
        Upload(session, target, stops, progress, o.File, r);
        progress.EndLamp();
        // A stopped worker also ends the run, whether or not Ctrl+C caused it.
        if (stops.Count() >= 2 || !worker.Running()) {
            // Leaves the session with the worker stopped; every lamp after this one waits.
            for (size_t k = i + 1; k < results.size(); ++k)
                if (results[k].Result == Outcome::NotStarted && replies[k])
                    results[k].Detail = "interrupted by Ctrl+C";
            break;
        }
        session.LeaveLamp();
        if (ctx.FleetStep) ctx.FleetStep("lamp-done");
    }
    // Catches the lamps still untouched after a break, including those with no reply.
    for (auto& r : results)
        if (r.Result == Outcome::NotStarted && r.Detail.empty()) r.Detail = "interrupted by Ctrl+C";

    PrintSummary(ctx, results);
    // Only counting lamps decide the status; with --all and no lamps found, the list is empty and
    // the status is 0.
    const bool all = std::all_of(results.begin(), results.end(), [](const LampResult& r) {
        return !r.Counts || r.Result == Outcome::Updated;
    });
    return all ? 0 : 1;
}
