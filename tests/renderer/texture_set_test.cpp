// Texture loading on a real Mesa context: what reaches the GPU, the reload
// rules of the set, the unit bindings and refused files.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/image/image_header.h"
#include "renderer/texture_loader.h"
#include "renderer/texture_set.h"
#include "support/gl_test_context.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;

// Every pixel differs from its neighbours, so a sheared or flipped row shows.
cv::Mat pattern(int width, int height) {
    // The channel values wrap past 255 by the `uchar` casts; what matters is that neighbouring
    // pixels differ, not which values they take.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 7 + y * 3), static_cast<uchar>(x * 13 + y * 29),
                                              static_cast<uchar>(y * 41 + 5));
        }
    }
    return m;
}

std::vector<uchar> encoded(const char* ext, const cv::Mat& image) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(ext, image, bytes));
    return bytes;
}

void writeBytes(const fs::path& file, const std::vector<uchar>& bytes) {
    test::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

// Level 0 of a texture, rows as stored (row 0 first), BGR.
cv::Mat readTexture(GLuint name) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    cv::Mat m(h, w, CV_8UC3);
    // Rows of 3 × width bytes are often not a multiple of 4; with the default pack alignment of 4,
    // GL would pad each row and the cv::Mat would read sheared rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (w > 0 && h > 0) glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, m.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return m;
}

// What a shader sees: the texture drawn 1:1 with fixed-function texturing into
// the framebuffer, read back as BGR, top row first.
cv::Mat sampled(test::GlTestContext& gl, GLuint name, int width, int height) {
    // An empty Mat means the framebuffer could not be set up, and the comparisons that use it will
    // fail.
    if (!gl.bindFramebuffer(width, height)) return {};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The texture coordinates are flipped against the vertices, so texture row 0 is drawn at the
    // top of the framebuffer.
    glBegin(GL_QUADS);  // texture row 0 at the top
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::vector<std::uint8_t> rgba = gl.readPixels();
    // This Mat only wraps `rgba` and does not own it; cvtColor writes a new buffer, so the
    // returned image does not depend on `rgba`.
    cv::Mat m(height, width, CV_8UC4, const_cast<std::uint8_t*>(rgba.data()));
    cv::Mat bgr;
    cv::cvtColor(m, bgr, cv::COLOR_RGBA2BGR);
    // Flipped vertically so that row 0 of the returned image is the top row, as promised above.
    cv::flip(bgr, bgr, 0);
    return bgr;
}

cv::Vec3b centre(GLuint name) {
    const cv::Mat m = readTexture(name);
    // A missing texture reads as an empty Mat and gives an all-zero texel, which matches no colour
    // the tests paint.
    return m.empty() ? cv::Vec3b() : m.at<cv::Vec3b>(m.rows / 2, m.cols / 2);
}

