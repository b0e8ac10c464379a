#include "ui/screens/lamp/LampListScreen.h"

#include "core/radio/Records.h"
#include "core/text/CodePage.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampInfoScreen.h"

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

namespace {

const char* const kTexts[2][18] = {
    {"Работает нормально", "АВАРИЯ!!!", "Требует ТО", "ВНИМАНИЕ!",
     "В настоящее время\r\nсветильник обслуживается\r\nдругим пользователем", "Ошибка",
     "Неудача! Лимит ошибок!", "Неудача! Нет визора!", "Введен неверный ПИН-код",
     "USB-устройство KRX-03 не обнаружено", "Свободен", "Статус", "Модель", "Серийный №",
     "Описание", "БД", "Подключиться", "Switch Language To English"},
    {"Working OK", "Failure", "Requires Maintenance", "Warning",
     "Currently\r\nthis Lamp is accessed\r\nby another user", "Error", "Error limit is reached",
     "Error visible form is destroyed", "PIN-code Error", "USB-transceiver\r\nnot found",
     "Available", "Status", "Model", "Serial #", "Description", "DB", "Connection",
     "Switch Language To Russian"},
};

const int kWidths[LampListScreen::ColumnCount] = {62, 32, 190, 95, 110, 202, 52, 52, 127, -1, -1};
const QColor kOddRow(204, 204, 204);

QString Label(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString LampText(const std::string& bytes) {
    QString s;
    for (unsigned char c : bytes)
        s += QChar(Cp1251ToWide(c));
    return s;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

} // namespace

void LampListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    screen_.sgDrawCell(painter, index.column(), index.row(), option.rect);
}

QString LampListScreen::Text(int language, int entry) {
    if (language < 0 || language > 1 || entry < 0 || entry >= 18) return {};
    return QString::fromUtf8(kTexts[language][entry]);
}

std::array<uint8_t, 5> LampListScreen::SerialToAddress(const QString& text) {
    if (text.size() != 10) return {1, 1, 1, 1, 4};
    std::array<uint8_t, 5> a{};
    for (int i = 0; i < 5; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return {0, 0, 0, 0, 0};
        a[static_cast<size_t>(i)] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return a;
}

LampListScreen::LampListScreen(MainWindow& main) : Screen(main), delegate_(*this) {
    setObjectName(QStringLiteral("fLampList"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    for (const char* name :
         {"pic_free", "pic_busy", "pic_ok", "pic_warning", "pic_tools", "pic_lock_closed",
          "pic_lock_open", "pic_signal1", "pic_signal2", "pic_signal3"})
        ilPictures.push_back(SvgPixmap(QString::fromLatin1(name), QSize(32, 26)));
    for (const char* lang : {"ru", "en"})
        for (const char* look : {"normal", "hover", "pressed"})
            ilConnect.push_back(
                SvgPixmap(QStringLiteral("connect_%1_%2").arg(lang, look), QSize(115, 24)));
    ilFlag = {SvgPixmap(QStringLiteral("flag_ru"), QSize(24, 24)),
              SvgPixmap(QStringLiteral("flag_en"), QSize(24, 24))};

    imNorvane = new QLabel(this);
    imNorvane->setPixmap(SvgPixmap(QStringLiteral("logo"), QSize(275, 80)));
    imNorvane->setGeometry(44, 0, 275, 80);

    labNotUSB = new QLabel(this);
    labNotUSB->setObjectName(QStringLiteral("labNotUSB"));
    labNotUSB->setGeometry(434, 12, 348, 65);
    labNotUSB->setWordWrap(true);
    labNotUSB->setAlignment(Qt::AlignCenter);
    labNotUSB->hide();

    imWait = new WaitAnimation(this);
    imWait->move(867, 55);
    imWait->hide();

    bLanguage = new QPushButton(this);
    bLanguage->setObjectName(QStringLiteral("bLanguage"));
    bLanguage->setFlat(true);
    bLanguage->setProperty("flat", true);
    bLanguage->setGeometry(947, 0, 24, 24);
    bLanguage->setIconSize(QSize(24, 24));
    bLanguage->setCursor(Qt::PointingHandCursor);
    bLanguage->setFocusPolicy(Qt::NoFocus);
    connect(bLanguage, &QPushButton::clicked, this, &LampListScreen::bLanguageClick);

    // Grid box: spacer, scroll box with the grid, scroll bar.
    sgGrid = new QFrame(this);
    sgGrid->setObjectName(QStringLiteral("gridBox"));
    sgGrid->setGeometry(4, 110, 973, 553);
    auto* row = new QHBoxLayout(sgGrid);
    row->setContentsMargins(0, 0, 0, 0); // the box's 1-pixel border is its frame
    row->setSpacing(0);
    row->addSpacing(16);
    sbxGrid = new QScrollArea(sgGrid);
    sbxGrid->setFixedWidth(936);
    sbxGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxGrid->setWidgetResizable(false);
    sbxGrid->setFrameShape(QFrame::NoFrame);
    row->addWidget(sbxGrid);
    sbsg = new QScrollBar(Qt::Vertical, sgGrid);
    sbsg->setFixedWidth(19);
    row->addWidget(sbsg);
    row->addStretch();

    sg = new QTableWidget(MinRows, ColumnCount);
    sg->setObjectName(QStringLiteral("sg"));
    sg->horizontalHeader()->hide();
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setMinimumSectionSize(1);
    sg->verticalHeader()->setDefaultSectionSize(RowHeight + LineWidth);
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setSelectionMode(QAbstractItemView::NoSelection);
    sg->setFocusPolicy(Qt::NoFocus);
    sg->setFrameShape(QFrame::NoFrame);
    sg->setItemDelegate(&delegate_);
    sg->viewport()->setMouseTracking(true);
    sg->viewport()->installEventFilter(this);
    int width = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        if (kWidths[c] < 0) {
            sg->setColumnHidden(c, true);
        } else {
            sg->setColumnWidth(c, kWidths[c] + LineWidth);
            width += kWidths[c] + LineWidth;
        }
    }
    sg->setFixedWidth(width);
    sbxGrid->setWidget(sg);
    sbxGrid->viewport()->installEventFilter(this);
    sbsg->installEventFilter(this);
    connect(sbxGrid->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &LampListScreen::SyncScrollBar);
    connect(sbsg, &QScrollBar::valueChanged, sbxGrid->verticalScrollBar(), &QScrollBar::setValue);
    connect(sbxGrid->verticalScrollBar(), &QScrollBar::valueChanged, sbsg, &QScrollBar::setValue);
    GridHeightChanged();

    // Header labels, each centred over its columns (a little wider where the text needs it).
    auto colLeft = [](int col) {
        int x = 0;
        for (int c = 0; c < col; ++c)
            x += kWidths[c] < 0 ? 0 : kWidths[c] + LineWidth;
        return x;
    };
    auto header = [this, colLeft](int first, int last, int minWidth) {
        auto* l = new QLabel(this);
        l->setProperty("role", "header");
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int left = colLeft(first), right = colLeft(last + 1);
        const int centre = 4 + 1 + 16 + (left + right) / 2;
        const int w = std::max(right - left, minWidth);
        l->setGeometry(centre - w / 2, 86, w, 22);
        return l;
    };
    labRF = header(0, 0, 100);
    labStatus = header(1, 2, 0);
    labModel = header(3, 3, 0);
    labSerial = header(4, 4, 0);
    labDescription = header(5, 5, 0);
    labPIN = header(6, 6, 0);
    labPIN->setText(QStringLiteral("PIN"));
    labDB = header(7, 7, 0);
    labConnect = header(8, 8, 0);
}

// ---- grid as texts -------------------------------------------------------------------------

int LampListScreen::RowCount() const {
    return sg->rowCount();
}

QString LampListScreen::Cell(int col, int row) const {
    const QTableWidgetItem* item = sg->item(row, col);
    return item ? item->text() : QString();
}

void LampListScreen::SetCell(int col, int row, const QString& text) {
    if (row < 0 || row >= sg->rowCount() || col < 0 || col >= ColumnCount) return;
    QTableWidgetItem* item = sg->item(row, col);
    if (!item) {
        if (text.isEmpty()) return;
        sg->setItem(row, col, new QTableWidgetItem(text));
    } else if (item->text() != text) {
        item->setText(text);
    }
}

bool LampListScreen::HasSerial(int row) const {
    return !Cell(ColSerial, row).isEmpty();
}

void LampListScreen::SetRowCount(int rows) {
    if (rows == sg->rowCount()) return;
    sg->setRowCount(rows);
    GridHeightChanged();
}

void LampListScreen::GridHeightChanged() {
    sg->setFixedHeight((RowHeight + LineWidth) * sg->rowCount());
    SyncScrollBar();
}

void LampListScreen::SyncScrollBar() {
    QScrollBar* inner = sbxGrid->verticalScrollBar();
    sbsg->setRange(inner->minimum(), inner->maximum());
    sbsg->setPageStep(inner->pageStep());
    sbsg->setSingleStep(RowHeight + LineWidth);
    sbsg->setValue(inner->value());
    sbsg->setVisible(inner->maximum() > 0);
}

void LampListScreen::CopyRow(int from, int to) {
    for (int c = 0; c < ColumnCount; ++c)
        SetCell(c, to, Cell(c, from));
}

void LampListScreen::ClearRow(int row) {
    for (int c = 0; c < ColumnCount; ++c)
        SetCell(c, row, QString());
}

void LampListScreen::RedrawCell(int col, int row) {
    sg->viewport()->update(sg->visualRect(sg->model()->index(row, col)));
}

// ---- rows from search replies --------------------------------------------------------------

LampListScreen::RowTexts LampListScreen::TextsOf(const uint8_t* reply, bool& zeroAddress) {
    const ByteView r(reply, records::SearchReplyLayout::Size);
    RowTexts t;
    zeroAddress = true;
    for (size_t i = 0; i < 5; ++i)
        zeroAddress = zeroAddress && reply[i] == 0;
    t.serial = QString::fromStdString(records::SerialText(r.Sub(0, 5)));
    t.busy = records::SearchReply.Busy.Get(r) ? QStringLiteral("1") : QStringLiteral("0");
    t.pin = records::SearchReply.Pin.Get(r) ? QStringLiteral("1") : QStringLiteral("0");
    t.state = QString::number(records::SearchReply.StateCode.Get(r));
    t.model = LampText(records::SearchReply.Model.Get(r));
    t.description = LampText(records::SearchReply.Description.Get(r));
    return t;
}

void LampListScreen::WriteTexts(int row, const RowTexts& t) {
    SetCell(ColBusy, row, t.busy);
    SetCell(ColState, row, t.state);
    SetCell(ColModel, row, t.model);
    SetCell(ColSerial, row, t.serial);
    SetCell(ColDescription, row, t.description);
    SetCell(ColPin, row, t.pin);
}

bool LampListScreen::UpdateLampRow(const uint8_t* reply) {
    bool zero = false;
    const RowTexts t = TextsOf(reply, zero);
    if (t.serial == QStringLiteral("0000000000")) return false;
    for (int r = 0; r < RowCount(); ++r) {
        if (!Cell(ColSerial, r).startsWith(t.serial)) continue;
        WriteTexts(r, t);
        SetCell(ColDb, r, QStringLiteral("0"));
        SetCell(ColAge, r, QString::number(AgeOnAnswer));
        return true;
    }
    return false;
}

void LampListScreen::InsertLampRow(const uint8_t* reply) {
    bool zero = false;
    RowTexts t = TextsOf(reply, zero);
    if (zero) t = RowTexts{}; // stays a free row
    int start = -1;
    for (int r = 0; r < RowCount() && start < 0; ++r)
        if (!HasSerial(r)) start = r;
    const bool room = start >= 0;
    if (!room) start = 0;
    int last = RowCount() - 1;
    auto fill = [&](int row) {
        WriteTexts(row, t);
        SetCell(ColDb, row, QStringLiteral("0"));
        SetCell(ColButton, row, QStringLiteral("0"));
        SetCell(ColAge, row, QString::number(AgeOnAnswer));
    };
    if (start == last) {
        fill(start);
        return;
    }
    // Rows from `start` move down one place; grow first so the bottom lamp is not pushed out.
    if (!room || HasSerial(last)) {
        SetRowCount(RowCount() + 1);
        ++last;
    }
    for (int r = last; r > start; --r)
        CopyRow(r - 1, r);
    ClearRow(start);
    fill(start);
}

void LampListScreen::RemoveLampRow(int row) {
    const int rows = RowCount();
    if (row < 0 || row >= rows) return;
    for (int r = row; r < rows - 1; ++r)
        CopyRow(r + 1, r);
    ClearRow(rows - 1);
    if (rows >= MinRows + 1) SetRowCount(rows - 1);
}

void LampListScreen::ClearLampList() {
    while (RowCount() >= MinRows + 1) {
        ClearRow(RowCount() - 1);
        SetRowCount(RowCount() - 1);
    }
    for (int r = 0; r < RowCount(); ++r)
        ClearRow(r);
    sg->viewport()->update();
}

// ---- connect buttons -----------------------------------------------------------------------

void LampListScreen::ResetConnectButtons(int row) {
    const bool inRange = row >= 0 && row < RowCount();
    if (ButtonsReset && !inRange) return;
    for (int r = 0; r < RowCount(); ++r) {
        if (!HasSerial(r) || (inRange && r == row)) continue;
        if (Cell(ColButton, r) != QStringLiteral("0")) {
            SetCell(ColButton, r, QStringLiteral("0"));
            RedrawCell(ColConnect, r);
        }
    }
    if (!inRange) ButtonsReset = true;
}

void LampListScreen::GridMouse(QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::Leave) {
        ResetConnectButtons(-1);
        return;
    }
    auto* m = static_cast<QMouseEvent*>(event);
    const QModelIndex at = sg->indexAt(m->position().toPoint());
    const int row = at.isValid() ? at.row() : -1;
    const bool onButton = at.isValid() && at.column() == ColConnect && HasSerial(row);
    if (type == QEvent::MouseMove) {
        if (!onButton) {
            ResetConnectButtons(-1);
            return;
        }
        const QString state = Cell(ColButton, row);
        if (state == QStringLiteral("0") || state.isEmpty()) {
            SetCell(ColButton, row, QStringLiteral("1"));
            ButtonsReset = false;
            RedrawCell(ColConnect, row);
        }
        ResetConnectButtons(row);
    } else if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
        if (!onButton) return;
        if (Cell(ColButton, row) != QStringLiteral("2")) {
            SetCell(ColButton, row, QStringLiteral("2"));
            ButtonsReset = false;
            RedrawCell(ColConnect, row);
        }
        ResetConnectButtons(row);
    } else if (type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
        if (onButton && Cell(ColButton, row) == QStringLiteral("2")) {
            ConnectToRow(row);
            ResetConnectButtons(row);
        } else {
            ResetConnectButtons(-1);
        }
    }
}

bool LampListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sg->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Leave:
            GridMouse(event);
            return event->type() != QEvent::Leave;
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::Wheel: {
            if (sbsg->isVisible()) {
                const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
                sbsg->setValue(sbsg->value() + (dy < 0 ? WheelStep : -WheelStep));
            }
            return true;
        }
        default:
            break;
        }
    } else if (watched == sbsg && event->type() == QEvent::Enter) {
        ResetConnectButtons(-1);
    }
    return Screen::eventFilter(watched, event);
}

