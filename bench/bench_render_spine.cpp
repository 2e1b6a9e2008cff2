// Round trip of an empty frame through a live Generator: request hand-over,
// per-frame framebuffer, read-back, flip (and the 2x reduction with antialias).
// The context is kept between iterations, as for the monitors of one run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "renderer/generator.h"
#include "renderer/render_params.h"

namespace {

// Nothing to draw: no images, so the frame is the cleared background.
void emptyFrame(orbiscape::RenderParams& p, bool antialias) {
    p.projection = orbiscape::Projection::Globe;
    p.antialias = antialias;
    p.stars = false;
    p.atmosphere = false;
    p.clouds = p.night = "0";
}

void BM_EmptyFrameRoundTrip(benchmark::State& state) {
    {
        orbiscape::Generator generator;
        orbiscape::RenderParams params;
        emptyFrame(params, state.range(2) != 0);
        orbiscape::Image image(int(state.range(0)), int(state.range(1)), 4);
        if (!generator.RenderImage(params, image)) {  // creates the context
            state.SkipWithError("no GL context");
            return;
        }
        for (auto _ : state) {
            if (!generator.RenderImage(params, image)) state.SkipWithError("render failed");
            benchmark::DoNotOptimize(image.data());
        }
        state.SetBytesProcessed(state.iterations() * std::int64_t(image.byteCount()));
    }
}
BENCHMARK(BM_EmptyFrameRoundTrip)
    ->ArgNames({"w", "h", "antialias"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({460, 260, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