std::int64_t mtimeOf(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    // Nanoseconds since the epoch, in the form the tests store in cloudsTime. If stat fails, the
    // zeroed struct gives 0.
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class TextureTest : public ::testing::Test {
protected:
    // Asserting in SetUp stops each test here when there is no context, before any GL call.
    void SetUp() override { ASSERT_TRUE(gl.ok()) << "no EGL context on this machine"; }
    fs::path file(const std::string& name) const { return dir.path() / name; }

    test::GlTestContext gl;
    test::TempDir dir;
    LogCapture log;
};

TEST_F(TextureTest, UploadKeepsEveryRowWhateverTheWidth) {
    // Most of these widths make 3 × width bytes a row length that is not a multiple of 4, so any
    // row padding or shear shows up; 64 is the aligned control.
    for (int width : {1, 2, 3, 5, 6, 7, 13, 64}) {
        for (int height : {1, 3, 4}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            const cv::Mat source = pattern(width, height);
            const fs::path path = file("p" + std::to_string(width) + "x" + std::to_string(height) + ".png");
            ASSERT_TRUE(cv::imwrite(path.string(), source));
            GLuint name = 0;
            ASSERT_TRUE(loadTexture(TextureFormat::Plain, path.string(), name, false));
            ASSERT_NE(name, 0u);
            const cv::Mat got = readTexture(name);
            ASSERT_EQ(got.size(), source.size());
            EXPECT_EQ(cv::norm(got, source, cv::NORM_INF), 0.0);  // file top is texture row 0
            glDeleteTextures(1, &name);
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureTest, GreyFilesSampleAsGreyFromOneChannel) {
    for (const char* ext : {".png", ".jpg"}) {
        for (int width : {5, 64}) {
            SCOPED_TRACE(std::string(ext) + " " + std::to_string(width));
            cv::Mat grey;
            // The green channel of the pattern becomes a one-channel image, so the files are
            // written as grey.
            cv::extractChannel(pattern(width, 3), grey, 1);
            const fs::path path = file("grey" + std::to_string(width) + ext);
            ASSERT_TRUE(cv::imwrite(path.string(), grey, {cv::IMWRITE_JPEG_QUALITY, 100}));
            const cv::Mat decoded = cv::imread(path.string(), cv::IMREAD_COLOR);  // as RGB it would sample so
            GLuint name = 0;
            ASSERT_TRUE(loadTexture(TextureFormat::Compressed, path.string(), name, false));
            glBindTexture(GL_TEXTURE_2D, name);
            GLint luminanceBits = 0, redBits = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminanceBits);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &redBits);
            glBindTexture(GL_TEXTURE_2D, 0);
            // A luminance format with no red bits shows the grey file was uploaded as one channel
            // that samples into all three colours.
            EXPECT_GT(luminanceBits, 0);
            EXPECT_EQ(redBits, 0);
            // Allows off-by-one rounding between the GL sampler and OpenCV's grey-to-BGR decode.
            EXPECT_LE(cv::norm(sampled(gl, name, width, 3), decoded, cv::NORM_INF), 1.0);
            glDeleteTextures(1, &name);
        }
    }
}

TEST_F(TextureTest, CompressedChoiceAvoidsSoftwareCompression) {
    const fs::path path = file("day.png");
    const cv::Mat source = pattern(64, 32);
    ASSERT_TRUE(cv::imwrite(path.string(), source));
    GLuint name = 0;
    ASSERT_TRUE(loadTexture(TextureFormat::Compressed, path.string(), name, false));
    glBindTexture(GL_TEXTURE_2D, name);
    GLint compressed = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Compression happens only on a hardware renderer; on the software one the upload stays
    // uncompressed and must match the source exactly.
    EXPECT_EQ(compressed != 0, !softwareRenderer());
    if (softwareRenderer()) {
        EXPECT_EQ(cv::norm(readTexture(name), source, cv::NORM_INF), 0.0);
    }
    glDeleteTextures(1, &name);
}

TEST_F(TextureTest, MaskKeepsItsRedChannel) {
    cv::Mat source(8, 32, CV_8UC3);
    // Red (BGR index 2) rises by 8 per column while green falls, so the red-only texture is shown
    // to take red and not another channel.
    for (int x = 0; x < 32; ++x) source.col(x).setTo(cv::Scalar(77, 255 - x * 8, x * 8));
    const fs::path path = file("mask.png");
    ASSERT_TRUE(cv::imwrite(path.string(), source));
    GLuint name = 0;
    ASSERT_TRUE(loadTexture(TextureFormat::RedOnly, path.string(), name, false));
    glBindTexture(GL_TEXTURE_2D, name);
    cv::Mat red(8, 32, CV_8UC1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, red.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    cv::Mat sourceRed;
    cv::extractChannel(source, sourceRed, 2);
    EXPECT_EQ(cv::norm(red, sourceRed, cv::NORM_INF), 0.0);
    glDeleteTextures(1, &name);
}

TEST_F(TextureTest, MipmapsFillTheChain) {
    const fs::path path = file("m.png");
    ASSERT_TRUE(cv::imwrite(path.string(), cv::Mat(16, 32, CV_8UC3, cv::Scalar(10, 200, 90))));
    GLuint name = 0;
    ASSERT_TRUE(loadTexture(TextureFormat::Plain, path.string(), name, true));
    glBindTexture(GL_TEXTURE_2D, name);
    GLint minFilter = 0, lastWidth = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // A 32 × 16 texture halves five times down to width 1, so level 5 exists only if the whole
    // chain was built.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &lastWidth);  // 32 -> 1
    cv::Vec3b texel;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 5, GL_BGR, GL_UNSIGNED_BYTE, &texel[0]);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(lastWidth, 1);
    // A solid colour averages to itself, so the last level must still hold it exactly.
    EXPECT_EQ(texel, cv::Vec3b(10, 200, 90));
    glDeleteTextures(1, &name);
}

// CRC of a PNG chunk (type and data), so a forged header is otherwise valid.
std::uint32_t pngCrc(const uchar* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // One bit at a time: `0u - (c & 1u)` is all ones when the low bit is set, so the constant
        // is XORed in only then.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void putBe(std::vector<uchar>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uchar>(v >> (8 * (bytes - 1 - i)));
}

// A real JPEG whose frame header announces another size.
std::vector<uchar> forgedJpeg(std::uint32_t width, std::uint32_t height) {
    std::vector<uchar> b = encoded(".jpg", pattern(16, 16));
    // Starts after the 2-byte start marker and stops at the first 0xFF 0xC0 frame header; `i + 9 <
    // size` keeps the writes at i+5..i+8 inside the buffer.
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // After the marker come a 2-byte length and 1 byte of precision, so the big-endian
            // height sits at i+5 and the width at i+7.
            putBe(b, i + 5, height, 2);
            putBe(b, i + 7, width, 2);
            break;
        }
    }
    return b;
}

