// Settings files from the settings screen: saving what the screen wants the lamp to have,
// and loading a file through the comparison dialog, where nothing is written before Apply.
#include "core/files/SettingsDiff.h"
#include "core/files/SettingsFile.h"
#include "platform/BinaryFile.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/settings/SettingsDiffDialog.h"
#include "ui/screens/settings/SettingsScreen.h"
#include "ui/screens/settings/SettingsWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>

#include <cstring>

using namespace settings;

namespace {

// Larger files are not settings files; they are refused before they are read whole.
constexpr qint64 kMaxSettingsFile = 64 * 1024;

// Only the first bar splits the entry: "A|*.x|*.y" becomes "A (*.x|*.y)".
QString DialogFilter(const QString& entry) {
    // "Name|*.ext" as the file dialogs take it: "Name (*.ext)".
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    // An entry with no bar is returned unchanged.
    if (bar < 0) return entry;
    return entry.left(bar) + QStringLiteral(" (") + entry.mid(bar + 1) + QStringLiteral(")");
}

} // namespace

// Both vectors are replaced, never appended to. They start as the screen's shown bytes. With a
// running worker they are taken from its EditImage instead, and then each region whose edit is
// still pending is copied back from the screen. Saving and the file comparison both use this
// result.
void SettingsScreen::WantedBlocks(std::vector<uint8_t>& settingsBlock,
                                  std::vector<uint8_t>& texts) {
    const auto& L = Layout();
    LampWorker* w = RunningWorker();
    // With no running worker, the shown bytes are the whole answer: L.Size bytes of settings and
    // the screen's texts.
    settingsBlock.assign(Shown(), Shown() + L.Size);
    texts.assign(shownTexts_.begin(), shownTexts_.end());
    if (!w) return;
    {
        // The wanted values: what the worker is asked to send, over the lamp's.
        WorkerHold hold(*w);
        // The offset follows the layout the screen shows, but the slice length is L.Size either
        // way. EditImage must therefore reach base + L.Size.
        const size_t base =
            newLayoutShown_ ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        // Both slices are copied inside one hold, so the settings and texts come from the same
        // moment of the worker's image.
        settingsBlock.assign(w->EditImage.begin() + static_cast<std::ptrdiff_t>(base),
                             w->EditImage.begin() + static_cast<std::ptrdiff_t>(base + L.Size));
        texts.assign(w->EditImage.begin() + LampWorker::TextOffset,
                     w->EditImage.begin() + LampWorker::TextOffset + TextsSize);
    }
    // Edits still on their way: the screen holds them (a block from the lamp may have
    // overwritten the worker's copy until the edit is pushed again).
    auto keep = [&](size_t offset, size_t size) {
        // The offset indexes both Shown() and the block, so the same range is replaced in place.
        std::copy_n(Shown() + offset, size,
                    settingsBlock.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    if (weekdayDirty_) keep(L.Weekday.Offset, L.Weekday.Size);
    if (weekendDirty_) keep(L.Weekend.Offset, L.Weekend.Size);
    // The description region is measured by its Width rather than by a Size.
    if (descriptionDirty_) keep(L.Description.Offset, L.Description.Width);
    for (size_t k = 0; k < ZoneCount; ++k)
        if (textDirty_[k]) {
            // Zone k's name sits at (k + 2) name widths: zone 0 starts at 2 × ZoneNameWidth. The
            // first two name slots are never copied from the screen here.
            const size_t off = (k + 2) * ZoneNameWidth;
            std::copy_n(shownTexts_.begin() + static_cast<std::ptrdiff_t>(off), ZoneNameWidth,
                        texts.begin() + static_cast<std::ptrdiff_t>(off));
        }
}

// A preset NextSavePath is used once and cleared, so the next click shows the dialog again.
void SettingsScreen::onSaveFileClicked() {
    if (!saveFileButton->isEnabled() || !RunningWorker()) return;
    QString path = NextSavePath;
    NextSavePath.clear();
    if (path.isEmpty()) {
        // The system dialog's overwrite question is turned off because this screen asks its own
        // after the extension is added.
        path = QFileDialog::getSaveFileName(
            this, T(Text::Save),
            settingsFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : settingsFolder_,
            DialogFilter(T(Text::SettingsFilter)), nullptr, QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty()) return;
    }
    // The check ignores case: "a.QSLS" is kept, while "a" becomes "a.qsls". The overwrite question
    // below therefore sees the final name.
    if (!path.endsWith(QStringLiteral(".qsls"), Qt::CaseInsensitive))
        path += QStringLiteral(".qsls");
    // The folder is remembered even if the user then declines to overwrite.
    settingsFolder_ = QFileInfo(path).absolutePath();
    if (QFileInfo::exists(path) && !main_.messageDialog->AskConfirm(T(Text::FileExists))) return;
    SaveFile(path);
}

// The file holds the wanted values, not only what the lamp last reported.
void SettingsScreen::SaveFile(const QString& path) {
    std::vector<uint8_t> block, texts;
    WantedBlocks(block, texts);
    const std::vector<uint8_t> image =
        files::EncodeSettingsFile(newLayoutShown_, ByteView(block.data(), block.size()),
                                  ByteView(texts.data(), texts.size()));
    QString error;
    // An empty image counts as a failed write. In that case error stays empty, and the message
    // ends after the newline.
    if (image.empty() || !platform::WriteBinaryFile(path, image, error))
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::FileWriteFailed) +
                                                                     QStringLiteral("\n") + error);
}

