// BMP headers read before decoding: the size they announce and whether the
// pixel data they promise is there, for plain and forged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "renderer/image_header.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

void putLe(std::string& out, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A BMP with a 40-byte info header and `pixelBytes` bytes of pixel data.
std::string bmp(std::int32_t width, std::int32_t height, int bits, std::size_t pixelBytes) {
    std::string out(54 + pixelBytes, '\0');
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    putLe(out, 10, 54, 4);
    putLe(out, 14, 40, 4);
    putLe(out, 18, static_cast<std::uint32_t>(width), 4);
    putLe(out, 22, static_cast<std::uint32_t>(height), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, static_cast<std::uint32_t>(bits), 2);
    return out;
}

TEST(ImageHeader, BmpSizeAndCompleteness) {
    struct Case {
        const char* name;
        std::string bytes;
        ImageFormat format;
        std::int64_t width, height;
        bool complete;
    } cases[] = {
        // 3 pixels of 3 bytes make 9, padded to 12 per row.
        {"whole", bmp(3, 2, 24, 24), ImageFormat::Bmp, 3, 2, true},
        {"one byte short", bmp(3, 2, 24, 23), ImageFormat::Bmp, 3, 2, false},
        {"top-down rows", bmp(3, -2, 24, 24), ImageFormat::Bmp, 3, 2, true},
        // Row size times height overflows 64 bits when multiplied.
        {"forged huge", bmp(0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, 16), ImageFormat::Bmp, 0x7FFFFFFF, 0x7FFFFFFF, false},
        {"forged tall", bmp(1, INT32_MIN, 32, 16), ImageFormat::Bmp, 1, 2147483648LL, false},
        {"negative width", bmp(-5, 2, 24, 64), ImageFormat::Unknown, 0, 0, false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / (std::string(c.name) + ".bmp");
        test::writeFile(file, c.bytes);
        for (const ImageHeader& h : {readImageHeaderFromBytes(c.bytes), readImageHeader(file.string())}) {
            EXPECT_EQ(h.format, c.format);
            EXPECT_EQ(h.width, c.width);
            EXPECT_EQ(h.height, c.height);
            EXPECT_EQ(h.complete, c.complete);
        }
    }
}

}  // namespace
}  // namespace orbiscape
