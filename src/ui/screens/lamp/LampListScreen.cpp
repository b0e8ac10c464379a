/*
 * Shows the lamps found by the radio search as a striped table and connects to one of them. Search
 * replies, search cycles and transceiver changes arrive through OnMessage, update the row store
 * and repaint the whole grid. Each cell is drawn by drawCell through the delegate. Mouse events on
 * the viewport go through the event filter to gridMouse, which moves a row's connect picture
 * through normal, hover and pressed states. A connection can start from a click, Enter or
 * Ctrl+digit. Each path ends in connectToRow, which hands the access code and address to the
 * worker and asks it to open. The worker's answer comes back as MsgOpenDone and is handled in
 * showResult.
 */
#include "ui/screens/lamp/LampListScreen.h"

#include "core/radio/LampProtocol.h"
#include "core/radio/Records.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/widgets/ScrolledGrid.h"

#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>

namespace {

// Indexed [language][ListText entry]. Index 0 is Russian and 1 is English, and both rows must keep
// the same 18 entries in the same order, because Text reads them by number.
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

// Texts of this program's own additions to the list, [language][entry].
enum Extra { LampsFound, NotInDatabase, ConnectTip };
const char* const kExtra[2][3] = {
    {"Найдено светильников: %1", "Светильника нет в базе данных", "Подключиться (Ctrl+%1)"},
    {"Lamps found: %1", "The lamp is not in the data base", "Connect (Ctrl+%1)"},
};

QString ExtraText(int language, Extra e) {
    // Any language other than 0 falls back to the English row.
    return QString::fromUtf8(kExtra[language == 0 ? 0 : 1][e]);
}

// Column widths with their grid line.
const std::vector<int> kWidths = {63, 33, 191, 96, 111, 203, 53, 53, 128};
const QColor kOddRow(204, 204, 204);
const QColor kFocus(0xf0, 0xb4, 0x00); // as the buttons' focus frame

QString Label(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

enum Picture { Free, Busy, Ok, Warning, Tools, LockClosed, LockOpen };

} // namespace

void LampListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    screen_.drawCell(painter, index.column(), index.row(), option.rect);
}

QString LampListScreen::Text(int language, int entry) {
    // An out-of-range language or entry yields an empty string, which callers draw as nothing.
    if (language < 0 || language > 1 || entry < 0 || entry >= 18) return {};
    return QString::fromUtf8(kTexts[language][entry]);
}

QString LampListScreen::StateText(int language, int state) {
    // Only the three known states have a text; any other state leaves the text cell empty.
    switch (state) {
    case lampstate::Normal:
        return Text(language, ListText::WorkingOk);
    case lampstate::Failure:
        return Text(language, ListText::Failure);
    case lampstate::MaintenanceDue:
        return Text(language, ListText::RequiresMaintenance);
    default:
        return {};
    }
}

std::array<uint8_t, 5> LampListScreen::SerialToAddress(const QString& text) {
    // Only a ten-character serial reaches the parser; when parsing fails, the address is left
    // zeroed.
    if (text.size() != 10) return {1, 1, 1, 1, 4};
    std::array<uint8_t, 5> a{};
    return records::ParseSerial(text.toStdString(), a) ? a : std::array<uint8_t, 5>{};
}

