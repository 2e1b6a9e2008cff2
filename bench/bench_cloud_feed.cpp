// Cost of the check that a downloaded cloud image decodes, against a full
// decode of the same 4096x2048 JPEG (the size of a typical cloud map).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "service/cloud_feed.h"

namespace {

namespace fs = std::filesystem;

// Writes the sample picture once, on the first call: uniform noise smoothed by a 31x31 Gaussian
// blur and saved as JPEG at 2048 rows by 4096 columns. Every benchmark and main reuse that one
// path.
const fs::path& sampleJpeg() {
    static fs::path path = [] {
        // The process id in the name keeps two bench processes running at once from writing the
        // same file.
        fs::path p = fs::temp_directory_path() / ("orbiscape-bench-clouds-" + std::to_string(getpid()) + ".jpg");
        cv::Mat image(2048, 4096, CV_8UC3);
        cv::randu(image, 0, 255);
        cv::GaussianBlur(image, image, cv::Size(31, 31), 0);
        cv::imwrite(p.string(), image);
        return p;
    }();
    return path;
}

void BM_DecodeCheck(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orbiscape::IsAcceptableCloudImage(sampleJpeg()));
}
BENCHMARK(BM_DecodeCheck)->Unit(benchmark::kMillisecond);

void BM_FullDecode(benchmark::State& state) {
    // Only empty() is kept from the decode, but imread still has to decode every pixel to return
    // the image.
    for (auto _ : state) benchmark::DoNotOptimize(cv::imread(sampleJpeg().string(), cv::IMREAD_COLOR).empty());
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond);

void BM_FindParameterIn64KiB(benchmark::State& state) {
    std::string text;
    while (text.size() < (64u << 10) - 100) text += "somekey=some value of a line\r\n";
    text += "cloudimage=http://feed.example/clouds.jpg\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(orbiscape::FindParameter(text, "cloudimage"));
}
BENCHMARK(BM_FindParameterIn64KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The error_code overload keeps a failed removal from throwing. Calling sampleJpeg() here
    // writes the file first if no benchmark ran.
    std::error_code ec;
    fs::remove(sampleJpeg(), ec);
    return 0;
}
