/*
 * Decodes JPEG, PNG and BMP files to 8-bit BGRA or single-channel grey Images, each decoder
 * refusing a file whose size differs from the width and height it was given. decodeImageFile reads
 * the header first, applies isAcceptableImage, then passes the header's size to the matching
 * decoder. For PNG it tries the simplified libpng reader and, when that reports 16-bit samples,
 * reads again with the low-level API through readDeepPng. Every failure yields an empty Image
 * rather than an exception or output on stderr. JPEG and BMP bytes come from a read-only mapping
 * that MappedFile holds for one call.
 */
#include "platform/image/image_decoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/image/image_header.h"

namespace orbiscape {

namespace {

// A regular file mapped read-only for the length of one decode: no copy of
// the compressed bytes.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        // Opened without blocking so a FIFO does not stall the open; any failure leaves data null,
        // which callers test.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // Only a non-empty regular file is mapped. The descriptor is closed right after, and
            // the mapping stays until munmap.
            void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const unsigned char*>(p);
                size_ = static_cast<std::size_t>(st.st_size);
                ::madvise(p, size_, MADV_SEQUENTIAL);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// What a deep PNG decode fills; it lives outside the function that calls
// setjmp, so nothing it holds is lost to a longjmp.
struct DeepPng {
    Image image;
    std::vector<png_bytep> rows;
};

// Damaged files are answered by an empty result, not by lines on stderr.
[[noreturn]] void quietPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietPngWarning(png_structp, png_const_charp) {}

bool readDeepPng(png_structp png, png_infop info, std::FILE* file, bool grey, int width, int height, DeepPng& out) {
    // setjmp returns nonzero when quietPngError jumps back from inside libpng, so any libpng
    // failure below becomes a false return.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    // A file whose size differs from the one the caller passed is refused before any pixels are
    // read.
    if (png_get_image_width(png, info) != png_uint_32(width) || png_get_image_height(png, info) != png_uint_32(height))
        return false;
    const int colourType = png_get_color_type(png, info);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    const bool oneChannel = grey && !alpha && !(colourType & PNG_COLOR_MASK_COLOR);
    // 16-bit samples keep their high byte, palettes and low-bit grey expand to 8-bit samples, and
    // tRNS becomes an alpha channel.
    png_set_strip_16(png);
    png_set_expand(png);
    // Everything else becomes BGRA: grey spreads to three colours, the order is reversed, and 0xFF
    // alpha is added after each pixel when the file has none.
    if (!oneChannel) {
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Lets png_read_image run every interlace pass into the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.image = Image::forOverwrite(width, height, oneChannel ? 1 : 4);
    // The transforms must give exactly 1 or 4 bytes per pixel; otherwise libpng would write past
    // the end of a row.
    if (png_get_rowbytes(png, info) != out.image.stride()) return false;
    out.rows.resize(std::size_t(height));
    for (int y = 0; y < height; ++y) out.rows[std::size_t(y)] = out.image.row(y);
    png_read_image(png, out.rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

Image decodeJpegFile(const std::string& path, int reduction, bool grey, int width, int height) {
    // Other factors are refused.
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8) return {};
    const MappedFile file(path);
    if (!file.data()) return {};
    const std::unique_ptr<void, TjDeleter> tj(tjInitDecompress());
    if (!tj) return {};
    int fileWidth = 0, fileHeight = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.get(), file.data(), file.size(), &fileWidth, &fileHeight, &subsampling, &colourspace) !=
        0) {
        return {};
    }
    // The decoder must agree with the header that was checked before.
    if (fileWidth != width || fileHeight != height) return {};
    const tjscalingfactor scale{1, reduction};
    // TJSCALED rounds up: a 1001-pixel side at reduction 8 becomes 126.
    const int w = TJSCALED(fileWidth, scale);
    const int h = TJSCALED(fileHeight, scale);
    // Grey files still decode to BGRA unless one channel is asked for.
    const bool oneChannel = grey && colourspace == TJCS_GRAY;
    // The decoder gives ink as it is stored and leaves the colours to us.
    const bool ink = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    Image image = Image::forOverwrite(w, h, oneChannel ? 1 : 4);
    const int format = oneChannel ? TJPF_GRAY : ink ? TJPF_CMYK : TJPF_BGRA;
    // Damaged data is refused even where the decoder could go on: it would
    // paint grey or garbled bands across the globe.
    if (tjDecompress2(tj.get(), file.data(), file.size(), image.data(), w, static_cast<int>(image.stride()), h, format,
                      TJFLAG_STOPONWARNING) != 0) {
        return {};
    }
    if (ink) {
        // Stored inverted, as Adobe writes it (255 is no ink): red = C x K / 255,
        // and so on; in place, pixel by pixel.
        for (int y = 0; y < h; ++y) {
            unsigned char* p = image.row(y);
            for (int x = 0; x < w; ++x, p += 4) {
                // All four bytes are read before any is written, so the pixel can be replaced in
                // place. Example: c 255, m 0, yellow 128, k 255 gives red 255, green 0, blue 128.
                const unsigned c = p[0], m = p[1], yellow = p[2], k = p[3];
                p[0] = static_cast<unsigned char>((yellow * k + 127) / 255);
                p[1] = static_cast<unsigned char>((m * k + 127) / 255);
                p[2] = static_cast<unsigned char>((c * k + 127) / 255);
                p[3] = 0xFF;
            }
        }
    }
    return image;
}

Image decodePngFile(const std::string& path, bool grey, int width, int height, bool* sixteenBit) {
    // Cleared first, so only the 16-bit path below reports true.
    if (sixteenBit) *sixteenBit = false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    // 16-bit samples would be taken as linear light and re-encoded.
    if (png.format & PNG_FORMAT_FLAG_LINEAR) {
        if (sixteenBit) *sixteenBit = true;
        png_image_free(&png);
        return {};
    }
    if (static_cast<int>(png.width) != width || static_cast<int>(png.height) != height) {
        png_image_free(&png);
        return {};
    }
    // Grey with alpha stays BGRA: dropping the alpha here would blend it
    // into the buffer.
    const bool oneChannel = grey && !(png.format & PNG_FORMAT_FLAG_ALPHA);
    png.format = oneChannel ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    Image image = Image::forOverwrite(width, height, oneChannel ? 1 : 4);
    if (!png_image_finish_read(&png, nullptr, image.data(), static_cast<png_int_32>(image.stride()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

Image decodeDeepPngFile(const std::string& path, bool grey, int width, int height) {
    // The "e" in the mode is glibc's close-on-exec flag.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    DeepPng out;
    const bool ok = info && readDeepPng(png, info, file.get(), grey, width, height, out);
    // Frees both structures; info is passed only when it was created.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok ? std::move(out.image) : Image();
}

Image decodeBmpFile(const std::string& path, int width, int height) {
    const MappedFile file(path);
    const unsigned char* d = file.data();
    // 54 bytes cover the 14-byte file header and the 40-byte info header read below.
    if (!d || file.size() < 54 || d[0] != 'B' || d[1] != 'M' || width <= 0 || height <= 0) return {};
    const std::uint32_t dataOffset = le32(d + 10);
    const std::uint32_t infoSize = le32(d + 14);
    const auto fileWidth = static_cast<std::int32_t>(le32(d + 18));
    // 64-bit, so negating the most negative 32-bit height cannot overflow.
    const std::int64_t fileHeight = static_cast<std::int32_t>(le32(d + 22));
    const int bits = d[28] | d[29] << 8;
    const std::uint32_t compression = le32(d + 30);
    if (infoSize < 40 || (bits != 24 && bits != 32) || compression != 0) return {};
    // A positive height stores the bottom row first.
    const bool bottomUp = fileHeight > 0;
    if (fileWidth != width || (bottomUp ? fileHeight : -fileHeight) != height) return {};
    const std::size_t pixelBytes = std::size_t(bits / 8);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
    const std::size_t rowBytes = (std::size_t(width) * pixelBytes + 3) / 4 * 4;
    // The bytes after dataOffset are divided by the row size rather than height multiplied by it,
    // so a forged height cannot overflow; the file must hold height full rows.
    if (dataOffset < 54 || dataOffset > file.size() || (file.size() - dataOffset) / rowBytes < std::size_t(height))
        return {};
    Image image = Image::forOverwrite(width, height, 4);
    for (int y = 0; y < height; ++y) {
        // In bottom-up files, output row y is read from file row height-1-y.
        const unsigned char* in = d + dataOffset + rowBytes * std::size_t(bottomUp ? height - 1 - y : y);
        unsigned char* out = image.row(y);
        for (int x = 0; x < width; ++x, in += pixelBytes, out += 4) {
            // BMP stores blue, green, red already, so the bytes copy straight; the fourth byte of
            // a 32-bit pixel is ignored and alpha is set opaque.
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    }
    return image;
}

Image decodeImageFile(const std::string& path, std::int64_t maxWidth, std::int64_t maxHeight) {
    const ImageHeader header = readImageHeader(path);
    if (!isAcceptableImage(header, maxWidth, maxHeight)) return {};
    const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
    switch (header.format) {
    case ImageFormat::Jpeg: return decodeJpegFile(path, 1, false, w, h);
    case ImageFormat::Png: {
        bool deep = false;
        Image image = decodePngFile(path, false, w, h, &deep);
        // Only when the simplified reader reports 16-bit samples is the file read a second time by
        // the low-level path.
        return deep ? decodeDeepPngFile(path, false, w, h) : image;
    }
    case ImageFormat::Bmp: return decodeBmpFile(path, w, h);
    case ImageFormat::Unknown: break;
    }
    return {};
}

}  // namespace orbiscape
