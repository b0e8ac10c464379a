#include "ui/app/StartScreen.h"

#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QLabel>
#include <QProgressBar>

namespace {

const char* const kTexts[2][3] = {
    {"Не удалось обнаружить\r\nFLASH-Трансивер\r\nKRX-03", "Поиск трансивера USB KRX...",
     "Поиск светильников в зоне приёма..."},
    {"Could not find\r\nUSB-transceiver\r\nKRX-03", "Search USB-transceiver...",
     "Search Lamps in the reception area..."},
};

} // namespace

QString StartScreen::Text(int language, int entry) {
    if (language < 0 || language > 1 || entry < 0 || entry > 2) return {};
    return QString::fromUtf8(kTexts[language][entry]);
}

StartScreen::StartScreen(MainWindow& main) : Screen(main) {
    setObjectName(QStringLiteral("fStart"));

    imNorvane = new QLabel(this);
    const QSize logo(495, 144);
    imNorvane->setPixmap(SvgPixmap(QStringLiteral("logo"), logo));
    imNorvane->setGeometry((ClientWidth - logo.width()) / 2, 170, logo.width(), logo.height());

    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labStatus"));
    labStatus->setAlignment(Qt::AlignCenter);
    labStatus->setFont(PixelFont(17, true));
    labStatus->setStyleSheet(QStringLiteral("color: #5a6470;"));
    labStatus->setGeometry(0, 370, ClientWidth, 30);

    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setTextVisible(false);
    Gauge->setGeometry((ClientWidth - 480) / 2, 410, 480, 14);

    labCopyright = new QLabel(main_.CopyrightText, this);
    labCopyright->setObjectName(QStringLiteral("labCopyright"));
    labCopyright->setFont(PixelFont(13, false));
    labCopyright->setStyleSheet(QStringLiteral("color: #6b7580;"));
    labCopyright->setGeometry(24, 636, 600, 20);

    labProgVersion = new QLabel(main_.VersionText, this);
    labProgVersion->setObjectName(QStringLiteral("labProgVersion"));
    labProgVersion->setFont(PixelFont(13, false));
    labProgVersion->setStyleSheet(QStringLiteral("color: #6b7580;"));
    labProgVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labProgVersion->setGeometry(ClientWidth - 224, 636, 200, 20);

    tmrOperate.setInterval(23);
    connect(&tmrOperate, &QTimer::timeout, this, &StartScreen::tmrOperateTimer);
    tmrOperate.start();
}

void StartScreen::EnsureLampList() {
    if (main_.fLampList) return;
    main_.fLampList = new LampListScreen(main_);
    if (LampWorker* w = main_.Worker()) w->LampListWindow.store(main_.fLampList->Target());
}

void StartScreen::tmrOperateTimer() {
    tmrOperate.stop();
    Gauge->setValue(Gauge->value() + 1);
    if (Gauge->value() < 100) {
        EnsureLampList();
        if (labStatus->text().isEmpty())
            labStatus->setText(Text(main_.LanguageIndex, StartText::SearchTransceiver));
        if (main_.WorkerRunning() && main_.TransceiverOpen())
            labStatus->setText(Text(main_.LanguageIndex, StartText::SearchLamps));
        tmrOperate.start();
        return;
    }
    EnsureLampList();
    if (main_.Worker() && !main_.TransceiverOpen())
        main_.Warning->ShowError(Text(main_.LanguageIndex, StartText::NoTransceiver));
    LampListScreen* list = main_.fLampList;
    main_.ShowScreen(list);
    main_.CloseScreen(this);
    if (main_.Worker()) list->noTransceiverLabel->setVisible(!main_.TransceiverOpen());
}
