// The firmware update from the settings screen (checks, questions, progress, results), and
// the copy of the lamp's settings made before a firmware update or a factory restore.
#include "core/files/SettingsFile.h"
#include "core/firmware/Upload.h"
#include "platform/BinaryFile.h"
#include "platform/LanguageStore.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampInfoTexts.h"
#include "ui/screens/settings/SettingsScreen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <ctime>

using settings::Text;

namespace {

// The user's settings file turns the backups off with "[Backups] BeforeRiskyWrites=0".
constexpr char kBackupKey[] = "Backups/BeforeRiskyWrites";

// The same "Name|*.ext" to "Name (*.ext)" conversion as for settings files.
QString DialogFilter(const QString& entry) {
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    if (bar < 0) return entry;
    return entry.left(bar) + QStringLiteral(" (") + entry.mid(bar + 1) + QStringLiteral(")");
}

} // namespace

// Controls are disabled first, and every early return enables them again. On success they stay
// disabled until OnFirmwareProgress or OnFirmwareFailed re-enables them. Checks run in this order:
// file present, model and version match, firmware family, then backup. Only after all of them are
// FirmwareFile set and the state requested.
void SettingsScreen::onFirmwareClicked() {
    LampWorker* w = RunningWorker();
    if (!w || !firmwareButton->isEnabled()) return;
    DisableControls();
    QString path = NextFirmwarePath;
    NextFirmwarePath.clear();
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(
            this, T(Text::UpdateFirmware),
            firmwareFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : firmwareFolder_,
            DialogFilter(T(Text::FirmwareFilter)));
        if (path.isEmpty()) {
            EnableControls();
            return;
        }
    }
    // A preset NextFirmwarePath skips the dialog, so its existence is checked here.
    if (!QFileInfo(path).isFile()) {
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::FileMissing));
        EnableControls();
        return;
    }
    firmwareFolder_ = QFileInfo(path).absolutePath();
    // The path is converted to the local file name encoding for the firmware functions.
    const std::string file = QFile::encodeName(path).toStdString();
    if (!firmware::CompareModelVersion(w, file)) {
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::FirmwareUnsuitable));
        EnableControls();
        return;
    }
    std::string model;
    {
        WorkerHold hold(*w);
        // The model is read under the hold from the info block in EditImage.
        const ByteView info(w->EditImage.data() + LampWorker::InfoOffset, LampWorker::InfoSize);
        model = records::InfoBlock.Model.Get(info);
    }
    // The firmware family only matters on the one model that has two.
    if (model == "VLM-2" && firmware::CheckFirmwareVersion(main_.Constants(), file) !=
                                firmware::CheckFirmwareVersion_2(w)) {
        // Both questions must be confirmed; declining either one cancels the update.
        if (!main_.messageDialog->AskConfirm(T(Text::FirmwareUnsuitableAsk)) ||
            !main_.messageDialog->AskConfirm(T(Text::FirmwareImproperAsk))) {
            EnableControls();
            return;
        }
    }
    // A refused or failed backup cancels the update before FirmwareFile is set.
    if (!BackupBeforeRiskyWrite()) {
        EnableControls();
        return;
    }
    {
        WorkerHold hold(*w);
        // FirmwareFile is set under the hold before the state change that uses it is requested.
        w->FirmwareFile = file;
    }
    // If the request is refused, the error is shown and the controls come back.
    if (!w->RequestState(WorkerState::Firmware, Target())) {
        main_.messageDialog->ShowError(T(Text::Error));
        EnableControls();
    }
    // The controls stay disabled while the update runs.
}

void SettingsScreen::HideProgress() {
    firmwareProgressBar->hide();
    firmwarePercentLabel->hide();
    firmwareProgressLabel->hide();
}

// w is the position and t is the total. A first call with w = 0 sets the range, later calls move
// the bar, and w equal to t finishes the update. With w = 0 and t ≤ 0 the firmware is empty. A
// call with w = 0 and t = 0 takes that branch, so it never counts as done.
void SettingsScreen::OnFirmwareProgress(uintptr_t w, intptr_t t) {
    if (w == 0 && t <= 0) {
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::FirmwareEmpty));
        EnableControls();
        HideProgress();
        return;
    }
    if (w == 0) {
        firmwareProgressBar->setRange(0, static_cast<int>(t));
        firmwareProgressBar->setValue(0);
        firmwareProgressBar->show();
    } else {
        // A position past the total shows the total.
        firmwareProgressBar->setValue(
            static_cast<int>(std::min<intptr_t>(static_cast<intptr_t>(w), t)));
    }
    // Integer percent of the bar: 512 of 2048 gives 25. A zero maximum gives 0.
    const qint64 percent =
        firmwareProgressBar->maximum() > 0
            ? qint64(firmwareProgressBar->value()) * 100 / firmwareProgressBar->maximum()
            : 0;
    firmwarePercentLabel->setText(QString::number(percent) + QStringLiteral("%"));
    firmwarePercentLabel->show();
    firmwareProgressLabel->show();
    // Repainted at once so the label updates between progress calls.
    firmwarePercentLabel->repaint();
    if (static_cast<intptr_t>(w) == t) {
        EnableControls();
        main_.messageDialog->ShowMessageBox(T(Text::Success), T(Text::FirmwareDone));
        HideProgress();
        ReturnToList();
    }
}

