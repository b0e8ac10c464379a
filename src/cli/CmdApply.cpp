// apply: a settings file into one or more lamps, the way the settings screen loads a file:
// the differences first, then exactly those changes through the pending-change routine and
// a save; the settings the lamp reports afterwards must be the file's.

#include "cli/LampBackup.h"
#include "cli/LampBatch.h"
#include "cli/SettingsFileText.h"
#include "core/files/SettingsDiff.h"
#include "core/files/SettingsFile.h"
#include "platform/BinaryFile.h"

#include <algorithm>
#include <ostream>

namespace {

// How long the lamp may take to report every value back (worker time); a value it refuses
// is given up by the worker after three refusals or ten unconfirmed passes.
constexpr int64_t kConfirmTimeoutMs = 60 * 1000;
// Upper bound passed to ReadBinaryFile when reading the settings file.
constexpr qint64 kMaxFileBytes = 64 * 1024;
// Change flag F1 0x20: make the settings permanent.
constexpr int kSaveFlagByte = 1;
constexpr uint8_t kSaveFlagBit = 0x20;

using Kind = BatchResult::Kind;

// Counts only the rows marked Applied. PrintDiff also lists rows that are not applied, so the
// count can be lower than the listing.
size_t AppliedRows(const files::SettingsDiff& diff) {
    return size_t(std::count_if(diff.Rows.begin(), diff.Rows.end(),
                                [](const files::DiffRow& r) { return r.Applied; }));
}

// Changes(1) gives "1 change"; Changes(0) and Changes(3) take the plural.
std::string Changes(size_t n) {
    return std::to_string(n) + (n == 1 ? " change" : " changes");
}

void PrintDiff(std::ostream& out, const std::string& serial, const files::SettingsDiff& diff) {
    out << "lamp " << serial << ": " << Changes(AppliedRows(diff)) << "\n";
    for (const files::DiffRow& r : diff.Rows)
        out << "  " << r.NameIn(Language::English) << ": " << r.LampIn(Language::English) << " -> "
            << r.FileIn(Language::English) << "\n";
}

// The names of the applied rows, joined with ", ", for example "A, B".
std::string RowNames(const files::SettingsDiff& diff) {
    std::string names;
    for (const files::DiffRow& r : diff.Rows)
        if (r.Applied) names += (names.empty() ? "" : ", ") + r.NameIn(Language::English);
    return names;
}

// Holds references to the session, its worker, the decoded file and the output stream, so it must
// not outlive them. One instance serves every lamp of the batch in turn.
class LampApply {
  public:
    LampApply(Session& session, const files::SettingsFileContents& file, std::ostream& out)
        : s_(session), w_(session.Worker()), file_(file), out_(out) {}

    BatchResult Run(const BatchLamp& lamp, bool dryRun) {
        if (!s_.OpenLamp(lamp.Address, lamp.Pin)) return {Kind::Failed, {}};
        // Once OpenLamp has succeeded, this guard calls LeaveLamp on every return that follows.
        struct Leave {
            Session& s;
            ~Leave() { s.LeaveLamp(); }
        } leave{s_};
        if (!s_.OpenSettings()) return {Kind::Failed, {}};
        files::SettingsDiff diff;
        files::FileError error;
        if (!Diff(diff, error)) return {Kind::Failed, FileErrorText(error)};
        PrintDiff(out_, lamp.Serial, diff);
        const size_t changes = AppliedRows(diff);
        // Nothing differs, so nothing is written or saved and the result is Unchanged.
        if (diff.Empty()) {
            out_ << "lamp " << lamp.Serial << ": already as in the file\n";
            return {Kind::Unchanged, "already as in the file"};
        }
        if (dryRun) {
            out_ << "lamp " << lamp.Serial << ": dry run, nothing written\n";
            return {Kind::Unchanged, "dry run, " + Changes(changes) + " not written"};
        }
        if (!Write(diff))
            return {Kind::Failed, s_.LampLost()
                                      ? "the lamp stopped answering; not saved"
                                      : "the lamp did not confirm the changes; not saved"};
        // What the lamp refused or never reported back is still different.
        files::SettingsDiff left;
        // A second diff against what the lamp reported after the writes. The worker also clears
        // the flag of a value it gave up on, so a finished Write alone does not prove that the
        // lamp took every change.
        if (!Diff(left, error)) return {Kind::Failed, FileErrorText(error)};
        if (!left.Empty())
            return {Kind::Failed, "the lamp did not take " + RowNames(left) + "; not saved"};
        // Permanent saving is requested only after every change has been confirmed, so a partly
        // applied file is never made permanent.
        if (!Save()) return {Kind::Failed, "the lamp did not confirm the save"};
        out_ << "lamp " << lamp.Serial << ": " << Changes(changes)
             << " written and saved; the lamp reports the file's settings\n";
        return {Kind::Done, Changes(changes)};
    }

  private:
    // The file against what the lamp last reported.
    bool Diff(files::SettingsDiff& diff, files::FileError& error) {
        const LampSettings now = TakeLampSettings(w_);
        // Whether powers are compared as chained depends on the model the lamp last reported.
        const files::DiffOptions options{.ChainedPowers = files::HasChainedPowers(now.Model)};
        return files::DiffSettings(
            now.LayoutNew, ByteView(now.Settings.data(), now.Settings.size()),
            ByteView(now.Texts.data(), now.Texts.size()), file_, options, diff, error);
    }