void LampListScreen::mouseMoveEvent(QMouseEvent* event) {
    ResetConnectButtons(-1);
    Screen::mouseMoveEvent(event);
}

// Key-down messages do nothing here; shortcuts act on key release.
void LampListScreen::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void LampListScreen::keyReleaseEvent(QKeyEvent* event) {
    const int k = event->key();
    if ((event->modifiers() & Qt::ControlModifier) && k >= Qt::Key_1 && k <= Qt::Key_9) {
        const int row = k - Qt::Key_1;
        if (row < RowCount() && HasSerial(row)) ConnectToRow(row);
        event->accept();
        return;
    }
    Screen::keyReleaseEvent(event);
}

void LampListScreen::ConnectToRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    LampWorker* worker = main_.Worker();
    if (!main_.fLampInfo) {
        main_.fLampInfo = new LampInfoScreen(main_);
        if (worker) worker->LampInfoWindow.store(main_.fLampInfo->Target());
    } else {
        main_.fLampInfo->ResetJournal();
    }
    ResetConnectButtons(-1);
    const int lang = main_.LanguageIndex;
    if (Cell(ColBusy, row) == QStringLiteral("1")) {
        main_.Warning->ShowMessageBox(Text(lang, 3), Text(lang, 4));
        return;
    }
    if (!main_.WorkerRunning()) return;
    // Taken before the code dialog: its modal loop lets search cycles move the rows.
    const QString serial = Cell(ColSerial, row);
    std::array<uint8_t, 16> code{};
    if (Cell(ColPin, row) == QStringLiteral("1")) {
        if (!main_.Warning->AskCode(2)) return;
        code = main_.Warning->TypedCode();
    } else {
        code = main_.Constants().UserCode;
    }
    imWait->show();
    {
        auto hold = worker->Hold();
        std::copy(code.begin(), code.end(), worker->AccessCodes.begin());
        worker->LampAddress = SerialToAddress(serial);
    }
    if (!worker->RequestState(WorkerState::Open, Target())) main_.Warning->ShowError(Text(lang, 5));
}

