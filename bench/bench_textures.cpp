// Cold load of the shipped texture set (day, night, clouds, mask) on the
// engine's offscreen context, and its parts: one decode, the decodes one
// after another or side by side, and one day image uploaded plain or as the
// driver's generic compressed format.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "platform/gl/egl_context.h"
#include "renderer/texture_loader.h"
#include "renderer/texture_set.h"

namespace {

using namespace orbiscape;

const std::string kImages = ORBISCAPE_IMAGES_DIR;

// One context for the whole program, current on the benchmark thread.
bool context() {
    static EglContext gl;
    static const bool ok = gl.open();
    return ok;
}

RenderParams shippedRecord() {
    RenderParams r;
    r.day = kImages + "/world.topo.200401.3x8192x4096.jpg";
    r.night = kImages + "/land_lights_8192.jpg";
    r.clouds = kImages + "/clouds.jpg";
    r.mask = kImages + "/bathy_mask.4096x2048.jpg";
    r.cloudfactor = 90;
    r.cloudsTime = 1;
    r.simpleShadows = false;
    return r;
}

std::vector<std::string> shippedFiles() {
    const RenderParams r = shippedRecord();
    return {r.day, r.night, r.clouds, r.mask};
}

void BM_ColdTextureSet(benchmark::State& state) {
    if (!context()) return state.SkipWithError("no EGL context");
    const RenderParams record = shippedRecord();
    for (auto _ : state) {
        TextureSet set;
        if (!updateTextures(set, record)) return state.SkipWithError("images missing: run make data");
        glFinish();
        state.PauseTiming();
        releaseTextures(set);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdTextureSet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_DecodeOne(benchmark::State& state) {
    const std::string file = shippedRecord().day;
    for (auto _ : state) benchmark::DoNotOptimize(decodeTextureImage(file, 16384));
}
BENCHMARK(BM_DecodeOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFourInTurn(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& f : shippedFiles()) benchmark::DoNotOptimize(decodeTextureImage(f, 16384));
    }
}
BENCHMARK(BM_DecodeFourInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFourSideBySide(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::future<orbiscape::Image>> jobs;
        for (const std::string& f : shippedFiles()) {
            jobs.push_back(std::async(std::launch::async, [f] { return decodeTextureImage(f, 16384); }));
        }
        for (auto& j : jobs) benchmark::DoNotOptimize(j.get());
    }
}
BENCHMARK(BM_DecodeFourSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: plain RGB; 1: the generic compressed RGB format.
void BM_UploadDay(benchmark::State& state) {
    if (!context()) return state.SkipWithError("no EGL context");
    const orbiscape::Image image = decodeTextureImage(shippedRecord().day, 16384);
    if (image.empty()) return state.SkipWithError("images missing: run make data");
    const GLenum format = state.range(0) ? GL_COMPRESSED_RGB : GL_RGB8;
    for (auto _ : state) {
        GLuint name = 0;
        uploadTexture(image, format, false, name);
        glFinish();
        state.PauseTiming();
        glDeleteTextures(1, &name);
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) ? "compressed" : "plain");
}
BENCHMARK(BM_UploadDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
