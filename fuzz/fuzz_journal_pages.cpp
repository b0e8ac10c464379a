#include "core/journal/JournalTable.h"

#include <cstddef>
#include <cstdint>

// Journal pages straight from the radio: any length, any bytes, several pages in a row.
// The grid must stay consistent: every event row has a time, and the count agrees.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JournalGrid grid;
    int language = size % 2;
    JournalTable table;
    table.Bind(&grid, &language);
    table.Extended = size % 3 == 0;
    table.Reset();
    size_t pos = 0;
    while (pos < size) {
        size_t page = 1 + data[pos] % 200; // lengths both on and off the 12-byte grid
        ++pos;
        if (page > size - pos) page = size - pos;
        table.AddRecords(data + pos, page);
        pos += page;
    }
    int events = 0;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < JournalGrid::kColumns; ++c)
            (void)table.DisplayText(c, r);
        (void)table.StatusText(r);
        (void)table.DayTitle(r);
        if (grid.Kind(r) == JournalGrid::RowKind::Event) {
            int64_t t;
            if (!grid.TimeOf(r, t)) __builtin_trap();
            ++events;
        }
    }
    if (events != table.CountEvents()) __builtin_trap();
    return 0;
}
