// Where the information screen's widgets go, and their looks.
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/screens/lamp/JournalView.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampInfoTexts.h"
#include "ui/widgets/DrumCounter.h"

#include <QLabel>
#include <QPushButton>

// Creates a positioned label and stores its role, pixel size and weight as properties, which
// StyleLabel reads back whenever it rebuilds the style sheet, so extra styles added later keep the
// same font. Each label starts 200 wide and px + 4 high, e.g. 25 for 21 px, and callers resize it
// where needed. Labels with role "value" are collected in valueLabels_, which checkSilence
// disables while the lamp is silent.
QLabel* LampInfoScreen::MakeLabel(int x, int y, const char* role, int px, bool bold) {
    auto* l = new QLabel(this);
    l->setProperty("role", role);
    l->setProperty("px", px);
    l->setProperty("bold", bold);
    l->setFont(PixelFont(px, bold));
    StyleLabel(l);
    l->move(x, y);
    l->resize(200, px + 4);
    if (QByteArray(role) == "value") valueLabels_.push_back(l);
    return l;
}

// The application style sheet sizes labels by role and would override setFont; the size
// this layout was drawn for wins, so captions keep clear of the values beside them.
void LampInfoScreen::StyleLabel(QLabel* l, const QString& extra) {
    // The whole style sheet is replaced, so each call has to pass every extra rule it wants. For
    // example, Refresh recolours coordinatesValue simply by calling this again with a different
    // extra.
    l->setStyleSheet(
        QStringLiteral("font-size: %1px; font-weight: %2; %3")
            .arg(l->property("px").toInt())
            .arg(l->property("bold").toBool() ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(extra));
}

void LampInfoScreen::BuildWidgets() {
    // The order matches SetState's image index: 0 normal, 1 failure, 2 maintenance. The locate
    // icons below are indexed by LocateImage: 0 off, 1 on.
    stateIcons_ = {SvgPixmap(QStringLiteral("state_ok"), QSize(49, 49)),
                   SvgPixmap(QStringLiteral("state_failure"), QSize(49, 49)),
                   SvgPixmap(QStringLiteral("state_service"), QSize(49, 49))};
    locateIcons_ = {SvgPixmap(QStringLiteral("torch_off"), QSize(112, 112)),
                    SvgPixmap(QStringLiteral("torch_on"), QSize(112, 112))};

    logo = new QLabel(this);
    logo->setPixmap(SvgPixmap(QStringLiteral("logo"), QSize(275, 80)));
    logo->setGeometry(44, 0, 275, 80);
    // Shown while a request to the worker is pending. A reply message hides it, and so does
    // Refresh unless a radio test is still running.
    waitAnimation = new WaitAnimation(this, 32);
    waitAnimation->move(6, 35);
    waitAnimation->hide();

    settingsButton = new QPushButton(this);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    settingsButton->setGeometry(387, 32, 102, 33);
    exitButton = new QPushButton(this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setGeometry(508, 32, 102, 33);
    for (QPushButton* b : {settingsButton, exitButton})
        b->setAutoDefault(true); // Enter works the focused button

    // Left column.
    nextServiceLabel = MakeLabel(24, 99, "title", 21, true);
    // The value labels sit beside or below their captions. Some x positions are changed again by
    // PlaceForLanguage.
    nextServiceValue = MakeLabel(24, 129, "value", 21, true);
    infoTitle = MakeLabel(24, 185, "title", 15, true);
    modelValue = MakeLabel(24, 215, "value", 13, true);
    serialValue = MakeLabel(24, 231, "value", 13, true);
    madeLabel = MakeLabel(24, 247, "caption", 12);
    madeValue = MakeLabel(130, 247, "value", 13, true);
    installedLabel = MakeLabel(24, 263, "caption", 12);
    installedValue = MakeLabel(130, 263, "value", 13, true);
    descriptionLabel = MakeLabel(24, 279, "caption", 12);
    descriptionValue = MakeLabel(95, 279, "value", 13, true);
    coordinatesLabel = MakeLabel(24, 295, "caption", 12);
    coordinatesValue = MakeLabel(24, 317, "value", 13, true);
    // The coordinates line is wider than the default 200 so that both values fit.
    coordinatesValue->resize(340, 18);
    firmwareTitle = MakeLabel(24, 395, "title", 15, true);
    versionCaption = MakeLabel(24, 425, "caption", 12);
    versionLabel = MakeLabel(82, 425, "value", 13, true);
    versionLabel->resize(300, 17);
    firmwareTimeLabel = MakeLabel(24, 443, "value", 13, true);
    lifetimeTitle = MakeLabel(24, 493, "title", 15, true);
    lifetimeLabel = MakeLabel(24, 523, "caption", 12);
    lifetimeValue = MakeLabel(65, 523, "value", 13, true);
    usedLabel = MakeLabel(24, 539, "caption", 12);
    usedValue = MakeLabel(65, 539, "value", 13, true);
    remainingLabel = MakeLabel(24, 555, "caption", 12);
    remainingValue = MakeLabel(65, 555, "value", 13, true);
    // The captions are narrowed to 120 × 17 so they do not overlap the values that start beside
    // them.
    for (QLabel* l : {madeLabel, installedLabel, descriptionLabel, coordinatesLabel, versionCaption,
                      lifetimeLabel, usedLabel, remainingLabel})
        l->resize(120, 17);

    // Middle column.
    lampPicture = new QLabel(this);
    lampPicture->setPixmap(SvgPixmap(QStringLiteral("lamp"), QSize(168, 140)));
    lampPicture->setGeometry(191, 100, 168, 140);
    // Starts empty; SetState puts one of stateIcons_ in it.
    stateIcon = new QLabel(this);
    stateIcon->setGeometry(241, 262, 49, 49);
    stateLabel = MakeLabel(296, 275, "title", 15, true);
    stateLabel->resize(170, 20);
    silenceLabel = MakeLabel(296, 296, "caption", 12, true);
    silenceLabel->resize(170, 16);
    // Red text for the silence notice; checkSilence fills in the text and shows or hides the
    // label.
    StyleLabel(silenceLabel, QStringLiteral("color: #c0392b;"));
    silenceLabel->hide();
    criticalLabel = MakeLabel(253, 327, "caption", 11);
    criticalLabel->resize(200, 32);
    // As a value label it is also disabled while the lamp is silent. The event filter installed in
    // the constructor turns a click on it into opening the critical journal.
    criticalLink = MakeLabel(335, 359, "value", 13, true);
    criticalLink->resize(100, 17);
    criticalLink->setCursor(Qt::PointingHandCursor);
    StyleLabel(criticalLink, QStringLiteral("color: #16788a; text-decoration: underline;"));
    totalPowerLabel = MakeLabel(253, 387, "caption", 11);
    totalPowerValue = MakeLabel(377, 387, "value", 12, true);
    gpsLabel = MakeLabel(252, 403, "caption", 11);
    gpsLabel->setText(QStringLiteral("GPS/GLONASS:"));
    gpsValue = MakeLabel(377, 403, "value", 12, true);
    illuminationLabel = MakeLabel(253, 419, "caption", 11);
    illuminationValue = MakeLabel(377, 419, "value", 12, true);
    matrix1Title = MakeLabel(252, 462, "title", 13, true);
    matrix1PowerLabel = MakeLabel(252, 478, "caption", 11);
    matrix1PowerValue = MakeLabel(332, 478, "value", 12, true);
    matrix1TempLabel = MakeLabel(252, 494, "caption", 11);
    matrix1TempValue = MakeLabel(332, 494, "value", 12, true);
    matrix2Title = MakeLabel(253, 526, "title", 13, true);
    matrix2PowerLabel = MakeLabel(253, 542, "caption", 11);
    matrix2PowerValue = MakeLabel(332, 542, "value", 12, true);
    matrix2TempLabel = MakeLabel(253, 558, "caption", 11);
    matrix2TempValue = MakeLabel(332, 558, "value", 12, true);
    for (QLabel* l : {totalPowerLabel, gpsLabel, illuminationLabel, matrix1PowerLabel,
                      matrix1TempLabel, matrix2PowerLabel, matrix2TempLabel})
        l->resize(122, 16);
    // The four matrix captions are first sized 122 like the others and then narrowed to 78,
    // because their values start at x 332.
    for (QLabel* l : {matrix1PowerLabel, matrix1TempLabel, matrix2PowerLabel, matrix2TempLabel})
        l->resize(78, 16);
    // The values run up to the counters (x 465); the matrix values start further left so
    // that the sensor-error text fits on one line.
    for (QLabel* l : {totalPowerValue, gpsValue, illuminationValue, matrix1PowerValue,
                      matrix1TempValue, matrix2PowerValue, matrix2TempValue})
        l->resize(462 - l->x(), 16);

    // Right middle: locate button and the counters.
    locateButton = new QPushButton(this);
    locateButton->setObjectName(QStringLiteral("locateButton"));
    locateButton->setFlat(true);
    // Flat is set both as the button's own state and as a dynamic property, so style sheet
    // property selectors can match it as well.
    locateButton->setProperty("flat", true);
    locateButton->setGeometry(473, 99, 112, 112);
    locateButton->setIconSize(QSize(108, 108));
    locateButton->setCursor(Qt::PointingHandCursor);
    locateButton->setAutoDefault(true);
    // Hidden and left out of focus. onRadioTestClicked disables it until MsgRadioTestDone brings
    // the result.
    radioTestButton = new QPushButton(QStringLiteral("RF Test"), this);
    radioTestButton->setGeometry(473, 222, 112, 28);
    radioTestButton->setFocusPolicy(Qt::NoFocus);
    radioTestButton->hide();
    // Shows the error count from the last radio test. A click on it opens the critical journal,
    // like criticalLink.
    radioTestLabel = MakeLabel(458, 254, "value", 12, true);
    radioTestLabel->resize(150, 16);
    radioTestLabel->hide();

    energyTitle = MakeLabel(458, 284, "title", 14, true);
    // The title wraps in a 137 × 42 box, and its centre is the reference for placing the counters
    // below.
    energyTitle->setGeometry(458, 284, 137, 42);
    energyTitle->setAlignment(Qt::AlignCenter);
    energyTitle->setWordWrap(true);
    energyTotalLabel = MakeLabel(473, 329, "caption");
    energyDayLabel = MakeLabel(473, 394, "caption");
    energyMonthLabel = MakeLabel(473, 459, "caption");
    energyYearLabel = MakeLabel(473, 524, "caption");
    // Third argument for each counter, in caption order total, day, month, year. Every counter is
    // built with 6 and starts at -1.0, the same value Refresh passes when the lamp marks its
    // energy as not valid.
    const int decimals[4] = {1, 3, 2, 1};
    QLabel* captions[4] = {energyTotalLabel, energyDayLabel, energyMonthLabel, energyYearLabel};
    for (size_t i = 0; i < 4; ++i) {
        auto* c = new OldClock::DrumCounter(this, 6, decimals[i], -1.0);
        c->SetColor(BackColor);
        // Centres each counter under the title. For example, a title at x 458 and 137 wide has its
        // centre at 526, so a counter 100 wide would start at 476. The caption above then takes
        // the counter's left edge and width and is centred, so caption and drum line up.
        const int left = energyTitle->x() + energyTitle->width() / 2 - c->width() / 2;
        c->move(left, captions[i]->y() + 20);
        captions[i]->setGeometry(left, captions[i]->y(), c->width(), 17);
        captions[i]->setAlignment(Qt::AlignCenter);
        // counters[] uses the same order as the energy fields in Refresh.
        counters[i] = c;
    }

    // Journal: which journal it is, its column headers, the table.
    journalCaption = MakeLabel(620, 0, "title", 13, true);
    journalCaption->resize(220, 17);
    journalBackLink = MakeLabel(840, 0, "value", 12, true);
    journalBackLink->resize(137, 17);
    journalBackLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    journalBackLink->setCursor(Qt::PointingHandCursor);
    StyleLabel(journalBackLink, QStringLiteral("color: #16788a; text-decoration: underline;"));
    journalBackLink->hide();
    // journalBackLink was the last label pushed into valueLabels_. Popping it keeps the link
    // enabled while the lamp is silent. This works only as long as it is the most recent MakeLabel
    // call with role "value".
    valueLabels_.pop_back(); // a link, not a lamp value
    journalTimeHeader = MakeLabel(655, 17, "caption", 12, true);
    journalEventHeader = MakeLabel(746, 17, "caption", 12, true);
    journalPowerHeader = MakeLabel(848, 17, "caption", 12, true);
    journalPowerHeader->setText(QStringLiteral("P, W"));
    journalTemp1Header = MakeLabel(889, 17, "caption", 12, true);
    journalTemp1Header->setText(QStringLiteral("t1, °C"));
    journalTemp2Header = MakeLabel(930, 17, "caption", 12, true);
    journalTemp2Header->setText(QStringLiteral("t2, °C"));
    for (QLabel* l : {journalTimeHeader, journalEventHeader, journalPowerHeader, journalTemp1Header,
                      journalTemp2Header})
        l->resize(90, 16);

    // The view reads the language through this pointer whenever it draws, so a later language
    // change shows up without rebinding.
    journal = new JournalView(this, &main_.LanguageIndex);
    journal->setObjectName(QStringLiteral("gridBox"));
    journal->setGeometry(616, 35, 365, 619);

    // Tab order is settings, exit, locate; the journal and the labels are left out.
    setTabOrder(settingsButton, exitButton);
    setTabOrder(exitButton, locateButton);
}

// Moves the value labels to suit the caption lengths of each language. Index 0, the language
// ShowJournalCaption gives Russian texts, uses the second position of each pair; any other index
// uses the first. For example, madeValue goes to x 143 for index 0 and to 130 otherwise. The three
// values of the power column are then resized so each still ends at x 462.
void LampInfoScreen::PlaceForLanguage(int lang) {
    const bool en = lang != 0;
    madeValue->move(en ? 130 : 143, madeValue->y());
    installedValue->move(en ? 130 : 143, installedValue->y());
    descriptionValue->move(en ? 95 : 92, descriptionValue->y());
    lifetimeValue->move(en ? 65 : 80, lifetimeValue->y());
    usedValue->move(en ? 65 : 96, usedValue->y());
    remainingValue->move(en ? 65 : 89, remainingValue->y());
    // criticalLink moves in both directions: for index 0 it also goes up from y 359 to 343.
    criticalLink->move(en ? 335 : 359, en ? 359 : 343);
    totalPowerValue->move(en ? 377 : 367, totalPowerValue->y());
    illuminationValue->move(en ? 377 : 367, illuminationValue->y());
    gpsValue->move(en ? 377 : 357, gpsValue->y());
    for (QLabel* l : {totalPowerValue, illuminationValue, gpsValue})
        l->resize(462 - l->x(), l->height());
}

// The caption names whichever journal is shown. The "All events" link is visible only while the
// critical journal is open and leads back to the normal one.
void LampInfoScreen::ShowJournalCaption() {
    const bool ru = main_.LanguageIndex == 0;
    if (criticalJournal_)
        journalCaption->setText(ru ? QStringLiteral("Критические события")
                                   : QStringLiteral("Critical events"));
    else
        journalCaption->setText(ru ? QStringLiteral("Журнал событий")
                                   : QStringLiteral("Event journal"));
    journalBackLink->setText(ru ? QStringLiteral("Все события") : QStringLiteral("All events"));
    journalBackLink->setVisible(criticalJournal_);
}
