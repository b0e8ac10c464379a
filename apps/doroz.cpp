// doroz: the lamp configurator.
//   doroz [--device hid|sim|tcp:HOST:PORT] [--config FILE] [--log LIST] [--pacing fast|classic]
#include "core/config/Constants.h"
#include "core/util/Clock.h"
#include "platform/DeviceFactory.h"
#include "platform/LanguageStore.h"
#include "platform/LogSetup.h"
#include "platform/SingleInstance.h"
#include "platform/UserConstants.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/screens/settings/ServiceScreen.h"
#include "ui/screens/settings/SettingsScreen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv) {
    // QApplication must exist before any other Qt call below. It also takes Qt's own options out
    // of argc/argv before the parser sees them.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("doroz"));
    QApplication::setApplicationDisplayName(QStringLiteral("Norvane Ririvu Doroz"));
    QApplication::setApplicationVersion(QStringLiteral(DOROZ_VERSION));
    // The look was laid out in Arial and Calibri; these stand in where they are missing.
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QStringLiteral("Calibri"),
                               {QStringLiteral("Carlito"), QStringLiteral("Liberation Sans")});

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configurator for smart LED street lamps"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption device(QStringLiteral("device"),
                              QStringLiteral("hid (default), sim, or tcp:HOST:PORT"),
                              QStringLiteral("spec"), QStringLiteral("hid"));
    parser.addOption(device);
    QCommandLineOption pacing(QStringLiteral("pacing"),
                              QStringLiteral("radio pacing: fast, or classic for a transceiver "
                                             "sensitive to the report rate (default: settings)"),
                              QStringLiteral("pacing"));
    parser.addOption(pacing);
    QCommandLineOption config(QStringLiteral("config"),
                              QStringLiteral("the constants file (default: doroz.ini beside the "
                                             "program, then in its data folder; or "
                                             "$DOROZ_CONFIG)"),
                              QStringLiteral("file"));
    parser.addOption(config);
    QCommandLineOption log(QStringLiteral("log"),
                           QStringLiteral("trace categories: radio, worker, sim, firmware or all"),
                           QStringLiteral("list"));
    parser.addOption(log);
    // Handles --help and --version and exits. An unknown option also ends the program with an
    // error here.
    parser.process(app);

    // Set up before the categories are switched on, so the categories chosen by --log are traced
    // from the start.
    platform::InstallQtLogging();
    if (parser.isSet(log)) {
        std::string error;
        if (!platform::EnableLogCategories(parser.value(log).toStdString(), error)) {
            std::fprintf(stderr, "doroz: %s\n", error.c_str());
            return 2;
        }
    }

    std::string error;
    ProtocolConstants constants;
    // value(config) is empty when --config is absent, which leaves the search order described in
    // the option text to LoadEffectiveConstants.
    if (!platform::LoadEffectiveConstants(constants, error, parser.value(config).toStdString())) {
        std::fprintf(stderr, "doroz: %s\n", error.c_str());
        // Without a screen (offscreen) nobody could close the dialog.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(nullptr, QString(), QString::fromStdString(error));
        return 1;
    }
    platform::SingleInstance instance;
    // Comes after the constants are loaded, so a bad constants file is still reported even when
    // another copy is running. A second launch that finds one running returns 0 without opening a
    // window.
    switch (instance.Start()) {
    case platform::SingleInstance::Result::AlreadyRunning:
        return 0;
    case platform::SingleInstance::Result::Failed:
        QMessageBox::critical(nullptr, QString(), instance.ErrorText());
        return 1;
    case platform::SingleInstance::Result::First:
        break;
    }

    // Comes after the constants are loaded, so --pacing overrides the pacing they carry.
    // ParsePacing writes straight into constants.Pacing.
    if (parser.isSet(pacing) &&
        !ParsePacing(parser.value(pacing).toStdString(), constants.Pacing)) {
        QMessageBox::critical(nullptr, QString(), QStringLiteral("--pacing takes fast or classic"));
        return 2;
    }

    // setup.clock keeps a pointer to this clock. It is declared before the MainWindow, so it is
    // destroyed after the window.
    SystemClock clock;
    std::unique_ptr<Transport> transport =
        platform::MakeTransport(parser.value(device).toStdString(), clock, constants, error);
    if (!transport) {
        QMessageBox::critical(nullptr, QString(), QString::fromStdString(error));
        return 2;
    }

    LoadArtwork();
    platform::LanguageStore language;
    MainWindow::Setup setup;
    setup.transport = std::move(transport);
    setup.constants = constants;
    setup.clock = &clock;
    setup.language = &language;
    MainWindow main(std::move(setup));
    main.MakeSettingsScreen = [](MainWindow& m) -> Screen* { return new SettingsScreen(m); };
    main.MakeServiceScreen = [](MainWindow& m) -> Screen* { return new ServiceScreen(m); };
    QObject::connect(&instance, &platform::SingleInstance::RaiseRequested, &main,
                     &MainWindow::Raise, Qt::QueuedConnection);
    main.show();
    // The application's exit status is whatever exec returns when the event loop ends.
    return app.exec();
}
