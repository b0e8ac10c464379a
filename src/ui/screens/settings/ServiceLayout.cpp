// Where the service screen's widgets stand: a button row at the top, then the parameters
// page (five columns of track bars with their captions and values, and the edits on the
// right) or the curves page in the same place.
#include "ui/app/Artwork.h"
#include "ui/screens/settings/CurvesPage.h"
#include "ui/screens/settings/ServiceNumberEdit.h"
#include "ui/screens/settings/ServiceScreen.h"
#include "ui/screens/settings/ServiceTexts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

using service::ServiceNumberEdit;

namespace {

// The pages start below the button row, whose buttons stand at y 32 and are 32 pixels high, and
// take 584 pixels of height. Five columns of 125 pixels end at x 625, and the edits start at
// kRightX.
constexpr int kPageTop = 89;
constexpr int kPageHeight = 584;
constexpr int kColumnWidth = 125;
constexpr int kRightX = 640;

// Buttons are 32 pixels high and 110 wide unless given a width; they take the focus by Tab only,
// not by a click.
QPushButton* Button(QWidget* parent, const QString& text, int x, int y, int w = 110) {
    auto* b = new QPushButton(text, parent);
    b->setGeometry(x, y, w, 32);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// Captions wrap onto more lines when wider than `w`; the parameter columns give theirs 40 pixels
// of height for that.
QLabel* ServiceScreen::Caption(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    l->setWordWrap(true);
    l->setFont(PixelFont(13, false));
    l->setStyleSheet(QStringLiteral("color: #333333;"));
    return l;
}

// Every widget is placed at fixed pixel positions. The constructor's connections use the pointers
// this fills, so it must run before them.
void ServiceScreen::BuildWidgets() {
    // The captions are the form's own, Russian in every language.
    loadButton = Button(this, QStringLiteral("Загрузить"), 387, 32);
    saveButton = Button(this, QStringLiteral("Сохранить"), 508, 32);
    restoreButton = Button(this, QStringLiteral("Восстановить"), 627, 32, 104);
    restoreButton->setStyleSheet(QStringLiteral("padding-left: 2px; padding-right: 2px;"));
    switchButton = Button(this, QStringLiteral("Графики"), 735, 32, 110);
    backButton = Button(this, QStringLiteral("Назад"), 853, 32, 110);
    saveButton->setToolTip(QStringLiteral("Сохранить параметры в светильнике (Ctrl+2)"));
    restoreButton->setToolTip(QStringLiteral("Восстановить заводские значения (Ctrl+3)"));
    switchButton->setToolTip(QStringLiteral("Параметры / графики (Ctrl+4)"));
    backButton->setToolTip(QStringLiteral("Назад к настройкам (Ctrl+5)"));
    // Created hidden; FormActivate hides it again on each visit.
    clearMemoryButton = Button(this, QStringLiteral("Память"), 266, 32);
    clearMemoryButton->hide();
    // Shown at the top left by EnableControls(false) while the controls wait for the lamp.
    waitAnimation = new WaitAnimation(this);
    waitAnimation->move(20, 28);
    waitAnimation->hide();

    // Both pages share one rectangle under the button row, and onSwitchClicked swaps between them.
    pages = new QStackedWidget(this);
    pages->setGeometry(0, kPageTop, ClientWidth, kPageHeight);
    parametersPage = new QWidget(pages);
    parametersPage->setObjectName(QStringLiteral("servicePage"));
    parametersPage->setAttribute(Qt::WA_StyledBackground);
    parametersPage->setStyleSheet(QStringLiteral("#servicePage { background: #EFEFEF; }"));
    curves = new CurvesPage(main_, *this, pages);
    pages->addWidget(parametersPage);
    pages->addWidget(curves);
    pages->setCurrentWidget(parametersPage);

    // Five columns: caption, value, vertical bar.
    struct Column {
        const char* caption;
        // The table holds the addresses of the member pointers, so one loop builds and stores all
        // five columns.
        QSlider** bar;
        QLabel** value;
        // This is the bar's range in its own steps, not the block's values: the minimum power bar,
        // for one, runs in whole percent 0..25.
        int lo, hi;
    } columns[] = {
        {"Минимальная мощность", &minPowerBar, &minPowerText, 0, 25},
        {"Критическая температура", &criticalTempBar, &criticalTempText, 50, 100},
        {"Температура выключения", &offTempBar, &offTempText, 50, 110},
        {"Время включения", &slopeBar, &slopeText, 0, 10},
        {"Период ТО", &intervalBar, &intervalText, 1, 10},
    };
    // x is each column's left edge: 0, 125, 250, 375 and 500.
    int x = 0;
    for (const Column& c : columns) {
        Caption(parametersPage, QString::fromUtf8(c.caption), x + 8, 14, kColumnWidth - 16, 40)
            ->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* value = new QLabel(parametersPage);
        value->setGeometry(x + 17, 66, 90, 26);
        value->setAlignment(Qt::AlignCenter);
        value->setFont(PixelFont(14, true));
        value->setStyleSheet(
            QStringLiteral("background: white; border: 1px solid #b8c0c8; color: #1a1a1a;"));
        *c.value = value;
        auto* bar = new QSlider(Qt::Vertical, parametersPage);
        bar->setGeometry(x + 50, 104, 26, 450);
        bar->setRange(c.lo, c.hi);
        bar->setPageStep(1);
        bar->setTickPosition(QSlider::TicksBothSides);
        // Wide ranges get a tick every 5 steps: minimum power (25 steps), critical temperature
        // (50) and switch-off temperature (60). Switch-on time (10 steps) and maintenance period
        // (9) get a tick on every step.
        bar->setTickInterval(c.hi - c.lo > 20 ? 5 : 1);
        *c.bar = bar;
        x += kColumnWidth;
        // A divider follows only the first four columns; after the fifth, x is 625, which is not
        // below 5 × 125.
        if (x < 5 * kColumnWidth) {
            auto* line = new QFrame(parametersPage);
            line->setFrameShape(QFrame::VLine);
            line->setStyleSheet(QStringLiteral("color: #c8ced4;"));
            line->setGeometry(x - 6, 10, 2, 560);
        }
    }

    // Every edit stands in the right-hand area at x 648, 26 pixels high, and is 120 pixels wide
    // unless `w` says otherwise.
    auto edit = [this](int y, int w = 120) {
        auto* e = new ServiceNumberEdit(parametersPage);
        e->setGeometry(kRightX + 8, y, w, 26);
        e->setFont(PixelFont(14, false));
        return e;
    };
    // This is the width left for right-hand captions, from kRightX with an 8-pixel margin on each
    // side to the client's edge.
    const int cw = ClientWidth - kRightX - 16;
    Caption(parametersPage, QStringLiteral("Калибровка счетчиков потребленной мощности, W"),
            kRightX + 8, 10, cw, 20);
    maxPower1Edit = edit(34, 90);
    maxPower2Edit = edit(34, 90);
    // The second edit is created at the first one's place and then moved 102 pixels to the right
    // of it.
    maxPower2Edit->move(kRightX + 110, 34);
    // The profile fields are highest, lowest, decimals and whole-only: both power counters take
    // whole numbers 0..300.
    maxPower1Edit->SetProfile({300, 0, 0, true});
    maxPower2Edit->SetProfile({300, 0, 0, true});

    Caption(parametersPage, QStringLiteral("Углы восхода и заката"), kRightX + 8, 70, cw, 20);
    sunFirstEdit = edit(94, 90);
    sunFirstUnit = Caption(parametersPage, QStringLiteral("°"), kRightX + 102, 94, 40, 26);
    sunSecondEdit = edit(94, 90);
    sunSecondEdit->move(kRightX + 150, 94);
    sunSecondUnit = Caption(parametersPage, QStringLiteral("°"), kRightX + 244, 94, 40, 26);
    // These edits start in degrees, 0..180 with two decimals; ShowSunAngle replaces the profiles
    // when an angle converts to minutes.
    sunFirstEdit->SetProfile({180, 0, 2, false});
    sunSecondEdit->SetProfile({180, 0, 2, false});

    auto* photo =
        Caption(parametersPage, QStringLiteral("Настройки фотодатчика"), kRightX + 8, 134, cw, 20);
    photo->setFont(PixelFont(14, true));
    Caption(parametersPage, QStringLiteral("Уровень минимальной освещенности, lx"), kRightX + 8,
            158, cw, 20);
    lowBoundaryEdit = edit(180);
    Caption(parametersPage, QStringLiteral("Уровень нормальной освещенности, lx"), kRightX + 8, 212,
            cw, 20);
    highBoundaryEdit = edit(234);
    Caption(parametersPage, QStringLiteral("Окно подстройки, %"), kRightX + 8, 266, cw, 20);
    photoWindowEdit = edit(288);
    Caption(parametersPage, QStringLiteral("Затемнение стекла фотодатчика, lx"), kRightX + 8, 320,
            cw, 20);
    photoFactorEdit = edit(342);
    // The boundaries take 0..50 with one decimal, the window whole numbers 0..50, and the glass
    // darkening 0..10 with two decimals.
    lowBoundaryEdit->SetProfile({50, 0, 1, false});
    highBoundaryEdit->SetProfile({50, 0, 1, false});
    photoWindowEdit->SetProfile({50, 0, 0, true});
    photoFactorEdit->SetProfile({10, 0, 2, false});

    // The state is shown by the icon, not by text; SetOffFlagPicture sets both the check and the
    // icon.
    offFlagButton = new QPushButton(parametersPage);
    offFlagButton->setCheckable(true);
    offFlagButton->setGeometry(kRightX + 8, 388, 30, 30);
    offFlagButton->setProperty("flat", true);
    Caption(parametersPage, QStringLiteral("Разрешить выключение светильника"), kRightX + 46, 390,
            cw - 40, 26);

    Caption(parametersPage,
            QStringLiteral("Работа с журналом событий и подсчета потребленной мощности"),
            kRightX + 8, 440, cw, 40);
    // Clearing goes through onJournalClearClicked, which asks for confirmation first.
    journalClearButton = Button(parametersPage, QStringLiteral("Очистить"), kRightX + 8, 484);
}
