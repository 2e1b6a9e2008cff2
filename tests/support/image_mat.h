// OpenCV matrices over the program's pictures and back, for the tests that
// still build, read or compare pictures with OpenCV: no copy either way.
#pragma once

#include <opencv2/core.hpp>

#include <stdexcept>

#include "platform/image/image.h"

namespace orbiscape::test {

// A matrix over the picture's memory; what is written through it changes the
// picture, so hand it only a picture the test owns.
inline cv::Mat matOf(ConstImageView image) {
    if (image.empty()) return {};
    return cv::Mat(image.height(), image.width(), CV_8UC(image.channels()), const_cast<std::uint8_t*>(image.data()),
                   image.stride());
}

// The matrix's memory as a picture (8-bit samples, one to four channels).
inline ImageView viewOf(cv::Mat& m) {
    if (m.depth() != CV_8U || m.channels() > 4) throw std::invalid_argument("viewOf: not 8-bit samples");
    return {m.data, m.cols, m.rows, m.channels(), m.step[0]};
}
inline ConstImageView viewOf(const cv::Mat& m) { return viewOf(const_cast<cv::Mat&>(m)); }

}  // namespace orbiscape::test