// ---- messages ------------------------------------------------------------------------------

void LampListScreen::ShowResult(intptr_t result) {
    imWait->hide();
    const int lang = main_.LanguageIndex;
    switch (result) {
    case 0:
        if (main_.fLampInfo) main_.ShowScreen(main_.fLampInfo);
        break;
    case 1:
        main_.Warning->ShowError(Text(lang, 6));
        break;
    case 2:
        main_.Warning->ShowError(Text(lang, 7));
        break;
    case 6:
        main_.Warning->ShowError(Text(lang, 8));
        if (LampWorker* w = main_.Worker(); w && !w->RequestState(WorkerState::Search, Target()))
            main_.Warning->ShowError(Text(lang, 5));
        break;
    default:
        break;
    }
}

intptr_t LampListScreen::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
    case MsgSearchReply: {
        if (lParam != static_cast<intptr_t>(records::SearchReplyLayout::Size) || wParam == 0)
            return 0;
        const auto* reply = reinterpret_cast<const uint8_t*>(wParam);
        if (!UpdateLampRow(reply)) InsertLampRow(reply);
        return 1;
    }
    case MsgSearchCycle: {
        int r = 0;
        while (r < RowCount()) {
            bool ok = false;
            const int age = Cell(ColAge, r).toInt(&ok);
            if (ok) {
                if (age < 1)
                    RemoveLampRow(r); // its successor takes the index and is not aged now
                else
                    SetCell(ColAge, r, QString::number(age - 1));
            }
            ++r;
        }
        return 1;
    }
    case MsgLampLeft:
        for (int r = 0; r < RowCount(); ++r)
            if (!Cell(ColAge, r).isEmpty()) SetCell(ColAge, r, QString::number(AgeOnAnswer));
        return 1;
    case MsgTransceiverLost:
        ClearLampList();
        labNotUSB->show();
        return 1;
    case MsgTransceiverFound:
        labNotUSB->hide();
        return 1;
    case MsgOpenDone:
        ShowResult(static_cast<intptr_t>(wParam));
        return 1;
    default:
        return 0;
    }
}