std::vector<uchar> forgedPng(std::uint32_t width, std::uint32_t height) {
    std::vector<uchar> b = encoded(".png", pattern(16, 16));
    // After the 8-byte signature and the IHDR length and type, width and height are the first two
    // 4-byte fields of the IHDR chunk.
    putBe(b, 16, width, 4);
    putBe(b, 20, height, 4);
    // The CRC covers the 4-byte type and the 13 data bytes (17 bytes from offset 12) and follows
    // them at offset 29, so only the announced size is wrong.
    putBe(b, 29, pngCrc(b.data() + 12, 17), 4);
    return b;
}

std::vector<uchar> firstPart(std::vector<uchar> b) {
    // Keeps the first 60% of the bytes, so the header still parses but the image data stops early.
    b.resize(b.size() * 6 / 10);
    return b;
}

TEST_F(TextureTest, BadFilesAreRefusedWithOneLine) {
    const std::string html = "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>\n";
    const struct {
        const char* name;
        std::vector<uchar> bytes;
    } cases[] = {
        {"empty.jpg", {}},
        {"page.jpg", std::vector<uchar>(html.begin(), html.end())},
        {"cut.jpg", firstPart(encoded(".jpg", pattern(64, 32)))},
        {"cut.png", firstPart(encoded(".png", pattern(64, 32)))},
        {"cut.bmp", firstPart(encoded(".bmp", pattern(64, 32)))},
        {"wide.jpg", forgedJpeg(20000, 8000)},
        {"tall.jpg", forgedJpeg(8000, 9000)},
        {"huge.png", forgedPng(60000, 30000)},
        {"zero.png", forgedPng(0, 16)},
        {"missing.jpg", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture lines;
        const fs::path path = file(c.name);
        // The missing case is the one name never written, so the loader meets a path that does not
        // exist.
        if (std::string(c.name) != "missing.jpg") writeBytes(path, c.bytes);
        GLuint name = 0;
        EXPECT_FALSE(loadTexture(TextureFormat::Compressed, path.string(), name, false));
        EXPECT_EQ(name, 0u);
        // Every bad file, whatever its kind, gives this single line, and the texture name stays 0.
        EXPECT_EQ(lines.lines(),
                  std::vector<std::string>{"render: Could not load texture from " + path.string() + "!"});
    }
}

TEST_F(TextureTest, JpegVariantsAreWholeAndACutOneIsNot) {
    const cv::Mat source = pattern(80, 48);
    std::vector<uchar> appended = encoded(".jpg", source);
    // 200000 bytes after the end marker must not make a JPEG count as cut.
    appended.insert(appended.end(), 200000, 0x5A);  // data after the end, as some cameras write
    std::vector<uchar> progressive, restarts;
    ASSERT_TRUE(cv::imencode(".jpg", source, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    ASSERT_TRUE(cv::imencode(".jpg", source, restarts, {cv::IMWRITE_JPEG_RST_INTERVAL, 2}));
    std::vector<uchar> noEnd = encoded(".jpg", source);
    // Drops the last two bytes, which are the end marker.
    noEnd.resize(noEnd.size() - 2);
    std::vector<uchar> cutProgressive = progressive;
    cutProgressive.resize(progressive.size() - 40);
    const struct {
        const char* name;
        std::vector<uchar> bytes;
        bool whole;
    } cases[] = {
        {"appended", appended, true},    {"progressive", progressive, true},         {"restarts", restarts, true},
        {"no end marker", noEnd, false}, {"cut progressive", cutProgressive, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = file(std::string(c.name) + ".jpg");
        writeBytes(path, c.bytes);
        const ImageHeader header = readImageHeader(path.string());
        // `complete` comes from the header scan alone, and decoding must agree with it: whole
        // files decode and cut ones give an empty image.
        EXPECT_EQ(header.complete, c.whole);
        EXPECT_EQ(decodeTextureImage(path.string(), 4096).empty(), !c.whole);
    }
}

TEST_F(TextureTest, SizeIsCheckedFromTheHeaderBeforeDecoding) {
    // The forged header is read as it stands: a decoder trusting it would
    // allocate for 20000 x 8000 pixels.
    const fs::path forged = file("forged.jpg");
    writeBytes(forged, forgedJpeg(20000, 8000));
    const ImageHeader header = readImageHeader(forged.string());
    EXPECT_EQ(header.format, ImageFormat::Jpeg);
    // The announced size is reported as it stands, without decoding, so the size limit can be
    // applied before any pixel memory is allocated.
    EXPECT_EQ(header.width, 20000);
    EXPECT_EQ(header.height, 8000);

    // A good file bigger than the driver allows is refused as well.
    const fs::path good = file("good.jpg");
    writeBytes(good, encoded(".jpg", pattern(64, 32)));
    // The second argument is the largest side allowed: 63 refuses a 64-wide image, while 64 lets
    // it through.
    EXPECT_TRUE(decodeTextureImage(good.string(), 63).empty());
    const Image decoded = decodeTextureImage(good.string(), 64);
    EXPECT_EQ(decoded.width(), 64);
    EXPECT_EQ(decoded.height(), 32);
}

TEST_F(TextureTest, WrongExtensionStillLoads) {
    const fs::path path = file("really-a-png.jpg");
    ASSERT_TRUE(cv::imwrite((dir.path() / "x.png").string(), pattern(9, 5)));
    // The PNG bytes now sit under a .jpg name; loading must follow the content, not the extension.
    fs::rename(dir.path() / "x.png", path);
    GLuint name = 0;
    EXPECT_TRUE(loadTexture(TextureFormat::Plain, path.string(), name, false));
    EXPECT_EQ(cv::norm(readTexture(name), pattern(9, 5), cv::NORM_INF), 0.0);
    glDeleteTextures(1, &name);
}

// The set's reload rules, with solid-colour files whose colour tells which
// version of a file a texture holds.
class TextureSetTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        // All four files start in kOld, so a texture that later shows kNew proves the file was
        // read again.
        paint("day.png", kOld);
        paint("night.png", kOld);
        paint("clouds.png", kOld);
        paint("mask.png", kOld);
        record.day = file("day.png").string();
        record.night = file("night.png").string();
        record.clouds = file("clouds.png").string();
        record.mask = file("mask.png").string();
        // A non-zero cloud factor puts clouds in use, so the cloud file takes part in loading.
        record.cloudfactor = 90;
        record.simpleShadows = false;
        // The stored time is the file's modification time, matched against what the set recorded
        // at its last cloud load.
        record.cloudsTime = mtimeOf(file("clouds.png"));
    }
    void TearDown() override { releaseTextures(set); }

    void paint(const std::string& name, cv::Vec3b colour) {
        const fs::path tmp = file("tmp-" + name);
        ASSERT_TRUE(cv::imwrite(tmp.string(), cv::Mat(4, 8, CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2]))));
        // The rename replaces the file with a new one under the same name and gives it a new
        // modification time.
        fs::rename(tmp, file(name));  // a new file in place, as the cloud download writes it
    }

    const cv::Vec3b kOld{200, 40, 40};
    // kOld and kNew differ in both blue and red, so even the red-only mask tells them apart.
    const cv::Vec3b kNew{40, 40, 200};
    TextureSet set;
    RenderParams record;
};

