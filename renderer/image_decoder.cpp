#include "renderer/image_decoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>
#include <turbojpeg.h>

#include <cstdio>
#include <memory>

namespace orbiscape {

namespace {

// A regular file mapped read-only for the length of one decode: no copy of
// the compressed bytes.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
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

}  // namespace

cv::Mat decodeJpegFile(const std::string& path, int reduction, bool grey, int width, int height) {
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
    const int w = TJSCALED(fileWidth, scale);
    const int h = TJSCALED(fileHeight, scale);
    const bool oneChannel = grey && colourspace == TJCS_GRAY;
    cv::Mat image(h, w, oneChannel ? CV_8UC1 : CV_8UC4);
    const int format = oneChannel ? TJPF_GRAY : TJPF_BGRA;
    // Damaged data is refused even where the decoder could go on: it would
    // paint grey or garbled bands across the globe.
    if (tjDecompress2(tj.get(), file.data(), file.size(), image.data, w, static_cast<int>(image.step[0]), h, format,
                      TJFLAG_STOPONWARNING) != 0) {
        return {};
    }
    return image;
}

cv::Mat decodePngFile(const std::string& path, bool grey, int width, int height, bool* sixteenBit) {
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
    cv::Mat image(height, width, oneChannel ? CV_8UC1 : CV_8UC4);
    if (!png_image_finish_read(&png, nullptr, image.data, static_cast<png_int_32>(image.step[0]), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

}  // namespace orbiscape