// ---- activation and language ---------------------------------------------------------------

void LampListScreen::FormActivate() {
    const int lang = main_.LanguageIndex;
    labNotUSB->setText(Label(Text(lang, 9)));
    labRF->setText(Text(lang, 10));
    labStatus->setText(Text(lang, 11));
    labModel->setText(Text(lang, 12));
    labSerial->setText(Text(lang, 13));
    labDescription->setText(Text(lang, 14));
    labDB->setText(Text(lang, 15));
    labConnect->setText(Text(lang, 16));
    if (main_.WorkerRunning()) {
        if (!main_.TransceiverOpen()) {
            ClearLampList();
            labNotUSB->show();
        } else {
            labNotUSB->hide();
        }
    }
    bLanguage->setIcon(QIcon(ilFlag[static_cast<size_t>(1 - lang)]));
    bLanguage->setToolTip(Text(lang, 17));
    setFocus();
}

void LampListScreen::bLanguageClick() {
    main_.LanguageIndex = 1 - main_.LanguageIndex;
    bLanguage->setToolTip(Text(main_.LanguageIndex, 17));
    main_.SetLangKey(main_.LanguageIndex == 0 ? 1049 : 1033);
    FormActivate();
    sg->viewport()->update();
}

// ---- drawing -------------------------------------------------------------------------------

