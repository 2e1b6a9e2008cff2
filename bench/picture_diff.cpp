// Prints how far two pictures of the same size differ: the largest channel
// difference and the mean difference over all channels. Used by the benches
// to check that a faster road still draws the same picture.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_diff BEFORE AFTER\n");
        return 2;
    }
    const cv::Mat a = cv::imread(argv[1], cv::IMREAD_UNCHANGED);
    const cv::Mat b = cv::imread(argv[2], cv::IMREAD_UNCHANGED);
    if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type()) {
        std::fprintf(stderr, "picture_diff: '%s' and '%s' are not two pictures of one size and layout\n", argv[1],
                     argv[2]);
        return 1;
    }
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    double largest = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &largest);
    const cv::Scalar mean = cv::mean(diff);
    double sum = 0;
    for (int c = 0; c < a.channels(); ++c) sum += mean[c];
    std::printf("picture difference: largest %.0f, mean %.3f (of 255)\n", largest, sum / a.channels());
    return 0;
}
