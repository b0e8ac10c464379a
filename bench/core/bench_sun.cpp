// SunZenithLimits runs on the GUI thread when the service screen converts a sun angle:
// the per-day analytic search against the literal per-second scan it replaces.
#include "core/text/Sun.h"

#include <benchmark/benchmark.h>

namespace {

SunQuery Place() {
    SunQuery q;
    q.Latitude = 54.519886;
    q.Longitude = 36.287155;
    q.Day = 3;
    q.Month = 9;
    q.Year = 2024;
    return q;
}

void BM_SunZenithLimits(benchmark::State& state) {
    const SunQuery q = Place();
    for (auto _ : state) {
        SunZenithLimitsResult r;
        SunZenithLimits(q, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SunZenithLimits)->Unit(benchmark::kMicrosecond);

void BM_SunZenithLimitsScan(benchmark::State& state) {
    const SunQuery q = Place();
    for (auto _ : state) {
        SunZenithLimitsResult r;
        SunZenithLimitsScan(q, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SunZenithLimitsScan)->Unit(benchmark::kMillisecond);

void BM_SunRiseSet(benchmark::State& state) {
    SunQuery q = Place();
    q.Zenith = 96.5;
    for (auto _ : state) {
        SunRiseSetResult r{};
        SunRiseSet(q, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SunRiseSet);

} // namespace

BENCHMARK_MAIN();
