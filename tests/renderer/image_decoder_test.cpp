// The texture decoders on real JPEG and PNG files: sizes at every reduction,
// grey and colour layouts, pixels against a reference decoder, and files that
// must be refused (cut short, damaged, lying about their size, too large).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/image_decoder.h"
#include "renderer/bitmap_file.h"
#include "renderer/texture_loader.h"
#include "support/image_mat.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

// Smooth gradients with a little texture: JPEG keeps them close, so any
// decoder difference beyond rounding shows.
cv::Mat scene(int width, int height) {
    // Three 8-bit channels in OpenCV's BGR order: blue climbs with x (x = 256 of 512 gives 127),
    // green with y, and red alternates 200 and 60 over 8 by 8 blocks, so there are edges for the
    // codec to keep.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / width), static_cast<uchar>(y * 255 / height),
                                              static_cast<uchar>((x / 8 + y / 8) % 2 ? 200 : 60));
    return m;
}

// Uses EXPECT because gtest's ASSERT needs a void function; a failed write is recorded and the
// path is still returned.
std::string write(const fs::path& path, const cv::Mat& image) {
    EXPECT_TRUE(cv::imwrite(path.string(), image));
    return path.string();
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Largest channel difference of a BGRA decode against a BGR reference.
double largestDifference(const cv::Mat& bgra, const cv::Mat& bgr) {
    cv::Mat colour;
    // Alpha is dropped first so both images have three channels, as absdiff needs matching types.
    cv::cvtColor(bgra, colour, cv::COLOR_BGRA2BGR);
    double largest = 0;
    cv::Mat diff;
    cv::absdiff(colour, bgr, diff);
    // reshape(1) views the three-channel differences as one channel, since minMaxLoc accepts only
    // single-channel input; the result is the maximum over every sample of every pixel.
    cv::minMaxLoc(diff.reshape(1), nullptr, &largest);
    return largest;
}

// The name becomes the instantiation's suffix; the reduction divides each side and is only ever 1,
// 2, 4 or 8.
struct ReductionCase {
    const char* name;
    int reduction;
};

class JpegReduction : public testing::TestWithParam<ReductionCase> {};

TEST_P(JpegReduction, DecodesToTheScaledSizeWithTheReferencePixels) {
    test::TempDir dir;
    const int r = GetParam().reduction;
    const std::string colour = write(dir.path() / "colour.jpg", scene(512, 256));
    // After the path come the reduction, whether the file is grey, and the full width and height
    // the file must announce; the last test shows that a wrong promised size is refused.
    const Image imageImage = decodeJpegFile(colour, r, false, 512, 256);
    const cv::Mat image = test::matOf(imageImage);
    ASSERT_EQ(image.type(), CV_8UC4);
    // Each side is divided exactly: at an eighth, 512 x 256 becomes 64 x 32.
    EXPECT_EQ(image.size(), cv::Size(512 / r, 256 / r));
    // The same library behind OpenCV's reduced reads: the pixels agree.
    const int flags[] = {cv::IMREAD_COLOR,          cv::IMREAD_REDUCED_COLOR_2, 0, cv::IMREAD_REDUCED_COLOR_4, 0, 0, 0,
                         cv::IMREAD_REDUCED_COLOR_8};
    // flags is indexed by reduction minus one; the zeros at 3, 5, 6 and 7 are never reached
    // because those reductions are not instantiated.
    const cv::Mat reference = cv::imread(colour, flags[r - 1]);
    ASSERT_EQ(reference.size(), image.size());
    // A tolerance of 1 per channel allows rounding and nothing more.
    EXPECT_LE(largestDifference(image, reference), 1);
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    // The mask marks pixels whose alpha is not 255; a JPEG carries no alpha, so the decoder must
    // fill in 255 everywhere.
    EXPECT_EQ(cv::countNonZero(channels[3] != 255), 0) << "opaque";

    cv::Mat grey;
    cv::cvtColor(scene(512, 256), grey, cv::COLOR_BGR2GRAY);
    const std::string greyFile = write(dir.path() / "grey.jpg", grey);
    // With the grey flag set, a grey file must stay one channel at every reduction instead of
    // being widened to BGRA.
    const Image gImage = decodeJpegFile(greyFile, r, true, 512, 256);
    const cv::Mat g = test::matOf(gImage);
    ASSERT_EQ(g.type(), CV_8UC1);
    EXPECT_EQ(g.size(), cv::Size(512 / r, 256 / r));
}

INSTANTIATE_TEST_SUITE_P(Scale, JpegReduction,
                         testing::Values(ReductionCase{"Full", 1}, ReductionCase{"Half", 2},
                                         ReductionCase{"Quarter", 4}, ReductionCase{"Eighth", 8}),
                         [](const testing::TestParamInfo<ReductionCase>& c) { return c.param.name; });

// A print shop's CMYK JPEG (Adobe's inverted ink, as libjpeg-turbo writes
// it): decoded to the colours its ink stands for, not refused.
TEST(ImageDecoder, CmykJpegGivesItsColours) {
    test::TempDir dir;
    const int w = 16, h = 8;
    // Inverted ink: 255 is none. Left: magenta half, yellow full, no black -> orange;
    // right: cyan full, no other ink, black half -> dark teal.
    std::vector<unsigned char> ink(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel in TJPF_CMYK order: C, M, Y, K.
            unsigned char* p = &ink[(std::size_t(y) * w + x) * 4];
            const bool left = x < w / 2;
            p[0] = left ? 255 : 0;
            p[1] = left ? 128 : 255;
            p[2] = left ? 0 : 255;
            p[3] = left ? 255 : 128;
        }
    tjhandle tj = tjInitCompress();
    ASSERT_NE(tj, nullptr);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 lets the library take w x 4 bytes a row; 4:4:4 sampling and quality 100 keep the
    // sharp colour edge from spreading toward the sample points.
    ASSERT_EQ(tjCompress2(tj, ink.data(), w, 0, h, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 100, 0), 0)
        << tjGetErrorStr2(tj);
    const fs::path file = dir.path() / "cmyk.jpg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // either decoder opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    // tjCompress2 allocated this buffer, so it is released through tjFree.
    tjFree(jpeg);
    tjDestroy(tj);

    for (const Image& decoded :
         {decodeImageFile(file.string()), decodeTextureImage(file.string(), 16384, 0, nullptr, nullptr)}) {
        const cv::Mat image = test::matOf(decoded);
        ASSERT_EQ(image.size(), cv::Size(w, h));
        ASSERT_EQ(image.type(), CV_8UC4);
        // The samples sit in row 4 at columns 2 and 13, away from the halves' border at column 8.
        // With inverted ink each channel is the ink value times K / 255: left gives R 255, G 128,
        // B 0; right gives R 0, and G and B 255 x 128 / 255 = 128. These are written below in BGRA
        // order.
        const cv::Vec4b orange = image.at<cv::Vec4b>(4, 2), teal = image.at<cv::Vec4b>(4, 13);
        EXPECT_LE(cv::norm(cv::Vec4i(orange) - cv::Vec4i(0, 128, 255, 255), cv::NORM_INF), 3) << orange;
        EXPECT_LE(cv::norm(cv::Vec4i(teal) - cv::Vec4i(128, 128, 0, 255), cv::NORM_INF), 3) << teal;
    }
}

TEST(ImageDecoder, JpegScaleOtherThanTheDecodersIsRefused) {
    test::TempDir dir;
    const std::string file = write(dir.path() / "a.jpg", scene(64, 32));
    // Only the library's own reductions are accepted: 3 and 16 give an empty image rather than
    // some nearby scale.
    EXPECT_TRUE(decodeJpegFile(file, 3, false, 64, 32).empty());
    EXPECT_TRUE(decodeJpegFile(file, 16, false, 64, 32).empty());
}

TEST(ImageDecoder, PngKeepsItsPixelsAndItsAlpha) {
    test::TempDir dir;
    const cv::Mat colour = scene(61, 33);  // odd sizes: rows are not 4-byte aligned
    const Image imageImage = decodePngFile(write(dir.path() / "c.png", colour), false, 61, 33);
    const cv::Mat image = test::matOf(imageImage);
    ASSERT_EQ(image.type(), CV_8UC4);
    // PNG is lossless, so once alpha is dropped the largest difference must be exactly 0.
    EXPECT_EQ(largestDifference(image, colour), 0);

    cv::Mat translucent;
    cv::cvtColor(colour, translucent, cv::COLOR_BGR2BGRA);
    // Column 5 becomes BGRA (10, 20, 30, 40); a decoder that premultiplied or blended by alpha
    // would change those colour bytes, and absdiff would count them.
    translucent.col(5).setTo(cv::Scalar(10, 20, 30, 40));
    const Image withAlphaImage = decodePngFile(write(dir.path() / "a.png", translucent), false, 61, 33);
    const cv::Mat withAlpha = test::matOf(withAlphaImage);
    ASSERT_EQ(withAlpha.type(), CV_8UC4);
    cv::Mat diff;
    cv::absdiff(withAlpha, translucent, diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0) << "colour and alpha as stored, not blended";

    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    // grey = true asks for one channel; the match is exact because PNG keeps the grey values as
    // stored.
    const Image gImage = decodePngFile(write(dir.path() / "g.png", grey), true, 61, 33);
    const cv::Mat g = test::matOf(gImage);
    ASSERT_EQ(g.type(), CV_8UC1);
    cv::absdiff(g, grey, diff);
    EXPECT_EQ(cv::countNonZero(diff), 0);
}

TEST(ImageDecoder, GreyPngWithAlphaComesAsColourNotBlendedIntoGarbage) {
    test::TempDir dir;
    // OpenCV writes no grey-with-alpha PNG: libpng itself does.
    std::vector<std::uint8_t> greyAlpha(8 * 8 * 2);
    // Interleaved pairs, grey 180 and alpha 90, for all 64 pixels.
    for (std::size_t i = 0; i < greyAlpha.size(); i += 2) {
        greyAlpha[i] = 180;
        greyAlpha[i + 1] = 90;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 8;
    png.height = 8;
    png.format = PNG_FORMAT_GA;
    const std::string file = (dir.path() / "ga.png").string();
    // Row stride 0 lets libpng derive it from the width and format: 8 pixels of 2 bytes, 16 bytes
    // a row.
    ASSERT_TRUE(png_image_write_to_file(&png, file.c_str(), 0, greyAlpha.data(), 0, nullptr));
    const Image imageImage = decodeTextureImage(file, 64);
    const cv::Mat image = test::matOf(imageImage);
    ASSERT_EQ(image.type(), CV_8UC4);
    // Grey is copied into all three colour channels and alpha stays 90; blending would have given
    // 180 x 90 / 255, about 63.
    EXPECT_EQ(image.at<cv::Vec4b>(3, 3), cv::Vec4b(180, 180, 180, 90));
}

TEST(ImageDecoder, SixteenBitPngIsLeftToTheCallerAndStillLoads) {
    test::TempDir dir;
    // Scalar(256 * 100, 0, 65535) is B, G, R; their high bytes are 100, 0 and 255.
    const std::string file = write(dir.path() / "deep.png", cv::Mat(8, 16, CV_16UC3, cv::Scalar(256 * 100, 0, 65535)));
    bool sixteenBit = false;
    // The direct PNG decoder gives nothing for 16-bit samples and reports this through the flag;
    // decodeTextureImage still returns BGRA for the same file.
    EXPECT_TRUE(decodePngFile(file, false, 16, 8, &sixteenBit).empty());
    EXPECT_TRUE(sixteenBit);
    const Image loadedImage = decodeTextureImage(file, 64);
    const cv::Mat loaded = test::matOf(loadedImage);
    ASSERT_EQ(loaded.type(), CV_8UC4);
    EXPECT_EQ(loaded.at<cv::Vec4b>(2, 2), cv::Vec4b(100, 0, 255, 255)) << "high bytes kept, no gamma applied";
}

TEST(ImageDecoder, BmpStillLoadsAsBgra) {
    test::TempDir dir;
    // OpenCV writes a 24-bit BMP, so the decoder must add alpha 255 to each (1, 2, 3) pixel.
    const std::string file = write(dir.path() / "b.bmp", cv::Mat(4, 6, CV_8UC3, cv::Scalar(1, 2, 3)));
    const Image imageImage = decodeTextureImage(file, 64);
    const cv::Mat image = test::matOf(imageImage);
    ASSERT_EQ(image.type(), CV_8UC4);
    EXPECT_EQ(image.at<cv::Vec4b>(1, 1), cv::Vec4b(1, 2, 3, 255));
}

// 16-bit files of every layout keep the high byte of each sample; alpha as
// stored, and grey stays one channel when asked for.
struct DeepPngCase {
    const char* name;
    cv::Mat stored;  // 16-bit, BGR(A) or grey
    int type;        // what the texture decode gives
    // The value every decoded pixel must have; for the grey case only its first component is used.
    cv::Scalar pixel;
};

class DeepPng : public testing::TestWithParam<DeepPngCase> {};

TEST_P(DeepPng, KeepsTheHighBytes) {
    test::TempDir dir;
    const DeepPngCase& c = GetParam();
    const std::string file = write(dir.path() / "deep.png", c.stored);
    const Image loadedImage = decodeTextureImage(file, 64);
    const cv::Mat loaded = test::matOf(loadedImage);
    ASSERT_EQ(loaded.type(), c.type);
    ASSERT_EQ(loaded.size(), c.stored.size());
    // Every stored pixel holds the same value, so an infinity norm of 0 against a uniform Mat
    // checks all pixels at once.
    cv::Mat expected(loaded.size(), loaded.type(), c.pixel);
    EXPECT_EQ(cv::norm(loaded, expected, cv::NORM_INF), 0);
    EXPECT_EQ(decodeImageFile(file).channels(), 4) << "the whole-picture decode is always BGRA";
}

// 256 x 10 + 255 must give 10, not 11. Scaling with rounding would give 2815 x 255 / 65535, about
// 10.95, which rounds to 11, so only keeping the high byte passes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DeepPng,
    testing::Values(DeepPngCase{"Colour", cv::Mat(5, 7, CV_16UC3, cv::Scalar(256 * 10 + 255, 256 * 20, 256 * 30 + 1)),
                                CV_8UC4, cv::Scalar(10, 20, 30, 255)},
                    DeepPngCase{"ColourAlpha",
                                cv::Mat(5, 7, CV_16UC4, cv::Scalar(256 * 10, 256 * 20, 256 * 30, 256 * 40)), CV_8UC4,
                                cv::Scalar(10, 20, 30, 40)},
                    DeepPngCase{"Grey", cv::Mat(5, 7, CV_16UC1, cv::Scalar(256 * 77 + 128)), CV_8UC1, cv::Scalar(77)}),
    [](const testing::TestParamInfo<DeepPngCase>& c) { return std::string(c.param.name); });

// The wallpaper's own 32-bit BMP reads back with its colours; the fourth byte
// of such a file is not alpha, so textures come out opaque.
TEST(ImageDecoder, OwnBitmapReadsBackOpaque) {
    test::TempDir dir;
    // The fourth byte is 9, so the check below shows it does not survive as alpha.
    cv::Mat picture(3, 5, CV_8UC4);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) picture.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(y), uchar(x), 50, 9);
    const std::string file = (dir.path() / "current.bmp").string();
    ASSERT_TRUE(writeBitmapFile(file, test::viewOf(picture)));
    cv::Mat expected = picture.clone();
    // The expected image is the written picture with only the fourth byte forced to 255.
    expected.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
    for (const Image& decoded : {decodeTextureImage(file, 64), decodeImageFile(file)}) {
        const cv::Mat back = test::matOf(decoded);
        ASSERT_EQ(back.type(), CV_8UC4);
        ASSERT_EQ(back.size(), picture.size());
        EXPECT_EQ(cv::norm(back, expected, cv::NORM_INF), 0);
    }
}

