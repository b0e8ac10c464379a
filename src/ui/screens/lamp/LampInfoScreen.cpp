#include "ui/screens/lamp/LampInfoScreen.h"

#include "core/radio/Records.h"
#include "core/text/CodePage.h"
#include "core/text/LampTime.h"
#include "core/text/Translations.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/widgets/DrumCounter.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>

#include <cstdlib>
#include <cstring>

namespace {

using records::InfoBlock;

// Journal columns: flag picture, time, event, (unused), power, t1, t2, time key, (unused).
const int kJournalWidths[JournalGrid::kColumns] = {37, 51, 133, -1, 43, 40, 36, 0, -1};
const QColor kOddRow(204, 204, 204);
const QColor kCritical(255, 8, 37);
const QColor kDayBar(128, 128, 128);
const QColor kBack(0xEF, 0xEF, 0xEF);

// Entry texts keep the system's "\r\n"; labels break on "\n".
QString Label(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString Ansi(ByteView b, size_t offset, size_t size) {
    const ByteView field = b.Sub(offset, size);
    if (!field.Data()) return {};
    const std::u16string t = AnsiToText(field.Data(), field.Size());
    return QString::fromStdU16String(t);
}

// |v| / 1e6 as whole degrees, a separator and six decimals; v kept in 64 bits so that the
// most negative field value has a magnitude too.
QString Degrees(int64_t v, QChar separator) {
    const int64_t a = std::llabs(v);
    return QString::number(a / 1000000) + separator +
           QStringLiteral("%1").arg(a % 1000000, 6, 10, QChar('0'));
}

bool Differs(const uint8_t* a, const uint8_t* b, size_t offset, size_t size) {
    return std::memcmp(a + offset, b + offset, size) != 0;
}

} // namespace

void JournalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    screen_.DrawJournalCell(painter, index.column(), index.row(), option.rect);
}

QString LampInfoScreen::Entry(int language, int entry) {
    return QString::fromUtf8(TranslationText(language, entry));
}

QString LampInfoScreen::CoordinatesText(int language, bool valid, int32_t latitude, int32_t longitude) {
    if (!valid || (latitude == 0 && longitude == 0)) return Entry(language, 12);
    return Degrees(latitude, QChar(',')) + Entry(language, latitude > 0 ? 8 : 9) +
           Degrees(longitude, QChar(',')) + Entry(language, longitude > 0 ? 10 : 11);
}

QString LampInfoScreen::MapLink(const QString& host, bool valid, int32_t latitude, int32_t longitude) {
    if (!valid || (latitude == 0 && longitude == 0)) return {};
    auto sdeg = [](int32_t v) {
        return (v < 0 ? QStringLiteral("-") : QString()) + Degrees(v, QChar('.'));
    };
    return host + QStringLiteral("?mlat=") + sdeg(latitude) + QStringLiteral("&mlon=") +
           sdeg(longitude) + QStringLiteral("&zoom=15");
}

QLabel* LampInfoScreen::MakeLabel(int x, int y, const char* role, int px, bool bold) {
    auto* l = new QLabel(this);
    l->setProperty("role", role);
    l->setProperty("px", px);
    l->setProperty("bold", bold);
    l->setFont(PixelFont(px, bold));
    StyleLabel(l);
    l->move(x, y);
    l->resize(200, px + 4);
    return l;
}

