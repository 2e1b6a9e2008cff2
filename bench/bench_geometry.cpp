// Cost of the per-frame astronomy and of building the meshes at engine creation.
#include "renderer/astronomy.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SunPositionAndHorizon(benchmark::State& state) {
    orbiscape::SunPosition sun;
    int second = 0;
    for (auto _ : state) {
        orbiscape::computeSunPosition(6, 2014, sun, 21, 12, 0, second);
        orbiscape::computeSunHorizon(sun, 0.0, 0.0);
        benchmark::DoNotOptimize(sun);
        second = (second + 1) % 60;
    }
}
BENCHMARK(BM_SunPositionAndHorizon);

}  // namespace

BENCHMARK_MAIN();
