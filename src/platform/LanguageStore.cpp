#include "platform/LanguageStore.h"

#include "platform/PrivateIni.h"

#include <QFile>
#include <QIODevice>
#include <QMap>

namespace platform {

namespace {

constexpr char Organization[] = "Tessaworks";
constexpr char Application[] = "RirivuDoroz";
constexpr char LanguageKey[] = "Language";
constexpr char GeneralSection[] = "General";

// File layout: "[Section]" lines open a section; "key=value" lines, trimmed; lines that
// start with ';' or '#' and lines without '=' are skipped. Keys before any section and
// in [General] are top-level keys; the others are "Section/key".
bool ReadPlainIni(QIODevice& device, QSettings::SettingsMap& map) {
    QString section;
    while (!device.atEnd()) {
        const QString line = QString::fromUtf8(device.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section == QLatin1String(GeneralSection)) section.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        map.insert(section.isEmpty() ? key : section + u'/' + key, line.mid(eq + 1).trimmed());
    }
    return true;
}

bool WritePlainIni(QIODevice& device, const QSettings::SettingsMap& map) {
    QMap<QString, QList<QPair<QString, QString>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString value = it.value().toString();
        // A line break would split the entry; such a value cannot have come from a file.
        if (value.contains(u'\n') || value.contains(u'\r')) continue;
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section =
            slash < 0 ? QString::fromLatin1(GeneralSection) : it.key().left(slash);
        sections[section].append({slash < 0 ? it.key() : it.key().mid(slash + 1), value});
    }
    QByteArray out;
    auto emitSection = [&](const QString& name) {
        if (!out.isEmpty()) out += '\n';
        out += '[' + name.toUtf8() + "]\n";
        for (const auto& [key, value] : sections.value(name))
            out += (key + u'=' + value).toUtf8() + '\n';
    };
    if (sections.contains(QLatin1String(GeneralSection)))
        emitSection(QLatin1String(GeneralSection));
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        if (it.key() != QLatin1String(GeneralSection)) emitSection(it.key());
    return device.write(out) == out.size();
}

QSettings::Format StoreFormat() {
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    return PlainIniFormat();
#endif
}

#ifdef Q_OS_WIN
QString StatusText(const QSettings& settings, const char* what) {
    return QStringLiteral("Cannot %1 the language setting (%2)")
        .arg(QLatin1String(what), settings.fileName());
}
#endif

} // namespace

QSettings::Format PlainIniFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadPlainIni, WritePlainIni);
    return format;
}

QString UserSettingsPath() {
    return QSettings(PlainIniFormat(), QSettings::UserScope, Organization, Application).fileName();
}

LanguageStore::LanguageStore() = default;

LanguageStore::LanguageStore(const QString& iniPath) : iniPath_(iniPath) {}

std::unique_ptr<QSettings> LanguageStore::Open() const {
    if (!iniPath_.isEmpty()) return std::make_unique<QSettings>(iniPath_, PlainIniFormat());
    return std::make_unique<QSettings>(StoreFormat(), QSettings::UserScope, Organization,
                                       Application);
}

QString LanguageStore::Location() const {
#ifndef Q_OS_WIN
    if (iniPath_.isEmpty()) return UserSettingsPath();
#endif
    return Open()->fileName();
}

#ifndef Q_OS_WIN
namespace {

// The value of `key` in the file at `path`: null when the file or the key is missing.
// Read directly: QSettings' cache of a file can miss a rewrite made within its clock tick.
QVariant ReadIniValue(const QString& path, const QString& key, bool& readable) {
    readable = true;
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) {
        readable = false;
        return {};
    }
    QSettings::SettingsMap map;
    ReadPlainIni(file, map);
    return map.value(key);
}

} // namespace
#endif

int LanguageStore::ReadLangKey(QString* error) const {
#ifndef Q_OS_WIN
    bool readable = true;
    const QString path = Location();
    QVariant value = ReadIniValue(path, QLatin1String(LanguageKey), readable);
    if (!readable) {
        if (error) *error = QStringLiteral("Cannot read the language setting (%1)").arg(path);
        return 0;
    }
    // The machine-wide file, for the user's settings only.
    if (value.isNull() && iniPath_.isEmpty())
        value = ReadIniValue(
            QSettings(PlainIniFormat(), QSettings::SystemScope, Organization, Application)
                .fileName(),
            QLatin1String(LanguageKey), readable);
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number : 0;
#else
    auto settings = Open();
    if (settings->status() != QSettings::NoError) {
        if (error) *error = StatusText(*settings, "read");
        return 0;
    }
    bool ok = false;
    const int value = settings->value(LanguageKey).toInt(&ok);
    return ok ? value : 0;
#endif
}

bool LanguageStore::SetLangKey(int value, QString* error) {
#ifndef Q_OS_WIN
    // The file may hold the user's codes and comments: one line changes, the mode is 0600.
    QString why;
    if (SetPrivateIniValue(Location(), QLatin1String(GeneralSection), QLatin1String(LanguageKey),
                           QString::number(value), &why))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write the language setting (%1): %2").arg(Location(), why);
    return false;
#else
    auto settings = Open();
    settings->setValue(LanguageKey, value);
    settings->sync();
    if (settings->status() == QSettings::NoError) return true;
    if (error) *error = StatusText(*settings, "write");
    return false;
#endif
}

} // namespace platform
