#include "platform/PrivateIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace platform {

namespace {

constexpr qint64 kMaxBytes = 1 << 20;

bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// "[Name]" -> Name, else null.
QString SectionOf(const QString& trimmed) {
    if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return QString();
}

} // namespace

bool SetPrivateIniValue(const QString& path, const QString& section, const QString& key,
                        const QString& value, QString* error) {
    if (value.contains(u'\n') || value.contains(u'\r'))
        return Fail(error, QStringLiteral("a value of %1 cannot hold a line break").arg(path));
    QByteArray old;
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile()) return Fail(error, QStringLiteral("%1 is not a plain file").arg(path));
        if (info.size() > kMaxBytes)
            return Fail(error, QStringLiteral("%1 is larger than 1 MiB").arg(path));
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return Fail(error, QStringLiteral("cannot read %1 (%2)").arg(path, in.errorString()));
        old = in.readAll();
    }

    // Lines as they are, their ends included; only the one line of the key changes.
    const bool crlf = old.contains("\r\n");
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Section names match exactly, as both readers of the file take them.
    const bool general = section == u"General";
    const QByteArray entry = (key + u'=' + value).toUtf8();
    QString current;            // the section the line is in; empty before any header
    qsizetype sectionEnd = -1;  // where a missing key of the wanted section goes
    qsizetype firstHeader = -1; // the line after the section's first header
    bool done = false;
    // Every line of the key: a reader may take the first or the last of repeated keys.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r')) raw.chop(1);
        const QString trimmed = QString::fromUtf8(raw).trimmed();
        const QString header = SectionOf(trimmed);
        if (!header.isNull()) {
            current = header;
            if (firstHeader < 0 && header == section) firstHeader = i + 1;
            continue;
        }
        const bool inWanted = current.isEmpty() ? general : current == section;
        if (!inWanted) continue;
        if (!trimmed.isEmpty() && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#'))
            sectionEnd = i + 1;
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq > 0 && trimmed.left(eq).trimmed() == key) {
            lines[i] = entry + (lines[i].endsWith('\r') ? QByteArray("\r") : QByteArray());
            done = true;
        }
    }
    if (!done) {
        // No entry in the section yet: it goes right after the section's first header, if any.
        if (sectionEnd < 0) sectionEnd = firstHeader;
        const QByteArray cr = crlf ? "\r" : "";
        if (sectionEnd >= 0) {
            lines.insert(sectionEnd, entry + cr);
        } else {
            // A new section goes first, so that the top-level keys stay where they were read.
            lines.insert(0, '[' + section.toUtf8() + ']' + cr);
            lines.insert(1, entry + cr);
            if (lines.size() > 2) lines.insert(2, cr);
        }
    }
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + '\n';

    QDir().mkpath(info.absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(out) != out.size() || !file.commit())
        return Fail(error, QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
    // The rename keeps the temporary file's mode; make sure of it all the same.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace platform
