/*
 * Turns journal pages from the lamp into grid rows, and turns grid cells back into the texts a
 * view shows. AddRecords splits a page into records, rebuilds the newest and oldest event bounds
 * from the grid, and hands each record to InsertRecord. InsertRecord places the record on top, at
 * the bottom or inside the range by its local time, adds a day row where a new date begins, and
 * drops duplicates. The Newest/Oldest fields must match the grid, since every row position is
 * taken from them.
 */
#include "core/journal/JournalTable.h"

#include "core/radio/Records.h"
#include "core/text/LampTime.h"
#include "core/text/Translations.h"
#include "core/util/Bytes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Text of every event code without the extended mode; kNone gives the code text.
using T = TextId;
constexpr TextId kNone = TextId::EventCodePrefix;
// Indexed by event code 0..63. A kNone entry makes EventText show the prefix and the code in hex.
constexpr TextId kEventEntries[64] = {
    T::EventNoEvents,
    T::EventSettingsChanged,
    T::EventPowerRestricted1,
    T::EventPowerRestrictionOff1,
    T::EventLed1Overheat,
    T::EventLed2Overheat,
    T::EventLedCalibrationStage1,
    T::EventFilamentBreak1,
    T::EventFilamentBreak2,
    T::EventFilamentRestored1, // 0..9
    T::EventLampOn,
    T::EventLampOff,
    kNone,
    kNone,
    kNone,
    kNone, // 10..15
    T::EventModeNight,
    T::EventModeMorning,
    T::EventModeDay,
    T::EventModeEvening, // 16..19
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone, // 20..27
    kNone,
    kNone,
    kNone, // 28..30
    T::EventSettingsReset,
    T::EventSystemEnteredPin1,
    T::EventSystemEnteredPin2,
    T::EventPhotoSensorFailed,
    T::EventPhotoSensorRestored,
    T::EventThermoSensor1Failed,
    T::EventThermoSensor1Restored,
    T::EventThermoSensor2Failed,
    T::EventThermoSensor2Restored, // 31..39
    T::EventPin1Changed,
    T::EventPin2Changed,
    T::EventPowerRestricted2,
    T::EventPowerRestrictionOff2,
    T::EventFilamentRestored2,
    T::EventSessionClosed,
    T::EventGpsFailed,
    T::EventGpsRestored,
    kNone, // 40..48
    T::EventPsu1Off,
    T::EventPsu1On,
    T::EventPsu2Off,
    T::EventPsu2On,
    T::EventLampOffByPhotoSensor,
    T::EventLampOnByPhotoSensor,
    T::EventLedCalibration,
    T::EventFilamentBreakPossible1,
    T::EventFilamentBreakPossible2,
    T::EventLedCalibrationStage1b, // 49..58
    kNone,
    T::EventFailureState,
    T::EventMaintenanceRequired,
    T::EventFirmwareUpdateMode, // 59..62
    kNone,                      // 63
};

std::string Decimal(int64_t v) {
    return std::to_string(v);
}