// The application style sheet sizes labels by role and would override setFont; the size
// this layout was drawn for wins, so captions keep clear of the values beside them.
void LampInfoScreen::StyleLabel(QLabel* l, const QString& extra) {
    l->setStyleSheet(
        QStringLiteral("font-size: %1px; font-weight: %2; %3")
            .arg(l->property("px").toInt())
            .arg(l->property("bold").toBool() ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(extra));
}

LampInfoScreen::LampInfoScreen(MainWindow& main) : Screen(main), delegate_(*this) {
    setObjectName(QStringLiteral("fLampInfo"));
    setFocusPolicy(Qt::StrongFocus);

    for (const char* name : {"pic_free", "pic_busy"})
        ilPictures.push_back(SvgPixmap(QString::fromLatin1(name), QSize(32, 26)));
    ilStatus_Big = {SvgPixmap(QStringLiteral("state_ok"), QSize(49, 49)),
                    SvgPixmap(QStringLiteral("state_failure"), QSize(49, 49)),
                    SvgPixmap(QStringLiteral("state_service"), QSize(49, 49))};
    ilSearch = {SvgPixmap(QStringLiteral("torch_off"), QSize(112, 112)),
                SvgPixmap(QStringLiteral("torch_on"), QSize(112, 112))};

    imNorvane = new QLabel(this);
    imNorvane->setPixmap(SvgPixmap(QStringLiteral("logo"), QSize(275, 80)));
    imNorvane->setGeometry(44, 0, 275, 80);
    imWait = new WaitAnimation(this, 32);
    imWait->move(6, 35);
    imWait->hide();

    bSet = new QPushButton(this);
    bSet->setObjectName(QStringLiteral("bSet"));
    bSet->setGeometry(387, 32, 102, 33);
    bExit = new QPushButton(this);
    bExit->setObjectName(QStringLiteral("bExit"));
    bExit->setGeometry(508, 32, 102, 33);
    for (QPushButton* b : {bSet, bExit})
        b->setFocusPolicy(Qt::NoFocus);
    connect(bSet, &QPushButton::clicked, this, &LampInfoScreen::bSetClick);
    connect(bExit, &QPushButton::clicked, this, &LampInfoScreen::bExitClick);

    // Left column.
    labNextTO = MakeLabel(24, 99, "title", 21, true);
    labNextTOValue = MakeLabel(24, 129, "value", 21, true);
    labInfo = MakeLabel(24, 185, "title", 15, true);
    labModelValue = MakeLabel(24, 215, "value", 13, true);
    labSNValue = MakeLabel(24, 231, "value", 13, true);
    labManDT = MakeLabel(24, 247, "caption", 12);
    labManDTValue = MakeLabel(130, 247, "value", 13, true);
    labMonDT = MakeLabel(24, 263, "caption", 12);
    labMonValue = MakeLabel(130, 263, "value", 13, true);
    labAbout = MakeLabel(24, 279, "caption", 12);
    labAboutValue = MakeLabel(95, 279, "value", 13, true);
    labCoordinate = MakeLabel(24, 295, "caption", 12);
    labCoordinateValue = MakeLabel(24, 317, "value", 13, true);
    labCoordinateValue->resize(340, 18);
    labFirmware = MakeLabel(24, 395, "title", 15, true);
    labVersion = MakeLabel(24, 425, "caption", 12);
    labversionValue = MakeLabel(82, 425, "value", 13, true);
    labversionValue->resize(300, 17);
    labversionTime = MakeLabel(24, 443, "value", 13, true);
    labRes = MakeLabel(24, 493, "title", 15, true);
    labResFull = MakeLabel(24, 523, "caption", 12);
    labResFullValue = MakeLabel(65, 523, "value", 13, true);
    labResNow = MakeLabel(24, 539, "caption", 12);
    labResNowValue = MakeLabel(65, 539, "value", 13, true);
    labResRemain = MakeLabel(24, 555, "caption", 12);
    labResRemainValue = MakeLabel(65, 555, "value", 13, true);
    for (QLabel* l : {labManDT, labMonDT, labAbout, labCoordinate, labVersion, labResFull,
                      labResNow, labResRemain})
        l->resize(120, 17);

    // Middle column.
    imLamp = new QLabel(this);
    imLamp->setPixmap(SvgPixmap(QStringLiteral("lamp"), QSize(168, 140)));
    imLamp->setGeometry(191, 100, 168, 140);
    imState = new QLabel(this);
    imState->setGeometry(241, 262, 49, 49);
    labStateStatus = MakeLabel(296, 275, "title", 15, true);
    labStateStatus->resize(170, 20);
    labCritical = MakeLabel(253, 327, "caption", 11);
    labCritical->resize(200, 32);
    labCriticalValue = MakeLabel(335, 359, "value", 13, true);
    labCriticalValue->resize(100, 17);
    labCriticalValue->setCursor(Qt::PointingHandCursor);
    StyleLabel(labCriticalValue, QStringLiteral("color: #16788a; text-decoration: underline;"));
    labSumPower = MakeLabel(253, 387, "caption", 11);
    labSumPowerValue = MakeLabel(377, 387, "value", 12, true);
    labGPSState = MakeLabel(252, 403, "caption", 11);
    labGPSState->setText(QStringLiteral("GPS/GLONASS:"));
    labGPSStateValue = MakeLabel(377, 403, "value", 12, true);
    labLUXSensor = MakeLabel(253, 419, "caption", 11);
    labLUXSensorValue = MakeLabel(377, 419, "value", 12, true);
    labMatrix1State = MakeLabel(252, 462, "title", 13, true);
    labMatrix1Power = MakeLabel(252, 478, "caption", 11);
    labMatrix1PowerValue = MakeLabel(357, 478, "value", 12, true);
    labMatrix1Temp = MakeLabel(252, 494, "caption", 11);
    labMatrix1TempValue = MakeLabel(357, 494, "value", 12, true);
    labMatrix2State = MakeLabel(253, 526, "title", 13, true);
    labMatrix2Power = MakeLabel(253, 542, "caption", 11);
    labMatrix2PowerValue = MakeLabel(357, 542, "value", 12, true);
    labMatrix2Temp = MakeLabel(253, 558, "caption", 11);
    labMatrix2TempValue = MakeLabel(357, 558, "value", 12, true);
    for (QLabel* l : {labSumPower, labGPSState, labLUXSensor, labMatrix1Power, labMatrix1Temp,
                      labMatrix2Power, labMatrix2Temp})
        l->resize(122, 16);
    for (QLabel* l : {labSumPowerValue, labGPSStateValue, labLUXSensorValue, labMatrix1PowerValue,
                      labMatrix1TempValue, labMatrix2PowerValue, labMatrix2TempValue})
        l->resize(104, 16);
    // The sensor-error text is wider than the gap to the counters; it takes a second line,
    // where each matrix has room below its temperature.
    for (QLabel* l : {labMatrix1TempValue, labMatrix2TempValue}) {
        l->resize(104, 30);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Right middle: locate button and the counters.
    bSearch = new QPushButton(this);
    bSearch->setObjectName(QStringLiteral("bSearch"));
    bSearch->setFlat(true);
    bSearch->setProperty("flat", true);
    bSearch->setGeometry(473, 99, 112, 112);
    bSearch->setIconSize(QSize(112, 112));
    bSearch->setCursor(Qt::PointingHandCursor);
    bSearch->setFocusPolicy(Qt::NoFocus);
    connect(bSearch, &QPushButton::clicked, this, &LampInfoScreen::bSearchClick);
    bRFTest = new QPushButton(QStringLiteral("RF Test"), this);
    bRFTest->setGeometry(473, 222, 112, 28);
    bRFTest->setFocusPolicy(Qt::NoFocus);
    bRFTest->hide();
    connect(bRFTest, &QPushButton::clicked, this, &LampInfoScreen::bRFTestClick);
    labTest = MakeLabel(458, 254, "value", 12, true);
    labTest->resize(150, 16);
    labTest->hide();

    labConsumTitle = MakeLabel(458, 284, "title", 14, true);
    labConsumTitle->setGeometry(458, 284, 137, 42);
    labConsumTitle->setAlignment(Qt::AlignCenter);
    labConsumTitle->setWordWrap(true);
    labConsumAll = MakeLabel(473, 329, "caption");
    labConsumDay = MakeLabel(473, 394, "caption");
    labConsumMonth = MakeLabel(473, 459, "caption");
    labConsumYear = MakeLabel(473, 524, "caption");
    const int decimals[4] = {1, 3, 2, 1};
    QLabel* captions[4] = {labConsumAll, labConsumDay, labConsumMonth, labConsumYear};
    for (int i = 0; i < 4; ++i) {
        auto* c = new OldClock::DrumCounter(this, 6, decimals[i], -1.0);
        c->SetColor(BackColor);
        const int left = labConsumTitle->x() + labConsumTitle->width() / 2 - c->width() / 2;
        c->move(left, captions[i]->y() + 20);
        captions[i]->setGeometry(left, captions[i]->y(), c->width(), 17);
        captions[i]->setAlignment(Qt::AlignCenter);
        Counters[static_cast<size_t>(i)] = c;
    }

    // Journal.
    labsgTime = MakeLabel(655, 17, "caption", 12, true);
    labsgEvent = MakeLabel(746, 17, "caption", 12, true);
    labsgPW = MakeLabel(848, 17, "caption", 12, true);
    labsgPW->setText(QStringLiteral("P, W"));
    labsgTemp1 = MakeLabel(889, 17, "caption", 12, true);
    labsgTemp1->setText(QStringLiteral("t1, °C"));
    labsgTemp2 = MakeLabel(930, 17, "caption", 12, true);
    labsgTemp2->setText(QStringLiteral("t2, °C"));
    for (QLabel* l : {labsgTime, labsgEvent, labsgPW, labsgTemp1, labsgTemp2})
        l->resize(90, 16);

    sgGrid = new QFrame(this);
    sgGrid->setObjectName(QStringLiteral("gridBox"));
    sgGrid->setGeometry(616, 35, 365, 619);
    auto* row = new QHBoxLayout(sgGrid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sbxGrid = new QScrollArea(sgGrid);
    sbxGrid->setFixedWidth(346);
    sbxGrid->setFrameShape(QFrame::NoFrame);
    sbxGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxGrid->setWidgetResizable(false);
    row->addWidget(sbxGrid);
    row->addStretch();
    sbsg = new QScrollBar(Qt::Vertical, sgGrid);
    sbsg->setFixedWidth(19);
    row->addWidget(sbsg);

    sg = new QTableWidget(JournalTable::kResetRows, JournalGrid::kColumns);
    sg->setObjectName(QStringLiteral("sgJournal"));
    sg->horizontalHeader()->hide();
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setMinimumSectionSize(1);
    sg->verticalHeader()->setDefaultSectionSize(JournalRowHeight + 1);
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setSelectionMode(QAbstractItemView::NoSelection);
    sg->setFrameShape(QFrame::NoFrame);
    sg->setFocusPolicy(Qt::NoFocus);
    sg->setItemDelegate(&delegate_);
    int width = 0;
    for (int c = 0; c < JournalGrid::kColumns; ++c) {
        if (kJournalWidths[c] <= 0) {
            sg->setColumnHidden(c, true);
        } else {
            sg->setColumnWidth(c, kJournalWidths[c] + 1);
            width += kJournalWidths[c] + 1;
        }
    }
    sg->setFixedWidth(width);
    sbxGrid->setWidget(sg);
    sg->viewport()->installEventFilter(this);
    sbxGrid->viewport()->installEventFilter(this);
    sbsg->installEventFilter(this);
    connect(sbxGrid->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &LampInfoScreen::SyncScrollBar);
    connect(sbsg, &QScrollBar::valueChanged, sbxGrid->verticalScrollBar(), &QScrollBar::setValue);
    connect(sbxGrid->verticalScrollBar(), &QScrollBar::valueChanged, sbsg, &QScrollBar::setValue);
    connect(sbsg, &QScrollBar::actionTriggered, this, [this] {
        QMetaObject::invokeMethod(this, &LampInfoScreen::LoadMoreJournal, Qt::QueuedConnection);
    });

    // Journal table wiring.
    HistoryGrid.ColWidths = {37, 51, 133, -1, 43, 40, 40, 0, -1};
    History.Bind(&HistoryGrid, &main_.LanguageIndex);
    History.OnReset = [this] {
        sbsg->setValue(0);
        SyncJournalView();
    };
    History.OnRowsChanged = [this](JournalGrid&, int) {
        SyncJournalView();
        if (main_.CurrentScreen() == this && isVisible() && sg->isVisible()) sg->setFocus();
    };
    History.OnJournalEnd = [this] {
        LampWorker* w = main_.Worker();
        if (!w || !w->Running()) return false;
        auto hold = w->Hold();
        return w->JournalEnd != 0;
    };
    History.Reset();

    tmrSwitch.setInterval(200);
    connect(&tmrSwitch, &QTimer::timeout, this, &LampInfoScreen::tmrSwitchTimer);

    StartValues();
    PlaceForLanguage(main_.LanguageIndex);
    // Filters last: they look at the journal widgets.
    for (QLabel* l : {labCoordinateValue, labCriticalValue, labTest})
        l->installEventFilter(this);
}

LampInfoScreen::~LampInfoScreen() {
    History.OnReset = nullptr;
    History.OnRowsChanged = nullptr;
    History.OnJournalEnd = nullptr;
}

void LampInfoScreen::StartValues() {
    const int lang = main_.LanguageIndex;
    SetState(0);
    labCoordinateValue->setText(Entry(lang, 12));
    for (QLabel* l : {labManDTValue, labMonValue, labNextTOValue})
        l->setText(QStringLiteral("01.01.2000"));
    labMatrix1PowerValue->setText(QStringLiteral("0 W (0 %)"));
    labMatrix2PowerValue->setText(QStringLiteral("0 W (0 %)"));
    labMatrix1TempValue->setText(QStringLiteral("0 °C"));
    labMatrix2TempValue->setText(QStringLiteral("0 °C"));
    labGPSStateValue->setText(Entry(lang, 36));
    labSumPowerValue->setText(QStringLiteral("0 W"));
    SetSearchImage(0);
}

void LampInfoScreen::SetSearchImage(int index) {
    SearchImage = index ? 1 : 0;
    bSearch->setIcon(QIcon(ilSearch[static_cast<size_t>(SearchImage)]));
}

void LampInfoScreen::SetState(int code) {
    const int lang = main_.LanguageIndex;
    int image = -1;
    if (code == records::StateNormal) {
        labStateStatus->setText(Entry(lang, 42));
        image = 0;
    } else if (code == records::StateFailure) {
        labStateStatus->setText(Entry(lang, 43));
        image = 1;
    } else if (code == records::StateMaintenance) {
        labStateStatus->setText(Entry(lang, 44));
        image = 2;
    }
    if (image < 0)
        imState->clear();
    else
        imState->setPixmap(ilStatus_Big[static_cast<size_t>(image)]);
}

// ---- refresh -------------------------------------------------------------------------------

void LampInfoScreen::Refresh() {
    const int lang = main_.LanguageIndex;
    const uint8_t* cur = CurrentInfo.data();
    const uint8_t* prev = PreviousInfo.data();
    const ByteView c(cur, InfoSize), p(prev, InfoSize);
    // The first refresh after activation writes everything: a field whose value happens to
    // equal the zeroed (or previous lamp's) copy would otherwise keep its start text.
    const bool all = !ScreenActive || refreshAll_;
    refreshAll_ = false;
    auto changed = [&](size_t offset, size_t size) {
        return all || Differs(cur, prev, offset, size);
    };

    if (changed(InfoBlock.Model.Offset, InfoBlock.Model.Width))
        labModelValue->setText(Ansi(c, InfoBlock.Model.Offset, InfoBlock.Model.Width));
    if (changed(InfoBlock.FirmwareVersion.Offset, 8) ||
        changed(InfoBlock.FirmwareDate.Offset, 16) || changed(InfoBlock.FirmwareTime.Offset, 16)) {
        labversionValue->setText(Ansi(c, InfoBlock.FirmwareVersion.Offset, 8) + Entry(lang, 15) +
                                 Ansi(c, InfoBlock.FirmwareDate.Offset, 16));
        labversionTime->setText(Ansi(c, InfoBlock.FirmwareTime.Offset, 16));
    }
    auto date = [&](const records::Field<int32_t>& f, QLabel* l) {
        if (changed(f.Offset, 4)) l->setText(QString::fromUtf8(DateText(f.Get(c), lang)));
    };
    date(InfoBlock.ManufactureDate, labManDTValue);
    date(InfoBlock.InstallDate, labMonValue);
    date(InfoBlock.NextServiceDate, labNextTOValue);

    const float p1 = InfoBlock.Led1Power.Get(c), p2 = InfoBlock.Led2Power.Get(c);
    const bool p1Changed = changed(InfoBlock.Led1Power.Offset, 4);
    const bool p2Changed = changed(InfoBlock.Led2Power.Offset, 4);
    if (p1Changed)
        labMatrix1PowerValue->setText(
            QString::asprintf("%.0f W (%d%%)", p1, InfoBlock.Led1Percent.Get(c) / 100));
    if (p2Changed)
        labMatrix2PowerValue->setText(
            QString::asprintf("%.0f W (%d%%)", p2, InfoBlock.Led2Percent.Get(c) / 100));
    if (p1Changed || p2Changed) labSumPowerValue->setText(QString::asprintf("%.0f W", p1 + p2));
    if (changed(InfoBlock.Illumination.Offset, 4))
        labLUXSensorValue->setText(
            QString::asprintf("%.0f lux", static_cast<double>(InfoBlock.Illumination.Get(c))));
    if (all || InfoBlock.GpsOn.Get(c) != InfoBlock.GpsOn.Get(p))
        labGPSStateValue->setText(Entry(lang, InfoBlock.GpsOn.Get(c) ? 35 : 36));
    auto temp = [&](const records::Field<int8_t>& f, QLabel* l) {
        if (!changed(f.Offset, 1)) return;
        const int8_t t = f.Get(c);
        l->setText(t == records::TempSensorFault ? Entry(lang, 50)
                                                 : QString::number(t) + QStringLiteral(" °C"));
    };
    temp(InfoBlock.Led1Temp, labMatrix1TempValue);
    temp(InfoBlock.Led2Temp, labMatrix2TempValue);

    const int locate = InfoBlock.LocateOn.Get(c) ? 1 : 0;
    if (locate != SearchImage) SetSearchImage(locate);

    const records::Field<float>* energy[4] = {&InfoBlock.EnergyTotal, &InfoBlock.EnergyDay,
                                              &InfoBlock.EnergyMonth, &InfoBlock.EnergyYear};
    const bool noEnergy = InfoBlock.EnergyValid.Get(c) == 0 && ScreenActive;
    for (size_t i = 0; i < 4; ++i)
        Counters[i]->SetValue(noEnergy ? -1.0 : static_cast<double>(energy[i]->Get(c)));

    if (changed(InfoBlock.CriticalCount.Offset, 2)) {
        const int n = InfoBlock.CriticalCount.Get(c);
        labCriticalValue->setText(n == 0 ? Entry(lang, 37) : QString::number(n));
    }
    const QString about = Ansi(c, InfoBlock.Description.Offset, InfoBlock.Description.Width);
    labAboutValue->setText(about.isEmpty() ? Entry(lang, 38) : about);

    const int64_t full = InfoBlock.LifetimeSeconds.Get(c) / 3600;
    const int64_t used = InfoBlock.UsedSeconds.Get(c) / 3600;
    labResFullValue->setText(QString::number(full) + Entry(lang, 51));
    labResNowValue->setText(QString::number(used) + Entry(lang, 51));
    labResRemainValue->setText(used > full ? Entry(lang, 52)
                                           : QString::number(full - used) + Entry(lang, 51));

    if (all || InfoBlock.StateCode.Get(c) != InfoBlock.StateCode.Get(p))
        SetState(InfoBlock.StateCode.Get(c));

    if (all || InfoBlock.CoordinatesValid.Get(c) != InfoBlock.CoordinatesValid.Get(p) ||
        changed(InfoBlock.Latitude.Offset, 4) || changed(InfoBlock.Longitude.Offset, 4)) {
        const bool valid = InfoBlock.CoordinatesValid.Get(c);
        const int32_t lat = InfoBlock.Latitude.Get(c), lon = InfoBlock.Longitude.Get(c);
        labCoordinateValue->setText(CoordinatesText(lang, valid, lat, lon));
        CoordinateLink =
            MapLink(QString::fromStdString(main_.Constants().MapHost), valid, lat, lon);
        if (CoordinateLink.isEmpty()) {
            StyleLabel(labCoordinateValue, QStringLiteral("color: #8a96a3;"));
            labCoordinateValue->setCursor(Qt::ArrowCursor);
        } else {
            // Blue and the hand cursor mark the link; an underline would hide the commas.
            StyleLabel(labCoordinateValue, QStringLiteral("color: #0000ff;"));
            labCoordinateValue->setCursor(Qt::PointingHandCursor);
        }
    }
    if (changed(InfoBlock.JournalExtended.Offset, 1))
        History.Extended = InfoBlock.JournalExtended.Get(c) != 0;

    PreviousInfo = CurrentInfo;
    if (!(bRFTest->isVisible() && !bRFTest->isEnabled())) imWait->hide();
}

// ---- journal -------------------------------------------------------------------------------

void LampInfoScreen::ResetJournal() {
    History.Reset();
}

void LampInfoScreen::SyncJournalView() {
    const int rows = HistoryGrid.RowCount();
    sg->clearSpans();
    if (sg->rowCount() != rows) sg->setRowCount(rows);
    // A day row is one bar across the visible columns.
    for (int r = 0; r < rows; ++r)
        if (HistoryGrid.Kind(r) == JournalGrid::RowKind::Day) sg->setSpan(r, 0, 1, 7);
    JournalHeightChanged();
    sg->viewport()->update();
}

void LampInfoScreen::JournalHeightChanged() {
    sg->setFixedHeight((JournalRowHeight + 1) * sg->rowCount());
    SyncScrollBar();
}

void LampInfoScreen::SyncScrollBar() {
    QScrollBar* inner = sbxGrid->verticalScrollBar();
    sbsg->setRange(inner->minimum(), inner->maximum());
    sbsg->setPageStep(inner->pageStep());
    sbsg->setSingleStep(JournalRowHeight + 1);
    sbsg->setValue(inner->value());
    sbsg->setVisible(inner->maximum() > 0);
}

void LampInfoScreen::ScrollJournal(int delta) {
    sbsg->setValue(sbsg->value() + delta);
    LoadMoreJournal();
}

void LampInfoScreen::LoadMoreJournal() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    // The grid's bottom edge, relative to the scroll box, as the box scrolls it upwards.
    const int gridBottom = -sbxGrid->verticalScrollBar()->value() + sg->height();
    if (gridBottom - sbxGrid->viewport()->height() > 10 * (JournalRowHeight + 1)) return;
    auto hold = w->Hold();
    if (w->JournalEnd != 0 || (w->PendingFlags[0] & 0x04) || (w->PendingFlags[0] & 0x02)) return;
    w->PendingFlags[0] |= 0x04;
    w->JournalStart = static_cast<int16_t>(History.CountEvents());
    w->JournalCount = JournalPage;
}

void LampInfoScreen::DrawJournalCell(QPainter* p, int col, int row, const QRect& rect) {
    if (row < 0 || row >= HistoryGrid.RowCount()) return;
    p->save();
    const JournalGrid::RowKind kind = HistoryGrid.Kind(row);
    if (kind == JournalGrid::RowKind::Day) {
        if (col == 0) {
            p->fillRect(rect, kDayBar);
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(15); // 11 pt
            f.setBold(true);
            p->setFont(f);
            p->setPen(Qt::white);
            p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                        QString::fromStdString(History.DayTitle(row)));
        }
        p->restore();
        return;
    }
    const bool critical = HistoryGrid.IsCritical(row);
    p->fillRect(rect, critical ? kCritical : (row % 2 ? kOddRow : kBack));
    p->setPen(critical ? kBack : QColor(Qt::black));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13); // 10 pt
    f.setBold(true);
    p->setFont(f);
    const QString text = QString::fromStdString(History.DisplayText(col, row));
    switch (col) {
    case 0: {
        const std::string& v = HistoryGrid.Cell(0, row);
        const int i = v == "1" ? 1 : (v == "0" ? 0 : -1);
        if (i >= 0) {
            const QPixmap& pm = ilPictures[static_cast<size_t>(i)];
            p->drawPixmap(rect.left() + 2, rect.top() + (rect.height() - pm.height()) / 2, pm);
        }
        break;
    }
    case 1:
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        break;
    case 2:
        if (text.size() < 20)
            p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        else
            p->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, Label(text));
        break;
    case 4:
    case 5:
    case 6:
        p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    default:
        break;
    }
    p->restore();
}

