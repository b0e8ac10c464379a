/*
 * Draws the event journal as a table whose cells are all painted by hand: the delegate sends each
 * cell's paint to drawCell, which reads the row kind, critical flag and text from the JournalGrid
 * that the bound JournalTable fills. The table reports resets and changed rows through callbacks,
 * which the view turns into scroll and row updates in syncRows. The table also asks through atEnd_
 * whether older records remain. Scrolling or hovering over the scroll bar checks whether the
 * reader is within NearEndRows of the end and then emits moreWanted, leaving the fetch to whoever
 * listens.
 */
#include "ui/screens/lamp/JournalView.h"

#include "ui/app/Artwork.h"

#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>

namespace {

// Columns: flag picture, time, event, (unused), power, t1, t2, time key, (unused); the
// widths include the grid line.
const std::vector<int> kWidths = {38, 52, 134, 0, 44, 41, 37, 0, 0};
const QColor kOddRow(204, 204, 204);
const QColor kCritical(255, 8, 37);
const QColor kDayBar(128, 128, 128);
const QColor kBack(0xEF, 0xEF, 0xEF);

// Builds a new pixel-sized bold font on each call; drawCell uses 15 px for day bars and 13 px for
// event cells.
QFont BoldArial(int px) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(true);
    return f;
}

} // namespace

void JournalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    view_.drawCell(painter, index.column(), index.row(), option.rect);
}

JournalView::JournalView(QWidget* parent, const int* language)
    : ScrolledGrid(parent, kWidths, RowPitch),
      delegate_(*this), pictures_{SvgPixmap(QStringLiteral("pic_free"), QSize(32, 26)),
                                  SvgPixmap(QStringLiteral("pic_busy"), QSize(32, 26))} {
    setObjectName(QStringLiteral("journalBox"));
    table()->setObjectName(QStringLiteral("journalTable"));
    table()->setItemDelegate(&delegate_);
    setWheelRows(3);

    grid_.ColWidths = {37, 51, 133, -1, 43, 40, 40, 0, -1};
    journal_.Bind(&grid_, language);
    // After a reset the view jumps to the top before it takes the new rows, so the scroll position
    // is not left below the emptied table.
    journal_.OnReset = [this] {
        scrollBar()->setValue(0);
        syncRows();
    };
    journal_.OnRowsChanged = [this](JournalGrid&, int) { syncRows(); };
    // Reports false while no end query has been set through setEndQuery.
    journal_.OnJournalEnd = [this] { return atEnd_ && atEnd_(); };
    journal_.Reset();

    connect(this, &ScrolledGrid::scrolled, this, &JournalView::checkNearEnd);
    connect(this, &ScrolledGrid::scrollBarHovered, this, &JournalView::checkNearEnd);
}

// The callbacks capture this; they are dropped here, before the members are destroyed.
JournalView::~JournalView() {
    journal_.OnReset = nullptr;
    journal_.OnRowsChanged = nullptr;
    journal_.OnJournalEnd = nullptr;
}

void JournalView::reset() {
    scrollBar()->setValue(0);
    journal_.Reset();
}

void JournalView::syncRows() {
    QTableWidget* t = table();
    const int rows = grid_.RowCount();
    // Spans are cleared and rebuilt from scratch because day rows can sit at different indices
    // after each page.
    t->clearSpans();
    setRowCount(rows);
    // A day row is one bar across the visible columns.
    for (int r = 0; r < rows; ++r)
        if (grid_.Kind(r) == JournalGrid::RowKind::Day) t->setSpan(r, 0, 1, 7);
    t->viewport()->update(); // rows may change without the row count changing
}

void JournalView::checkNearEnd() {
    if (nearEnd(NearEndRows)) emit moreWanted();
}

void JournalView::drawCell(QPainter* p, int col, int row, const QRect& rect) const {
    // Rows outside the grid are skipped, for example while the table still shows a row count from
    // before a reset.
    if (row < 0 || row >= grid_.RowCount()) return;
    p->save();
    // Day rows draw only in column 0, which syncRows spans over seven columns; the other columns
    // of such a row paint nothing.
    if (grid_.Kind(row) == JournalGrid::RowKind::Day) {
        if (col == 0) {
            p->fillRect(rect, kDayBar);
            p->setFont(BoldArial(15));
            p->setPen(Qt::white);
            p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                        QString::fromStdString(journal_.DayTitle(row)));
        }
        p->restore();
        return;
    }
    const bool critical = grid_.IsCritical(row);
    // Even rows get the light background and odd rows grey, e.g. row 3 uses kOddRow; critical rows
    // override both with red and light text.
    p->fillRect(rect, critical ? kCritical : (row % 2 ? kOddRow : kBack));
    p->setPen(critical ? kBack : QColor(Qt::black));
    p->setFont(BoldArial(13));
    const QString text = QString::fromStdString(journal_.DisplayText(col, row));
    switch (col) {
    case 0: {
        const std::string& v = grid_.Cell(0, row);
        // The cell value "1" picks pictures_[1] and "0" picks pictures_[0]; any other value leaves
        // only the background.
        if (v == "1" || v == "0") {
            const QPixmap& pm = pictures_[v == "1" ? 1 : 0];
            // The height is divided by the device pixel ratio so the picture is centred by its
            // logical size, e.g. 52 device pixels at ratio 2 give 26.
            const int h = qRound(pm.height() / pm.devicePixelRatio());
            p->drawPixmap(rect.left() + 2, rect.top() + (rect.height() - h) / 2, pm);
        }
        break;
    }
    case 1:
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        break;
    case 2:
        // Short event texts stay on one line; from 20 characters on the text wraps, with CRLF line
        // ends turned into plain newlines first.
        if (text.size() < 20)
            p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        else
            p->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap,
                        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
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
