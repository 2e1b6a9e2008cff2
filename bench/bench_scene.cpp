// Warm renders through a live Generator: the textures, programs and meshes are
// loaded by a first frame, then each iteration draws and reads back one picture
// of the default wallpaper record (globe, antialias, atmosphere, stars, clouds,
// city lights).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <ctime>
#include <string>

#include "renderer/generator.h"

namespace {

const std::string kImages = ORBISCAPE_IMAGES_DIR;

void quietLog(const char*, ...) {}

void fillDefault(orbiscape::Generator& g) {
    char month[16];
    std::snprintf(month, sizeof month, "%02d", g.date.tm_mon + 1);
    g.spherical = 1;
    g.antialias = 1;
    g.atmosphere = 1;
    g.center = orbiscape::kCenterTimeZone;
    g.day = kImages + "/world.topo.2004" + month + ".3x8192x4096.jpg";
    g.night = kImages + "/land_lights_8192.jpg";
    g.clouds = kImages + "/clouds.jpg";
    g.mask = kImages + "/bathy_mask.4096x2048.jpg";
}

void BM_WarmRender(benchmark::State& state) {
    orbiscape::setRenderLog(quietLog);
    orbiscape::Generator g;
    fillDefault(g);
    cv::Mat out(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)), CV_8UC4);
    if (!g.RenderImage(out)) {
        state.SkipWithError("the first render failed");
        return;
    }
    for (auto _ : state) {
        bool ok = g.RenderImage(out);
        benchmark::DoNotOptimize(ok);
    }
    orbiscape::setRenderLog(orbiscape::stdoutLog);
}
BENCHMARK(BM_WarmRender)
    ->Args({460, 260})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
