/*
 * Wraps a QTableWidget in a frame as a read-only grid of fixed geometry and takes over its
 * vertical scrolling. The constructor fixes column widths, row height and table width. eventFilter
 * captures wheel events on the viewport and turns them into whole-row steps through scrollRows.
 * Those steps, like the scroll bar's own actions, end in the scrolled signal.
 */
#include "ui/widgets/ScrolledGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>

ScrolledGrid::ScrolledGrid(QWidget* parent, const std::vector<int>& columnWidths, int rowPitch,
                           int indent)
    : QFrame(parent), table_(new QTableWidget(0, static_cast<int>(columnWidths.size()), this)),
      rowPitch_(rowPitch) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0); // the box's own border is its frame
    row->setSpacing(0);
    if (indent > 0) row->addSpacing(indent);
    row->addWidget(table_);
    // The stretch takes the surplus width, so the table stays at its fixed width on the left.
    row->addStretch();

    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(rowPitch);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setTabKeyNavigation(false); // Tab leaves the table, as everywhere else
    table_->setFrameShape(QFrame::NoFrame);
    table_->setAutoFillBackground(false);
    int width = 0;
    for (int c = 0; c < static_cast<int>(columnWidths.size()); ++c) {
        const int w = columnWidths[static_cast<size_t>(c)];
        if (w <= 0) {
            table_->setColumnHidden(c, true);
        } else {
            table_->setColumnWidth(c, w);
            width += w;
        }
    }
    // Only visible columns count, plus room for the bar, so the bar sits right after the last
    // column: widths {40, 0, 60} make the table 119 wide.
    table_->setFixedWidth(width + ScrollBarWidth);
    QScrollBar* bar = table_->verticalScrollBar();
    bar->setFixedWidth(ScrollBarWidth);
    bar->setSingleStep(rowPitch); // set once, the view no longer picks its own step
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    connect(bar, &QScrollBar::actionTriggered, this, [this] {
        // Queued, because actionTriggered fires before the bar applies the action; listeners then
        // see the new value.
        QMetaObject::invokeMethod(this, &ScrolledGrid::scrolled, Qt::QueuedConnection);
    });
}

QScrollBar* ScrolledGrid::scrollBar() const {
    return table_->verticalScrollBar();
}

void ScrolledGrid::setRowCount(int rows) {
    if (table_->rowCount() != rows) table_->setRowCount(rows);
}

void ScrolledGrid::scrollRows(int rows) {
    QScrollBar* bar = scrollBar();
    // QScrollBar clamps the value to its range, so steps past either end stop there.
    bar->setValue(bar->value() + rows * rowPitch_);
    emit scrolled();
}

bool ScrolledGrid::nearEnd(int rows) const {
    // Pixels of rows below the visible part: 50 rows of 20 at value 600 in a 300-pixel viewport
    // leave 100, so nearEnd(5) is true.
    const int below =
        table_->rowCount() * rowPitch_ - scrollBar()->value() - table_->viewport()->height();
    return below <= rows * rowPitch_;
}

bool ScrolledGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (scrollBar()->maximum() > 0) {
            // A notch is 120; touchpads send smaller parts, which add up to notches.
            wheelRest_ += wheel->angleDelta().y();
            // Division truncates toward zero, keeping the remainder's sign for either direction:
            // 200 gives 1 notch and leaves 80.
            const int notches = wheelRest_ / 120;
            wheelRest_ -= notches * 120;
            if (notches != 0) scrollRows(-notches * wheelRows_);
        }
        // Swallowing the event stops the table from also scrolling by its own step; this happens
        // even when nothing can scroll.
        return true;
    }
    if (watched == scrollBar() && event->type() == QEvent::MouseMove) emit scrollBarHovered();
    return QFrame::eventFilter(watched, event);
}