// Fixed-point, no decimals, rounded to at most four significant digits.
std::string PowerText(float power) {
    if (std::isnan(power)) return "NaN";
    if (std::isinf(power)) return power < 0 ? "-Inf" : "Inf";
    double v = power;
    const double magnitude = std::fabs(v);
    if (magnitude >= 1.0) {
        // For example, 123456.7 has 6 digits, so it is rounded to hundreds and prints 123500;
        // 1234.6 keeps its digits and prints 1235.
        const int digits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        if (digits > 4) {
            const double scale = std::pow(10.0, digits - 4);
            v = std::round(v / scale) * scale;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", v);
    if (std::strcmp(text, "-0") == 0) return "0";
    return text;
}

std::string ClockText(int64_t localTime) {
    const LampDateTime t = SecondsToDateTime(localTime);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return text;
}

} // namespace

// ---- JournalTable ---------------------------------------------------------------------

void JournalTable::Bind(JournalGrid* grid, const int* language, int imageWidth, int imageHeight) {
    Grid = grid;
    Language = language;
    imageWidth_ = imageWidth;
    imageHeight_ = imageHeight;
}

void JournalTable::ResetBounds() {
    NewestTime = 0;
    NewestRow = -1;
    NewestDate = DateOf(0);
    OldestTime = 0;
    OldestRow = -1;
    OldestDate = DateOf(0);
}

void JournalTable::Reset() {
    if (!Grid) return;
    Grid->ClearCells();
    Grid->SetRowCount(kResetRows);
    // Columns 3 and 8 are hidden, and the first column fits the image.
    Grid->ColWidths = {imageWidth_ + 5, 51, 133, -1, 43, 40, 40, 0, -1};
    Grid->DefaultRowHeight = imageHeight_ + 8;
    ResetBounds();
    if (OnReset) OnReset();
}

bool JournalTable::AddRecords(const uint8_t* buffer, size_t byteCount) {
    constexpr size_t kRecord = records::JournalRecordLayout::Size;
    // Partial records are refused: 24 bytes make two 12-byte records, while 30 bytes are ignored.
    if (!Grid || buffer == nullptr || byteCount < kRecord || byteCount % kRecord != 0) return false;
    const int rowsBefore = Grid->RowCount();
    // Bounds are rebuilt before each page, so InsertRecord places rows by what the grid holds now
    // rather than by values left from an earlier page.
    ScanBounds();
    const ByteView page(buffer, byteCount);
    HistoryRecord record;
    for (size_t i = 0; records::DecodeJournalRecord(page, i, record); ++i)
        InsertRecord(record);
    if (Grid->RowCount() != rowsBefore && OnRowsChanged) OnRowsChanged(*Grid, Grid->RowCount());
    return true;
}

// Both ends are found from the grid's edges inward, so a page costs the few rows
// between an edge and the first event, not the whole grid.
void JournalTable::ScanBounds() {
    ResetBounds();
    if (!Grid) return;
    const int rows = Grid->RowCount();
    int64_t t = 0;
    for (int r = 0; r < rows; ++r) {
        if (Grid->Kind(r) == JournalGrid::RowKind::Event && Grid->TimeOf(r, t)) {
            NewestTime = t;
            NewestRow = r;
            NewestDate = DateOf(t);
            break;
        }
    }
    if (NewestRow < 0) return;
    // The search runs from the bottom up but never above NewestRow. With a single event, both
    // bounds point at it.
    for (int r = rows - 1; r >= NewestRow; --r) {
        if (Grid->Kind(r) == JournalGrid::RowKind::Event && Grid->TimeOf(r, t)) {
            OldestTime = t;
            OldestRow = r;
            OldestDate = DateOf(t);
            break;
        }
    }
}

int JournalTable::CountEvents() const {
    return Grid ? Grid->EventRowCount() : 0;
}

bool JournalTable::IsDuplicate(int row, const HistoryRecord& record, int64_t t) const {
    int64_t rowTime = 0;
    // Power and column 0 are not compared. The other fields are compared as their decimal texts.
    return Grid->Kind(row) == JournalGrid::RowKind::Event && Grid->TimeOf(row, rowTime) &&
           rowTime == t && Grid->Cell(2, row) == Decimal(record.EventCode) &&
           Grid->Cell(5, row) == Decimal(record.Temp1) &&
           Grid->Cell(6, row) == Decimal(record.Temp2);
}

// Walks from `from` by `step` while column 7 equals t, looking for the same event.
bool JournalTable::DuplicateRun(int from, int step, const HistoryRecord& record, int64_t t) const {
    int64_t rowTime = 0;
    // The walk stops at the first row whose time is missing or differs, so only the run of rows
    // sharing time t is searched.
    for (int r = from; r >= 0 && r < Grid->RowCount() && Grid->TimeOf(r, rowTime) && rowTime == t;
         r += step) {
        if (IsDuplicate(r, record, t)) return true;
    }
    return false;
}

int JournalTable::FindDayRow(const HistoryDate& date) const {
    int64_t t = 0;
    // The search runs upward from the oldest event, so a day row below it is never found; the
    // result is -1 when the date has no day row.
    for (int r = std::min(OldestRow, Grid->RowCount() - 1); r >= 0; --r) {
        if (Grid->Kind(r) == JournalGrid::RowKind::Day && Grid->TimeOf(r, t) && DateOf(t) == date)
            return r;
    }
    return -1;
}

void JournalTable::GrowBeforeShift() {
    // When at most one row follows the oldest event, a row is added first. ShiftDown then drops
    // that empty row, and one empty row stays below the oldest event, which is where StatusText
    // shows loading or end of journal.
    if (OldestRow + 1 >= Grid->RowCount() - 1) Grid->SetRowCount(Grid->RowCount() + 1);
}

void JournalTable::WriteEventRow(const HistoryRecord& record, int p) {
    const int last = Grid->RowCount() - 1;
    if (p <= last && Grid->Kind(p) != JournalGrid::RowKind::Empty) {
        GrowBeforeShift();
        Grid->ShiftDown(p);
    } else if (p >= last) {
        // Writing at or past the last row grows the grid to p + 2 rows, so one row still follows
        // the new event.
        Grid->SetRowCount(p + 2);
    }
    const int64_t t = record.LocalTime();
    Grid->SetCell(0, p, IsCriticalCode(record.EventCode) ? "1" : "0");
    Grid->SetCell(1, p, ClockText(t));
    Grid->SetCell(2, p, Decimal(record.EventCode));
    Grid->SetCell(4, p, PowerText(record.EventPower));
    Grid->SetCell(5, p, Decimal(record.Temp1));
    Grid->SetCell(6, p, Decimal(record.Temp2));
    Grid->SetCell(7, p, Decimal(t));
    // This must come after the SetCell calls, since each SetCell clears the row's record.
    Grid->SetRecord(p, record);
}

void JournalTable::InsertDayRow(int64_t t, int p) {
    if (p < 0 || p > Grid->RowCount()) return;
    if (p == Grid->RowCount()) {
        Grid->SetRowCount(p + 1);
    } else if (!Grid->Cell(JournalGrid::kTimeColumn, p).empty()) {
        GrowBeforeShift();
        Grid->ShiftDown(p);
    }
    for (int col : {0, 1, 2, 4, 5, 6})
        Grid->SetCell(col, p, "");
    Grid->SetCell(JournalGrid::kTimeColumn, p, Decimal(t));
}

void JournalTable::InsertRecord(const HistoryRecord& record) {
    if (!Grid) return;
    const int64_t t = record.LocalTime();
    const HistoryDate d = DateOf(t);

    // Empty table. Emptiness is told by the row, not by a zero time: an event at
    // 2000-01-01 00:00:00 local (a lamp whose clock was never set) is a real event.
    if (NewestRow < 0) {
        InsertDayRow(t, 0);
        WriteEventRow(record, 1);
        NewestTime = OldestTime = t;
        NewestRow = OldestRow = 1;
        NewestDate = OldestDate = d;
        return;
    }

    // Newer than (or as new as) everything shown: on top, under the top day row.
    if (t >= NewestTime) {
        // When the time equals the newest, the walk goes down through the rows of that time to
        // drop a repeat.
        if (t == NewestTime && DuplicateRun(NewestRow, +1, record, t)) return;
        if (!(d == NewestDate)) {
            NewestDate = d;
            // For a new date, a day row goes on top and the event is then written at NewestRow,
            // pushing older rows down. Two rows are added, so OldestRow grows twice.
            InsertDayRow(t, 0);
            ++OldestRow;
        }
        // For example, with a day row at 0 and event 100 at row 1 (oldest 1), a same-day 200 is
        // written at row 1, 100 moves to row 2, and OldestRow becomes 2.
        WriteEventRow(record, NewestRow);
        NewestTime = t;
        ++OldestRow;
        return;
    }

    // Older than (or as old as) everything shown: at the bottom.
    if (t <= OldestTime) {
        if (t == OldestTime && DuplicateRun(OldestRow, -1, record, t)) return;
        if (!(d == OldestDate)) {
            OldestDate = d;
            // The day row goes just below the oldest event, and OldestRow points at it for a
            // moment, so the event lands right under it.
            InsertDayRow(t, OldestRow + 1);
            ++OldestRow;
        }
        OldestTime = t;
        WriteEventRow(record, OldestRow + 1);
        ++OldestRow;
        return;
    }

    // Strictly inside the shown range: above the first older row of its day.
    const int dayRow = FindDayRow(d);
    int place = -1;
    int64_t rowTime = 0;
    // Scans from the record's day row, or from the top when the day has none, for the first row
    // with an older time. Day rows carry a time too, so the next older day's row can end the scan,
    // and the event then lands at the foot of its own day.
    for (int r = dayRow >= 0 ? dayRow + 1 : 0; r <= OldestRow; ++r) {
        if (!Grid->TimeOf(r, rowTime)) continue;
        if (rowTime == t && IsDuplicate(r, record, t)) return;
        if (rowTime < t) {
            place = r;
            break;
        }
    }
    if (place < 0) place = OldestRow + 1; // only when the rows are out of order
    WriteEventRow(record, place);
    ++OldestRow;
    if (dayRow < 0) {
        // When the date has no day row, one is put at place, pushing the new event one row down
        // under it.
        InsertDayRow(t, place);
        ++OldestRow;
    }
}

// ---- Texts -----------------------------------------------------------------------------

bool JournalTable::IsCriticalCode(int code) {
    switch (code) {
    case 4:
    case 5:
    case 7:
    case 8:
    case 31:
    case 34:
    case 36:
    case 38:
    case 46:
    case 49:
    case 51:
    case 60:
        return true;
    default:
        return false;
    }
}

std::string JournalTable::EventText(int code) const {
    const int lang = Lang();
    auto codeText = [&] {
        char hex[16];
        // Only the low byte is shown in hex: 200 gives C8, and -1 gives FF.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code) & 0xFFu);
        return std::string(Tr(lang, TextId::EventCodePrefix)) + hex;
    };
    // In extended mode, codes 16..30 have their own texts: 16 shows the code, 17 the day mode, and
    // 18..30 numbered modes, so 20 gives Mode "3".
    if (Extended && code >= 16 && code <= 30) {
        if (code == 16) return codeText();
        if (code == 17) return Tr(lang, TextId::EventModeDay);
        return std::string(Tr(lang, TextId::EventMode)) + " \"" + std::to_string(code - 17) + "\"";
    }
    if (code < 0 || code >= 64 || kEventEntries[code] == kNone) return codeText();
    return Tr(lang, kEventEntries[code]);
}

std::string JournalTable::DayTitle(int row) const {
    int64_t t = 0;
    if (!Grid || Grid->Kind(row) != JournalGrid::RowKind::Day || !Grid->TimeOf(row, t)) return {};
    const HistoryDate d = DateOf(t);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.Year);
    // Month texts are taken as consecutive ids starting at January, so Month 1..12 picks them by
    // offset.
    return std::to_string(d.Day) + " " +
           TranslationText(Lang(), static_cast<int>(TextId::January) + d.Month - 1) + " " + year;
}

