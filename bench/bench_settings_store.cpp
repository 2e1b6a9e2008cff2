// Reading the settings store: time per file size, many values in one key and
// many keys, with the fitted complexity (it should be linear).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/registry.h"

namespace {

std::string manyValues(int count) {
    std::string text = "# Orbiscape settings store, version 1\n[SOFTWARE\\Orbiscape]\n";
    for (int i = 0; i < count; ++i) text += "Value" + std::to_string(i) + " = dword:" + std::to_string(i) + "\n";
    return text;
}

std::string manyKeys(int count) {
    std::string text = "# Orbiscape settings store, version 1\n";
    for (int i = 0; i < count; ++i) text += "[SOFTWARE\\K" + std::to_string(i) + "]\nV = dword:1\n";
    return text;
}

void parse(benchmark::State& state, std::string (*make)(int)) {
    const std::string text = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string problem;
        benchmark::DoNotOptimize(orbiscape::parseRegistry(text, &problem));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseManyValues(benchmark::State& state) { parse(state, manyValues); }
void BM_ParseManyKeys(benchmark::State& state) { parse(state, manyKeys); }

}  // namespace

BENCHMARK(BM_ParseManyValues)->RangeMultiplier(2)->Range(10000, 80000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseManyKeys)->RangeMultiplier(2)->Range(10000, 80000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
