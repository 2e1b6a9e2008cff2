/*
 * Reads a 32-bit uncompressed BMP from its raw bytes and refuses it, with a one-line reason, at
 * the first header field that differs from the single layout expected. When every field matches,
 * it copies the pixel rows into an OpenCV matrix, top row first.
 */
#include "support/bmp_reader.h"

#include <cstdint>
#include <cstring>

#include "support/temp_env.h"

namespace orbiscape::test {

namespace {
// Little-endian read of four bytes at `at`; the 54-byte minimum checked below keeps every header
// offset read here inside the data.
uint32_t u32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}
uint16_t u16(const std::string& d, size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); }
}  // namespace

cv::Mat readWallpaperBitmap(const std::string& path, std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return cv::Mat();
    };
    const std::string d = readFile(path);
    if (d.size() < 54) return fail("shorter than a header: " + std::to_string(d.size()) + " bytes");
    if (d.compare(0, 2, "BM") != 0) return fail("no BM signature");
    const int32_t width = int32_t(u32(d, 18)), height = int32_t(u32(d, 22));
    if (width <= 0 || height <= 0) return fail("width or height not positive");
    // Computed in 64 bits so a large width times height cannot wrap; a 2x3 image gives 54 + 4*6 =
    // 78 bytes.
    const uint64_t expected = 54 + 4ull * uint64_t(width) * uint64_t(height);
    if (u32(d, 2) != expected)
        return fail("size field " + std::to_string(u32(d, 2)) + " != " + std::to_string(expected));
    if (d.size() != expected)
        return fail("file is " + std::to_string(d.size()) + " bytes, not " + std::to_string(expected));
    if (u32(d, 6) != 0) return fail("reserved field not 0");
    if (u32(d, 10) != 54) return fail("pixel offset not 54");
    if (u32(d, 14) != 40) return fail("info header size not 40");
    if (u16(d, 26) != 1) return fail("planes not 1");
    if (u16(d, 28) != 32) return fail("bits per pixel not 32");
    for (size_t at = 30; at < 54; at += 4)
        if (u32(d, at) != 0) return fail("field at byte " + std::to_string(at) + " not 0");
    cv::Mat image(height, width, CV_8UC4);
    for (int row = 0; row < height; ++row)  // bottom row first
        std::memcpy(image.ptr(height - 1 - row), d.data() + 54 + size_t(row) * width * 4, size_t(width) * 4);
    return image;
}

}  // namespace orbiscape::test
