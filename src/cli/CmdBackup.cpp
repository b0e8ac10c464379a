// backup: each lamp's settings into a settings file of its layout's version,
// DIR/SERIAL-YYYYMMDD-HHMMSS.qsls.

#include "cli/LampBackup.h"
#include "cli/LampBatch.h"

#include <QFileInfo>

#include <ostream>

namespace {

int Backup(CliContext& ctx) {
    BatchArgs args;
    // No positional words are taken here; --dir takes a value.
    if (!ParseBatchArgs(ctx, "backup", 0, {}, {"--dir"}, args)) return 2;
    // Without --dir, backups are written to the current folder.
    const std::string dir = args.Values.count("--dir") ? args.Values["--dir"] : ".";
    if (!QFileInfo(QString::fromStdString(dir)).isDir()) {
        ctx.Err << "backup: " << dir << " is not a folder\n";
        return 1;
    }
    LampBatch batch(ctx, "backup");
    if (!batch.Start(args)) return 1;
    batch.Run([&](const BatchLamp& lamp) {
        std::string error;
        const std::string path = BackupLamp(batch.LampSession(), lamp.Serial, lamp.Pin, dir, error);
        // An empty path means the backup failed. The batch records the flushed errors as the
        // reason when there are any and falls back to BackupLamp's own error, while the printed
        // line always shows BackupLamp's error.
        if (path.empty()) {
            const std::string reason = batch.FlushErrors();
            ctx.Err << "backup: " << lamp.Serial << ": " << error << "\n";
            return BatchResult{BatchResult::Kind::Failed, reason.empty() ? error : reason};
        }
        ctx.Out << lamp.Serial << "  " << path << "\n";
        return BatchResult{BatchResult::Kind::Done, path};
    });
    return batch.Finish("saved");
}

} // namespace

DOROZ_CLI_COMMAND("backup", "backup SERIAL...|--all [--pin CODE] [--dir DIR]", Backup);