void LampListScreen::sgDrawCell(QPainter* p, int col, int row, const QRect& rect) {
    p->save();
    p->fillRect(rect, row % 2 ? kOddRow : QColor(Qt::white));
    const QString v = Cell(col, row);
    const int lang = main_.LanguageIndex;
    auto picture = [&](size_t i, int dx, int dy = 0) {
        if (i < ilPictures.size()) p->drawPixmap(rect.left() + dx, rect.top() + dy, ilPictures[i]);
    };
    switch (col) {
    case ColBusy:
        if (v == QStringLiteral("1"))
            picture(1, 15);
        else if (v == QStringLiteral("0"))
            picture(0, 15);
        break;
    case ColState: {
        // The state text of column 2 follows the language through this drawing.
        QString text;
        if (v == QStringLiteral("0")) {
            picture(2, 0);
            text = Text(lang, 0);
        } else if (v == QStringLiteral("60")) {
            picture(3, 0);
            text = Text(lang, 1);
        } else if (v == QStringLiteral("61")) {
            picture(4, 0);
            text = Text(lang, 2);
        }
        if (Cell(ColStateText, row) != text) {
            SetCell(ColStateText, row, text);
            RedrawCell(ColStateText, row);
        }
        break;
    }
    case ColStateText:
    case ColModel:
    case ColSerial:
    case ColDescription:
        if (!v.isEmpty()) {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(13); // 10 pt at 96 dpi
            f.setBold(true);
            p->setFont(f);
            p->setPen(Qt::black);
            p->drawText(rect.translated(5, 5), Qt::AlignHCenter | Qt::AlignTop, v);
        }
        break;
    case ColPin:
        if (v == QStringLiteral("1"))
            picture(5, 3);
        else if (v == QStringLiteral("0"))
            picture(6, 10);
        break;
    case ColDb:
        if (v == QStringLiteral("0"))
            picture(1, 5);
        else if (v == QStringLiteral("1"))
            picture(0, 5);
        break;
    case ColConnect:
        if (HasSerial(row)) {
            const int state = Cell(ColButton, row).toInt(); // empty reads as normal
            size_t i = static_cast<size_t>(state + 3 * lang);
            if (state < 0 || i >= ilConnect.size()) i = 0;
            p->drawPixmap(rect.left() + 2, rect.top() + 2, ilConnect[i]);
        }
        break;
    default:
        break;
    }
    p->restore();
}
