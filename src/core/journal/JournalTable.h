#pragma once
// The lamp's event journal as a grid of text rows: newest first, one title row per
// calendar day, duplicates dropped. The grid is a plain model; a view draws it and asks
// this table for the texts it shows (event texts, day titles, status of empty rows).

#include "core/journal/JournalGrid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class JournalTable {
  public:
    static constexpr int kResetRows = 19;

    JournalTable() = default;
    JournalTable(const JournalTable&) = delete;
    JournalTable& operator=(const JournalTable&) = delete;

    // Attaches the grid (owned by the caller) and the language index it follows; the
    // image size sets the first column's width and the default row height.
    void Bind(JournalGrid* grid, const int* language, int imageWidth = 32, int imageHeight = 26);

    // Empty grid of 19 rows; bounds cleared; then OnReset. Extended is kept.
    void Reset();
    // A journal page. Ignored (false) unless byteCount is a positive multiple of 12.
    bool AddRecords(const uint8_t* buffer, size_t byteCount);
    void ScanBounds();
    void InsertRecord(const HistoryRecord& record);
    // Event rows; the index of the next journal record to ask for.
    int CountEvents() const;

    // Texts for the view.
    std::string EventText(int code) const;
    std::string DayTitle(int row) const;   // "7 June 2024" style; empty for other rows
    std::string StatusText(int row) const; // loading / end of journal / break
    std::string DisplayText(int col, int row) const;
    static bool IsCriticalCode(int code);

    JournalGrid* Grid = nullptr;
    const int* Language = nullptr;
    bool Extended = false;

    int64_t NewestTime = 0;
    int NewestRow = -1;
    HistoryDate NewestDate;
    int64_t OldestTime = 0;
    int OldestRow = -1;
    HistoryDate OldestDate;

    std::function<void(JournalGrid&, int rows)> OnRowsChanged;
    std::function<void()> OnReset;
    std::function<bool()> OnJournalEnd;

  private:
    int Lang() const { return Language ? *Language : 0; }
    void ResetBounds();
    bool IsDuplicate(int row, const HistoryRecord& record, int64_t t) const;
    bool DuplicateRun(int from, int step, const HistoryRecord& record, int64_t t) const;
    int FindDayRow(const HistoryDate& date) const;
    void WriteEventRow(const HistoryRecord& record, int p);
    void InsertDayRow(int64_t t, int p);
    void GrowBeforeShift();

    int imageWidth_ = 32;
    int imageHeight_ = 26;
};
