/*
 * Runs the start screen's progress run. A 23 ms timer, started in the constructor, moves the bar
 * one step per tick and makes sure the lamp list exists with its target handed to the worker. It
 * also switches the status text once the worker runs with the transceiver open. At step 100 it
 * reports a missing transceiver, shows the lamp list and closes itself; Text reads the
 * two-language table.
 */
#include "ui/app/StartScreen.h"

#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// Rows are languages (0 Russian, 1 English) and columns follow StartText; the \r\n breaks split
// the not-found message over three lines.
const char* const kTexts[2][3] = {
    {"Не удалось обнаружить\r\nFLASH-Трансивер\r\nKRX-03", "Поиск трансивера USB KRX...",
     "Поиск светильников в зоне приёма..."},
    {"Could not find\r\nUSB-transceiver\r\nKRX-03", "Search USB-transceiver...",
     "Search Lamps in the reception area..."},
};

} // namespace

QString StartScreen::Text(int language, int entry) {
    // Any language outside 0..1 or entry outside 0..2 gives an empty string instead of reading
    // past the table.
    if (language < 0 || language > 1 || entry < 0 || entry > 2) return {};
    return QString::fromUtf8(kTexts[language][entry]);
}

StartScreen::StartScreen(MainWindow& main) : Screen(main) {
    setObjectName(QStringLiteral("startScreen"));

    logoLabel = new QLabel(this);
    const QSize logo(495, 144);
    logoLabel->setPixmap(SvgPixmap(QStringLiteral("logo"), logo));
    // Centred: (981 - 495) / 2 = 243 px from the left.
    logoLabel->setGeometry((ClientWidth - logo.width()) / 2, 170, logo.width(), logo.height());

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setFont(PixelFont(17, true));
    statusLabel->setStyleSheet(QStringLiteral("color: #5a6470;"));
    statusLabel->setGeometry(0, 370, ClientWidth, 30);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setGeometry((ClientWidth - 480) / 2, 410, 480, 14);

    copyrightLabel = new QLabel(main_.CopyrightText, this);
    copyrightLabel->setObjectName(QStringLiteral("copyrightLabel"));
    copyrightLabel->setFont(PixelFont(13, false));
    copyrightLabel->setStyleSheet(QStringLiteral("color: #6b7580;"));
    copyrightLabel->setGeometry(24, 636, 600, 20);

    versionLabel = new QLabel(main_.VersionText, this);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setFont(PixelFont(13, false));
    versionLabel->setStyleSheet(QStringLiteral("color: #6b7580;"));
    versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    versionLabel->setGeometry(ClientWidth - 224, 636, 200, 20);

    operateTimer.setInterval(23);
    connect(&operateTimer, &QTimer::timeout, this, &StartScreen::onOperateTimer);
    operateTimer.start();
}

// Called on every tick but builds the list only once; the worker then gets the list's message
// target so that its messages reach the list.
void StartScreen::EnsureLampList() {
    if (main_.lampListScreen) return;
    main_.lampListScreen = new LampListScreen(main_);
    if (LampWorker* w = main_.Worker()) w->LampListWindow.store(main_.lampListScreen->Target());
}

void StartScreen::onOperateTimer() {
    // The timer stays stopped during the step and restarts only while the bar is below 100, so at
    // least 100 ticks of 23 ms, about 2.3 s, pass before the switch.
    operateTimer.stop();
    progressBar->setValue(progressBar->value() + 1);
    if (progressBar->value() < 100) {
        EnsureLampList();
        // The search text is set only while the label is empty, that is on the first tick; once
        // the lamp text replaces it, it is never set back.
        if (statusLabel->text().isEmpty())
            statusLabel->setText(Text(main_.LanguageIndex, StartText::SearchTransceiver));
        if (main_.WorkerRunning() && main_.TransceiverOpen())
            statusLabel->setText(Text(main_.LanguageIndex, StartText::SearchLamps));
        operateTimer.start();
        return;
    }
    EnsureLampList();
    // Without a worker no error is shown, and the list's no-transceiver label is left as it is.
    if (main_.Worker() && !main_.TransceiverOpen())
        main_.messageDialog->ShowError(Text(main_.LanguageIndex, StartText::NoTransceiver));
    LampListScreen* list = main_.lampListScreen;
    main_.ShowScreen(list);
    main_.CloseScreen(this);
    if (main_.Worker()) list->noTransceiverLabel->setVisible(!main_.TransceiverOpen());
}