TEST_F(TextureSetTest, FirstFrameLoadsAllFourAndLaterFramesOnlyWhatChanged) {
    ASSERT_TRUE(updateTextures(set, record));
    EXPECT_EQ(centre(set.day), kOld);
    EXPECT_EQ(centre(set.night), kOld);
    EXPECT_EQ(centre(set.clouds), kOld);
    // The mask keeps only red, so only channel 2 is compared.
    EXPECT_EQ(centre(set.mask)[2], kOld[2]);
    EXPECT_EQ(set.loadedFor.day, record.day);

    for (const char* name : {"day.png", "night.png", "clouds.png", "mask.png"}) paint(name, kNew);
    // All four files changed on disk, but the record is the same, so nothing is read again:
    // reloads follow the record, not the file contents.
    ASSERT_TRUE(updateTextures(set, record));  // same record: nothing read again
    EXPECT_EQ(centre(set.day), kOld);
    EXPECT_EQ(centre(set.night), kOld);
    EXPECT_EQ(centre(set.clouds), kOld);

    paint("day2.png", kNew);
    record.day = file("day2.png").string();
    ASSERT_TRUE(updateTextures(set, record));
    // A new day path reloads day alone; night keeps its kOld texture.
    EXPECT_EQ(centre(set.day), kNew);
    EXPECT_EQ(centre(set.night), kOld);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureSetTest, DecodesStartedAheadAreTakenUpAndStaleOnesLeft) {
    startTextureDecodes(set, record);
    // A decode is started for each of the four files the record names.
    EXPECT_EQ(set.pending.size(), 4u);
    ASSERT_TRUE(updateTextures(set, record));
    EXPECT_EQ(centre(set.day), kOld);
    EXPECT_EQ(centre(set.clouds), kOld);
    EXPECT_TRUE(set.pending.empty());

    // Started for one day image, asked for another: the other is loaded.
    paint("day2.png", kNew);
    RenderParams other = record;
    other.day = file("day2.png").string();
    startTextureDecodes(set, other);
    // Only the day path differs from what is loaded, so one decode is started.
    ASSERT_EQ(set.pending.size(), 1u);
    paint("day3.png", cv::Vec3b(10, 220, 10));
    record.day = file("day3.png").string();
    ASSERT_TRUE(updateTextures(set, record));
    // The pending decode was for day2, but the record asks for day3, so day3 is loaded and day2's
    // kNew is not used.
    EXPECT_EQ(centre(set.day), cv::Vec3b(10, 220, 10));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureSetTest, CloudFileRewrittenInPlaceIsReloaded) {
    ASSERT_TRUE(updateTextures(set, record));
    paint("clouds.png", kNew);
    paint("day.png", kNew);
    record.cloudsTime = mtimeOf(file("clouds.png"));
    ASSERT_NE(record.cloudsTime, set.loadedFor.cloudsTime);
    ASSERT_TRUE(updateTextures(set, record));
    // The clouds path is the same, but the newer time brings the rewritten file in.
    EXPECT_EQ(centre(set.clouds), kNew);
    // Day changed on disk too, but its path did not, so no reload.
    EXPECT_EQ(centre(set.day), kOld);  // same day path: kept
}