std::string JournalTable::StatusText(int row) const {
    if (!Grid || Grid->Kind(row) != JournalGrid::RowKind::Empty) return {};
    const int lang = Lang();
    const int e = OldestRow;
    const int f = e + 1;
    const int g = Grid->RowCount() - 1;
    auto belowLast = [&]() -> std::string {
        if (!OnJournalEnd) return {};
        return Tr(lang, OnJournalEnd() ? TextId::EndOfJournal : TextId::Loading);
    };
    // For example, with 19 rows and OldestRow 5, row 6 shows the end or loading text, rows 7..18
    // stay blank, and empty rows above 6 show breaks.
    if (f < g) {
        // With no events, f is 0, so row 0 says loading.
        if (e == -1) return row == 0 ? Tr(lang, TextId::Loading) : "";
        if (row == f) return belowLast();
        if (row < f) return Tr(lang, TextId::Break);
        return {};
    }
    if (row == g) return belowLast();
    return Tr(lang, TextId::Break);
}

std::string JournalTable::DisplayText(int col, int row) const {
    if (!Grid) return {};
    const JournalGrid::RowKind kind = Grid->Kind(row);
    const std::string& cell = Grid->Cell(col, row);
    if (kind == JournalGrid::RowKind::Day) return col == 0 ? DayTitle(row) : std::string();
    int64_t v = 0;
    switch (col) {
    case 1:
        return kind == JournalGrid::RowKind::Event && Grid->TimeOf(row, v) ? ClockText(v) : "";
    case 2:
        if (kind == JournalGrid::RowKind::Empty) return StatusText(row);
        // Codes outside 0..255, or cells that do not parse, show the raw cell.
        if (kind == JournalGrid::RowKind::Event && ParseDecimal(cell, v) && v >= 0 && v <= 255)
            return EventText(static_cast<int>(v));
        return cell;
    case 5:
    case 6:
        return cell == "-128" ? "?" : cell; // the lamp's "no sensor"
    default:
        return cell;
    }
}