// ---- messages ------------------------------------------------------------------------------

void LampInfoScreen::ShowLeaveResult(uintptr_t result) {
    const int lang = main_.LanguageIndex;
    if (result == 1) {
        main_.Warning->ShowError(Entry(lang, 46));
        ReturnToList();
    } else if (result == 2) {
        main_.Warning->ShowError(Entry(lang, 47));
        ReturnToList();
    }
}

intptr_t LampInfoScreen::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    const int lang = main_.LanguageIndex;
    LampWorker* w = main_.Worker();
    switch (msg) {
    case MsgInfoChanged:
        if (w && w->Running()) {
            {
                auto hold = w->Hold();
                std::copy_n(w->EditImage.begin() + LampWorker::InfoOffset, InfoSize,
                            CurrentInfo.begin());
            }
            Refresh();
        }
        return 1;
    case MsgJournalRecords:
        if (lParam <= 0 || lParam % 12 != 0 || wParam == 0) return 0;
        if (w) {
            // A page of the other journal, asked for before the user switched journals.
            auto hold = w->Hold();
            const bool critical = w->LastOpcode == Opcode::ReadCriticalJournal;
            if (critical != (w->JournalKind == 1)) return 1;
        }
        History.AddRecords(reinterpret_cast<const uint8_t*>(wParam), static_cast<size_t>(lParam));
        SyncJournalView(); // rows may change without the row count changing
        return 1;
    case MsgJournalRestart:
        if (wParam != 0 || lParam != 0) return 0;
        History.Reset();
        return 1;
    case MsgLeaveDone:
        imWait->hide();
        if (wParam == 0) {
            bExit->setEnabled(true);
            bSet->setEnabled(true);
            if (main_.fLampList) main_.ShowScreen(main_.fLampList);
            if (w && w->Running() && !w->RequestState(WorkerState::Search, Target()))
                main_.Warning->ShowError(Entry(lang, 45));
        } else {
            ShowLeaveResult(wParam);
        }
        return 1;
    case MsgSettingsOpenDone:
        bSet->setEnabled(true);
        bExit->setEnabled(true);
        imWait->hide();
        if (wParam == 0) {
            if (main_.fSettings) main_.ShowScreen(main_.fSettings);
        } else {
            ShowLeaveResult(wParam);
        }
        return 1;
    case MsgLampLost:
        if (wParam != 0 || lParam != 0) return 0;
        main_.Warning->ShowError(Entry(lang, 49));
        ReturnToList();
        return 1;
    case MsgTransceiverLost:
        main_.Warning->ShowError(Entry(lang, 48));
        ReturnToList();
        return 1;
    case MsgRadioTestDone:
        labTest->setText(QStringLiteral("ERROR COUNT = ") + QString::number(wParam));
        labTest->show();
        bRFTest->setEnabled(true);
        imWait->hide();
        return 1;
    default:
        return 0;
    }
}

