/*
 * Keeps the journal as rows of nine text cells. Beside the text, each row holds a parsed column-7
 * time and an optional source record, and the grid keeps a running count of event rows. Every
 * change goes through these methods, so the cached time, the record flag and the count stay in
 * step with the cells, and each change bumps the revision a view watches.
 */
#include "core/journal/JournalGrid.h"

#include "core/radio/Records.h"
#include "core/text/LampTime.h"
#include "core/util/Bytes.h"

#include <charconv>
#include <cstring>

HistoryDate DateOf(int64_t localTime) {
    const LampDateTime t = SecondsToDateTime(localTime);
    return {t.Year, t.Month, t.Day};
}

// ---- JournalGrid -----------------------------------------------------------------------

void JournalGrid::SetRowCount(int rows) {
    // A negative count empties the grid. Rows that are cut off leave the event count first, so the
    // count stays right.
    const size_t n = static_cast<size_t>(std::max(rows, 0));
    for (size_t r = n; r < rows_.size(); ++r)
        eventRows_ -= IsEvent(rows_[r]);
    rows_.resize(n);
    ++revision_;
}

const std::string& JournalGrid::Cell(int col, int row) const {
    // Out-of-range reads get a reference to one static empty string, which outlives any call.
    static const std::string empty;
    return Valid(col, row) ? rows_[static_cast<size_t>(row)].Cells[static_cast<size_t>(col)]
                           : empty;
}

void JournalGrid::SetCell(int col, int row, std::string_view text) {
    if (!Valid(col, row)) return;
    Row& r = rows_[static_cast<size_t>(row)];
    // The row's event status is taken off before the write and added back after it, so a cell that
    // makes or breaks an event row moves the count by one.
    eventRows_ -= IsEvent(r);
    r.Cells[static_cast<size_t>(col)] = text;
    eventRows_ += IsEvent(r);
    // The time is parsed once here; TimeOf reads only the cached value.
    if (col == kTimeColumn) r.HasTime = ParseDecimal(text, r.Time);
    r.HasRecord = false; // the cells no longer say what the record said
    ++revision_;
}

void JournalGrid::ClearCells() {
    for (Row& r : rows_)
        r = Row{};
    eventRows_ = 0;
    ++revision_;
}

JournalGrid::RowKind JournalGrid::Kind(int row) const {
    if (row < 0 || row >= RowCount()) return RowKind::Other;
    const Row& r = rows_[static_cast<size_t>(row)];
    const bool c0 = !r.Cells[0].empty();
    const bool c7 = !r.Cells[kTimeColumn].empty();
    if (!c0 && !c7) return RowKind::Empty;
    if (!c0) return RowKind::Day;
    return c7 ? RowKind::Event : RowKind::Other;
}

bool JournalGrid::TimeOf(int row, int64_t& time) const {
    if (row < 0 || row >= RowCount()) return false;
    const Row& r = rows_[static_cast<size_t>(row)];
    if (r.HasTime) time = r.Time;
    return r.HasTime;
}

const HistoryRecord* JournalGrid::RecordOf(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    const Row& r = rows_[static_cast<size_t>(row)];
    return r.HasRecord ? &r.Record : nullptr;
}

void JournalGrid::SetRecord(int row, const HistoryRecord& record) {
    if (row < 0 || row >= RowCount()) return;
    Row& r = rows_[static_cast<size_t>(row)];
    r.Record = record;
    r.HasRecord = true;
    ++revision_;
}

void JournalGrid::ShiftDown(int p) {
    if (p < 0 || p >= RowCount()) return;
    rows_.insert(rows_.begin() + p, Row{});
    // A fixed-size grid would push its last row out; keep it when it holds anything.
    const Row& last = rows_.back();
    // The dropped row has no column 0 or 7, so it was never counted as an event.
    if (last.Cells[0].empty() && last.Cells[kTimeColumn].empty()) rows_.pop_back(); // no event
    ++revision_;
}

bool ParseDecimal(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    // The whole text must be a number: "12a", "+5", leading spaces and values beyond int64 all
    // give false.
    return ec == std::errc() && ptr == end;
}
