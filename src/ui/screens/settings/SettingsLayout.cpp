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

// Style for the small ON/OFF toggles made by MakeToggle, also used by the chain button: grey when
// off, teal when checked and faded when disabled.
constexpr char kToggleStyle[] =
    "QPushButton { background: #b9c2ca; border: 1px solid #8d98a3; border-radius: 11px;"
    " color: #ffffff; font-size: 11px; padding: 0px; }"
    "QPushButton:checked { background: #1f93a6; border-color: #16566a; }"
    "QPushButton:disabled { background: #d5dbe0; color: #eef1f3; border-color: #c2c9cf; }";

// Makes a push button look like an underlined text link; disabled links turn grey. It is used for
// the PIN change and service buttons.
constexpr char kLinkStyle[] =
    "QPushButton { background: transparent; border: none; color: #1f6fb2;"
    " text-decoration: underline; font-size: 13px; font-weight: normal; padding: 0px;"
    " text-align: left; }"
    "QPushButton:disabled { color: #9aa5af; }";

// Style for the checkable view and day buttons in the schedule panel; the checked one of each
// group gets a darker teal fill.
constexpr char kDayStyle[] = "QPushButton { font-size: 12px; padding: 2px 6px; }"
                             "QPushButton:checked { background: #11687a; border-color: #0b3f4b; }";

// Each toggle is 46x22, starts with the text "OFF" and never takes keyboard focus. The parent owns
// it through Qt's object tree, so the caller doesn't delete it.
QPushButton* MakeToggle(QWidget* parent, int x, int y) {
    auto* b = new QPushButton(parent);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QString::fromLatin1(kToggleStyle));
    b->setGeometry(x, y, 46, 22);
    b->setText(QStringLiteral("OFF"));
    return b;
}

