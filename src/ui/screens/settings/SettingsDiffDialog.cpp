/*
 * Builds a modal dialog that compares a settings file with the lamp: a read-only table of setting,
 * lamp value and file value, and two clocks showing the lamp's and the file's schedule side by
 * side. The constructor fills the table from the diff rows and decodes four schedule blocks (lamp
 * weekday, lamp weekend, file weekday, file weekend) into models the dialog owns, in either the
 * old or the new layout. It then builds one clock per side; the two day buttons call ShowDay,
 * which points both clocks at the models of that day. Apply and Cancel only accept or reject, and
 * the destructor deletes the clocks while their models still exist.
 */
#include "ui/screens/settings/SettingsDiffDialog.h"

#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/settings/ScheduleMapping.h"
#include "ui/screens/settings/SettingsTexts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using settings::Text;

namespace {

// Side of the square holder every clock is fixed to, in pixels.
constexpr int kClockSize = 230;

// An old-layout model with a 15-minute step and four items labelled E, N, M and D, for LoadOld to
// load a block into.
std::unique_ptr<OldClock::OldSchedule> FourPoints() {
    auto d = std::make_unique<OldClock::OldSchedule>();
    d->SetTimeStep(15);
    d->AddItem(420, 100, 0x2508FF, u'E', 0);
    d->AddItem(0, 100, 0xE2AB29, u'N', 0);
    d->AddItem(360, 100, 0x3BB0FB, u'M', 0);
    d->AddItem(360, 100, 0x0FC60F, u'D', 15);
    return d;
}

// A new-layout model with eight items at zero, labelled '1' through '8', for LoadNew to load a
// block into.
std::unique_ptr<NewClock::NewSchedule> TenPoints() {
    auto d = std::make_unique<NewClock::NewSchedule>();
    char16_t label = u'1';
    for (int i = 0; i < 8; ++i)
        d->AddItem(0, 0, label++);
    return d;
}

} // namespace

