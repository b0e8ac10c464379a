#pragma once
// One journal record as it arrives, and the journal as a plain grid of text rows.

#include "core/radio/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// One lamp journal record as it arrives in a journal page.
using HistoryRecord = records::JournalEntry;

struct HistoryDate {
    int Year = 2000;
    int Month = 1;
    int Day = 1;
    bool operator==(const HistoryDate&) const = default;
};
HistoryDate DateOf(int64_t localTime);

// A whole cell text as a decimal number.
bool ParseDecimal(std::string_view s, int64_t& out);

// The string grid: rows of nine text cells.
//   col 0 "1" critical / "0" other event   col 1 local time "hh:mm:ss"   col 2 event code
//   col 3 unused   col 4 power   col 5 Temp1   col 6 Temp2
//   col 7 local time as decimal seconds since 2000 (day rows: the time that opened the day)
//   col 8 unused
// A row with col 0 empty and col 7 set is a day row, both set an event row, both empty an
// empty row. Rows sit in a deque so that rows can be added at both ends in constant time.
class JournalGrid {
  public:
    static constexpr int kColumns = 9;
    static constexpr int kTimeColumn = 7;
    enum class RowKind { Empty, Day, Event, Other };

    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowCount(int rows);
    int ColCount() const { return kColumns; }

    const std::string& Cell(int col, int row) const;
    void SetCell(int col, int row, std::string_view text);
    void ClearCells();

    RowKind Kind(int row) const;
    // Event rows, kept up to date by every change (the screen asks once per page).
    int EventRowCount() const { return eventRows_; }
    // Column 7 as a number; false when the cell is not a decimal number.
    bool TimeOf(int row, int64_t& time) const;
    // For event rows written by the table: the record they came from.
    const HistoryRecord* RecordOf(int row) const;
    bool IsCritical(int row) const { return Cell(0, row) == "1"; }

    // Moves rows p.. down by one, leaving row p empty; the last row drops off when it is
    // empty (it always is when the table fills the grid), otherwise the grid grows.
    void ShiftDown(int p);
    void SetRecord(int row, const HistoryRecord& record);

    // View geometry: column widths (-1 hidden) and the default row height.
    std::array<int, kColumns> ColWidths{};
    int DefaultRowHeight = 0;

    // Bumped by every change, so that a view knows when to redraw.
    uint64_t Revision() const { return revision_; }

  private:
    struct Row {
        std::array<std::string, kColumns> Cells;
        bool HasTime = false;
        int64_t Time = 0;
        bool HasRecord = false;
        HistoryRecord Record;
    };
    static bool IsEvent(const Row& r) {
        return !r.Cells[0].empty() && !r.Cells[kTimeColumn].empty();
    }
    bool Valid(int col, int row) const {
        return col >= 0 && col < kColumns && row >= 0 && row < RowCount();
    }
    std::deque<Row> rows_;
    uint64_t revision_ = 0;
    int eventRows_ = 0;
};
