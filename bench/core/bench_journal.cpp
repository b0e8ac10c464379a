// Filling the journal table the way the information screen does: a first page of 35
// records, then pages of 16, at 1 000 and 10 000 records, so that growth can be read.
#include "core/journal/JournalTable.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// Records about 40 minutes apart, newest first, as 12-byte lamp records.
std::vector<uint8_t> Journal(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 12);
    int32_t t = 780000000;
    for (int i = 0; i < count; ++i) {
        uint8_t* b = bytes.data() + static_cast<size_t>(i) * 12;
        const auto u = static_cast<uint32_t>(t);
        for (int k = 0; k < 4; ++k)
            b[k] = static_cast<uint8_t>(u >> (8 * k));
        b[4] = 3;
        b[5] = static_cast<uint8_t>(i % 64);
        b[6] = 25;
        b[7] = 26;
        const float power = 54.5f;
        std::memcpy(b + 8, &power, 4);
        t -= 2400 + (i % 7) * 60;
    }
    return bytes;
}

// Pages of records [first, first + n) taken in the given direction through the journal.
void Fill(JournalTable& table, const std::vector<uint8_t>& bytes, bool newestFirst) {
    const int count = static_cast<int>(bytes.size() / 12);
    std::vector<uint8_t> page;
    for (int done = 0; done < count;) {
        const int n = std::min(done == 0 ? 35 : 16, count - done);
        page.clear();
        for (int i = 0; i < n; ++i) {
            const int index = newestFirst ? done + i : count - 1 - (done + i);
            const uint8_t* r = bytes.data() + static_cast<size_t>(index) * 12;
            page.insert(page.end(), r, r + 12);
        }
        table.AddRecords(page.data(), page.size());
        done += n;
    }
}

void Run(benchmark::State& state, bool newestFirst) {
    const auto bytes = Journal(static_cast<int>(state.range(0)));
    JournalGrid grid;
    JournalTable table;
    int language = 1;
    table.Bind(&grid, &language);
    table.OnJournalEnd = [] { return false; };
    for (auto _ : state) {
        table.Reset();
        Fill(table, bytes, newestFirst);
        benchmark::DoNotOptimize(table.CountEvents());
    }
    state.SetComplexityN(state.range(0));
    state.counters["rows"] = grid.RowCount();
}

// The order a journal arrives in from the lamp.
void BM_JournalNewestFirst(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_JournalNewestFirst)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Every record newer than all shown: each lands on top, under the first day row.
void BM_JournalOldestFirst(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(BM_JournalOldestFirst)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A view redrawing every cell of a full journal once.
void BM_JournalDisplayTexts(benchmark::State& state) {
    const auto bytes = Journal(static_cast<int>(state.range(0)));
    JournalGrid grid;
    JournalTable table;
    int language = 0;
    table.Bind(&grid, &language);
    table.Reset();
    Fill(table, bytes, true);
    for (auto _ : state) {
        size_t chars = 0;
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int c = 0; c < JournalGrid::kColumns; ++c)
                chars += table.DisplayText(c, r).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_JournalDisplayTexts)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