void LampInfoScreen::ReturnToList() {
    tmrSwitchTag = 1;
    tmrSwitch.start();
}

void LampInfoScreen::tmrSwitchTimer() {
    if (tmrSwitchTag != 1) {
        tmrSwitch.stop();
        return;
    }
    LampWorker* w = main_.Worker();
    if (!w || !w->Running() || w->RequestState(WorkerState::Search, Target())) {
        tmrSwitchTag = 0;
        tmrSwitch.stop();
        bSet->setEnabled(true);
        bExit->setEnabled(true);
        imWait->hide();
        if (main_.fLampList) main_.ShowScreen(main_.fLampList);
    } else {
        main_.Warning->ShowError(Entry(main_.LanguageIndex, 45));
    }
}

// ---- user actions --------------------------------------------------------------------------

void LampInfoScreen::bSetClick() {
    if (!bSet->isEnabled()) return;
    bSet->setEnabled(false);
    bExit->setEnabled(false);
    LampWorker* w = main_.Worker();
    if (!main_.fSettings && main_.MakeSettingsScreen) {
        main_.fSettings = main_.MakeSettingsScreen(main_);
        if (w && main_.fSettings) w->SettingsWindow.store(main_.fSettings->Target());
    }
    imWait->show();
    if (!w || !w->RequestState(WorkerState::OpenSettings, Target()))
        main_.Warning->ShowError(Entry(main_.LanguageIndex, 45));
}