LampListScreen::LampListScreen(MainWindow& main) : Screen(main), delegate_(*this) {
    setObjectName(QStringLiteral("lampListScreen"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // The load order must match the Picture enum, because drawCell indexes pictures_ with it.
    for (const char* name : {"pic_free", "pic_busy", "pic_ok", "pic_warning", "pic_tools",
                             "pic_lock_closed", "pic_lock_open"})
        pictures_.push_back(SvgPixmap(QString::fromLatin1(name), QSize(32, 26)));
    // Stored as Russian normal, hover and pressed, then the same three for English. drawCell
    // relies on this order.
    for (const char* lang : {"ru", "en"})
        for (const char* look : {"normal", "hover", "pressed"})
            connectButtons_.push_back(
                SvgPixmap(QStringLiteral("connect_%1_%2").arg(lang, look), QSize(115, 24)));
    flags_ = {SvgPixmap(QStringLiteral("flag_ru"), QSize(24, 24)),
              SvgPixmap(QStringLiteral("flag_en"), QSize(24, 24))};

    logo = new QLabel(this);
    logo->setPixmap(SvgPixmap(QStringLiteral("logo"), QSize(275, 80)));
    logo->setGeometry(44, 0, 275, 80);

    noTransceiverLabel = new QLabel(this);
    noTransceiverLabel->setObjectName(QStringLiteral("labNotUSB"));
    noTransceiverLabel->setGeometry(434, 12, 348, 65);
    noTransceiverLabel->setWordWrap(true);
    noTransceiverLabel->setAlignment(Qt::AlignCenter);
    noTransceiverLabel->hide();

    searchAnimation = new WaitAnimation(this, 18);
    searchAnimation->move(440, 60);
    searchAnimation->hide();
    countLabel = new QLabel(this);
    countLabel->setProperty("role", "caption");
    countLabel->setGeometry(464, 59, 300, 20);
    countLabel->hide();

    waitAnimation = new WaitAnimation(this);
    waitAnimation->move(867, 55);
    waitAnimation->hide();

    languageButton = new QPushButton(this);
    languageButton->setObjectName(QStringLiteral("languageButton"));
    languageButton->setFlat(true);
    languageButton->setProperty("flat", true);
    languageButton->setGeometry(945, 0, 28, 28);
    languageButton->setIconSize(QSize(24, 24));
    languageButton->setCursor(Qt::PointingHandCursor);
    languageButton->setAutoDefault(true); // Enter works it as Space does
    connect(languageButton, &QPushButton::clicked, this, &LampListScreen::onLanguageClicked);

    grid = new ScrolledGrid(this, kWidths, RowPitch, 16);
    grid->setObjectName(QStringLiteral("gridBox"));
    grid->setGeometry(4, 110, 973, 553);
    table = grid->table();
    table->setObjectName(QStringLiteral("lampTable"));
    table->setItemDelegate(&delegate_);
    // The table takes the focus for the keyboard: arrows choose a lamp, Enter connects.
    table->setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking on the viewport is needed so that moves without a pressed button reach
    // gridMouse and the hover state.
    table->viewport()->setMouseTracking(true);
    table->viewport()->installEventFilter(this);
    // Entering the scroll bar counts as leaving the buttons; see eventFilter.
    grid->scrollBar()->installEventFilter(this);
    connect(table, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { connectToRow(index.row()); });
    // The focus mark sits on the row's button, not on the current cell: redraw all.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, table->viewport(),
            qOverload<>(&QWidget::update));
    // Filtering the table's own focus events repaints the focus frame, which drawCell draws only
    // while the table has focus.
    table->installEventFilter(this);
    setTabOrder(table, languageButton);
    rowsChanged();

    // Header labels, each centred over its columns (a little wider where the text needs it).
    auto colLeft = [](int col) {
        int x = 0;
        for (int c = 0; c < col; ++c)
            x += kWidths[static_cast<size_t>(c)];
        return x;
    };
    auto header = [this, colLeft](int first, int last, int minWidth) {
        auto* l = new QLabel(this);
        l->setProperty("role", "header");
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int left = colLeft(first), right = colLeft(last + 1);
        // The grid sits at x = 4, and a further 1 + 16 pixels are added before its columns start.
        // Example for columns 1 to 2: left = 63, right = 287, centre = 21 + 175 = 196, width 224,
        // so x = 84.
        const int centre = 4 + 1 + 16 + (left + right) / 2;
        const int w = std::max(right - left, minWidth);
        l->setGeometry(centre - w / 2, 86, w, 22);
        return l;
    };
    const int spans[8][3] = {{0, 0, 100}, {1, 2, 0}, {3, 3, 0}, {4, 4, 0},
                             {5, 5, 0},   {6, 6, 0}, {7, 7, 0}, {8, 8, 0}};
    for (size_t i = 0; i < headers.size(); ++i)
        headers[i] = header(spans[i][0], spans[i][1], spans[i][2]);
    // Header 5 keeps this fixed text, because FormActivate skips it with entry -1.
    headers[5]->setText(QStringLiteral("PIN"));
}

// ---- rows ----------------------------------------------------------------------------------

// The table draws from the rows; any change repaints it whole, so that a button or a state
// whose own cell did not change is drawn anew as well (19 rows are cheap to paint).
void LampListScreen::rowsChanged() {
    grid->setRowCount(rows_.Count());
    table->viewport()->update();
    showSearchState();
}

void LampListScreen::showSearchState() {
    // The count and the spinner show only while the worker runs and the transceiver is open.
    const bool searching = main_.WorkerRunning() && main_.TransceiverOpen();
    searchAnimation->setVisible(searching);
    countLabel->setVisible(searching);
    countLabel->setText(ExtraText(main_.LanguageIndex, LampsFound).arg(rows_.LampCount()));
}

// ---- connect buttons -----------------------------------------------------------------------

// Every lamp row's button goes back to normal, except row `keep`.
void LampListScreen::resetButtons(int keep) {
    bool changed = false;
    for (int r = 0; r < rows_.Count(); ++r) {
        // Rows already normal are skipped, so the viewport is repainted only when a state really
        // changed.
        if (r == keep || rows_.At(r).button == LampRow::Button::Normal) continue;
        rows_.SetButton(r, LampRow::Button::Normal);
        changed = true;
    }
    if (changed) table->viewport()->update();
}

void LampListScreen::gridMouse(QEvent* event) {
    const auto type = event->type();
    // Leave is not a mouse event, so it is handled before the cast below.
    if (type == QEvent::Leave) {
        resetButtons();
        return;
    }
    auto* m = static_cast<QMouseEvent*>(event);
    const QModelIndex at = table->indexAt(m->position().toPoint());
    const int row = at.isValid() ? at.row() : -1;
    const bool onButton =
        at.isValid() && at.column() == ConnectColumn && rows_.Valid(row) && !rows_.At(row).IsFree();
    auto set = [this](int r, LampRow::Button b) {
        if (rows_.At(r).button == b) return;
        rows_.SetButton(r, b);
        table->viewport()->update();
    };
    if (type == QEvent::MouseMove) {
        if (!onButton) {
            resetButtons();
            return;
        }
        // A pressed row keeps its state during moves; only a normal row becomes hover.
        if (rows_.At(row).button == LampRow::Button::Normal) set(row, LampRow::Button::Hover);
        resetButtons(row);
    } else if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
        if (!onButton) return;
        set(row, LampRow::Button::Pressed);
        resetButtons(row);
    } else if (type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
        // A connection happens only when the release lands on the same row that holds the pressed
        // state. A release elsewhere resets every button.
        if (onButton && rows_.At(row).button == LampRow::Button::Pressed) {
            set(row, LampRow::Button::Hover);
            connectToRow(row);
        } else {
            resetButtons();
        }
    }
}

