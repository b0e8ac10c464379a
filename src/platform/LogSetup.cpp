/*
 * Routes the core's log lines into Qt's logging and keeps the core's on/off switches in step with
 * Qt's rules. Each core category has a Qt category that starts at warning level, so info lines
 * show only when a rule turns it on. After every rule change, SyncEnabled copies Qt's answer back
 * into the core. --log names build up in one rules string across calls.
 */
#include "platform/LogSetup.h"

#include "core/log/Log.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcRadio, "doroz.radio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWorker, "doroz.worker", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSim, "doroz.sim", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFirmware, "doroz.firmware", QtWarningMsg)

const QLoggingCategory& QtCategory(LogCategory c) {
    switch (c) {
    case LogCategory::Radio:
        return lcRadio();
    case LogCategory::Worker:
        return lcWorker();
    case LogCategory::Sim:
        return lcSim();
    case LogCategory::Firmware:
        // Firmware, and any value outside the enum, falls through to the firmware category below.
        break;
    }
    return lcFirmware();
}

// Reads each Qt category's info state back into the core, so the core's flag agrees with the Qt
// filter.
void SyncEnabled() {
    for (int i = 0; i < kLogCategoryCount; ++i) {
        const auto c = static_cast<LogCategory>(i);
        EnableLog(c, QtCategory(c).isInfoEnabled());
    }
}

// Each setFilterRules call replaces the previous set of rules, so this string keeps every name
// turned on by earlier calls.
QString rules;

} // namespace

namespace platform {

void InstallQtLogging() {
    SetLogSink([](LogCategory c, std::string_view text) {
        qCInfo(QtCategory(c)).noquote() << QString::fromUtf8(text.data(), qsizetype(text.size()));
    });
    SyncEnabled();
}

bool EnableLogCategories(const std::string& list, std::string& error) {
    // A list of only commas or blanks gives no names and fails below.
    const QStringList names = QString::fromStdString(list).split(u',', Qt::SkipEmptyParts);
    if (names.isEmpty()) {
        error = "--log needs a list of categories: radio, worker, sim, firmware or all";
        return false;
    }
    for (const QString& name : names) {
        const std::string n = name.trimmed().toStdString();
        LogCategory c;
        // "all" becomes one wildcard rule covering every doroz.* category.
        if (n == "all") {
            rules += QStringLiteral("doroz.*.info=true\n");
        } else if (ParseLogCategory(n, c)) {
            rules += QStringLiteral("%1.info=true\n").arg(QString::fromUtf8(LogCategoryName(c)));
        } else {
            error = "unknown log category \"" + n + "\" (radio, worker, sim, firmware or all)";
            return false;
        }
    }
    QLoggingCategory::setFilterRules(rules);
    SyncEnabled();
    return true;
}

void ResetLogCategories() {
    rules.clear();
    QLoggingCategory::setFilterRules(rules);
    SyncEnabled();
}

} // namespace platform