void LampInfoScreen::bExitClick() {
    if (!bExit->isEnabled()) return;
    bSet->setEnabled(false);
    bExit->setEnabled(false);
    imWait->show();
    LampWorker* w = main_.Worker();
    if (!w || !w->RequestState(WorkerState::Leave, Target()))
        main_.Warning->ShowError(Entry(main_.LanguageIndex, 45));
}

void LampInfoScreen::bSearchClick() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    const int next = 1 - SearchImage;
    {
        auto hold = w->Hold();
        MutableByteView info(w->EditImage.data() + LampWorker::InfoOffset, InfoSize);
        InfoBlock.LocateOn.Set(info, next != 0);
        w->PendingFlags[0] |= 0x01;
    }
    SetSearchImage(next);
    labTest->hide();
}

void LampInfoScreen::bRFTestClick() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    {
        auto hold = w->Hold();
        w->PendingFlags[4] |= 0x10;
    }
    bRFTest->setEnabled(false);
    labTest->hide();
    imWait->show();
}

void LampInfoScreen::labCriticalValueClick() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    sbsg->setValue(0);
    History.Reset();
    auto hold = w->Hold();
    w->JournalEnd = 0;
    w->JournalKind = 1;
    w->PendingFlags[0] |= 0x04;
    w->JournalStart = 0;
    w->JournalCount = CriticalPage;
}

