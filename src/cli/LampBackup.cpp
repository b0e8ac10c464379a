/*
 * Copies an open lamp's blocks out of the worker's image and turns them into a settings file
 * written as a timestamped backup. TakeLampSettings reads the image, FileBytes encodes what it
 * took, and BackupOpenLamp names and writes the file. BackupLamp wraps that in opening the lamp,
 * fetching its settings and leaving it again, so BackupOpenLamp needs Session::OpenSettings to
 * have succeeded first.
 */
#include "cli/LampBackup.h"

#include "core/files/SettingsFile.h"
#include "core/radio/Records.h"
#include "platform/BinaryFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <ctime>

std::vector<uint8_t> LampSettings::FileBytes() const {
    return files::EncodeSettingsFile(LayoutNew, ByteView(Settings.data(), Settings.size()),
                                     ByteView(Texts.data(), Texts.size()));
}

LampSettings TakeLampSettings(LampWorker& w) {
    LampSettings s;
    // The hold lasts until the function returns, so every block is copied under it.
    WorkerHold hold(w);
    s.LayoutNew = w.LayoutNew != 0;
    const records::ImageLayout& image = records::Image;
    const ByteView lamp(w.LampImage.data(), w.LampImage.size());
    // Which settings block is read depends on the layout flag taken just above.
    const ByteView block = image.Settings(s.LayoutNew).Get(lamp);
    s.Settings.assign(block.Data(), block.Data() + block.Size());
    const ByteView texts = image.TextBlock.Get(lamp);
    std::copy(texts.Data(), texts.Data() + texts.Size(), s.Texts.begin());
    s.Model = records::InfoBlock.Model.Get(image.InfoBlock.Get(lamp));
    return s;
}

std::string BackupOpenLamp(Session& session, const std::string& serial, const std::string& dir,
                           std::string& error) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // An empty name means the serial was rejected, which is why the error describes the serial's
    // form.
    const std::string name = files::BackupFileName(serial, local);
    if (name.empty()) {
        error = "\"" + serial + "\" is not a serial number (10 hex digits)";
        return {};
    }
    const QString folder = QString::fromStdString(dir.empty() ? "." : dir);
    if (!QFileInfo(folder).isDir()) {
        error = dir + " is not a folder";
        return {};
    }
    // An empty result means the encoder gave no file; it is tested together with the write so that
    // one branch picks the right message.
    const std::vector<uint8_t> bytes = TakeLampSettings(session.Worker()).FileBytes();
    const QString path = QDir(folder).filePath(QString::fromStdString(name));
    QString writeError;
    if (bytes.empty() || !platform::WriteBinaryFile(path, bytes, writeError)) {
        error = bytes.empty() ? "the lamp's settings are incomplete" : writeError.toStdString();
        return {};
    }
    return path.toStdString();
}

std::string BackupLamp(Session& session, const std::string& serial, const std::string& pin,
                       const std::string& dir, std::string& error) {
    std::array<uint8_t, 5> address{};
    if (!ParseSerial(serial, address)) {
        error = "\"" + serial + "\" is not a serial number (10 hex digits)";
        return {};
    }
    if (!session.OpenLamp(address, pin)) {
        error = "lamp " + serial + " could not be opened";
        return {};
    }
    std::string path;
    if (session.OpenSettings())
        path = BackupOpenLamp(session, serial, dir, error);
    else
        error = "lamp " + serial + " did not send its settings";
    // Reached whether or not the backup worked, so a lamp that was opened is always left.
    session.LeaveLamp();
    return path;
}