bool LampListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Leave:
            gridMouse(event);
            // Moves, presses and releases are consumed, so the table never changes its selection
            // from them. Leave passes on to the base filter.
            return event->type() != QEvent::Leave;
        case QEvent::MouseButtonDblClick:
            // Double clicks never reach the table.
            return true;
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex at = table->indexAt(help->pos());
            const int lang = main_.LanguageIndex;
            QString tip;
            if (at.isValid() && rows_.Valid(at.row()) && !rows_.At(at.row()).IsFree()) {
                if (at.column() == DbColumn) tip = ExtraText(lang, NotInDatabase);
                if (at.column() == ConnectColumn)
                    tip = at.row() < 9 ? ExtraText(lang, ConnectTip).arg(at.row() + 1)
                                       : Text(lang, ListText::Connect);
            }
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, table);
            // Tooltip events are always consumed, so the table shows no tooltip of its own.
            return true;
        }
        default:
            break;
        }
    } else if (watched == table &&
               (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        table->viewport()->update();
    } else if (watched == grid->scrollBar() && event->type() == QEvent::Enter) {
        resetButtons();
    }
    return Screen::eventFilter(watched, event);
}

void LampListScreen::mouseMoveEvent(QMouseEvent* event) {
    // Any move over the screen outside the viewport clears hover and pressed states.
    resetButtons();
    Screen::mouseMoveEvent(event);
}

// Ctrl+1..Ctrl+9 connect to the lamp of that row, on the key press as any shortcut.
void LampListScreen::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    if ((event->modifiers() & Qt::ControlModifier) && k >= Qt::Key_1 && k <= Qt::Key_9) {
        // Auto-repeat is ignored, so holding the keys starts only one connection. The event is
        // still accepted so that it goes no further.
        if (!event->isAutoRepeat()) connectToRow(k - Qt::Key_1);
        event->accept();
        return;
    }
    Screen::keyPressEvent(event);
}

