/*
 * Tests JournalTable, which turns pages of 12-byte history records into rows of a bound
 * JournalGrid: day rows, event rows below them, and empty rows, newest at the top. At computes
 * lamp time from a calendar moment, Rec builds a record, and Page packs records the way the lamp
 * sends them. The fixture binds the table to a grid and a language, adds pages through AddRecords,
 * and renders the grid as lines with Layout. ExpectConsistent checks that the table's cached
 * newest and oldest bounds match a fresh ScanBounds. The tests cover where records land,
 * duplicates, arrival order, time zones, refused pages, growth, reset, and the texts.
 */
#include "core/journal/JournalTable.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Lamp time of a calendar moment (days from civil, independent of the code under test).
int32_t At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    // January and February count as months of the previous year, so the leap day falls at the end
    // of a March-based year.
    y -= m <= 2;
    // Floor division into 400-year eras, with the -399 making negative years round down.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of the year counted from 1 March. For June (m = 6), (153 * 3 + 2) / 5 = 92, the days of
    // March to May, so 7 June is day 98.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Days into the era, adding the leap days of the 4, 100 and 400 year rules.
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Subtracting 719468 gives days from 1970-01-01, and the further 10957 gives days from
    // 2000-01-01. So At(2000, 1, 1) is 0, the lamp epoch the test below shows as "D 2000-01-01".
    const int64_t days = int64_t{era} * 146097 + doe - 719468 - 10957;
    return static_cast<int32_t>(days * 86400 + hh * 3600 + mm * 60 + ss);
}

// With the defaults, records built from just a time and a code match in both temperatures and the
// power, which the duplicate tests rely on.
HistoryRecord Rec(int32_t time, int code, int t1 = 20, int t2 = 21, float power = 54.0f,
                  int zone = 0) {
    HistoryRecord r;
    r.EventTime = time;
    r.TimeZone = static_cast<int8_t>(zone);
    r.EventCode = static_cast<uint8_t>(code);
    r.Temp1 = static_cast<int8_t>(t1);
    r.Temp2 = static_cast<int8_t>(t2);
    r.EventPower = power;
    return r;
}

// A page as the lamp sends it: 12 little-endian bytes per record.
std::vector<uint8_t> Page(const std::vector<HistoryRecord>& records) {
    std::vector<uint8_t> bytes;
    for (const auto& r : records) {
        uint8_t b[12];
        // Bytes 0 to 3 hold the time, least significant first, followed by zone, code, Temp1 and
        // Temp2, then bytes 8 to 11 hold the power's float bits.
        const auto t = static_cast<uint32_t>(r.EventTime);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(t >> (8 * i));
        b[4] = static_cast<uint8_t>(r.TimeZone);
        b[5] = r.EventCode;
        b[6] = static_cast<uint8_t>(r.Temp1);
        b[7] = static_cast<uint8_t>(r.Temp2);
        uint32_t p;
        // memcpy takes the float's bit pattern without a conversion, so the shifts below write it
        // out in little-endian order whatever the host's byte order.
        std::memcpy(&p, &r.EventPower, 4);
        for (int i = 0; i < 4; ++i)
            b[8 + i] = static_cast<uint8_t>(p >> (8 * i));
        bytes.insert(bytes.end(), b, b + 12);
    }
    return bytes;
}

class HistoryTableTest : public testing::Test {
  protected:
    // Binding before Reset matters: Reset works on the bound grid, so every test starts with
    // kResetRows empty rows. The language member is bound by address, so tests that assign it
    // change the texts the table gives afterwards.
    void SetUp() override {
        table.Bind(&grid, &language);
        table.Reset();
    }

    void Add(const std::vector<HistoryRecord>& records) {
        const auto bytes = Page(records);
        // A refused page fails the test here. BadPagesChangeNothing calls AddRecords directly for
        // the pages that must be refused.
        ASSERT_TRUE(table.AddRecords(bytes.data(), bytes.size()));
    }

