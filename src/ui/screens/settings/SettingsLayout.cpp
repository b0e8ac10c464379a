// Where the settings screen's widgets go, and their looks. Left: the two matrices; middle:
// files, apply, firmware, clock, options, description and code; right: the schedules.
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/settings/SettingsScreen.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace {

constexpr char kToggleStyle[] =
    "QPushButton { background: #b9c2ca; border: 1px solid #8d98a3; border-radius: 11px;"
    " color: #ffffff; font-size: 11px; padding: 0px; }"
    "QPushButton:checked { background: #1f93a6; border-color: #16566a; }"
    "QPushButton:disabled { background: #d5dbe0; color: #eef1f3; border-color: #c2c9cf; }";

constexpr char kLinkStyle[] =
    "QPushButton { background: transparent; border: none; color: #1f6fb2;"
    " text-decoration: underline; font-size: 13px; font-weight: normal; padding: 0px;"
    " text-align: left; }"
    "QPushButton:disabled { color: #9aa5af; }";

constexpr char kDayStyle[] = "QPushButton { font-size: 12px; padding: 2px 6px; }"
                             "QPushButton:checked { background: #11687a; border-color: #0b3f4b; }";

QPushButton* MakeToggle(QWidget* parent, int x, int y) {
    auto* b = new QPushButton(parent);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QString::fromLatin1(kToggleStyle));
    b->setGeometry(x, y, 46, 22);
    b->setText(QStringLiteral("OFF"));
    return b;
}

QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h) {
    auto* b = new QPushButton(parent);
    b->setGeometry(x, y, w, h);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QLineEdit* MakeEdit(QWidget* parent, int x, int y, int w, int h, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(x, y, w, h);
    e->setAlignment(Qt::AlignCenter);
    e->setReadOnly(readOnly);
    if (readOnly) e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

QLabel* SettingsScreen::MakeLabel(QWidget* parent, int x, int y, int w, int h, int px, bool bold) {
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, h);
    l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2;")
                         .arg(px)
                         .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    return l;
}

void SettingsScreen::BuildWidgets() {
    auto* logo = new QLabel(this);
    logo->setPixmap(SvgPixmap(QStringLiteral("logo"), QSize(275, 80)));
    logo->setGeometry(44, 8, 275, 80);

    // ---- left: the two matrices ----
    labM1Label = MakeLabel(this, 20, 100, 150, 20, 15, true);
    labM2Label = MakeLabel(this, 230, 100, 150, 20, 15, true);
    labM2Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    imStateM1 = MakeLabel(this, 30, 137, 80, 80);
    imStateM2 = MakeLabel(this, 270, 137, 80, 80);
    for (QLabel* l : {imStateM1, imStateM2})
        l->setAlignment(Qt::AlignCenter);
    labPowerW = MakeLabel(this, 118, 140, 150, 24, 20, true);
    labPowerP = MakeLabel(this, 118, 166, 150, 24, 20, true);
    labLightPower = MakeLabel(this, 118, 186, 150, 36, 11);
    for (QLabel* l : {labPowerW, labPowerP, labLightPower})
        l->setAlignment(Qt::AlignCenter);
    imStatusCommon = MakeLabel(this, 112, 224, 30, 30);
    labStateStatus = MakeLabel(this, 142, 228, 160, 22, 11, true);
    labPowerM1 = MakeLabel(this, 14, 228, 110, 18, 11, true);
    labPowerM2 = MakeLabel(this, 260, 262, 120, 18, 11, true);
    labPowerM2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labPowerM1->move(14, 262);
    imStatusM1 = MakeLabel(this, 58, 286, 24, 24);
    imStatusM2 = MakeLabel(this, 298, 286, 24, 24);

    bChain = new QPushButton(this);
    bChain->setCheckable(true);
    bChain->setFocusPolicy(Qt::NoFocus);
    bChain->setGeometry(166, 254, 48, 26);
    bChain->setStyleSheet(QString::fromLatin1(kToggleStyle));
    bChain->setText(QStringLiteral("⛓"));

    auto bar = [this](int x) {
        auto* s = new QSlider(Qt::Vertical, this);
        s->setRange(0, 125);
        s->setPageStep(1);
        s->setFocusPolicy(Qt::NoFocus);
        s->setGeometry(x, 345, 30, 240);
        return s;
    };
    tbPM1 = bar(110);
    tbPM2 = bar(240);
    bPlusM1 = MakeButton(this, 102, 318, 46, 24);
    bMinusM1 = MakeButton(this, 102, 588, 46, 24);
    bPlusM2 = MakeButton(this, 232, 318, 46, 24);
    bMinusM2 = MakeButton(this, 232, 588, 46, 24);
    for (QPushButton* b : {bPlusM1, bPlusM2})
        b->setText(QStringLiteral("+"));
    for (QPushButton* b : {bMinusM1, bMinusM2})
        b->setText(QStringLiteral("-"));
    for (QPushButton* b : {bPlusM1, bMinusM1, bPlusM2, bMinusM2}) {
        b->setAutoRepeat(true);
        b->setAutoRepeatInterval(50);
    }
    ePM1 = MakeEdit(this, 58, 440, 44, 24, true);
    ePM2 = MakeEdit(this, 278, 440, 44, 24, true);
    const char* scale[] = {"125%", "100%", "75%", "50%", "25%", "0%"};
    for (int i = 0; i < 6; ++i) {
        QLabel* l = MakeLabel(this, 160, 345 + i * 46, 60, 16, 11);
        l->setAlignment(Qt::AlignCenter);
        l->setText(QString::fromLatin1(scale[i]));
    }
    gIndicator1 = new QProgressBar(this);
    gIndicator2 = new QProgressBar(this);
    for (QProgressBar* g : {gIndicator1, gIndicator2}) {
        g->setOrientation(Qt::Vertical);
        g->setRange(-128, 127);
        g->setTextVisible(false);
    }
    gIndicator1->setGeometry(24, 345, 16, 240);
    gIndicator2->setGeometry(340, 345, 16, 240);
    labT1 = MakeLabel(this, 8, 590, 80, 18, 12, true);
    labT2 = MakeLabel(this, 300, 590, 80, 18, 12, true);
    labT2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    imSTS1 = MakeLabel(this, 22, 614, 24, 24);
    imSTS2 = MakeLabel(this, 336, 614, 24, 24);

    // ---- middle column ----
    bSetLoad = MakeButton(this, 398, 20, 100, 32);
    bSetSave = MakeButton(this, 505, 20, 100, 32);
    bSave = MakeButton(this, 398, 60, 207, 32);
    bProg = MakeButton(this, 398, 100, 207, 32);
    pb = new QProgressBar(this);
    pb->setGeometry(398, 138, 160, 16);
    pb->setTextVisible(false);
    labPercent = MakeLabel(this, 562, 136, 44, 20, 12, true);
    labFirmwareProcess = MakeLabel(this, 398, 156, 207, 18, 11);
    labBackup = MakeLabel(this, 398, 174, 207, 44, 10);
    labBackup->setWordWrap(true);
    labBackup->setTextInteractionFlags(Qt::TextSelectableByMouse);
    imWait = new WaitAnimation(this, 32);
    imWait->move(330, 40);
    imWait->hide();

    labCurrentTime = MakeLabel(this, 398, 222, 207, 18, 12);
    labCurrentTimeValue = MakeLabel(this, 398, 240, 100, 28, 22, true);
    labCurrentDateValue = MakeLabel(this, 500, 246, 105, 20, 13, true);
    labUTCTime = MakeLabel(this, 398, 270, 100, 18, 12);
    labUTCDate = MakeLabel(this, 500, 270, 105, 18, 12);

    struct Option {
        QLabel*& label;
        QPushButton*& toggle;
        int y;
    };
    const Option options[] = {{labPhoto, bPhoto, 300},
                              {labSoftOn, bSlow, 334},
                              {labCompensation, bDegradation, 368},
                              {labGPS, bGPS, 402}};
    for (const Option& o : options) {
        o.label = MakeLabel(this, 398, o.y - 4, 150, 32, 12);
        o.label->setWordWrap(true);
        o.toggle = MakeToggle(this, 556, o.y);
    }
    QLabel* zoneCaption = MakeLabel(this, 398, 438, 100, 22, 12);
    zoneCaption->setText(QStringLiteral("UTC ±"));
    eTimeZone = MakeEdit(this, 556, 436, 46, 24, false);
    eTimeZone->setMaxLength(3);
    labDescription = MakeLabel(this, 398, 470, 207, 18, 12);
    eDescription = MakeEdit(this, 398, 490, 207, 26, false);
    eDescription->setMaxLength(17);
    labPIN1 = MakeLabel(this, 398, 528, 100, 20, 12);
    llabPIN1 = new QPushButton(this);
    llabPIN1->setGeometry(500, 528, 105, 20);
    bSmartSet = new QPushButton(this);
    bSmartSet->setGeometry(398, 556, 207, 20);
    for (QPushButton* b : {llabPIN1, bSmartSet}) {
        b->setStyleSheet(QString::fromLatin1(kLinkStyle));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
    }

    // ---- right: restore, back, schedules ----
    bRestore = MakeButton(this, 626, 20, 170, 32);
    bBack = MakeButton(this, 804, 20, 170, 32);
    BuildSchedulePanel();
}

void SettingsScreen::BuildSchedulePanel() {
    auto* views = new QButtonGroup(this);
    auto* days = new QButtonGroup(this);
    bCircle = MakeButton(this, 626, 64, 40, 28);
    bLinear = MakeButton(this, 670, 64, 40, 28);
    bCircle->setText(QStringLiteral("◴"));
    bLinear->setText(QStringLiteral("▭"));
    bWeekday = MakeButton(this, 804, 64, 84, 28);
    bWeekend = MakeButton(this, 890, 64, 84, 28);
    for (QPushButton* b : {bCircle, bLinear, bWeekday, bWeekend}) {
        b->setCheckable(true);
        b->setStyleSheet(QString::fromLatin1(kDayStyle));
    }
    views->addButton(bCircle);
    views->addButton(bLinear);
    days->addButton(bWeekday);
    days->addButton(bWeekend);
    bCircle->setChecked(true);
    bWeekday->setChecked(true);

    labAutoPower = MakeLabel(this, 627, 100, 346, 50, 15, true);
    labAutoPower->setAlignment(Qt::AlignCenter);
    labAutoPower->setWordWrap(true);

    pDiagram = new QWidget(this);
    pDiagram->setGeometry(620, 152, 357, 345);
    ClockOld = new OldClock::OldClockWidget(pDiagram, &WeekdayOld);
    ClockNew = new NewClock::NewClockWidget(pDiagram, &WeekdayNew);
    for (OldClock::ClockWidgetBase* c :
         std::initializer_list<OldClock::ClockWidgetBase*>{ClockOld, ClockNew}) {
        c->SetLocation(54.519886, 36.287155, 4, 90.8333, 90.8333);
        c->SetColor(0xEFEFEF);
        c->Rebuild();
        c->hide();
    }

    pDiagramValue = new QWidget(this);
    pDiagramValue->setGeometry(627, 500, 350, 173);
    pValueOld = new QWidget(pDiagramValue);
    pValueOld->setGeometry(0, 0, 350, 130);
    pValueNew = new QWidget(pDiagramValue);
    pValueNew->setGeometry(0, 0, 350, 130);
    for (QWidget* w : {pDiagramValue, pValueOld, pValueNew})
        w->setStyleSheet(QStringLiteral("background: #efefef;"));
    labCTime = MakeLabel(pValueOld, 8, 4, 80, 18, 12, true);
    labCPower = MakeLabel(pValueOld, 8, 58, 80, 18, 12, true);
    // Badges m, d, e, n for the times, then for the powers.
    for (int i = 0; i < 4; ++i) {
        const int x = 8 + i * 86;
        valueBadges[static_cast<size_t>(i)] = MakeLabel(pValueOld, x, 26, 22, 24, 13, true);
        eCtime[static_cast<size_t>(i)] = MakeEdit(pValueOld, x + 24, 26, 56, 24, true);
        valueBadges[static_cast<size_t>(i + 4)] = MakeLabel(pValueOld, x, 80, 22, 24, 13, true);
        eCpower[static_cast<size_t>(i)] = MakeEdit(pValueOld, x + 24, 80, 56, 24, true);
    }
    for (QLabel* b : valueBadges) {
        b->setAlignment(Qt::AlignCenter);
        b->setStyleSheet(QStringLiteral("background: #5a6470; color: #efefef; border-radius: "
                                        "4px; font-family: Arial; font-size: 13px;"));
    }
    labZoneNames = MakeLabel(pValueNew, 8, 0, 200, 18, 12, true);
    for (int k = 0; k < ZoneCount; ++k) {
        const int x = 4 + (k % 2) * 174, y = 20 + (k / 2) * 27;
        QLabel* badge = MakeLabel(pValueNew, x, y, 22, 24, 12, true);
        badge->setAlignment(Qt::AlignCenter);
        badge->setText(QString::number(k + 1));
        badge->setStyleSheet(QStringLiteral("background: #16788a; color: #efefef; "
                                            "border-radius: 11px; font-family: Arial; "
                                            "font-size: 12px; font-weight: bold;"));
        badge->installEventFilter(this);
        QLineEdit* e = MakeEdit(pValueNew, x + 26, y, 142, 24, false);
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        e->setMaxLength(ZoneNameWidth - 1);
        e->installEventFilter(this);
        zoneBadges[static_cast<size_t>(k)] = badge;
        eZone[static_cast<size_t>(k)] = e;
    }
    pValueNew->hide();

    bAuto = MakeToggle(pDiagramValue, 8, 140);
    labAuto = MakeLabel(pDiagramValue, 60, 138, 110, 26, 12);
    bWeekendEnable = MakeToggle(pDiagramValue, 180, 140);
    labWeekendEnable = MakeLabel(pDiagramValue, 232, 138, 118, 26, 12);
    bWeekendEnable->hide();
    labWeekendEnable->hide();
}

void SettingsScreen::SetCaptions() {
    using settings::Text;
    const std::pair<QWidget*, Text> captions[] = {{labZoneNames, Text::ZoneNames},
                                                  {llabPIN1, Text::Change},
                                                  {bSetLoad, Text::Load},
                                                  {bSetSave, Text::Save},
                                                  {bSave, Text::Apply},
                                                  {bRestore, Text::Reset},
                                                  {bBack, Text::Back},
                                                  {bProg, Text::UpdateFirmware},
                                                  {labLightPower, Text::LightFlux},
                                                  {labAuto, Text::AutoMode},
                                                  {labAutoPower, Text::AutoPower},
                                                  {labCTime, Text::Time},
                                                  {labCPower, Text::Power},
                                                  {bWeekday, Text::Weekdays},
                                                  {bWeekend, Text::Weekend},
                                                  {labDescription, Text::Description},
                                                  {labPIN1, Text::PinCode},
                                                  {labCurrentTime, Text::LocalTime},
                                                  {labPhoto, Text::PhotoSensor},
                                                  {labSoftOn, Text::SoftStart},
                                                  {labCompensation, Text::Compensation},
                                                  {labGPS, Text::Gps},
                                                  {labFirmwareProcess, Text::FirmwareUpdating},
                                                  {labWeekendEnable, Text::EnableDiagram},
                                                  {bSmartSet, Text::Service},
                                                  {labM1Label, Text::Led1},
                                                  {labM2Label, Text::Led2}};
    for (const auto& [w, id] : captions) {
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(T(id));
        else if (auto* b = qobject_cast<QPushButton*>(w))
            b->setText(T(id));
    }
    const std::pair<QPushButton*, Text> hints[] = {
        {bSetLoad, Text::HintLoad},  {bSetSave, Text::HintSave}, {bSave, Text::HintApply},
        {bRestore, Text::HintReset}, {bBack, Text::HintBack},    {bProg, Text::HintFirmware}};
    const char* keys[] = {" (Ctrl+1)", " (Ctrl+2)", " (Ctrl+3)", " (Ctrl+4)", " (Ctrl+5)", ""};
    int i = 0;
    for (const auto& [b, id] : hints)
        b->setToolTip(T(id) + QString::fromLatin1(keys[i++]));
    eDescription->setPlaceholderText(T(settings::Text::Unknown));
}
