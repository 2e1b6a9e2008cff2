// Image files: the 32-bit BMP layout byte by byte, PNG and JPEG by extension,
// and failed writes that leave the old file and no litter.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <filesystem>

#include "renderer/bitmap_file.h"
#include "support/image_mat.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

std::uint32_t u32(const std::string& s, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(s[at + i]);
    return v;
}
std::uint16_t u16(const std::string& s, size_t at) {
    return std::uint16_t(std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8));
}

// Pixel (row, col) gets bytes that name it, so any reordering shows.
cv::Mat numbered(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.at<cv::Vec4b>(r, c) = cv::Vec4b(uchar(r), uchar(c), uchar(10 + r + c), uchar(200 + r));
    return m;
}

size_t entries(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(BitmapFile, HeaderAndPixelsFollowTheLayout) {
    test::TempDir dir;
    const auto path = dir.path() / "current.bmp";
    const int w = 3, h = 2;
    ASSERT_TRUE(writeBitmapFile(path.string(), test::viewOf(numbered(h, w))));
    const std::string f = test::readFile(path);
    ASSERT_EQ(f.size(), 54u + 4u * w * h);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(u32(f, 2), 54u + 4u * w * h);
    EXPECT_EQ(u32(f, 6), 0u);
    EXPECT_EQ(u32(f, 10), 54u);
    EXPECT_EQ(u32(f, 14), 40u);
    EXPECT_EQ(u32(f, 18), std::uint32_t(w));
    EXPECT_EQ(u32(f, 22), std::uint32_t(h));  // positive: bottom row first
    EXPECT_EQ(u16(f, 26), 1);
    EXPECT_EQ(u16(f, 28), 32);
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32(f, at), 0u) << "header byte " << at;
    // Stored rows: picture row h-1 first, each pixel blue, green, red, alpha.
    for (int stored = 0; stored < h; ++stored)
        for (int c = 0; c < w; ++c) {
            const int r = h - 1 - stored;
            const size_t at = 54 + (size_t(stored) * w + c) * 4;
            EXPECT_EQ(std::uint8_t(f[at]), r);
            EXPECT_EQ(std::uint8_t(f[at + 1]), c);
            EXPECT_EQ(std::uint8_t(f[at + 2]), 10 + r + c);
            EXPECT_EQ(std::uint8_t(f[at + 3]), 200 + r);
        }
}

TEST(BitmapFile, FullHdWallpaperHasTheDocumentedSize) {
    test::TempDir dir;
    const auto path = dir.path() / "current.bmp";
    ASSERT_TRUE(writeBitmapFile(path.string(), test::viewOf(cv::Mat(1080, 1920, CV_8UC4, cv::Scalar(1, 2, 3, 4)))));
    EXPECT_EQ(fs::file_size(path), 8294454u);
}

TEST(BitmapFile, ReplacesAnOldFileWhole) {
    test::TempDir dir;
    const auto path = dir.path() / "current.bmp";
    test::writeFile(path, "old contents");
    ASSERT_TRUE(writeBitmapFile(path.string(), test::viewOf(numbered(4, 5))));
    // OpenCV reads the colour of a 32-bit BMP (its alpha is checked byte by byte above).
    const cv::Mat back = cv::imread(path.string(), cv::IMREAD_COLOR);
    cv::Mat expected;
    cv::cvtColor(numbered(4, 5), expected, cv::COLOR_BGRA2BGR);
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_EQ(cv::norm(back, expected, cv::NORM_INF), 0);
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
}

