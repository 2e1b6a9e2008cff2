// Reads the 32-bit BMP that the composer writes, checking every header field
// on the way, so tests see the bytes on disk and not a decoder's view of them.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace orbiscape::test {

// The pixels (8-bit BGRA, top row first); empty with *problem set when the
// file is not exactly "BM", size 54 + 4*w*h, offset 54, header 40, positive
// height, 1 plane, 32 bits, six zero fields.
cv::Mat readWallpaperBitmap(const std::string& path, std::string* problem);

}  // namespace orbiscape::test