void LampListScreen::connectToRow(int row) {
    // Out-of-range and free rows are ignored, so a Ctrl+digit for an empty row does nothing.
    if (!rows_.Valid(row) || rows_.At(row).IsFree()) return;
    const LampRow lamp = rows_.At(row); // the code dialog's loop lets the rows move
    LampWorker* worker = main_.Worker();
    // The information screen is created on first use, and the worker learns its target for later
    // messages. On a later connection the existing screen only has its journal reset.
    if (!main_.lampInfoScreen) {
        main_.lampInfoScreen = new LampInfoScreen(main_);
        if (worker) worker->LampInfoWindow.store(main_.lampInfoScreen->Target());
    } else {
        main_.lampInfoScreen->ResetJournal();
    }
    resetButtons();
    const int lang = main_.LanguageIndex;
    // A busy lamp stops here with a warning, after the information screen has already been made or
    // reset.
    if (lamp.busy) {
        main_.messageDialog->ShowMessageBox(Text(lang, ListText::Warning),
                                            Text(lang, ListText::LampBusy));
        return;
    }
    if (!main_.WorkerRunning()) return;
    std::array<uint8_t, 16> code{};
    if (lamp.pin) {
        // Cancelling the code dialog aborts the connection. A lamp without PIN uses the program's
        // user code instead.
        if (!main_.messageDialog->AskCode(2)) return;
        code = main_.messageDialog->TypedCode();
    } else {
        code = main_.Constants().UserCode;
    }
    waitAnimation->show();
    {
        // The worker is held only while its code and address are written, so it reads both
        // together.
        WorkerHold hold(*worker);
        std::copy(code.begin(), code.end(), worker->AccessCodes.begin());
        worker->LampAddress = SerialToAddress(lamp.serial);
    }
    // The local copy of the code is cleared once the worker has its own.
    code.fill(0);
    // The open runs in the worker; its outcome arrives later as MsgOpenDone and goes to
    // showResult.
    if (!worker->RequestState(WorkerState::Open, Target()))
        main_.messageDialog->ShowError(Text(lang, ListText::Error));
}

// ---- messages ------------------------------------------------------------------------------

void LampListScreen::showResult(intptr_t result) {
    waitAnimation->hide();
    const int lang = main_.LanguageIndex;
    switch (result) {
    case ResultDone:
        // Success switches to the information screen only if it exists; connectToRow creates it
        // before any open request.
        if (main_.lampInfoScreen) main_.ShowScreen(main_.lampInfoScreen);
        break;
    case ResultFailed:
        main_.messageDialog->ShowError(Text(lang, ListText::ErrorLimit));
        break;
    case ResultNoReceiver:
        main_.messageDialog->ShowError(Text(lang, ListText::ErrorFormDestroyed));
        break;
    case ResultCodeRefused:
        main_.messageDialog->ShowError(Text(lang, ListText::PinError));
        // After a refused code the worker is sent back to searching. An error is shown if that
        // request fails.
        if (LampWorker* w = main_.Worker(); w && !w->RequestState(WorkerState::Search, Target()))
            main_.messageDialog->ShowError(Text(lang, ListText::Error));
        break;
    default:
        break;
    }
}

intptr_t LampListScreen::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
    case MsgSearchReply:
        // The reply is taken only when its size matches a row record and the pointer is set. A
        // return of 0 reports the message as not handled.
        if (lParam != static_cast<intptr_t>(LampRows::ReplySize) || wParam == 0) return 0;
        rows_.Take(reinterpret_cast<const uint8_t*>(wParam));
        rowsChanged();
        return 1;
    case MsgSearchCycle:
        rows_.Age();
        rowsChanged();
        return 1;
    case MsgLampLeft:
        // Only the ages are refreshed here; the rows are not repainted.
        rows_.RefreshAges();
        return 1;
    case MsgTransceiverLost:
        rows_.Clear();
        rowsChanged();
        // Losing the transceiver empties the table before the notice is shown.
        noTransceiverLabel->show();
        showSearchState();
        return 1;
    case MsgTransceiverFound:
        noTransceiverLabel->hide();
        showSearchState();
        return 1;
    case MsgOpenDone:
        showResult(static_cast<intptr_t>(wParam));
        return 1;
    default:
        return 0;
    }
}

// ---- activation and language ---------------------------------------------------------------