void LampInfoScreen::labCoordinateValueClick() {
    if (!CoordinateLink.isEmpty()) QDesktopServices::openUrl(QUrl(CoordinateLink));
}

bool LampInfoScreen::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == labCriticalValue || watched == labTest) {
            labCriticalValueClick();
            return true;
        }
        if (watched == labCoordinateValue) {
            labCoordinateValueClick();
            return true;
        }
    }
    if (watched == sg->viewport() || watched == sbxGrid->viewport()) {
        if (type == QEvent::Enter) OverGrid = true;
        if (type == QEvent::Leave) OverGrid = false;
        if (type == QEvent::Wheel) {
            if (OverGrid && sbsg->isVisible()) {
                const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
                ScrollJournal(dy < 0 ? 15 : -15);
            }
            return true;
        }
    }
    if (watched == sbsg && type == QEvent::MouseMove) LoadMoreJournal();
    return Screen::eventFilter(watched, event);
}

void LampInfoScreen::keyPressEvent(QKeyEvent* event) {
    const int row = JournalRowHeight + 1;
    switch (event->key()) {
    case Qt::Key_Up:
        ScrollJournal(-row);
        break;
    case Qt::Key_Down:
        ScrollJournal(row);
        break;
    case Qt::Key_PageUp:
        ScrollJournal(-17 * row);
        break;
    case Qt::Key_PageDown:
        ScrollJournal(17 * row);
        break;
    default:
        Screen::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LampInfoScreen::keyReleaseEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_1:
            bSetClick();
            return;
        case Qt::Key_2:
        case Qt::Key_Backspace:
            bExitClick();
            return;
        case Qt::Key_L:
            bSearchClick();
            return;
        default:
            break;
        }
    }
    Screen::keyReleaseEvent(event);
}

