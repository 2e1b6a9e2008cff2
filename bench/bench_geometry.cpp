// Cost of the per-frame astronomy and of building the meshes at engine creation.
#include "renderer/astronomy.h"
#include "renderer/meshes.h"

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

// The three vertex arrays an engine computes when it is created.
void BM_BuildMeshes(benchmark::State& state) {
    for (auto _ : state) {
        orbiscape::SphereMesh sphere(orbiscape::kGlobeRadius);
        orbiscape::ShellMesh shell(orbiscape::kShellRadius);
        orbiscape::MapGridMesh grid;
        benchmark::DoNotOptimize(sphere.positions.data());
        benchmark::DoNotOptimize(shell.positions.data());
        benchmark::DoNotOptimize(grid.positions.data());
    }
}
BENCHMARK(BM_BuildMeshes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