// Rows stored top first, three bytes a pixel, each row padded to four bytes.
TEST(ImageDecoder, TopDownPaddedBmpKeepsItsRows) {
    test::TempDir dir;
    const int w = 3, h = 2;
    // 54 header bytes (14 for the file header, 40 for the info header) and two rows of 12: three
    // 3-byte pixels make 9, padded to 12.
    std::string bytes(54 + 12 * h, '\0');
    // Writes v little-endian into four bytes, the byte order of these BMP fields.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Fields by offset: 2 file size, 10 start of pixel data, 14 info header size, 18 width, 22
    // height, 26 planes, 28 bits per pixel. Compression at 30 stays 0, which means uncompressed.
    put(2, std::uint32_t(bytes.size()));
    put(10, 54);
    put(14, 40);
    put(18, w);
    // A negative height marks rows stored top first; std::uint32_t(-2) stores its two's-complement
    // bytes.
    put(22, std::uint32_t(-h));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = 54 + 12 * std::size_t(y) + 3 * std::size_t(x);
            // Bytes go B, G, R, and each pixel's values encode its own row and column. Rows read
            // upside down (red 201 where 200 is due) or a padding byte taken as a pixel would show
            // at once; bytes 9 to 11 of each row stay zero.
            bytes[at] = char(10 * y + x);
            bytes[at + 1] = char(100 + x);
            bytes[at + 2] = char(200 + y);
        }
    const fs::path file = dir.path() / "top-down.bmp";
    test::writeFile(file, bytes);
    const Image imageImage = decodeTextureImage(file.string(), 64);
    const cv::Mat image = test::matOf(imageImage);
    ASSERT_EQ(image.size(), cv::Size(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(image.at<cv::Vec4b>(y, x), cv::Vec4b(uchar(10 * y + x), uchar(100 + x), uchar(200 + y), 255))
                << y << "," << x;
}

struct BadFileCase {
    const char* name;
    // The extension, so that each file's name matches its content.
    const char* ext;
    // Turns a good file's bytes into the bad file.
    std::string (*spoil)(const std::string&);
};

class RefusedFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(RefusedFile, GivesNoImage) {
    test::TempDir dir;
    const BadFileCase& c = GetParam();
    // An intact file written by OpenCV is the starting point, so each case damages one thing only.
    const std::string good = write(dir.path() / (std::string("good") + c.ext), scene(64, 32));
    const fs::path bad = dir.path() / (std::string("bad") + c.ext);
    test::writeFile(bad, c.spoil(readAll(good)));
    // Both call forms must refuse the file, with the default further arguments and with explicit
    // ones.
    EXPECT_TRUE(decodeTextureImage(bad.string(), 4096).empty());
    EXPECT_TRUE(decodeTextureImage(bad.string(), 4096, 1, nullptr, nullptr).empty());
}

// Keeps the first half of the bytes, which drops most of the pixel data in every format here.
std::string cutInHalf(const std::string& b) { return b.substr(0, b.size() / 2); }
// Drops the last two bytes: for JPEG the end-of-image marker, for the BMP two bytes of the last
// pixel row.
std::string withoutEnd(const std::string& b) { return b.substr(0, b.size() - 2); }
// The frame header's width and height (SOF0 follows the JFIF segment): the
// file announces one size and holds another.
std::string jpegSizeLie(const std::string& b) {
    std::string s = b;
    // After the SOF0 marker come two length bytes, one precision byte, then height and width, each
    // two bytes with the high byte first. sof + 5 is the height's high byte, so adding 1 announces
    // 256 more rows (32 becomes 288 for the 64 x 32 scene); without SOF0 the bytes return
    // unchanged.
    const auto sof = s.find("\xFF\xC0");
    if (sof != std::string::npos) s[sof + 5] = static_cast<char>(s[sof + 5] + 1);
    return s;
}
// Every byte of the entropy-coded data's first half replaced: no decoder gets past it.
std::string jpegTablesBroken(const std::string& b) {
    std::string s = b;
    // The DHT marker is followed by two length bytes; from dht + 4 on, 36 bytes covering the
    // table's class, id and code counts become 0xFF, so the counts fit no valid table.
    const auto dht = s.find("\xFF\xC4");
    if (dht != std::string::npos)
        for (std::size_t i = dht + 4; i < dht + 40 && i < s.size(); ++i) s[i] = '\xFF';
    return s;
}
std::string pngDataBroken(const std::string& b) {
    std::string s = b;
    // The 26 bytes after the IDAT chunk type, where the compressed stream starts, become 0x5A, and
    // the chunk's stored CRC no longer matches its data.
    const auto idat = s.find("IDAT");
    if (idat != std::string::npos)
        for (std::size_t i = idat + 4; i < idat + 30 && i < s.size(); ++i) s[i] = '\x5A';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile,
                         testing::Values(BadFileCase{"JpegCutShort", ".jpg", cutInHalf},
                                         BadFileCase{"JpegWithoutEnd", ".jpg", withoutEnd},
                                         BadFileCase{"JpegLyingAboutItsSize", ".jpg", jpegSizeLie},
                                         BadFileCase{"JpegTablesBroken", ".jpg", jpegTablesBroken},
                                         BadFileCase{"PngCutShort", ".png", cutInHalf},
                                         BadFileCase{"PngDataBroken", ".png", pngDataBroken},
                                         BadFileCase{"BmpCutShort", ".bmp", withoutEnd}),
                         [](const testing::TestParamInfo<BadFileCase>& c) { return c.param.name; });

TEST(ImageDecoder, DamagedSixteenBitPngIsRefused) {
    test::TempDir dir;
    // Uniform 16-bit samples send this file down the caller's 16-bit path, so the same damage is
    // checked there as well.
    const std::string good = write(dir.path() / "deep.png", cv::Mat(32, 64, CV_16UC3, cv::Scalar(1000, 2000, 3000)));
    const fs::path bad = dir.path() / "bad.png";
    test::writeFile(bad, pngDataBroken(readAll(good)));
    // The undamaged file loads, so the refusals below come from the damage alone.
    EXPECT_FALSE(decodeTextureImage(good, 4096).empty());
    EXPECT_TRUE(decodeTextureImage(bad.string(), 4096).empty());
    EXPECT_TRUE(decodeImageFile(bad.string()).empty());
}

TEST(ImageDecoder, OversizedFileIsRefusedBeforeAnyDecoding) {
    test::TempDir dir;
    // A real, whole 16384 x 8 JPEG: small on disk, over the side limit given.
    const std::string wide = write(dir.path() / "wide.jpg", cv::Mat(8, 16384, CV_8UC3, cv::Scalar(9, 9, 9)));
    EXPECT_TRUE(decodeTextureImage(wide, 8192).empty());
    // The same 16384-wide file is refused at a limit of 8192 and loads at exactly 16384: a side
    // equal to the limit is allowed.
    EXPECT_FALSE(decodeTextureImage(wide, 16384).empty());

    // A header announcing 60000 x 60000 on a tiny file: refused from the
    // header alone (decoding it would take 14 GB).
    std::string forged = readAll(write(dir.path() / "small.jpg", scene(16, 16)));
    const auto sof = forged.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Overwrites the height and then the width, each high byte first, from sof + 5 on.
    forged[sof + 5] = '\xEA';
    forged[sof + 6] = '\x60';
    forged[sof + 7] = '\xEA';
    forged[sof + 8] = '\x60';
    test::writeFile(dir.path() / "forged.jpg", forged);
    // 1 << 20 is 1048576, far above 60000, so this refusal does not come from the per-side limit.
    EXPECT_TRUE(decodeTextureImage((dir.path() / "forged.jpg").string(), 1 << 20).empty());
    // The decoder itself checks the size it was promised.
    EXPECT_TRUE(decodeJpegFile((dir.path() / "small.jpg").string(), 1, false, 32, 16).empty());
}

}  // namespace
}  // namespace orbiscape