    // The rows down to the last event: "D yyyy-mm-dd" for day rows, "hh:mm:ss code" for
    // events, "-" for empty rows.
    std::vector<std::string> Layout() const {
        std::vector<std::string> out;
        // Trailing empty rows are left out, so comparisons don't depend on how many spare rows the
        // grid keeps.
        int last = -1;
        for (int r = 0; r < grid.RowCount(); ++r)
            if (grid.Kind(r) != JournalGrid::RowKind::Empty) last = r;
        for (int r = 0; r <= last; ++r) {
            int64_t t = 0;
            switch (grid.Kind(r)) {
            case JournalGrid::RowKind::Day: {
                grid.TimeOf(r, t);
                const HistoryDate d = DateOf(t);
                char s[32];
                std::snprintf(s, sizeof s, "D %04d-%02d-%02d", d.Year, d.Month, d.Day);
                out.push_back(s);
                break;
            }
            case JournalGrid::RowKind::Event:
                // Event rows are shown as column 1 (time) and column 2 (event code text).
                out.push_back(grid.Cell(1, r) + " " + grid.Cell(2, r));
                break;
            default:
                out.push_back("-");
            }
        }
        return out;
    }

    // What must hold after every page: bounds agree with a fresh scan, and at least one
    // empty row follows the last event.
    void ExpectConsistent() {
        // std::tie yields references to the four fields. Copying them into kept before ScanBounds
        // overwrites them is what makes the comparison test anything.
        const auto before =
            std::tie(table.NewestTime, table.NewestRow, table.OldestTime, table.OldestRow);
        const std::tuple<int64_t, int, int64_t, int> kept = before;
        table.ScanBounds();
        EXPECT_EQ(kept, std::make_tuple(table.NewestTime, table.NewestRow, table.OldestTime,
                                        table.OldestRow));
        int events = 0;
        for (int r = 0; r < grid.RowCount(); ++r)
            events += grid.Kind(r) == JournalGrid::RowKind::Event;
        EXPECT_EQ(table.CountEvents(), events);
        // The oldest event must never take the grid's last row, and that last row must stay empty,
        // as the "at least one empty row" rule requires.
        ASSERT_LT(table.OldestRow, grid.RowCount() - 1);
        EXPECT_EQ(grid.Kind(grid.RowCount() - 1), JournalGrid::RowKind::Empty);
    }

    JournalGrid grid;
    JournalTable table;
    int language = 1;
};

using Lines = std::vector<std::string>;

TEST_F(HistoryTableTest, FirstRecordGetsADayRowAbove) {
    // The first record alone gets a day row at 0 and sits at row 1 as both newest and oldest,
    // without growing the grid past its reset size.
    Add({Rec(At(2024, 6, 7, 10, 0, 0), 10)});
    EXPECT_EQ(Layout(), (Lines{"D 2024-06-07", "10:00:00 10"}));
    EXPECT_EQ(table.NewestRow, 1);
    EXPECT_EQ(table.OldestRow, 1);
    EXPECT_EQ(grid.RowCount(), JournalTable::kResetRows);
    EXPECT_EQ(table.CountEvents(), 1);
}

TEST_F(HistoryTableTest, NewestFirstPagesFillDownwardsWithDayRows) {
    Add({Rec(At(2024, 6, 7, 10, 0), 10), Rec(At(2024, 6, 7, 8, 0), 11),
         Rec(At(2024, 6, 6, 22, 0), 16)});
    // The second page continues below the first. The 23:59:59 event on 31 May needs its own day
    // row, so the day is chosen by the calendar date, not by a gap of hours.
    Add({Rec(At(2024, 6, 6, 21, 0), 17), Rec(At(2024, 5, 31, 23, 59, 59), 4)});
    EXPECT_EQ(Layout(), (Lines{"D 2024-06-07", "10:00:00 10", "08:00:00 11", "D 2024-06-06",
                               "22:00:00 16", "21:00:00 17", "D 2024-05-31", "23:59:59 4"}));
    EXPECT_EQ(table.CountEvents(), 5);
    ExpectConsistent();
}

