/*
 * Encodes an 8-bit, four-channel BGRA image as BMP, PNG or JPEG, picked by the lower-cased file
 * extension, and passes the finished bytes to writeFileAtomically. Each format is encoded fully in
 * memory first, so a failed encode never reaches the disk. writeImageFile checks the image, then
 * dispatches. PNG goes through libpng, using a setjmp-guarded helper and a callback that appends
 * to a vector. JPEG goes through TurboJPEG, and BMP through a header built by hand.
 */
#include "renderer/bitmap_file.h"

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/os/atomic_file.h"

namespace orbiscape {

namespace {

std::string extensionOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower-cases byte by byte, so "Wall.PNG" and "wall.png" both give ".png"; a path with no
    // extension gives an empty string.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Sets the error text only when the caller gave somewhere to put it; callers stop on false before
// any encoding.
bool checkImage(ConstImageView bgra, std::string* error) {
    if (bgra.empty() || bgra.channels() != 4) {
        if (error) *error = "not an 8-bit image with four channels";
        return false;
    }
    return true;
}

void putLe(unsigned char* at, std::uint32_t value, int bytes) {
    // Writes the low byte first (little-endian): value 62 with bytes 4 gives 3E 00 00 00, and with
    // bytes 2 only the low two bytes are written.
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

// 54 bytes of header (BITMAPFILEHEADER, BITMAPINFOHEADER), then the rows
// bottom first, four bytes a pixel: no row padding.
std::vector<unsigned char> encodeBmp(ConstImageView bgra) {
    const std::size_t rowBytes = std::size_t(bgra.width()) * 4;
    // Four bytes a pixel already keep every row a multiple of four, so no padding is added: a 2 x
    // 1 image gives 54 + 8 = 62 bytes.
    const std::size_t total = 54 + rowBytes * std::size_t(bgra.height());
    // Zero-filled, so the header fields left unset (compression, image size, resolution, palette
    // counts) stay 0, which in BMP means uncompressed rows.
    std::vector<unsigned char> out(total, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(&out[2], static_cast<std::uint32_t>(total), 4);
    // Pixel data offset 54, then the 40-byte info header size, width, height, one plane and 32
    // bits a pixel.
    putLe(&out[10], 54, 4);
    putLe(&out[14], 40, 4);
    putLe(&out[18], static_cast<std::uint32_t>(bgra.width()), 4);
    putLe(&out[22], static_cast<std::uint32_t>(bgra.height()), 4);  // positive: bottom row first
    putLe(&out[26], 1, 2);
    putLe(&out[28], 32, 2);
    for (int y = 0; y < bgra.height(); ++y)
        std::copy_n(bgra.row(bgra.height() - 1 - y), rowBytes, &out[54 + rowBytes * std::size_t(y)]);
    return out;
}

// What a PNG encode fills; it lives outside the function that calls setjmp,
// so nothing it holds is lost to a longjmp.
struct PngOutput {
    std::vector<unsigned char> bytes;
    std::vector<png_const_bytep> rows;
};

// Failures are reported through the caller's error text, not on stderr.
[[noreturn]] void quietPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietPngWarning(png_structp, png_const_charp) {}

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}

bool encodePngInto(png_structp png, png_infop info, ConstImageView bgra, bool alpha, PngOutput& out) {
    // setjmp returns nonzero when quietPngError longjmps back here, so any libpng failure becomes
    // false; out belongs to the caller, so its vectors survive the jump.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(bgra.width()), png_uint_32(bgra.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // Tuned for speed: the wallpaper is rewritten every few minutes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // The image rows are BGRA; png_set_bgr makes libpng take them in that order while storing RGB.
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // on writing: the fourth byte is dropped
    out.rows.resize(std::size_t(bgra.height()));
    // PNG rows are top first, so the row pointers follow the image as it is, unlike the flipped
    // BMP.
    for (int y = 0; y < bgra.height(); ++y) out.rows[std::size_t(y)] = bgra.row(y);
    png_write_image(png, const_cast<png_bytepp>(out.rows.data()));
    png_write_end(png, nullptr);
    return true;
}

bool writePng(const std::string& path, ConstImageView bgra, std::string* error) {
    // An opaque picture needs no alpha channel: a quarter less to compress.
    bool alpha = false;
    // Stops at the first pixel whose alpha is not 0xFF: the inner break ends the row, and the
    // outer condition ends the scan.
    for (int y = 0; y < bgra.height() && !alpha; ++y) {
        const unsigned char* row = bgra.row(y);
        for (int x = 0; x < bgra.width(); ++x)
            if (row[4 * x + 3] != 0xFF) {
                alpha = true;
                break;
            }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngOutput out;
    // A failed png_create_write_struct also leaves info null, so ok is false and the encoder is
    // never called.
    const bool ok = info && encodePngInto(png, info, bgra, alpha, out);
    // Runs on success and on failure, before the file is written.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) {
        if (error) *error = "cannot encode the image as PNG";
        return false;
    }
    return writeBytes(path, out.bytes, error);
}

bool writeJpeg(const std::string& path, ConstImageView bgra, std::string* error) {
    const std::unique_ptr<void, int (*)(void*)> tj(tjInitCompress(), &tjDestroy);
    // jpeg starts null, so tjCompress2 allocates the output buffer itself and size receives its
    // length. The view's stride is passed as the pitch, so padded rows are read correctly.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Quality 95 with 4:2:0 chroma, the look the wallpaper has always had.
    if (!tj || tjCompress2(tj.get(), bgra.data(), bgra.width(), static_cast<int>(bgra.stride()), bgra.height(),
                           TJPF_BGRA, &jpeg, &size, TJSAMP_420, 95, 0) != 0) {
        if (error) *error = std::string("cannot encode the image as JPEG: ") + tjGetErrorStr2(tj.get());
        tjFree(jpeg);
        return false;
    }
    const bool ok = writeFileAtomically(path, jpeg, size, error);
    // The compressed buffer is freed whether or not the write succeeded.
    tjFree(jpeg);
    return ok;
}

}  // namespace

bool isSupportedImageFile(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

bool writeBitmapFile(const std::string& path, ConstImageView bgra, std::string* error) {
    return checkImage(bgra, error) && writeBytes(path, encodeBmp(bgra), error);
}

bool writeImageFile(const std::string& path, ConstImageView bgra, std::string* error) {
    // The image is checked before the extension, so an empty image with an unknown extension
    // reports the image error, not the format error.
    if (!checkImage(bgra, error)) return false;
    const std::string ext = extensionOf(path);
    if (ext == ".bmp") return writeBitmapFile(path, bgra, error);
    if (ext == ".png") return writePng(path, bgra, error);
    if (ext == ".jpg" || ext == ".jpeg") return writeJpeg(path, bgra, error);
    if (error) *error = "unknown image format '" + ext + "'";
    return false;
}

}  // namespace orbiscape