TEST(BitmapFile, FailedWriteLeavesTheOldFileAndNoLitter) {
    test::TempDir dir;
    // The target is a folder that cannot be replaced by a file.
    const auto blocked = dir.path() / "current.bmp";
    fs::create_directories(blocked / "inside");
    std::string error;
    EXPECT_FALSE(writeBitmapFile(blocked.string(), test::viewOf(numbered(2, 2)), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(entries(dir.path()), 1u);
    // A folder that does not exist.
    EXPECT_FALSE(writeBitmapFile((dir.path() / "missing" / "x.bmp").string(), test::viewOf(numbered(2, 2))));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    // Nothing to write.
    EXPECT_FALSE(writeBitmapFile((dir.path() / "empty.bmp").string(), test::viewOf(cv::Mat())));
    EXPECT_FALSE(writeBitmapFile((dir.path() / "rgb.bmp").string(), test::viewOf(cv::Mat(2, 2, CV_8UC3))));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ImageFile, FormatFollowsTheExtension) {
    test::TempDir dir;
    const cv::Mat image = numbered(6, 8);
    struct Case {
        const char* name;
        int channels;
        bool exact;
    } cases[] = {{"a.png", 4, true}, {"b.PNG", 4, true}, {"c.jpg", 3, false}, {"d.jpeg", 3, false}, {"e.Bmp", 3, true}};
    cv::Mat colour;
    cv::cvtColor(image, colour, cv::COLOR_BGRA2BGR);
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        ASSERT_TRUE(isSupportedImageFile(path.string())) << c.name;
        ASSERT_TRUE(writeImageFile(path.string(), test::viewOf(image))) << c.name;
        const cv::Mat back = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(back.empty()) << c.name;
        EXPECT_EQ(back.channels(), c.channels) << c.name;
        EXPECT_EQ(back.size(), image.size()) << c.name;
        if (c.exact) {
            EXPECT_EQ(cv::norm(back, c.channels == 4 ? image : colour, cv::NORM_INF), 0) << c.name;
        }
    }
    // JPEG starts with its own signature whatever else is in the name.
    EXPECT_EQ(test::readFile(dir.path() / "c.jpg").substr(0, 2), "\xFF\xD8");
    for (const char* bad : {"x.gif", "x", "x.png.txt"}) {
        EXPECT_FALSE(isSupportedImageFile(bad)) << bad;
        EXPECT_FALSE(writeImageFile((dir.path() / bad).string(), test::viewOf(image))) << bad;
        EXPECT_FALSE(fs::exists(dir.path() / bad)) << bad;
    }
}

// A view into a larger picture has rows further apart than its width: each
// format takes them one by one.
TEST(ImageFile, ViewIntoALargerPictureIsWrittenRowByRow) {
    test::TempDir dir;
    const cv::Mat whole = numbered(9, 11);
    const cv::Mat view = whole(cv::Rect(2, 3, 5, 4));
    ASSERT_FALSE(view.isContinuous());
    cv::Mat colour;
    cv::cvtColor(view, colour, cv::COLOR_BGRA2BGR);
    for (const char* name : {"view.bmp", "view.png", "view.jpg"}) {
        const auto path = dir.path() / name;
        ASSERT_TRUE(writeImageFile(path.string(), test::viewOf(view))) << name;
        const cv::Mat back = cv::imread(path.string(), cv::IMREAD_COLOR);
        ASSERT_EQ(back.size(), view.size()) << name;
        // JPEG is lossy: near, not equal.
        EXPECT_LE(cv::norm(back, colour, cv::NORM_INF), std::string(name) == "view.jpg" ? 40 : 0) << name;
    }
}

// An opaque picture goes to PNG without its alpha channel, colours intact; one
// with any see-through pixel keeps it.
TEST(ImageFile, OpaquePngDropsTheAlphaChannel) {
    test::TempDir dir;
    cv::Mat opaque = numbered(5, 7);
    cv::Mat alpha(opaque.size(), CV_8UC1, cv::Scalar(255));
    cv::insertChannel(alpha, opaque, 3);
    const auto path = dir.path() / "opaque.png";
    ASSERT_TRUE(writeImageFile(path.string(), test::viewOf(opaque)));
    const cv::Mat back = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC3);
    cv::Mat colour;
    cv::cvtColor(opaque, colour, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(cv::norm(back, colour, cv::NORM_INF), 0);

    opaque.at<cv::Vec4b>(4, 6)[3] = 254;
    ASSERT_TRUE(writeImageFile(path.string(), test::viewOf(opaque)));
    EXPECT_EQ(cv::imread(path.string(), cv::IMREAD_UNCHANGED).type(), CV_8UC4);
}

// Desktop-sized pictures, with runs of one colour and noise, come back from a
// PNG decoder byte for byte, with and without alpha, at even and odd heights.
TEST(ImageFile, TallPngRoundTripsExactly) {
    test::TempDir dir;
    for (const int rows : {64, 151, 1080}) {
        for (const bool opaque : {true, false}) {
            cv::Mat picture(rows, 97, CV_8UC4);
            cv::randu(picture, 0, 256);
            // Runs of one colour as well as noise, as a globe over black space has.
            picture(cv::Rect(0, rows / 3, 60, rows / 3)).setTo(cv::Scalar(0, 0, 0, 0));
            if (opaque) cv::bitwise_or(picture, cv::Scalar(0, 0, 0, 255), picture);
            const auto path = dir.path() / "tall.png";
            ASSERT_TRUE(writeImageFile(path.string(), test::viewOf(picture)));
            const cv::Mat back = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
            ASSERT_EQ(back.size(), picture.size()) << rows << (opaque ? " opaque" : " alpha");
            cv::Mat expected = picture;
            if (opaque) cv::cvtColor(picture, expected, cv::COLOR_BGRA2BGR);
            ASSERT_EQ(back.type(), expected.type()) << rows;
            EXPECT_EQ(cv::norm(back, expected, cv::NORM_INF), 0) << rows << (opaque ? " opaque" : " alpha");
        }
    }
}

}  // namespace
}  // namespace orbiscape