SettingsDiffDialog::SettingsDiffDialog(QWidget* parent, int language,
                                       const files::SettingsDiff& diff,
                                       const std::vector<uint8_t>& lampSettings,
                                       const files::SettingsFileContents& file)
    : QDialog(parent), layoutNew_(file.LayoutNew) {
    setObjectName(QStringLiteral("settingsDiffDialog"));
    setWindowTitle(settings::Entry(language, Text::CompareTitle));
    setModal(true);
    // The row texts are chosen by Language, while the captions still take the plain index.
    const Language lang = LanguageFromIndex(language);
    const QString setting = QString::fromUtf8(language == 0 ? "Настройка" : "Setting");

    table = new QTableWidget(static_cast<int>(diff.Rows.size()), 3, this);
    table->setHorizontalHeaderLabels({setting, settings::Entry(language, Text::LampNow),
                                      settings::Entry(language, Text::InFile)});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    int r = 0;
    for (const files::DiffRow& row : diff.Rows) {
        // A row the file would apply gets an arrow before its file value; any other row is greyed
        // in all three cells.
        const QString arrow = row.Applied ? QStringLiteral("→ ") : QStringLiteral("  ");
        const QString cells[3] = {QString::fromStdString(row.NameIn(lang)),
                                  QString::fromStdString(row.LampIn(lang)),
                                  arrow + QString::fromStdString(row.FileIn(lang))};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (!row.Applied) item->setForeground(QColor(0x8a, 0x96, 0xa3));
            table->setItem(r, c, item);
        }
        ++r;
    }

    // Both schedules in the lamp's and the file's zone, as the screen would show them.
    const auto& L = file.Layout();
    const ByteView lamp(lampSettings.data(), lampSettings.size());
    const ByteView f = file.SettingsView();
    // Each side keeps its own zone, so the lamp's two schedules are loaded in the lamp's zone and
    // the file's two in the file's zone.
    const int lampZone = L.TimeZone.Get(lamp), fileZone = L.TimeZone.Get(f);
    const ByteView blocks[4] = {L.Weekday.Get(lamp), L.Weekend.Get(lamp), L.Weekday.Get(f),
                                L.Weekend.Get(f)};
    const int zones[4] = {lampZone, lampZone, fileZone, fileZone};
    auto* clocks = new QWidget(this);
    // All four models are built at once in the one layout; the array of the other layout stays
    // empty.
    for (size_t i = 0; i < 4; ++i) {
        if (layoutNew_) {
            new_[i] = TenPoints();
            settings::LoadNew(*new_[i], blocks[i], zones[i]);
        } else {
            old_[i] = FourPoints();
            settings::LoadOld(*old_[i], blocks[i], zones[i]);
        }
    }
    // Each clock sits in a fixed-size holder, and the layouts take the holder through
    // parentWidget. Models 0 and 2 are the weekday schedules of the lamp and the file, the same
    // pair ShowDay(0) selects.
    auto makeClock = [&](size_t model) -> OldClock::ClockWidgetBase* {
        auto* holder = new QWidget(clocks);
        holder->setFixedSize(kClockSize, kClockSize);
        OldClock::ClockWidgetBase* c;
        if (layoutNew_)
            c = new NewClock::NewClockWidget(holder, new_[model].get());
        else
            c = new OldClock::OldClockWidget(holder, old_[model].get());
        c->SetColor(0xFFFFFF);
        c->Rebuild();
        // For looking only.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        return c;
    };
    lampClock = makeClock(0);
    fileClock = makeClock(2);
    lampCaption = new QLabel(settings::Entry(language, Text::LampNow), clocks);
    fileCaption = new QLabel(settings::Entry(language, Text::InFile), clocks);
    auto* grid = new QHBoxLayout(clocks);
    auto* left = new QVBoxLayout;
    left->addWidget(lampCaption, 0, Qt::AlignHCenter);
    left->addWidget(lampClock->parentWidget());
    auto* right = new QVBoxLayout;
    right->addWidget(fileCaption, 0, Qt::AlignHCenter);
    right->addWidget(fileClock->parentWidget());
    grid->addLayout(left);
    grid->addLayout(right);

    weekdayButton = new QPushButton(settings::Entry(language, Text::Weekdays), this);
    weekendButton = new QPushButton(settings::Entry(language, Text::Weekend), this);
    // A QButtonGroup is exclusive by default, so checking one day button unchecks the other.
    auto* days = new QButtonGroup(this);
    for (QPushButton* b : {weekdayButton, weekendButton}) {
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral("QPushButton:checked { background: #11687a; "
                                        "border-color: #0b3f4b; }"));
        days->addButton(b);
    }
    weekdayButton->setChecked(true);
    connect(weekdayButton, &QPushButton::clicked, this, [this] { ShowDay(0); });
    connect(weekendButton, &QPushButton::clicked, this, [this] { ShowDay(1); });

    applyButton = new QPushButton(settings::Entry(language, Text::Apply), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    cancelButton = new QPushButton(settings::Entry(language, Text::Cancel), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(applyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Cancel is the default button, so pressing Enter does not apply the file.
    cancelButton->setDefault(true);

    auto* dayRow = new QHBoxLayout;
    dayRow->addStretch();
    dayRow->addWidget(weekdayButton);
    dayRow->addWidget(weekendButton);
    dayRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(applyButton);
    buttons->addWidget(cancelButton);
    auto* v = new QVBoxLayout(this);
    v->addWidget(table, 1);
    v->addLayout(dayRow);
    v->addWidget(clocks);
    v->addLayout(buttons);
    resize(620, 620);
    // Matches the checked weekday button.
    ShowDay(0);
}

// Members are destroyed after this body but before the QWidget base deletes its children, so
// without these deletes the clocks would outlive the schedules in old_ and new_.
SettingsDiffDialog::~SettingsDiffDialog() {
    // The clocks go before the models they show.
    delete lampClock;
    delete fileClock;
}

// Day 0 is weekday and 1 is weekend; the lamp's model is at day and the file's at day + 2, so
// weekend shows models 1 and 3. The casts match the clock types makeClock chose for the same
// layoutNew_.
void SettingsDiffDialog::ShowDay(int day) {
    const size_t lamp = static_cast<size_t>(day), file = static_cast<size_t>(day + 2);
    if (layoutNew_) {
        static_cast<NewClock::NewClockWidget*>(lampClock)->SetDiagram(new_[lamp].get());
        static_cast<NewClock::NewClockWidget*>(fileClock)->SetDiagram(new_[file].get());
    } else {
        static_cast<OldClock::OldClockWidget*>(lampClock)->SetDiagram(old_[lamp].get());
        static_cast<OldClock::OldClockWidget*>(fileClock)->SetDiagram(old_[file].get());
    }
}