TEST_F(TextureSetTest, CloudFactorBackFromZeroReloadsTheSameFile) {
    ASSERT_TRUE(updateTextures(set, record));
    paint("clouds.png", kNew);
    const std::int64_t time = record.cloudsTime;
    record.cloudfactor = 0;
    ASSERT_TRUE(updateTextures(set, record));
    // With factor 0 the cloud texture is not refreshed, even though the file changed.
    EXPECT_EQ(centre(set.clouds), kOld);  // unused clouds are left alone
    record.cloudfactor = 90;
    record.cloudsTime = time;  // same path and time as when it was loaded
    ASSERT_TRUE(updateTextures(set, record));
    // Path and time match the last load, yet turning clouds back on still reloads, so the set
    // picks up the file rewritten while clouds were off.
    EXPECT_EQ(centre(set.clouds), kNew);
}

// A program with the four samplers the set binds (uniforms are set on the
// program in use, so binding needs one).
GLuint buildSamplerProgram() {
    // The fragment shader reads all four samplers, so none is removed as unused and each has a
    // uniform location.
    const char* vs = "#version 120\nattribute vec4 a;\nvoid main() { gl_Position = a; }\n";
    const char* fs =
        "#version 120\nuniform sampler2D u_TextureDay, u_TextureNight, u_TextureClouds, u_TextureMask;\n"
        "void main() { vec2 c = vec2(0.5); gl_FragColor = texture2D(u_TextureDay, c) + texture2D(u_TextureNight, c)"
        " + texture2D(u_TextureClouds, c) + texture2D(u_TextureMask, c); }\n";
    GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        // Deleting after attach only marks the shader; GL keeps it until the program is deleted.
        glDeleteShader(s);
    }
    glLinkProgram(program);
    return program;
}

