// BMP headers read before decoding: the size they announce and whether the
// pixel data they promise is there, for plain and forged files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/image/image_header.h"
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

std::string compressed(std::string bmpBytes, std::uint32_t compression) {
    putLe(bmpBytes, 30, compression, 4);
    return bmpBytes;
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
        {"forged huge", bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 16), ImageFormat::Bmp, 0x7FFFFFFF, 0x7FFFFFFF, false},
        {"forged tall", bmp(1, INT32_MIN, 32, 16), ImageFormat::Bmp, 1, 2147483648LL, false},
        {"negative width", bmp(-5, 2, 24, 64), ImageFormat::Unknown, 0, 0, false},
        // Kinds the decoder does not read are refused from the header.
        {"8-bit palette", bmp(3, 2, 8, 1032), ImageFormat::Unknown, 0, 0, false},
        {"16-bit", bmp(3, 2, 16, 16), ImageFormat::Unknown, 0, 0, false},
        {"run-length", compressed(bmp(3, 2, 24, 24), 1), ImageFormat::Unknown, 0, 0, false},
        {"bit fields", compressed(bmp(3, 2, 32, 24), 3), ImageFormat::Unknown, 0, 0, false},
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

// Only regular files are images: a FIFO (with no writer: opening it to read
// would wait for ever), a folder or a device reads as no image at once.
TEST(ImageHeader, WhatIsNotARegularFileIsNoImage) {
    test::TempDir dir;
    const auto fifo = dir.path() / "day.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder.png");
    alarm(10);  // a blocking open ends the test program instead of hanging it
    for (const std::string& path :
         {fifo.string(), (dir.path() / "folder.png").string(), std::string("/dev/zero"), std::string("/dev/null")}) {
        const ImageHeader h = readImageHeader(path);
        EXPECT_EQ(h.format, ImageFormat::Unknown) << path;
        EXPECT_FALSE(h.complete) << path;
    }
    alarm(0);
    // A real file beside them still reads.
    const auto good = dir.path() / "good.bmp";
    test::writeFile(good, bmp(4, 2, 24, 24));
    EXPECT_EQ(readImageHeader(good.string()).format, ImageFormat::Bmp);
}

}  // namespace
}  // namespace orbiscape