TEST_F(HistoryTableTest, InsertionCases) {
    // Each case resets, shows the same three events, then adds one record. So every expected
    // layout differs from the base layout only by that record and any day row it brings.
    const int32_t base = At(2024, 6, 7, 12, 0);
    // Shown before each case: 7 June 12:00 and 10:00, 5 June 09:00.
    const std::vector<HistoryRecord> shown = {Rec(base, 10), Rec(base - 7200, 11),
                                              Rec(At(2024, 6, 5, 9, 0), 31)};
    struct Case {
        const char* name;
        HistoryRecord record;
        Lines expected;
    } cases[] = {
        {"newer, same day: on top",
         Rec(base + 60, 32),
         {"D 2024-06-07", "12:01:00 32", "12:00:00 10", "10:00:00 11", "D 2024-06-05",
          "09:00:00 31"}},
        {"newer day: a new day row on top",
         Rec(At(2024, 6, 8, 0, 30), 32),
         {"D 2024-06-08", "00:30:00 32", "D 2024-06-07", "12:00:00 10", "10:00:00 11",
          "D 2024-06-05", "09:00:00 31"}},
        {"older day: a new day row at the bottom",
         Rec(At(2024, 6, 1, 7, 0), 33),
         {"D 2024-06-07", "12:00:00 10", "10:00:00 11", "D 2024-06-05", "09:00:00 31",
          "D 2024-06-01", "07:00:00 33"}},
        {"between, on a shown day: under its day row, above the first older event",
         Rec(base - 3600, 40),
         {"D 2024-06-07", "12:00:00 10", "11:00:00 40", "10:00:00 11", "D 2024-06-05",
          "09:00:00 31"}},
        {"between, same second as a shown event: below it",
         Rec(base - 7200, 42),
         {"D 2024-06-07", "12:00:00 10", "10:00:00 11", "10:00:00 42", "D 2024-06-05",
          "09:00:00 31"}},
        {"between the oldest and the one before it: directly above the oldest",
         Rec(At(2024, 6, 7, 9, 0), 41),
         {"D 2024-06-07", "12:00:00 10", "10:00:00 11", "09:00:00 41", "D 2024-06-05",
          "09:00:00 31"}},
        {"between, on a day not shown: its day row directly above it",
         Rec(At(2024, 6, 6, 18, 0), 45),
         {"D 2024-06-07", "12:00:00 10", "10:00:00 11", "D 2024-06-06", "18:00:00 45",
          "D 2024-06-05", "09:00:00 31"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table.Reset();
        Add(shown);
        Add({c.record});
        EXPECT_EQ(Layout(), c.expected);
        ExpectConsistent();
    }
}

// Going by the cases, a record equal to a shown one in time, code, Temp1 and Temp2 is dropped even
// when its power differs, while a change in code or either temperature keeps it.
TEST_F(HistoryTableTest, DuplicatesAreDroppedWhereverTheyLand) {
    const int32_t t0 = At(2024, 6, 7, 12, 0);
    const int32_t t1 = At(2024, 6, 7, 11, 0);
    const int32_t t2 = At(2024, 6, 6, 11, 0);
    struct Case {
        const char* name;
        HistoryRecord record;
        bool kept;
    } cases[] = {
        {"newest, other power", Rec(t0, 10, 20, 21, 99.0f), false},
        {"oldest, other power", Rec(t2, 12, 20, 21, 0.0f), false},
        {"between, other power", Rec(t1, 11, 20, 21, 1.0f), false},
        {"newest, other code", Rec(t0, 45), true},
        {"oldest, other Temp1", Rec(t2, 12, 19, 21), true},
        {"between, other Temp2", Rec(t1, 11, 20, -128), true},
        {"same second as a second event of the newest", Rec(t0, 33), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table.Reset();
        // Two events share t0. The last case duplicates the second of them, so the duplicate check
        // must look past the first event of a second.
        Add({Rec(t0, 10), Rec(t0, 33), Rec(t1, 11), Rec(t2, 12)});
        const int before = table.CountEvents();
        Add({c.record});
        EXPECT_EQ(table.CountEvents(), before + (c.kept ? 1 : 0));
        ExpectConsistent();
    }
}

// The same records in any arrival order give the same journal.
TEST_F(HistoryTableTest, ArrivalOrderDoesNotChangeTheResult) {
    std::vector<HistoryRecord> records;
    std::mt19937 rng(7);
    int32_t t = At(2024, 6, 30, 23, 0);
    for (int i = 0; i < 120; ++i) {
        // Gaps of up to 39999 seconds give several events on some days and skip others, so day
        // rows get created both above and below existing ones.
        t -= static_cast<int32_t>(rng() % 40000);
        records.push_back(Rec(t, static_cast<int>(rng() % 64), static_cast<int>(rng() % 50)));
    }
    // The copy of records[5] must be dropped, which the count of 120 below checks.
    records.push_back(records[5]); // a duplicate on the way

    // fill takes the order by value, resets, and adds it in pages of the given size, checking the
    // invariants after every page.
    auto fill = [&](std::vector<HistoryRecord> order, size_t page) {
        table.Reset();
        for (size_t i = 0; i < order.size(); i += page) {
            Add({order.begin() + static_cast<long>(i),
                 order.begin() + static_cast<long>(std::min(order.size(), i + page))});
            ExpectConsistent();
        }
        return Layout();
    };
    const Lines newestFirst = fill(records, 35);
    EXPECT_EQ(table.CountEvents(), 120);
    std::vector<HistoryRecord> reversed(records.rbegin(), records.rend());
    EXPECT_EQ(fill(reversed, 16), newestFirst);
    std::vector<HistoryRecord> shuffled = records;
    // The same generator continues after building the records, so the shuffle is the same on every
    // run.
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    EXPECT_EQ(fill(shuffled, 16), newestFirst);
    EXPECT_EQ(fill(shuffled, 1), newestFirst);
}

TEST_F(HistoryTableTest, TimeZoneGivesTheLocalTimeWithinRange) {
    const int32_t utc = At(2024, 6, 7, 22, 30);
    struct Case {
        int zone;
        Lines expected;
    } cases[] = {
        {0, {"D 2024-06-07", "22:30:00 10"}},  {3, {"D 2024-06-08", "01:30:00 10"}},
        {13, {"D 2024-06-08", "11:30:00 10"}}, {-12, {"D 2024-06-07", "10:30:00 10"}},
        {14, {"D 2024-06-07", "22:30:00 10"}}, {-13, {"D 2024-06-07", "22:30:00 10"}},
        {20, {"D 2024-06-07", "22:30:00 10"}},
    };
    for (const auto& c : cases) {
        table.Reset();
        Add({Rec(utc, 10, 20, 21, 54.0f, c.zone)});
        EXPECT_EQ(Layout(), c.expected) << c.zone;
    }
    // The zone orders too: 21:00 UTC at +3 is later than 23:00 UTC with zone 20 (as 0).
    table.Reset();
    // 21:00 UTC at +3 is 00:00 on 8 June, while 23:00 with zone 20 stays 23:00 on 7 June. The
    // later-sent record therefore lands on top under a new day row.
    Add({Rec(At(2024, 6, 7, 23, 0), 1, 0, 0, 0, 20), Rec(At(2024, 6, 7, 21, 0), 2, 0, 0, 0, 3)});
    EXPECT_EQ(Layout(), (Lines{"D 2024-06-08", "00:00:00 2", "D 2024-06-07", "23:00:00 1"}));
}

TEST_F(HistoryTableTest, EventAtTheLampEpochIsARealEvent) {
    // A lamp with an unset clock logs at time 0; the table must not take it for empty.
    Add({Rec(0, 10), Rec(0, 10), Rec(0, 11)});
    EXPECT_EQ(Layout(), (Lines{"D 2000-01-01", "00:00:00 11", "00:00:00 10"}));
    Add({Rec(60, 12)});
    EXPECT_EQ(Layout(), (Lines{"D 2000-01-01", "00:01:00 12", "00:00:00 11", "00:00:00 10"}));
    ExpectConsistent();
}

TEST_F(HistoryTableTest, BadPagesChangeNothing) {
    Add({Rec(At(2024, 6, 7), 10)});
    const uint64_t revision = grid.Revision();
    const std::vector<uint8_t> bytes(48, 0x11);
    // The lengths 0, 1, 11, 13, 25 and 47 are either zero or not a multiple of 12, so each is
    // refused. The unchanged Revision shows the grid was not touched at all.
    for (size_t n : {0u, 1u, 11u, 13u, 25u, 47u})
        EXPECT_FALSE(table.AddRecords(bytes.data(), n)) << n;
    EXPECT_FALSE(table.AddRecords(nullptr, 12));
    EXPECT_EQ(grid.Revision(), revision);

    JournalTable unbound;
    // A table with no grid refuses even one whole record.
    EXPECT_FALSE(unbound.AddRecords(bytes.data(), 12));
    unbound.Reset(); // no grid: nothing to do, no crash
}

TEST_F(HistoryTableTest, GridGrowsAPageAtATimeAndReportsIt) {
    std::vector<int> reported;
    table.OnRowsChanged = [&](JournalGrid& g, int rows) {
        EXPECT_EQ(&g, &grid);
        reported.push_back(rows);
    };
    int32_t t = At(2024, 6, 7, 23, 0);
    std::vector<HistoryRecord> page;
    for (int i = 0; i < 10; ++i)
        page.push_back(Rec(t - i * 60, 10));
    // One day row and ten events use 11 of the 19 reset rows, so OnRowsChanged stays silent.
    Add(page); // day row + 10 events fit in 19 rows
    EXPECT_TRUE(reported.empty());
    page.clear();
    for (int i = 10; i < 30; ++i)
        page.push_back(Rec(t - i * 60, 10));
    // The next 20 events need 31 used rows plus one empty row. The grid grows once for the page,
    // and the single report gives the new row count.
    Add(page);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], grid.RowCount());
    EXPECT_EQ(grid.RowCount(), 31 + 1); // day row + 30 events + one empty row
    ExpectConsistent();
}

TEST_F(HistoryTableTest, ResetClearsAndKeepsExtended) {
    int resets = 0;
    table.OnReset = [&] { ++resets; };
    table.Extended = true;
    Add({Rec(At(2024, 6, 7), 10)});
    // Reset calls OnReset once, keeps the Extended setting, returns to 19 empty rows with both
    // bounds at -1, and restores the column widths and row height shown.
    table.Reset();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(table.Extended);
    EXPECT_EQ(grid.RowCount(), 19);
    EXPECT_EQ(table.NewestRow, -1);
    EXPECT_EQ(table.OldestRow, -1);
    EXPECT_EQ(table.CountEvents(), 0);
    for (int r = 0; r < grid.RowCount(); ++r)
        EXPECT_EQ(grid.Kind(r), JournalGrid::RowKind::Empty);
    EXPECT_EQ(grid.ColWidths, (std::array<int, 9>{37, 51, 133, -1, 43, 40, 40, 0, -1}));
    EXPECT_EQ(grid.DefaultRowHeight, 34);
}

TEST_F(HistoryTableTest, EventTexts) {
    struct Case {
        int code;
        bool extended;
        int language;
        const char* text;
    } cases[] = {
        {0, false, 1, "No events"},
        {6, false, 1, "LED Calibration\r\n1st stage"},
        {10, false, 1, "Lamp turn on"},
        {13, false, 1, "Event code 0x0D"},
        {16, false, 1, "Mode \"night\""},
        {16, true, 1, "Event code 0x10"},
        {17, false, 1, "Mode \"morning\""},
        {17, true, 1, "Mode \"day\""},
        {18, true, 1, "Mode \"1\""},
        {18, true, 0, "Режим \"1\""},
        {30, true, 1, "Mode \"13\""},
        {30, false, 1, "Event code 0x1E"},
        {31, true, 0, "Сброс настроек"},
        {44, false, 1, "Filament restored (2)"},
        {48, false, 1, "Event code 0x30"},
        {57, false, 1, "Filament break\r\npossible (2)"},
        {58, false, 1, "LED Calibration\r\n1st stage"},
        {59, false, 0, "Код события 0x3B"},
        {62, false, 1, "Firmware update mode"},
        {63, false, 1, "Event code 0x3F"},
        {255, true, 1, "Event code 0xFF"},
    };
    // Going by the cases, Extended changes what codes 16 to 30 mean, language 0 gives the Cyrillic
    // texts, and any code without a text reads "Event code 0x" with two upper-case hex digits.
    for (const auto& c : cases) {
        table.Extended = c.extended;
        language = c.language;
        EXPECT_EQ(table.EventText(c.code), c.text) << c.code << " " << c.extended;
    }
}

TEST_F(HistoryTableTest, CriticalCodesMarkTheFirstColumn) {
    const std::vector<int> critical = {4, 5, 7, 8, 31, 34, 36, 38, 46, 49, 51, 60};
    for (int code = 0; code < 256; ++code) {
        const bool expected = std::count(critical.begin(), critical.end(), code) != 0;
        EXPECT_EQ(JournalTable::IsCriticalCode(code), expected) << code;
    }
    // Rows: day row 0, code 60 at 02:00 on row 1, code 61 on row 2. Column 0 holds "1" only for
    // the critical code, and RecordOf hands back the stored record of an event row.
    Add({Rec(At(2024, 6, 7, 2), 60), Rec(At(2024, 6, 7, 1), 61)});
    EXPECT_EQ(grid.Cell(0, 1), "1");
    EXPECT_TRUE(grid.IsCritical(1));
    EXPECT_EQ(grid.Cell(0, 2), "0");
    ASSERT_NE(grid.RecordOf(1), nullptr);
    EXPECT_EQ(grid.RecordOf(1)->EventCode, 60);
}

TEST_F(HistoryTableTest, CellAndDisplayTexts) {
    struct Case {
        float power;
        int temp1;
        const char* powerText;
        const char* temp1Shown;
    } cases[] = {
        {54.3f, 25, "54", "25"},
        {1234.6f, -5, "1235", "-5"},
        {12345.0f, -128, "12350", "?"},
        {-0.2f, 127, "0", "127"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "NaN", "0"},
    };
    for (const auto& c : cases) {
        table.Reset();
        // Temp2 is -128 in every case. The cell texts keep the raw values, while DisplayText shows
        // -128 as "?" in columns 5 and 6.
        Add({Rec(At(2024, 6, 7, 9, 5, 7), 10, c.temp1, -128, c.power)});
        // Going by the cases, power is shown as a whole number (54.3 gives "54", -0.2 gives "0"),
        // 12345.0 gives "12350", and NaN reads "NaN".
        EXPECT_EQ(grid.Cell(4, 1), c.powerText) << c.power;
        EXPECT_EQ(table.DisplayText(5, 1), c.temp1Shown);
        EXPECT_EQ(grid.Cell(5, 1), std::to_string(c.temp1));
        EXPECT_EQ(table.DisplayText(6, 1), "?");
    }
    EXPECT_EQ(grid.Cell(1, 1), "09:05:07");
    EXPECT_EQ(table.DisplayText(1, 1), "09:05:07");
    EXPECT_EQ(table.DisplayText(2, 1), "Lamp turn on");
    // Column 7 keeps the raw lamp time of the event.
    EXPECT_EQ(grid.Cell(7, 1), std::to_string(At(2024, 6, 7, 9, 5, 7)));
    EXPECT_EQ(table.DayTitle(0), "7 June 2024");
    EXPECT_EQ(table.DisplayText(0, 0), "7 June 2024");
    EXPECT_EQ(table.DisplayText(1, 0), "");
    language = 0;
    EXPECT_EQ(table.DayTitle(0), "7 июня 2024");
    EXPECT_EQ(table.DayTitle(1), ""); // not a day row
}

TEST_F(HistoryTableTest, StatusTextsOfEmptyRows) {
    bool journalEnd = false;
    // Empty table: loading in row 0 whatever the lamp says, nothing below.
    EXPECT_EQ(table.StatusText(0), "loading, please wait...");
    EXPECT_EQ(table.StatusText(1), "");

    Add({Rec(At(2024, 6, 7, 2), 10), Rec(At(2024, 6, 7, 1), 11)}); // rows 0..2
    // Rows 0 to 2 are used, so row 3 is the first empty row. Only that row carries a status:
    // nothing without a callback, loading while the callback returns false, and the end text once
    // it returns true.
    EXPECT_EQ(table.StatusText(3), "") << "no end-of-journal callback: nothing";
    table.OnJournalEnd = [&] { return journalEnd; };
    EXPECT_EQ(table.StatusText(3), "loading, please wait...");
    journalEnd = true;
    EXPECT_EQ(table.StatusText(3), "end of journal");
    EXPECT_EQ(table.DisplayText(2, 3), "end of journal");
    EXPECT_EQ(table.StatusText(4), "");
    EXPECT_EQ(table.StatusText(1), "") << "not an empty row";
    language = 0;
    EXPECT_EQ(table.StatusText(3), "конец журнала");

    // A hole above the last event reads as a break.
    language = 1;
    // Blanking every cell of event row 1 leaves a hole above the last event, read as "break". The
    // event below is still counted, so CountEvents goes by the rows' contents.
    for (int c = 0; c < JournalGrid::kColumns; ++c)
        grid.SetCell(c, 1, "");
    EXPECT_EQ(table.StatusText(1), "break");
    EXPECT_EQ(table.CountEvents(), 1);
    // Cutting the grid to two rows drops row 2's event, leaving no events.
    grid.SetRowCount(2); // cut below the hole: the remaining event goes too
    EXPECT_EQ(table.CountEvents(), 0);
}

TEST_F(HistoryTableTest, StatusTextsOfAFullGrid) {
    table.OnJournalEnd = [] { return true; };
    std::vector<HistoryRecord> page;
    for (int i = 0; i < 17; ++i)
        page.push_back(Rec(At(2024, 6, 7, 20) - i * 60, 10));
    // Seventeen events fill rows 1 to 17, so the first empty row is the grid's last row, 18, and
    // it still gets the end text.
    Add(page); // day row + 17 events: rows 0..17, row 18 the last row
    ASSERT_EQ(grid.RowCount(), 19);
    ASSERT_EQ(table.OldestRow, 17);
    EXPECT_EQ(table.StatusText(18), "end of journal");
    for (int c = 0; c < JournalGrid::kColumns; ++c)
        grid.SetCell(c, 5, "");
    EXPECT_EQ(table.StatusText(5), "break");
}

} // namespace