    // Hands the writes to the worker (fields and flags in one hold) and waits until the lamp
    // confirmed each of them or the worker gave it up.
    bool Write(const files::SettingsDiff& diff) {
        // Collects the change-flag bits that ApplyDiff raises, one byte for each flag byte.
        std::array<uint8_t, 8> raised{};
        {
            // The hold keeps the worker from acting while the edited image, the kept edits and the
            // flags are set, so it sees all of them together.
            WorkerHold hold(w_);
            const bool isNew = w_.LayoutNew != 0;
            const auto settings = records::Image.Settings(isNew);
            MutableByteView edit(w_.EditImage.data(), w_.EditImage.size());
            if (!files::ApplyDiff(
                    diff, edit.Sub(settings.Offset, settings.Size),
                    edit.Sub(records::Image.TextBlock.Offset, records::Image.TextBlock.Size),
                    raised))
                return false;
            // Turns each write's block-relative offset into an image offset: the settings block's
            // offset or the text block's offset, plus d.Offset.
            std::vector<KeptEdit> kept;
            for (const files::DiffWrite& d : diff.Writes)
                kept.push_back({(d.Where == files::DiffWrite::Block::Settings
                                     ? settings.Offset
                                     : records::Image.TextBlock.Offset) +
                                    d.Offset,
                                d.Bytes, d.Mask, d.FlagByte, d.FlagBit});
            if (!s_.KeepEdits(std::move(kept))) return false;
            // Flags are raised only after the edits were kept, and no flag is raised if KeepEdits
            // fails.
            for (size_t i = 0; i < raised.size(); ++i)
                w_.PendingFlags[i] |= raised[i];
        }
        w_.Wake();
        // Done once every raised bit has cleared, or false when kConfirmTimeoutMs runs out.
        const bool done = s_.WaitUntil(
            [&](LampWorker& t) {
                for (size_t i = 0; i < raised.size(); ++i)
                    if (t.PendingFlags[i] & raised[i]) return false;
                return true;
            },
            kConfirmTimeoutMs);
        // Drops the kept edits whether or not the wait succeeded.
        s_.KeepEdits({});
        return done;
    }

    bool Save() {
        {
            WorkerHold hold(w_);
            w_.PendingFlags[kSaveFlagByte] |= kSaveFlagBit;
        }
        w_.Wake();
        bool done = false, refused = false;
        // The wait ends when the save bit clears. Meanwhile the events show whether the save-done
        // message arrived and whether a refusal named flag byte 1 with bit 0x20.
        const bool ended = s_.WaitUntil(
            [](LampWorker& t) { return !(t.PendingFlags[kSaveFlagByte] & kSaveFlagBit); },
            kConfirmTimeoutMs,
            [&](const SessionEvent& ev) {
                done = done || ev.Msg == MsgSaveRestoreDone;
                refused = refused || (ev.Msg == MsgChangeRefused && ev.WParam == kSaveFlagByte &&
                                      (ev.LParam & kSaveFlagBit));
            });
        // Success needs all three: the bit cleared in time, the save was reported done, and it was
        // never refused.
        return ended && done && !refused;
    }

    Session& s_;
    LampWorker& w_;
    const files::SettingsFileContents& file_;
    std::ostream& out_;
};

// The file is read and decoded before the batch starts, so an unreadable or invalid file exits 1
// without touching any lamp.
int Apply(CliContext& ctx) {
    BatchArgs args;
    // Takes exactly one word, the file, plus the --dry-run flag.
    if (!ParseBatchArgs(ctx, "apply", 1, {"--dry-run"}, {}, args)) return 2;
    const std::string& path = args.Words[0];
    std::vector<uint8_t> bytes;
    QString readError;
    if (!platform::ReadBinaryFile(QString::fromStdString(path), kMaxFileBytes, bytes, readError)) {
        ctx.Err << "apply: " << readError.toStdString() << "\n";
        return 1;
    }
    files::SettingsFileContents file;
    files::FileError error;
    if (!files::DecodeSettingsFile(ByteView(bytes.data(), bytes.size()), file, error)) {
        ctx.Err << "apply: " << path << ": " << FileErrorText(error) << "\n";
        return 1;
    }
    LampBatch batch(ctx, "apply");
    if (!batch.Start(args)) return 1;
    LampApply apply(batch.LampSession(), file, ctx.Out);
    const bool dryRun = args.Has("--dry-run");
    batch.Run([&](const BatchLamp& lamp) {
        BatchResult r = apply.Run(lamp, dryRun);
        // Only failures that carry a detail get an error line; the batch still receives every
        // result.
        if (r.What == Kind::Failed && !r.Detail.empty())
            ctx.Err << "apply: lamp " << lamp.Serial << ": " << r.Detail << "\n";
        return r;
    });
    return batch.Finish("applied");
}

} // namespace

DOROZ_CLI_COMMAND("apply", "apply FILE.qsls SERIAL...|--all [--pin CODE] [--dry-run]", Apply);
