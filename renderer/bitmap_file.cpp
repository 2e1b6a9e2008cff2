#include "renderer/bitmap_file.h"

#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

namespace orbiscape {

namespace {

std::string extensionOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool checkImage(const cv::Mat& bgra, std::string* error) {
    if (bgra.empty() || bgra.type() != CV_8UC4) {
        if (error) *error = "not an 8-bit image with four channels";
        return false;
    }
    return true;
}

void putLe(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

// 54 bytes of header (BITMAPFILEHEADER, BITMAPINFOHEADER), then the rows
// bottom first, four bytes a pixel: no row padding.
std::vector<unsigned char> encodeBmp(const cv::Mat& bgra) {
    const std::size_t rowBytes = std::size_t(bgra.cols) * 4;
    const std::size_t total = 54 + rowBytes * std::size_t(bgra.rows);
    std::vector<unsigned char> out(total, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(&out[2], static_cast<std::uint32_t>(total), 4);
    putLe(&out[10], 54, 4);
    putLe(&out[14], 40, 4);
    putLe(&out[18], static_cast<std::uint32_t>(bgra.cols), 4);
    putLe(&out[22], static_cast<std::uint32_t>(bgra.rows), 4);  // positive: bottom row first
    putLe(&out[26], 1, 2);
    putLe(&out[28], 32, 2);
    for (int y = 0; y < bgra.rows; ++y)
        std::copy_n(bgra.ptr(bgra.rows - 1 - y), rowBytes, &out[54 + rowBytes * std::size_t(y)]);
    return out;
}

// A PNG scanline: filter type 1 (Sub), then the RGB(A) bytes, each less the
// same byte of the pixel to its left.
void filterRow(const unsigned char* bgra, int cols, bool alpha, unsigned char* line) {
    const int n = alpha ? 4 : 3;
    unsigned char left[4] = {0, 0, 0, 0};
    *line++ = 1;
    for (int x = 0; x < cols; ++x, bgra += 4, line += n) {
        const unsigned char pixel[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
        for (int k = 0; k < n; ++k) {
            line[k] = static_cast<unsigned char>(pixel[k] - left[k]);
            left[k] = pixel[k];
        }
    }
}

// Rows [first, end) as one raw deflate stream, ended by the last part and
// flushed to a byte boundary by the others, so that the parts join into one.
struct DeflatedRows {
    std::vector<unsigned char> bytes;
    uLong adler = adler32(0, nullptr, 0);
    uLong length = 0;  // scanline bytes that went in
    bool ok = false;
};

DeflatedRows deflateRows(const cv::Mat& bgra, bool alpha, int first, int end, bool last) {
    DeflatedRows out;
    z_stream z{};
    // Tuned for speed: the wallpaper is rewritten every few minutes.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return out;
    const std::size_t lineBytes = 1 + std::size_t(bgra.cols) * (alpha ? 4 : 3);
    std::vector<unsigned char> line(lineBytes);
    out.bytes.resize(lineBytes * std::size_t(end - first) / 4 + 4096);
    // Runs deflate until it has taken all input and done the flush asked for.
    auto pump = [&](int flush) {
        for (;;) {
            if (z.avail_out == 0) {
                out.bytes.resize(out.bytes.size() * 2);
                z.next_out = out.bytes.data() + z.total_out;
                z.avail_out = static_cast<uInt>(out.bytes.size() - z.total_out);
            }
            const int r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) return false;
            if (flush == Z_FINISH ? r == Z_STREAM_END : z.avail_out != 0) return true;
        }
    };
    z.next_out = out.bytes.data();
    z.avail_out = static_cast<uInt>(out.bytes.size());
    bool ok = true;
    for (int y = first; y < end && ok; ++y) {
        filterRow(bgra.ptr(y), bgra.cols, alpha, line.data());
        out.adler = adler32(out.adler, line.data(), static_cast<uInt>(lineBytes));
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(lineBytes);
        ok = pump(y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.length = static_cast<uLong>(lineBytes * std::size_t(end - first));
    out.bytes.resize(z.total_out);
    deflateEnd(&z);
    out.ok = ok;
    return out;
}

void putBe(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void appendChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    putBe(out, static_cast<std::uint32_t>(data.size()));
    const auto* name = reinterpret_cast<const unsigned char*>(type);
    out.insert(out.end(), name, name + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, name, 4);
    // A null buffer would restart the sum.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    putBe(out, static_cast<std::uint32_t>(crc));
}

// libpng compresses on one thread; the picture is written at the end of a
// render, with every core idle, so the rows are compressed in two halves at
// once, joined behind one zlib header under the combined checksum.
std::vector<unsigned char> encodePng(const cv::Mat& bgra, bool alpha) {
    const int split = bgra.rows >= 64 && std::thread::hardware_concurrency() > 1 ? bgra.rows / 2 : 0;
    std::future<DeflatedRows> top;
    if (split > 0) top = std::async(std::launch::async, [&] { return deflateRows(bgra, alpha, 0, split, false); });
    const DeflatedRows bottom = deflateRows(bgra, alpha, split, bgra.rows, true);
    const DeflatedRows first = split > 0 ? top.get() : DeflatedRows{{}, adler32(0, nullptr, 0), 0, true};
    if (!first.ok || !bottom.ok) return {};

    std::vector<unsigned char> header;
    putBe(header, static_cast<std::uint32_t>(bgra.cols));
    putBe(header, static_cast<std::uint32_t>(bgra.rows));
    // 8 bits, RGB or RGBA, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<unsigned char>(alpha ? 6 : 2), 0, 0, 0});
    std::vector<unsigned char> data = {0x78, 0x01};  // zlib, 32 KiB window, fastest level
    data.reserve(2 + first.bytes.size() + bottom.bytes.size() + 4);
    data.insert(data.end(), first.bytes.begin(), first.bytes.end());
    data.insert(data.end(), bottom.bytes.begin(), bottom.bytes.end());
    putBe(data,
          static_cast<std::uint32_t>(adler32_combine(first.adler, bottom.adler, static_cast<z_off_t>(bottom.length))));

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.reserve(png.size() + data.size() + 64);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

bool writePng(const std::string& path, const cv::Mat& bgra, std::string* error) {
    // An opaque picture needs no alpha channel: a quarter less to compress.
    bool alpha = false;
    for (int y = 0; y < bgra.rows && !alpha; ++y) {
        const unsigned char* row = bgra.ptr(y);
        for (int x = 0; x < bgra.cols; ++x)
            if (row[4 * x + 3] != 0xFF) {
                alpha = true;
                break;
            }
    }
    const std::vector<unsigned char> png = encodePng(bgra, alpha);
    if (png.empty()) {
        if (error) *error = "cannot encode the image as PNG";
        return false;
    }
    return writeBytes(path, png, error);
}

bool writeJpeg(const std::string& path, const cv::Mat& bgra, std::string* error) {
    const std::unique_ptr<void, int (*)(void*)> tj(tjInitCompress(), &tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Quality 95 with 4:2:0 chroma, the look the wallpaper has always had.
    if (!tj || tjCompress2(tj.get(), bgra.ptr(), bgra.cols, static_cast<int>(bgra.step[0]), bgra.rows, TJPF_BGRA, &jpeg,
                           &size, TJSAMP_420, 95, 0) != 0) {
        if (error) *error = std::string("cannot encode the image as JPEG: ") + tjGetErrorStr2(tj.get());
        tjFree(jpeg);
        return false;
    }
    const bool ok = writeFileAtomically(path, jpeg, size, error);
    tjFree(jpeg);
    return ok;
}

}  // namespace

bool isSupportedImageFile(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

bool writeBitmapFile(const std::string& path, const cv::Mat& bgra, std::string* error) {
    return checkImage(bgra, error) && writeBytes(path, encodeBmp(bgra), error);
}

bool writeImageFile(const std::string& path, const cv::Mat& bgra, std::string* error) {
    if (!checkImage(bgra, error)) return false;
    const std::string ext = extensionOf(path);
    if (ext == ".bmp") return writeBitmapFile(path, bgra, error);
    if (ext == ".png") return writePng(path, bgra, error);
    if (ext == ".jpg" || ext == ".jpeg") return writeJpeg(path, bgra, error);
    if (error) *error = "unknown image format '" + ext + "'";
    return false;
}

}  // namespace orbiscape