void LampListScreen::FormActivate() {
    const int lang = main_.LanguageIndex;
    noTransceiverLabel->setText(Label(Text(lang, ListText::NoTransceiver)));
    // Maps each header to its kTexts entry. Entry -1 leaves the fixed "PIN" header alone.
    const int entries[8] = {10, 11, 12, 13, 14, -1, 15, 16};
    for (size_t i = 0; i < headers.size(); ++i)
        if (entries[i] >= 0) headers[i]->setText(Text(lang, entries[i]));
    if (main_.WorkerRunning()) {
        if (!main_.TransceiverOpen()) {
            rows_.Clear();
            rowsChanged();
            noTransceiverLabel->show();
        } else {
            noTransceiverLabel->hide();
        }
    }
    showSearchState();
    // The button shows the flag of the other language, the one a click switches to.
    languageButton->setIcon(QIcon(flags_[static_cast<size_t>(1 - lang)]));
    languageButton->setToolTip(Text(lang, ListText::SwitchLanguage));
    table->viewport()->update();
    setFocus();
}

void LampListScreen::onLanguageClicked() {
    main_.LanguageIndex = 1 - main_.LanguageIndex;
    // Index 0 is stored as key 1049 and index 1 as 1033.
    main_.SetLangKey(main_.LanguageIndex == 0 ? 1049 : 1033);
    // Re-running activation redraws every text in the new language; the focus then returns to the
    // button.
    FormActivate();
    languageButton->setFocus();
}

// ---- drawing -------------------------------------------------------------------------------

void LampListScreen::drawCell(QPainter* p, int col, int row, const QRect& rect) const {
    // Rows past the store's range are left unpainted.
    if (!rows_.Valid(row)) return;
    p->save();
    // Odd rows get the grey stripe. A free row gets only this background and no content.
    p->fillRect(rect, row % 2 ? kOddRow : QColor(Qt::white));
    const LampRow& lamp = rows_.At(row);
    if (lamp.IsFree()) {
        p->restore();
        return;
    }
    const int lang = main_.LanguageIndex;
    auto picture = [&](Picture i, int dx) {
        p->drawPixmap(rect.left() + dx, rect.top(), pictures_[static_cast<size_t>(i)]);
    };
    auto text = [&](const QString& t) {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13); // 10 pt at 96 dpi
        f.setBold(true);
        p->setFont(f);
        p->setPen(Qt::black);
        p->drawText(rect.translated(5, 5), Qt::AlignHCenter | Qt::AlignTop, t);
    };
    switch (col) {
    case BusyColumn:
        picture(lamp.busy ? Busy : Free, 15);
        break;
    case StateColumn:
        if (lamp.state == lampstate::Normal) picture(Ok, 0);
        if (lamp.state == lampstate::Failure) picture(Warning, 0);
        if (lamp.state == lampstate::MaintenanceDue) picture(Tools, 0);
        break;
    case StateTextColumn:
        text(StateText(lang, lamp.state));
        break;
    case ModelColumn:
        text(lamp.model);
        break;
    case SerialColumn:
        text(lamp.serial);
        break;
    case DescriptionColumn:
        text(lamp.description);
        break;
    case PinColumn:
        picture(lamp.pin ? LockClosed : LockOpen, lamp.pin ? 3 : 10);
        break;
    case DbColumn:
        if (lamp.inDatabase) {
            picture(Free, 5);
        } else {
            // Not in the data base is no fault: a quiet dash, not the red cross.
            p->setPen(QPen(QColor(0x8a, 0x96, 0xa3), 2));
            const QPoint c = rect.center();
            p->drawLine(c.x() - 7, c.y(), c.x() + 7, c.y());
        }
        break;
    case ConnectColumn: {
        // Picks from the six pictures by button state plus three per language; an index past the
        // end falls back to the first picture.
        size_t i = static_cast<size_t>(static_cast<int>(lamp.button) + 3 * lang);
        if (i >= connectButtons_.size()) i = 0;
        p->drawPixmap(rect.left() + 2, rect.top() + 2, connectButtons_[i]);
        // The focus frame follows the table's current row, not the hover state, and shows only
        // while the table has focus.
        if (table->hasFocus() && table->currentIndex().row() == row) {
            p->setPen(QPen(kFocus, 2));
            p->drawRoundedRect(QRect(rect.left() + 1, rect.top() + 1, 117, 26), 4, 4);
        }
        break;
    }
    default:
        break;
    }
    p->restore();
}
