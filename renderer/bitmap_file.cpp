#include "renderer/bitmap_file.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/atomic_file.h"

namespace orbiscape {

namespace {

std::string extensionOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool encodeAndWrite(const std::string& path, const char* ext, const cv::Mat& image, std::string* error) {
    std::vector<uchar> bytes;
    try {
        if (!cv::imencode(ext, image, bytes)) {
            if (error) *error = "cannot encode the image";
            return false;
        }
    } catch (const cv::Exception& e) {
        if (error) *error = "cannot encode the image: " + e.msg;
        return false;
    }
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

bool checkImage(const cv::Mat& bgra, std::string* error) {
    if (bgra.empty() || bgra.type() != CV_8UC4) {
        if (error) *error = "not an 8-bit image with four channels";
        return false;
    }
    return true;
}

}  // namespace

bool isSupportedImageFile(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

bool writeBitmapFile(const std::string& path, const cv::Mat& bgra, std::string* error) {
    // OpenCV's BMP writer stores four channels as 32 bits per pixel, bottom row first.
    return checkImage(bgra, error) && encodeAndWrite(path, ".bmp", bgra, error);
}

bool writeImageFile(const std::string& path, const cv::Mat& bgra, std::string* error) {
    if (!checkImage(bgra, error)) return false;
    const std::string ext = extensionOf(path);
    if (ext == ".bmp") return writeBitmapFile(path, bgra, error);
    if (ext == ".png") {
        // An opaque picture needs no alpha channel: a quarter less to compress.
        cv::Mat alpha;
        cv::extractChannel(bgra, alpha, 3);
        if (cv::countNonZero(alpha != 255) > 0) return encodeAndWrite(path, ".png", bgra, error);
        cv::Mat bgr;
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        return encodeAndWrite(path, ".png", bgr, error);
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        cv::Mat bgr;
        try {
            cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        } catch (const cv::Exception& e) {
            if (error) *error = "cannot convert the image: " + e.msg;
            return false;
        }
        return encodeAndWrite(path, ".jpg", bgr, error);
    }
    if (error) *error = "unknown image format '" + ext + "'";
    return false;
}

}  // namespace orbiscape
