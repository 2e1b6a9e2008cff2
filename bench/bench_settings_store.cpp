// Reading the settings file: time per file size, many values in one group and
// many groups, with the fitted complexity (it should be linear).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/store/keyfile.h"

namespace {

// One [Settings] group with count entries. For example, count 2 gives
// "[Settings]\nValue0=0\nValue1=1\n".
std::string manyValues(int count) {
    std::string text = "[Settings]\n";
    for (int i = 0; i < count; ++i) text += "Value" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    return text;
}

// count groups, each holding a single Key=1, so the number of groups grows while each group stays
// tiny.
std::string manyGroups(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[Group" + std::to_string(i) + "]\nKey=1\n";
    return text;
}

// The text is built before the timed loop, so only parseKeyFile is measured. The problem string is
// fresh on each pass.
void parse(benchmark::State& state, std::string (*make)(int)) {
    const std::string text = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string problem;
        benchmark::DoNotOptimize(orbiscape::parseKeyFile(text, &problem));
    }
    // N is the entry or group count, not the byte count, so Complexity() fits time against
    // entries.
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseManyValues(benchmark::State& state) { parse(state, manyValues); }
void BM_ParseManyGroups(benchmark::State& state) { parse(state, manyGroups); }

}  // namespace

// A multiplier of 2 over 10000..80000 runs the sizes 10000, 20000, 40000 and 80000.
BENCHMARK(BM_ParseManyValues)->RangeMultiplier(2)->Range(10000, 80000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseManyGroups)->RangeMultiplier(2)->Range(10000, 80000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
