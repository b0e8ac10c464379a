/*
 * Reads and writes whole binary files, reporting each failure as a sentence in `error` and
 * returning false. ReadBinaryFile checks the path with QFileInfo before opening it, then reads up
 * to one byte past the size it saw, so a file that grows during the read is refused.
 * WriteBinaryFile refuses folders and non-regular files, then writes through QSaveFile, which
 * replaces the target only on commit.
 */
#include "platform/BinaryFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace platform {

bool ReadBinaryFile(const QString& path, qint64 maxBytes, std::vector<uint8_t>& out,
                    QString& error) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("%1 is a folder, not a file").arg(path);
        return false;
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    // A negative maxBytes counts as zero, so only an empty file passes; the message still shows
    // maxBytes as given, for example -5.
    if (info.size() > std::max<qint64>(maxBytes, 0)) {
        error = QStringLiteral("%1 is %2 bytes, larger than the %3 it may have")
                    .arg(path)
                    .arg(info.size())
                    .arg(maxBytes);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // One byte more than the size looked at shows a file that grew meanwhile.
    const qint64 expected = info.size();
    std::vector<uint8_t> bytes(static_cast<size_t>(expected) + 1);
    qint64 total = 0;
    // QFile::read may return fewer bytes than asked for, hence the loop. With expected 10, a file
    // grown to 12 fills all 11 slots and is refused; one shrunk to 8 stops at n == 0 and yields 8
    // bytes.
    while (total < expected + 1) {
        const qint64 n =
            file.read(reinterpret_cast<char*>(bytes.data()) + total, expected + 1 - total);
        if (n < 0) {
            error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
            return false;
        }
        if (n == 0) break;
        total += n;
    }
    if (total > expected) {
        error = QStringLiteral("%1 changed while it was read").arg(path);
        return false;
    }
    bytes.resize(static_cast<size_t>(total));
    // `out` is assigned only here, so every failure leaves the caller's vector as it was.
    out = std::move(bytes);
    return true;
}

bool WriteBinaryFile(const QString& path, std::span<const uint8_t> bytes, QString& error) {
    const QFileInfo info(path);
    if (info.isDir()) {
        error = QStringLiteral("%1 is a folder, not a file").arg(path);
        return false;
    }
    // Replacing a device or a pipe with a regular file would break it (and a privileged
    // user may rename over it).
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    const qint64 size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        error =
            QStringLiteral("%1 could not be written completely: %2").arg(path, file.errorString());
        // Discards the temporary file so the failed write never replaces the existing one.
        file.cancelWriting();
        return false;
    }
    // Until commit succeeds the old file is untouched; commit puts the temporary file in its
    // place.
    if (!file.commit()) {
        error = QStringLiteral("%1 could not be saved: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace platform