// Same order as saving: a preset path is used once, otherwise the open dialog is shown, and the
// folder is remembered.
void SettingsScreen::onLoadFileClicked() {
    if (!loadFileButton->isEnabled() || !RunningWorker()) return;
    QString path = NextLoadPath;
    NextLoadPath.clear();
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(
            this, T(Text::Load),
            settingsFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : settingsFolder_,
            DialogFilter(T(Text::SettingsFilter)));
        if (path.isEmpty()) return;
    }
    settingsFolder_ = QFileInfo(path).absolutePath();
    LoadFile(path);
}

// The steps are: read with a size limit, decode, compare against the wanted values, and show the
// dialog. After Apply, the diff is written into the worker's EditImage, the controls are
// refreshed, the touched regions are marked dirty and undo is recorded. Each failure stops with a
// message before anything is written.
void SettingsScreen::LoadFile(const QString& path) {
    std::vector<uint8_t> bytes;
    QString error;
    if (!platform::ReadBinaryFile(path, kMaxSettingsFile, bytes, error)) {
        // Too large to be a settings file is a damaged one; a missing file says why.
        const bool tooLarge = QFileInfo(path).isFile() && QFileInfo(path).size() > kMaxSettingsFile;
        main_.messageDialog->ShowMessageBox(
            T(Text::ErrorTitle), tooLarge ? T(Text::FileDamaged)
                                          : T(Text::FileUnreadable) + QStringLiteral("\n") + error);
        return;
    }
    files::SettingsFileContents file;
    files::FileError problem;
    if (!files::DecodeSettingsFile(ByteView(bytes.data(), bytes.size()), file, problem)) {
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::FileDamaged));
        return;
    }
    std::vector<uint8_t> block, texts;
    WantedBlocks(block, texts);
    files::SettingsDiff diff;
    files::DiffOptions options;
    options.ChainedPowers = IsFirmware320();
    // A failed comparison with OtherLayout means a file for another device; any other problem is
    // reported as a damaged file.
    if (!files::DiffSettings(newLayoutShown_, ByteView(block.data(), block.size()),
                             ByteView(texts.data(), texts.size()), file, options, diff, problem)) {
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle),
                                            T(problem.Problem == files::FileProblem::OtherLayout
                                                  ? Text::FileWrongDevice
                                                  : Text::FileDamaged));
        return;
    }
    // An identical file shows no dialog and writes nothing.
    if (diff.Empty()) {
        main_.messageDialog->ShowMessageBox(T(Text::Success), T(Text::NoDifferences));
        return;
    }
    SettingsDiffDialog dialog(this, Lang(), diff, block, file);
    if (dialog.exec() != QDialog::Accepted) return;

    // The worker may have stopped while the dialog was open; then nothing is applied.
    LampWorker* w = RunningWorker();
    if (!w) return;
    // The shown schedules are taken before the change so that RecordUndo can restore them.
    std::vector<uint8_t> before[2] = {ShownSchedule(0), ShownSchedule(1)};
    {
        WorkerHold hold(*w);
        const size_t base =
            newLayoutShown_ ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        MutableByteView edit(w->EditImage.data() + base, Layout().Size);
        MutableByteView editTexts(w->EditImage.data() + LampWorker::TextOffset, TextsSize);
        // If ApplyDiff fails, the function returns inside the hold, so Cur and curTexts_ keep
        // their old values and the worker is not woken.
        if (!files::ApplyDiff(diff, edit, editTexts, w->PendingFlags)) return;
        // The screen's copies are filled from the edited image so they match what the worker will
        // send.
        std::copy_n(edit.Data(), Layout().Size, Cur());
        std::copy_n(editTexts.Data(), TextsSize, curTexts_.begin());
    }
    // Woken only after the hold has been released.
    w->Wake();
    // Every control shows the file's values now, the schedules in the file's zone.
    const bool wasLive = live_;
    // The refresh runs with live_ false. Afterwards live_ goes back to its earlier value, not to
    // true.
    live_ = false;
    ShowSettings();
    ShowTexts();
    live_ = wasLive;
    // Marking regions dirty makes WantedBlocks take them from the screen until they are pushed.
    // For FlagByte 6, FlagBit is a zone mask: 0b101 marks zones 0 and 2.
    for (const files::DiffWrite& d : diff.Writes) {
        if (d.FlagByte == 1 && d.FlagBit == kF1Weekday) weekdayDirty_ = true;
        if (d.FlagByte == 1 && d.FlagBit == kF1Weekend) weekendDirty_ = true;
        if (d.FlagByte == 6)
            for (size_t k = 0; k < ZoneCount; ++k)
                if (d.FlagBit & (1u << k)) textDirty_[k] = true;
    }
    RecordUndo(before[0], before[1]);
}
