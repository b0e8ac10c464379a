#pragma once
// The event journal of the information screen: the journal table drawn row by row (a grey
// bar per day, critical events on red), scrolled by whole rows, asking for the next page
// when the reader comes within ten rows of its end.

#include "core/journal/JournalTable.h"
#include "ui/widgets/ScrolledGrid.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>
#include <functional>

class JournalView;

class JournalDelegate : public QStyledItemDelegate {
  public:
    explicit JournalDelegate(JournalView& view) : view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    JournalView& view_;
};

class JournalView : public ScrolledGrid {
    Q_OBJECT
  public:
    static constexpr int RowPitch = 35; // picture height + 8, and the grid line
    static constexpr int PageRows = 17; // Page Up / Page Down
    static constexpr int NearEndRows = 10;

    // `language` is the main window's, read at every drawing.
    JournalView(QWidget* parent, const int* language);
    ~JournalView() override;

    JournalTable& journal() { return journal_; }
    const JournalGrid& rows() const { return grid_; }

    // Whether the lamp has no older records; asked by the table for its last row's text.
    void setEndQuery(std::function<bool()> atEnd) { atEnd_ = std::move(atEnd); }
    // Empties the table and goes back to the top.
    void reset();
    // Takes the table's rows over (after a page: rows change without the count changing).
    void syncRows();
    void drawCell(QPainter* p, int col, int row, const QRect& rect) const;

  signals:
    // The reader moved near the end of what is loaded: time to ask for the next page.
    void moreWanted();

  private:
    void checkNearEnd();

    JournalGrid grid_;
    JournalTable journal_;
    JournalDelegate delegate_;
    std::function<bool()> atEnd_;
    std::array<QPixmap, 2> pictures_; // other event, critical event
};