TEST_F(TextureSetTest, SimpleShadowsKeepTheNightTextureButStopBindingIt) {
    ASSERT_TRUE(updateTextures(set, record));
    const GLuint night = set.night;
    record.simpleShadows = true;
    // With simple shadows the night path is not consulted, so "0" is never opened.
    record.night = "0";
    ASSERT_TRUE(updateTextures(set, record));
    // The night texture from before is kept under the same name, not released.
    EXPECT_EQ(set.night, night);
    EXPECT_EQ(centre(set.night), kOld);
    EXPECT_TRUE(log.lines().empty());  // "0" was never read

    const GLuint program = buildSamplerProgram();
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE1);
    // Unit 1 is cleared first, so finding it still 0 after binding shows the night texture was not
    // bound.
    glBindTexture(GL_TEXTURE_2D, 0);
    TextureSamplers samplers{
        &set, glGetUniformLocation(program, "u_TextureDay"), glGetUniformLocation(program, "u_TextureNight"),
        glGetUniformLocation(program, "u_TextureClouds"), glGetUniformLocation(program, "u_TextureMask")};
    ASSERT_NE(samplers.night, -1);
    bindTextures(samplers, record);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    glUseProgram(0);
    glDeleteProgram(program);
}

TEST_F(TextureSetTest, MissingDayRefusesTheFrameAndIsTriedAgain) {
    record.day = file("nowhere/day.jpg").string();
    const std::string line = "render: Could not load texture from " + record.day + "!";
    EXPECT_FALSE(updateTextures(set, record));
    EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    EXPECT_EQ(log.entries()[0].level, LogLevel::Error);
    // Day is loaded first; when it fails, the others are not tried and all four names stay 0.
    EXPECT_EQ(set.day, 0u);
    EXPECT_EQ(set.night, 0u);  // nothing after the day step
    EXPECT_EQ(set.clouds, 0u);
    EXPECT_EQ(set.mask, 0u);
    // Nothing is recorded as loaded, so the next frame tries the day file again and logs again,
    // which the count of 2 confirms.
    EXPECT_EQ(set.loadedFor.day, "");
    EXPECT_FALSE(updateTextures(set, record));
    EXPECT_EQ(log.count(line), 2);
}

TEST_F(TextureSetTest, BadNightOrMaskRefusesTheFrame) {
    for (const char* which : {"night", "mask"}) {
        SCOPED_TRACE(which);
        LogCapture lines;
        // Each case starts from the good record with one path changed; the set from the fixture is
        // shared between cases.
        RenderParams r = record;
        const fs::path bad = file(std::string(which) + "-bad.jpg");
        test::writeFile(bad, "not an image");
        (std::string(which) == "night" ? r.night : r.mask) = bad.string();
        EXPECT_FALSE(updateTextures(set, r));
        EXPECT_EQ(lines.lines(), std::vector<std::string>{"render: Could not load texture from " + bad.string() + "!"});
    }
}

