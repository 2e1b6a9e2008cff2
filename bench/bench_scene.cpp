// Warm renders through a live Generator: the textures, programs and meshes are
// loaded by a first frame, then each iteration draws and reads back one picture
// of the default wallpaper record (globe, antialias, atmosphere, stars, clouds,
// city lights). ORBISCAPE_MULTISAMPLE=1 measures multisampled antialiasing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "renderer/render_params_text.h"

namespace {

const std::string kImages = ORBISCAPE_IMAGES_DIR;

void fillDefault(orbiscape::RenderParams& g) {
    char month[16];
    std::snprintf(month, sizeof month, "%02d", g.date.tm_mon + 1);
    g.projection = orbiscape::Projection::Globe;
    g.antialias = true;
    g.atmosphere = true;
    g.center = orbiscape::Center{orbiscape::Centering::TimeZone};
    g.day = kImages + "/world.topo.2004" + month + ".3x8192x4096.jpg";
    g.night = kImages + "/land_lights_8192.jpg";
    g.clouds = kImages + "/clouds.jpg";
    g.mask = kImages + "/bathy_mask.4096x2048.jpg";
    // ORBISCAPE_BENCH_SET="antialias=0 stars=0" measures a variant.
    if (const char* set = std::getenv("ORBISCAPE_BENCH_SET")) {
        std::istringstream words(set);
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            std::string error;
            if (eq == std::string::npos ||
                !orbiscape::setRenderParamsField(g, word.substr(0, eq), word.substr(eq + 1), &error)) {
                std::fprintf(stderr, "bench_scene: ORBISCAPE_BENCH_SET: bad '%s' %s\n", word.c_str(), error.c_str());
                std::exit(2);
            }
        }
    }
}

void BM_WarmRender(benchmark::State& state) {
    orbiscape::Generator generator;
    orbiscape::RenderParams g;
    fillDefault(g);
    orbiscape::Image out(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 4);
    if (!generator.RenderImage(g, out)) {
        state.SkipWithError("the first render failed");
        return;
    }
    for (auto _ : state) {
        bool ok = generator.RenderImage(g, out);
        benchmark::DoNotOptimize(ok);
    }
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