// ---- activation ----------------------------------------------------------------------------

void LampInfoScreen::PlaceForLanguage(int lang) {
    const bool en = lang != 0;
    labManDTValue->move(en ? 130 : 143, labManDTValue->y());
    labMonValue->move(en ? 130 : 143, labMonValue->y());
    labAboutValue->move(en ? 95 : 92, labAboutValue->y());
    labResFullValue->move(en ? 65 : 80, labResFullValue->y());
    labResNowValue->move(en ? 65 : 96, labResNowValue->y());
    labResRemainValue->move(en ? 65 : 89, labResRemainValue->y());
    labCriticalValue->move(en ? 335 : 359, en ? 359 : 343);
    labSumPowerValue->move(en ? 377 : 367, labSumPowerValue->y());
    labLUXSensorValue->move(en ? 377 : 367, labLUXSensorValue->y());
    labGPSStateValue->move(en ? 377 : 357, labGPSStateValue->y());
}

void LampInfoScreen::FormActivate() {
    const int lang = main_.LanguageIndex;
    labSNValue->clear();
    if (LampWorker* w = main_.Worker(); w && w->Running()) {
        std::array<uint8_t, 5> a{};
        {
            auto hold = w->Hold();
            a = w->LampAddress;
        }
        const uint32_t head =
            uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
        labSNValue->setText(QString::asprintf("%08X%02X", head, a[4]));
    }
    const std::pair<QLabel*, int> captions[] = {
        {labNextTO, 0},        {labInfo, 1},          {labManDT, 4},         {labMonDT, 5},
        {labAbout, 6},         {labCoordinate, 7},    {labFirmware, 13},     {labVersion, 14},
        {labRes, 16},          {labResFull, 17},      {labResNow, 18},       {labResRemain, 19},
        {labSumPower, 22},     {labLUXSensor, 23},    {labMatrix1State, 24}, {labMatrix2State, 25},
        {labMatrix1Power, 26}, {labMatrix2Power, 26}, {labMatrix1Temp, 27},  {labMatrix2Temp, 27},
        {labConsumTitle, 28},  {labConsumAll, 29},    {labConsumDay, 30},    {labConsumMonth, 31},
        {labConsumYear, 32},   {labsgTime, 33},       {labsgEvent, 34}};
    for (const auto& [label, entry] : captions)
        label->setText(Label(Entry(lang, entry)));
    bSet->setText(Entry(lang, 2));
    bExit->setText(Entry(lang, 3));
    labCritical->setText(Entry(lang, 20) + QStringLiteral("\n") + Entry(lang, 21));
    PlaceForLanguage(lang);
    ScreenActive = true;
    refreshAll_ = true;
    setFocus();
}

void LampInfoScreen::FormDeactivate() {
    ScreenActive = false;
}