// No cloud image downloaded yet is only progress to tell (-v); a broken one
// is a warning. Either way the frame is drawn without clouds.
TEST_F(TextureSetTest, MissingOrBrokenCloudImageStillDrawsTheFrame) {
    test::writeFile(file("clouds-broken.jpg"), "not an image");
    const struct {
        const char* name;
        LogLevel level;
        std::string said;  // around the path
        std::string after;
    } cases[] = {{"clouds-missing.jpg", LogLevel::Info, "No cloud image at ", " yet; drawn without clouds"},
                 {"clouds-broken.jpg", LogLevel::Warning, "Could not load texture from ", "!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture lines;
        TextureSet fresh;
        record.clouds = file(c.name).string();
        // A fresh set per case means the cloud file is the first and only one that fails.
        EXPECT_TRUE(updateTextures(fresh, record));
        EXPECT_EQ(lines.entries(),
                  (std::vector<test::LogEntry>{{c.level, "render", c.said + record.clouds + c.after}}));
        // The frame is still drawn: clouds stay 0, and the other three textures load.
        EXPECT_EQ(fresh.clouds, 0u);
        EXPECT_NE(fresh.day, 0u);
        EXPECT_NE(fresh.night, 0u);
        EXPECT_NE(fresh.mask, 0u);
        releaseTextures(fresh);
    }
}

TEST_F(TextureSetTest, EmptyMaskPathLoadsNothing) {
    record.mask = "";
    // An empty mask path is no error: no texture and no log line.
    EXPECT_TRUE(updateTextures(set, record));
    EXPECT_EQ(set.mask, 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureSetTest, BindPutsEachTextureOnItsUnit) {
    ASSERT_TRUE(updateTextures(set, record));
    const GLuint program = buildSamplerProgram();
    glUseProgram(program);
    TextureSamplers samplers{
        &set, glGetUniformLocation(program, "u_TextureDay"), glGetUniformLocation(program, "u_TextureNight"),
        glGetUniformLocation(program, "u_TextureClouds"), glGetUniformLocation(program, "u_TextureMask")};
    ASSERT_NE(samplers.mask, -1);
    bindTextures(samplers, record);

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Binding ends with unit 3 active, the mask's unit.
    EXPECT_EQ(active, GL_TEXTURE3);
    const GLuint expected[4] = {set.day, set.night, set.clouds, set.mask};
    const GLint locations[4] = {samplers.day, samplers.night, samplers.clouds, samplers.mask};
    for (int unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE(unit);
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), expected[unit]);
        GLint value = -1;
        glGetUniformiv(program, locations[unit], &value);
        // Each sampler uniform holds its unit index: day 0, night 1, clouds 2, mask 3.
        EXPECT_EQ(value, unit);
    }

    // Without clouds and with simple shadows units 1 and 2 are left alone.
    for (int unit : {1, 2}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // 7 is a marker value; if it is still there afterwards, binding did not set these uniforms.
    glUniform1i(samplers.night, 7);
    glUniform1i(samplers.clouds, 7);
    record.cloudfactor = 0;
    // Cloud factor 0 turns clouds off and simple shadows turn night off, so units 1 and 2 must be
    // left as they were.
    record.simpleShadows = true;
    bindTextures(samplers, record);
    for (int unit : {1, 2}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
        GLint value = -1;
        glGetUniformiv(program, unit == 1 ? samplers.night : samplers.clouds, &value);
        EXPECT_EQ(value, 7);
    }
    glUseProgram(0);
    glDeleteProgram(program);
}

TEST_F(TextureSetTest, ReleaseDeletesEveryTexture) {
    ASSERT_TRUE(updateTextures(set, record));
    const GLuint names[4] = {set.day, set.night, set.clouds, set.mask};
    releaseTextures(set);
    // The names from before the release must no longer be textures in GL.
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name));
    // The fields are reset after deletion, so their sum is 0.
    EXPECT_EQ(set.day + set.night + set.clouds + set.mask, 0u);
}

}  // namespace
}  // namespace orbiscape
