#include "platform/image/image_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orbiscape {

namespace {

// Random access to the bytes of a file or of a buffer already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    std::int64_t size() const { return size_; }
    // Reads n bytes at offset; false when the source is shorter.
    bool read(std::int64_t offset, std::uint8_t* out, std::int64_t n) {
        if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
        return readAt(offset, out, n);
    }

protected:
    virtual bool readAt(std::int64_t offset, std::uint8_t* out, std::int64_t n) = 0;
    std::int64_t size_ = 0;
};

// Only regular files: opened without blocking, so that a FIFO or a device
// given as an image reads as empty instead of hanging.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::int64_t>(st.st_size);
    }
    ~FileBytes() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

private:
    bool readAt(std::int64_t offset, std::uint8_t* out, std::int64_t n) override {
        while (n > 0) {
            const ssize_t got = ::pread(fd_, out, static_cast<std::size_t>(n), offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            offset += got;
            n -= got;
        }
        return true;
    }

    int fd_ = -1;
};

class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) { size_ = static_cast<std::int64_t>(bytes.size()); }

private:
    bool readAt(std::int64_t offset, std::uint8_t* out, std::int64_t n) override {
        if (n > 0) std::memcpy(out, bytes_.data() + offset, static_cast<std::size_t>(n));
        return true;
    }

    std::string_view bytes_;
};

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
std::uint32_t le16(const std::uint8_t* p) { return (std::uint32_t(p[1]) << 8) | p[0]; }
std::uint32_t le32(const std::uint8_t* p) { return (le16(p + 2) << 16) | le16(p); }

// The tail of the file, up to n bytes.
std::vector<std::uint8_t> tail(ByteSource& file, std::int64_t n) {
    n = std::min(n, file.size());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (!file.read(file.size() - n, bytes.data(), n)) bytes.clear();
    return bytes;
}

// Offset just past the entropy-coded data that starts at pos: the next marker
// other than a stuffed 0xFF 0x00 or a restart marker. -1 when the file ends first.
std::int64_t skipEntropyData(ByteSource& file, std::int64_t pos) {
    std::vector<std::uint8_t> chunk(64 * 1024);
    while (pos < file.size()) {
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), file.size() - pos);
        if (!file.read(pos, chunk.data(), n)) return -1;
        for (std::int64_t i = 0; i + 1 < n; ++i) {
            if (chunk[i] != 0xFF) continue;
            const std::uint8_t next = chunk[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) continue;
            return pos + i;
        }
        pos += n > 1 ? n - 1 : n;  // a marker may straddle two chunks
    }
    return -1;
}

// Walks the segments: the frame header gives the size, and the file is whole
// when the end-of-image marker is reached through every scan. Thumbnails
// inside application segments and data appended after the end do not count.
ImageHeader readJpeg(ByteSource& file) {
    ImageHeader h;
    std::int64_t pos = 2;
    for (;;) {
        std::uint8_t m[2];
        if (!file.read(pos, m, 2) || m[0] != 0xFF) return h.format == ImageFormat::Jpeg ? h : ImageHeader{};
        if (m[1] == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        const std::uint8_t marker = m[1];
        if (marker == 0xD9) {
            h.complete = h.format == ImageFormat::Jpeg;
            return h.complete ? h : ImageHeader{};
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        std::uint8_t len[2];
        if (!file.read(pos, len, 2) || be16(len) < 2) return h.format == ImageFormat::Jpeg ? h : ImageHeader{};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && h.format == ImageFormat::Unknown) {
            std::uint8_t sof[6];
            if (be16(len) < 8 || !file.read(pos + 2, sof, 6)) return {};
            h.height = be16(sof + 1);
            h.width = be16(sof + 3);
            h.channels = sof[5] == 1 ? 1 : 3;
            h.format = ImageFormat::Jpeg;
        }
        pos += be16(len);
        if (marker == 0xDA) {  // a scan: its coded data follows the header
            if (h.format != ImageFormat::Jpeg) return {};
            pos = skipEntropyData(file, pos);
            if (pos < 0) return h;
        }
    }
}

ImageHeader readPng(ByteSource& file) {
    ImageHeader h;
    std::uint8_t ihdr[16];
    if (!file.read(8, ihdr, 16) || be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return h;
    h.format = ImageFormat::Png;
    h.width = be32(ihdr + 8);
    h.height = be32(ihdr + 12);
    std::uint8_t colourType = 0;
    if (!file.read(25, &colourType, 1)) return {};
    h.channels = colourType == 0 || colourType == 4 ? 1 : 3;  // grey, grey with alpha
    const std::vector<std::uint8_t> end = tail(file, 12);
    h.complete = end.size() == 12 && std::memcmp(end.data() + 4, "IEND", 4) == 0;
    return h;
}

// Only the BMPs the decoder reads count as BMP: 24 or 32 bits per pixel in
// plain rows under a 40-byte (or later) info header. Palettes, run-length
// data and the old 12-byte header are refused here, before any decoding.
ImageHeader readBmp(ByteSource& file) {
    ImageHeader h;
    std::uint8_t head[34];
    if (!file.read(0, head, 34)) return h;
    const std::uint32_t dataOffset = le32(head + 10);
    const std::uint32_t infoSize = le32(head + 14);
    const std::int64_t bits = le16(head + 28);
    const std::uint32_t compression = le32(head + 30);
    if (infoSize < 40 || (bits != 24 && bits != 32) || compression != 0) return h;
    h.width = static_cast<std::int32_t>(le32(head + 18));
    h.height = static_cast<std::int32_t>(le32(head + 22));
    if (h.height < 0) h.height = -h.height;  // top-down rows
    if (h.width < 0) return {};              // damaged: no size to report
    h.format = ImageFormat::Bmp;
    const std::int64_t rowBytes = ((h.width * bits + 31) / 32) * 4;
    const std::int64_t pixelBytes = file.size() - std::int64_t(dataOffset);
    // Divided rather than multiplied: a forged size overflows the product.
    h.complete = pixelBytes >= 0 && (h.height == 0 || rowBytes <= pixelBytes / h.height);
    return h;
}

ImageHeader readHeader(ByteSource& file) {
    std::array<std::uint8_t, 8> magic{};
    if (!file.read(0, magic.data(), 8)) return {};
    if (magic[0] == 0xFF && magic[1] == 0xD8) return readJpeg(file);
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(magic.data(), kPng, 8) == 0) return readPng(file);
    if (magic[0] == 'B' && magic[1] == 'M') return readBmp(file);
    return {};
}

}  // namespace

bool isAcceptableImage(const ImageHeader& header, std::int64_t maxWidth, std::int64_t maxHeight) {
    return header.format != ImageFormat::Unknown && header.complete && header.width > 0 && header.height > 0 &&
           header.width <= maxWidth && header.height <= maxHeight;
}

ImageHeader readImageHeader(const std::string& path) {
    FileBytes file(path);
    return readHeader(file);
}

ImageHeader readImageHeaderFromBytes(std::string_view bytes) {
    MemoryBytes source(bytes);
    return readHeader(source);
}

}  // namespace orbiscape