void SettingsScreen::OnFirmwareFailed(uintptr_t reason, intptr_t position) {
    QString text;
    switch (reason) {
    case firmware::UploadFileMissing:
        text = T(Text::FirmwareNotFound);
        break;
    case firmware::UploadNoUpdateMode:
        text = T(Text::FirmwareNoUpdateMode);
        break;
    case firmware::UploadCannotReopen:
        text = T(Text::FirmwareCannotReopen);
        break;
    case firmware::UploadFrameBad:
        // The frame CRC message and the default message have the position and a closing
        // parenthesis appended.
        text = T(Text::FirmwareFrameCrc) + QString::number(position) + QStringLiteral(")");
        break;
    case firmware::UploadFileCrcBad:
        text = T(Text::FirmwareFileCrc);
        break;
    default:
        text = T(Text::FirmwareStopped) + QString::number(position) + QStringLiteral(")");
        break;
    }
    main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), text);
    HideProgress();
    EnableControls();
    // Only a missing file goes back to the settings; every other failure returns to the list.
    if (reason == firmware::UploadFileMissing) {
        // Nothing was sent: back to the settings.
        if (LampWorker* w = RunningWorker()) w->RequestState(WorkerState::OpenSettings, Target());
        return;
    }
    ReturnToList();
}

// ---- backups -------------------------------------------------------------------------------

bool SettingsScreen::BackupsEnabled() const {
    // A missing key reads as an empty string, which leaves backups on. The comparison is trimmed
    // and ignores case, so " OFF " turns them off. Any other value, such as "2", keeps them on.
    QSettings user(platform::UserSettingsPath(), platform::PlainIniFormat());
    const QString v = user.value(QString::fromLatin1(kBackupKey)).toString().trimmed().toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off") ||
             v == QLatin1String("no"));
}

// Returns true when the risky write may go ahead. It also returns true without writing a file when
// backups are off or no worker runs. lastBackup_ and the label are cleared first, so an older
// backup is never shown for this write.
bool SettingsScreen::BackupBeforeRiskyWrite() {
    lastBackup_.clear();
    backupLabel->clear();
    if (!BackupsEnabled()) return true;
    LampWorker* w = RunningWorker();
    if (!w) return true;
    // The layout comes from the worker's LayoutNew, not from newLayoutShown_. Each layout has its
    // own size here.
    const bool isNew = w->LayoutNew != 0;
    std::vector<uint8_t> block, texts;
    std::array<uint8_t, 5> address{};
    {
        // What the lamp reported last, not what the screen still wants from it.
        WorkerHold hold(*w);
        const size_t base = isNew ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        const size_t size = isNew ? LampWorker::SettingsNewSize : LampWorker::SettingsOldSize;
        block.assign(w->LampImage.begin() + static_cast<std::ptrdiff_t>(base),
                     w->LampImage.begin() + static_cast<std::ptrdiff_t>(base + size));
        texts.assign(w->LampImage.begin() + LampWorker::TextOffset,
                     w->LampImage.begin() + LampWorker::TextOffset + TextsSize);
        address = w->LampAddress;
    }
    // BackupFolder, when set, replaces the default data folder + "/backups".
    const QString folder = BackupFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                     QStringLiteral("/backups")
                               : BackupFolder;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form; the local time goes into the file name.
    localtime_r(&now, &local);
    const std::string name =
        files::BackupFileName(lampinfo::SerialText(address).toStdString(), local);
    const std::vector<uint8_t> image = files::EncodeSettingsFile(
        isNew, ByteView(block.data(), block.size()), ByteView(texts.data(), texts.size()));
    QString error;
    const QString path = QDir(folder).filePath(QString::fromStdString(name));
    bool written = false;
    // An empty name or image, or a folder that cannot be created, becomes an error text without
    // attempting the write.
    if (name.empty() || image.empty()) {
        error = QStringLiteral("no lamp settings to save");
    } else if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create ") + folder;
    } else {
        written = platform::WriteBinaryFile(path, image, error);
    }
    if (written) {
        lastBackup_ = path;
        backupLabel->setText(T(Text::BackupSaved) + QStringLiteral(" ") +
                             QDir::toNativeSeparators(path));
        backupLabel->setToolTip(QDir::toNativeSeparators(path));
        return true;
    }
    // When the backup fails, the user's answer decides whether the risky write continues.
    return main_.messageDialog->AskConfirm(T(Text::BackupFailedAsk) + QStringLiteral("\n") + error);
}
