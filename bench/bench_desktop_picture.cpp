// What a composition hands the desktop for two 4K monitors side by side
// (7680x2160, a lit globe on black on each): the 32-bit BMP against PNG at
// OpenCV's fastest level, time to write and bytes on disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "renderer/bitmap_file.h"

namespace {

using namespace orbiscape;

const std::string kImages = ORBISCAPE_IMAGES_DIR;

// Two globes: the day image mapped into a disc on each monitor, opaque black around.
const cv::Mat& composite() {
    static const cv::Mat picture = [] {
        cv::Mat out(2160, 7680, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        cv::Mat day = cv::imread(kImages + "/world.topo.200401.3x8192x4096.jpg", cv::IMREAD_COLOR);
        if (day.empty()) return out;
        cv::Mat square, bgra;
        cv::resize(day(cv::Rect(0, 0, day.cols / 2, day.rows)), square, cv::Size(1700, 1700), 0, 0, cv::INTER_AREA);
        cv::cvtColor(square, bgra, cv::COLOR_BGR2BGRA);
        cv::Mat mask = cv::Mat::zeros(1700, 1700, CV_8UC1);
        cv::circle(mask, {850, 850}, 850, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        for (int x : {1070, 1070 + 3840}) bgra.copyTo(out(cv::Rect(x, 230, 1700, 1700)), mask);
        return out;
    }();
    return picture;
}

void write(benchmark::State& state, const std::string& name) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    const cv::Mat& made = composite();
    const orbiscape::ConstImageView picture(made.data, made.cols, made.rows, made.channels(), made.step[0]);
    for (auto _ : state) {
        std::string error;
        if (!writeImageFile(path, picture, &error)) state.SkipWithError(error.c_str());
    }
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_Bmp32(benchmark::State& state) { write(state, "orbiscape-bench-desktop.bmp"); }
void BM_PngFast(benchmark::State& state) { write(state, "orbiscape-bench-desktop.png"); }

BENCHMARK(BM_Bmp32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngFast)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
