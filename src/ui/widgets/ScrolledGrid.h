#pragma once
// A framed table of fixed columns and fixed-height rows whose scroll bar sits just right of
// the columns and shows only when the rows do not fit. The table scrolls by pixels, so a
// part row may show at the bottom; the wheel and scrollRows move whole rows.

#include <QFrame>

#include <vector>

class QScrollBar;
class QTableWidget;

class ScrolledGrid : public QFrame {
    Q_OBJECT
  public:
    static constexpr int ScrollBarWidth = 19;

    // `columnWidths` in pixels, a width of 0 or less hides the column; `rowPitch` is a row's
    // height including its grid line; `indent` is empty room left of the table.
    ScrolledGrid(QWidget* parent, const std::vector<int>& columnWidths, int rowPitch,
                 int indent = 0);

    QTableWidget* table() const { return table_; }
    QScrollBar* scrollBar() const;
    int rowPitch() const { return rowPitch_; }

    void setRowCount(int rows);
    // Moves by whole rows (negative: up).
    void scrollRows(int rows);
    // Rows per notch of the mouse wheel.
    void setWheelRows(int rows) { wheelRows_ = rows; }
    // True when the last row's bottom edge is at most `rows` rows below the visible part.
    bool nearEnd(int rows) const;

  signals:
    // The user moved the rows: wheel, scroll bar or scrollRows.
    void scrolled();
    // The pointer moved over the scroll bar.
    void scrollBarHovered();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTableWidget* table_;
    int rowPitch_;
    int wheelRows_ = 3;
    int wheelRest_ = 0; // eighths of a degree not yet turned into rows (fine-grained wheels)
};