// Plain buttons take focus by Tab only, so clicking one does not move keyboard focus away from an
// edit.
QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h) {
    auto* b = new QPushButton(parent);
    b->setGeometry(x, y, w, h);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Text is centred. Read-only edits also get NoFocus so Tab skips them, while editable ones keep
// Qt's default focus policy.
QLineEdit* MakeEdit(QWidget* parent, int x, int y, int w, int h, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(x, y, w, h);
    e->setAlignment(Qt::AlignCenter);
    e->setReadOnly(readOnly);
    if (readOnly) e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

// The label's font comes from a style sheet. For example, px 15 with bold true gives "font-size:
// 15px; font-weight: bold;".
QLabel* SettingsScreen::MakeLabel(QWidget* parent, int x, int y, int w, int h, int px, bool bold) {
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, h);
    l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2;")
                         .arg(px)
                         .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    return l;
}

// All positions are absolute pixels inside this screen, with no Qt layouts, so moving one widget
// means checking the neighbours it could overlap. The method ends by building the right-hand
// schedule panel.
void SettingsScreen::BuildWidgets() {
    auto* logo = new QLabel(this);
    logo->setPixmap(SvgPixmap(QStringLiteral("logo"), QSize(275, 80)));
    logo->setGeometry(44, 8, 275, 80);

    // ---- left: the two matrices ----
    matrix1Label = MakeLabel(this, 20, 100, 150, 20, 15, true);
    matrix2Label = MakeLabel(this, 230, 100, 150, 20, 15, true);
    // Right-aligned so the second matrix caption mirrors the first across the left column.
    matrix2Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    light1Icon = MakeLabel(this, 30, 137, 80, 80);
    light2Icon = MakeLabel(this, 270, 137, 80, 80);
    for (QLabel* l : {light1Icon, light2Icon})
        l->setAlignment(Qt::AlignCenter);
    totalWattsLabel = MakeLabel(this, 118, 140, 150, 24, 20, true);
    totalPercentLabel = MakeLabel(this, 118, 166, 150, 24, 20, true);
    lightFluxLabel = MakeLabel(this, 118, 186, 150, 36, 11);
    for (QLabel* l : {totalWattsLabel, totalPercentLabel, lightFluxLabel})
        l->setAlignment(Qt::AlignCenter);
    stateIcon = MakeLabel(this, 112, 224, 30, 30);
    stateLabel = MakeLabel(this, 142, 228, 160, 22, 11, true);
    power1Label = MakeLabel(this, 14, 228, 110, 18, 11, true);
    power2Label = MakeLabel(this, 260, 262, 120, 18, 11, true);
    power2Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // power1Label is first placed at y 228 and then moved to y 262, so both power captions end up
    // on the same row.
    power1Label->move(14, 262);
    fault1Icon = MakeLabel(this, 58, 286, 24, 24);
    fault2Icon = MakeLabel(this, 298, 286, 24, 24);

    // The chain button reuses the toggle style but is wider (48x26) and shows a chain glyph
    // instead of OFF.
    chainButton = new QPushButton(this);
    chainButton->setCheckable(true);
    chainButton->setFocusPolicy(Qt::NoFocus);
    chainButton->setGeometry(166, 254, 48, 26);
    chainButton->setStyleSheet(QString::fromLatin1(kToggleStyle));
    chainButton->setText(QStringLiteral("⛓"));

    // Each power slider is vertical with range 0 to 125, matching the 0%–125% scale drawn between
    // the two sliders. A page step of 1 makes a click on the groove move only one unit.
    auto bar = [this](int x) {
        auto* s = new QSlider(Qt::Vertical, this);
        s->setRange(0, 125);
        s->setPageStep(1);
        s->setFocusPolicy(Qt::NoFocus);
        s->setGeometry(x, 345, 30, 240);
        return s;
    };
    power1Slider = bar(110);
    power2Slider = bar(240);
    // Plus buttons sit above the sliders at y 318 and minus buttons below at y 588; the sliders
    // span y 345 to 585.
    power1PlusButton = MakeButton(this, 102, 318, 46, 24);
    power1MinusButton = MakeButton(this, 102, 588, 46, 24);
    power2PlusButton = MakeButton(this, 232, 318, 46, 24);
    power2MinusButton = MakeButton(this, 232, 588, 46, 24);
    for (QPushButton* b : {power1PlusButton, power2PlusButton})
        b->setText(QStringLiteral("+"));
    for (QPushButton* b : {power1MinusButton, power2MinusButton})
        b->setText(QStringLiteral("-"));
    for (QPushButton* b :
         {power1PlusButton, power1MinusButton, power2PlusButton, power2MinusButton}) {
        // While held, each +/- button repeats every 50 ms.
        b->setAutoRepeat(true);
        b->setAutoRepeatInterval(50);
    }
    power1Edit = MakeEdit(this, 58, 440, 44, 24, true);
    power2Edit = MakeEdit(this, 278, 440, 44, 24, true);
    // The six scale labels are 46 px apart from y 345: 125% at 345 down to 0% at 345 + 5·46 = 575,
    // beside the 240-px slider height.
    const char* scale[] = {"125%", "100%", "75%", "50%", "25%", "0%"};
    for (int i = 0; i < 6; ++i) {
        QLabel* l = MakeLabel(this, 160, 345 + i * 46, 60, 16, 11);
        l->setAlignment(Qt::AlignCenter);
        l->setText(QString::fromLatin1(scale[i]));
    }
    temperature1Bar = new QProgressBar(this);
    temperature2Bar = new QProgressBar(this);
    for (QProgressBar* g : {temperature1Bar, temperature2Bar}) {
        g->setOrientation(Qt::Vertical);
        // The temperature gauges use the signed 8-bit range −128..127 and hide Qt's own percent
        // text.
        g->setRange(-128, 127);
        g->setTextVisible(false);
    }
    temperature1Bar->setGeometry(24, 345, 16, 240);
    temperature2Bar->setGeometry(340, 345, 16, 240);
    temperature1Label = MakeLabel(this, 8, 590, 80, 18, 12, true);
    temperature2Label = MakeLabel(this, 300, 590, 80, 18, 12, true);
    temperature2Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sensor1Icon = MakeLabel(this, 22, 614, 24, 24);
    sensor2Icon = MakeLabel(this, 336, 614, 24, 24);

    // ---- middle column ----
    loadFileButton = MakeButton(this, 398, 20, 100, 32);
    saveFileButton = MakeButton(this, 505, 20, 100, 32);
    saveButton = MakeButton(this, 398, 60, 207, 32);
    firmwareButton = MakeButton(this, 398, 100, 207, 32);
    firmwareProgressBar = new QProgressBar(this);
    // The bar hides its text because firmwarePercentLabel, just to its right, shows the
    // percentage.
    firmwareProgressBar->setGeometry(398, 138, 160, 16);
    firmwareProgressBar->setTextVisible(false);
    firmwarePercentLabel = MakeLabel(this, 562, 136, 44, 20, 12, true);
    firmwareProgressLabel = MakeLabel(this, 398, 156, 207, 18, 11);
    backupLabel = MakeLabel(this, 398, 174, 207, 44, 10);
    // The backup text wraps over up to 44 px and can be selected with the mouse so it can be
    // copied.
    backupLabel->setWordWrap(true);
    backupLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    waitAnimation = new WaitAnimation(this, 32);
    // The wait animation is placed at (330, 40) and starts hidden.
    waitAnimation->move(330, 40);
    waitAnimation->hide();

    localTimeLabel = MakeLabel(this, 398, 222, 207, 18, 12);
    localTimeValueLabel = MakeLabel(this, 398, 240, 100, 28, 22, true);
    localDateValueLabel = MakeLabel(this, 500, 246, 105, 20, 13, true);
    utcTimeLabel = MakeLabel(this, 398, 270, 100, 18, 12);
    utcDateLabel = MakeLabel(this, 500, 270, 105, 18, 12);

    // The fields are references to the member pointers, so assigning o.label and o.toggle in the
    // loop fills the screen's own members.
    struct Option {
        QLabel*& label;
        QPushButton*& toggle;
        int y;
    };
    // There are four option rows 34 px apart. Each label starts 4 px above its toggle and is 32 px
    // tall, so wrapped text fits in two lines.
    const Option options[] = {{photoLabel, photoButton, 300},
                              {softStartLabel, softStartButton, 334},
                              {compensationLabel, compensationButton, 368},
                              {gpsLabel, gpsButton, 402}};
    for (const Option& o : options) {
        o.label = MakeLabel(this, 398, o.y - 4, 150, 32, 12);
        o.label->setWordWrap(true);
        o.toggle = MakeToggle(this, 556, o.y);
    }
    QLabel* zoneCaption = MakeLabel(this, 398, 438, 100, 22, 12);
    zoneCaption->setText(QStringLiteral("UTC ±"));
    // The time-zone offset is editable and takes at most 3 characters, such as "-12".
    timeZoneEdit = MakeEdit(this, 556, 436, 46, 24, false);
    timeZoneEdit->setMaxLength(3);
    descriptionLabel = MakeLabel(this, 398, 470, 207, 18, 12);
    descriptionEdit = MakeEdit(this, 398, 490, 207, 26, false);
    // The description is capped at 17 characters.
    descriptionEdit->setMaxLength(17);
    pinLabel = MakeLabel(this, 398, 528, 100, 20, 12);
    // Link buttons are built directly rather than with MakeButton, so the loop below can give them
    // NoFocus instead of TabFocus.
    pinChangeLink = new QPushButton(this);
    pinChangeLink->setGeometry(500, 528, 105, 20);
    serviceLink = new QPushButton(this);
    serviceLink->setGeometry(398, 556, 207, 20);
    for (QPushButton* b : {pinChangeLink, serviceLink}) {
        b->setStyleSheet(QString::fromLatin1(kLinkStyle));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
    }

    // ---- right: restore, back, schedules ----
    restoreButton = MakeButton(this, 626, 20, 170, 32);
    // Restore and back sit on the same row, at the top of the right column.
    backButton = MakeButton(this, 804, 20, 170, 32);
    BuildSchedulePanel();
}

void SettingsScreen::BuildSchedulePanel() {
    // QButtonGroup is exclusive by default, so only one view button and one day button can be
    // checked at a time.
    auto* views = new QButtonGroup(this);
    auto* days = new QButtonGroup(this);
    circleViewButton = MakeButton(this, 626, 64, 40, 28);
    linearViewButton = MakeButton(this, 670, 64, 40, 28);
    circleViewButton->setText(QStringLiteral("◴"));
    linearViewButton->setText(QStringLiteral("▭"));
    weekdayButton = MakeButton(this, 804, 64, 84, 28);
    weekendButton = MakeButton(this, 890, 64, 84, 28);
    for (QPushButton* b : {circleViewButton, linearViewButton, weekdayButton, weekendButton}) {
        b->setCheckable(true);
        b->setStyleSheet(QString::fromLatin1(kDayStyle));
    }
    views->addButton(circleViewButton);
    views->addButton(linearViewButton);
    days->addButton(weekdayButton);
    days->addButton(weekendButton);
    // The panel starts in the circular view with the weekday schedule selected.
    circleViewButton->setChecked(true);
    weekdayButton->setChecked(true);

    autoPowerLabel = MakeLabel(this, 627, 100, 346, 50, 15, true);
    autoPowerLabel->setAlignment(Qt::AlignCenter);
    autoPowerLabel->setWordWrap(true);

    clockPanel = new QWidget(this);
    clockPanel->setGeometry(620, 152, 357, 345);
    oldClock = new OldClock::OldClockWidget(clockPanel, &WeekdayOld);
    newClock = new NewClock::NewClockWidget(clockPanel, &WeekdayNew);
    // The list type is spelled out because oldClock and newClock have different pointer types, and
    // a braced list of mixed types could not be deduced.
    for (OldClock::ClockWidgetBase* c :
         std::initializer_list<OldClock::ClockWidgetBase*>{oldClock, newClock}) {
        // Both clocks get the same location, colour and rebuild, so either can be shown without
        // further setup. Both start hidden.
        c->SetLocation(54.519886, 36.287155, 4, 90.8333, 90.8333);
        c->SetColor(0xEFEFEF);
        c->Rebuild();
        c->hide();
    }

    scheduleValuesPanel = new QWidget(this);
    scheduleValuesPanel->setGeometry(627, 500, 350, 173);
    // The old-values panel and the zone-names panel share the same 350x130 rectangle. Zone names
    // are hidden at the end of this method, so the old values show first.
    oldValuesPanel = new QWidget(scheduleValuesPanel);
    oldValuesPanel->setGeometry(0, 0, 350, 130);
    zoneNamesPanel = new QWidget(scheduleValuesPanel);
    zoneNamesPanel->setGeometry(0, 0, 350, 130);
    for (QWidget* w : {scheduleValuesPanel, oldValuesPanel, zoneNamesPanel})
        w->setStyleSheet(QStringLiteral("background: #efefef;"));
    timesLabel = MakeLabel(oldValuesPanel, 8, 4, 80, 18, 12, true);
    powersLabel = MakeLabel(oldValuesPanel, 8, 58, 80, 18, 12, true);
    // Badges m, d, e, n for the times, then for the powers.
    for (int i = 0; i < 4; ++i) {
        // The four columns sit at x = 8, 94, 180 and 266, with the badge at x and a 56-px edit at
        // x+24. Badge indices 0–3 label the times and 4–7 label the powers.
        const int x = 8 + i * 86;
        valueBadges[static_cast<size_t>(i)] = MakeLabel(oldValuesPanel, x, 26, 22, 24, 13, true);
        timeEdits[static_cast<size_t>(i)] = MakeEdit(oldValuesPanel, x + 24, 26, 56, 24, true);
        valueBadges[static_cast<size_t>(i + 4)] =
            MakeLabel(oldValuesPanel, x, 80, 22, 24, 13, true);
        powerEdits[static_cast<size_t>(i)] = MakeEdit(oldValuesPanel, x + 24, 80, 56, 24, true);
    }
    for (QLabel* b : valueBadges) {
        b->setAlignment(Qt::AlignCenter);
        b->setStyleSheet(QStringLiteral("background: #5a6470; color: #efefef; border-radius: "
                                        "4px; font-family: Arial; font-size: 13px;"));
    }
    zoneNamesLabel = MakeLabel(zoneNamesPanel, 8, 0, 200, 18, 12, true);
    for (int k = 0; k < ZoneCount; ++k) {
        // Zones are laid out two per row. For example, k = 0 goes to (4, 20), k = 1 to (178, 20)
        // and k = 2 to (4, 47).
        const int x = 4 + (k % 2) * 174, y = 20 + (k / 2) * 27;
        QLabel* badge = MakeLabel(zoneNamesPanel, x, y, 22, 24, 12, true);
        badge->setAlignment(Qt::AlignCenter);
        badge->setText(QString::number(k + 1));
        badge->setStyleSheet(QStringLiteral("background: #16788a; color: #efefef; "
                                            "border-radius: 11px; font-family: Arial; "
                                            "font-size: 12px; font-weight: bold;"));
        // The badge and the edit both route their events through this screen's event filter.
        badge->installEventFilter(this);
        QLineEdit* e = MakeEdit(zoneNamesPanel, x + 26, y, 142, 24, false);
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A name is kept one character below ZoneNameWidth.
        e->setMaxLength(ZoneNameWidth - 1);
        e->installEventFilter(this);
        zoneBadges[static_cast<size_t>(k)] = badge;
        zoneNameEdits[static_cast<size_t>(k)] = e;
    }
    zoneNamesPanel->hide();

    // The auto and weekend-enable toggles sit in the strip below the 130-px overlay panels. The
    // weekend pair stays hidden until the weekend button shows it.
    autoButton = MakeToggle(scheduleValuesPanel, 8, 140);
    autoLabel = MakeLabel(scheduleValuesPanel, 60, 138, 110, 26, 12);
    weekendEnableButton = MakeToggle(scheduleValuesPanel, 180, 140);
    weekendEnableLabel = MakeLabel(scheduleValuesPanel, 232, 138, 118, 26, 12);
    weekendEnableButton->hide();
    weekendEnableLabel->hide();
}

// Sets every translated caption and tooltip through T. It needs BuildWidgets to have run first,
// because it writes to the widget pointers.
void SettingsScreen::SetCaptions() {
    using settings::Text;
    const std::pair<QWidget*, Text> captions[] = {{zoneNamesLabel, Text::ZoneNames},
                                                  {pinChangeLink, Text::Change},
                                                  {loadFileButton, Text::Load},
                                                  {saveFileButton, Text::Save},
                                                  {saveButton, Text::Apply},
                                                  {restoreButton, Text::Reset},
                                                  {backButton, Text::Back},
                                                  {firmwareButton, Text::UpdateFirmware},
                                                  {lightFluxLabel, Text::LightFlux},
                                                  {autoLabel, Text::AutoMode},
                                                  {autoPowerLabel, Text::AutoPower},
                                                  {timesLabel, Text::Time},
                                                  {powersLabel, Text::Power},
                                                  {weekdayButton, Text::Weekdays},
                                                  {weekendButton, Text::Weekend},
                                                  {descriptionLabel, Text::Description},
                                                  {pinLabel, Text::PinCode},
                                                  {localTimeLabel, Text::LocalTime},
                                                  {photoLabel, Text::PhotoSensor},
                                                  {softStartLabel, Text::SoftStart},
                                                  {compensationLabel, Text::Compensation},
                                                  {gpsLabel, Text::Gps},
                                                  {firmwareProgressLabel, Text::FirmwareUpdating},
                                                  {weekendEnableLabel, Text::EnableDiagram},
                                                  {serviceLink, Text::Service},
                                                  {matrix1Label, Text::Led1},
                                                  {matrix2Label, Text::Led2}};
    // Each entry is a QLabel or a QPushButton, and qobject_cast picks the matching setText. A
    // widget of any other type would be skipped silently.
    for (const auto& [w, id] : captions) {
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(T(id));
        else if (auto* b = qobject_cast<QPushButton*>(w))
            b->setText(T(id));
    }
    const std::pair<QPushButton*, Text> hints[] = {
        {loadFileButton, Text::HintLoad}, {saveFileButton, Text::HintSave},
        {saveButton, Text::HintApply},    {restoreButton, Text::HintReset},
        {backButton, Text::HintBack},     {firmwareButton, Text::HintFirmware}};
    // Suffixes pair by index with the hints. For example, saveButton gets the HintApply text plus
    // " (Ctrl+3)", and firmwareButton, which is last, gets no suffix.
    const char* keys[] = {" (Ctrl+1)", " (Ctrl+2)", " (Ctrl+3)", " (Ctrl+4)", " (Ctrl+5)", ""};
    int i = 0;
    for (const auto& [b, id] : hints)
        b->setToolTip(T(id) + QString::fromLatin1(keys[i++]));
    // When no description is set, the edit shows the "unknown" text greyed.
    descriptionEdit->setPlaceholderText(T(settings::Text::Unknown));
}
