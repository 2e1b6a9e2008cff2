// Images decoded at a reduced scale for small pictures: which files shrink, by
// how much, and when a larger picture brings the full size back.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

#include "renderer/texture_set.h"
#include "support/gl_test_context.h"
#include "support/image_mat.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

std::string writeImage(const fs::path& path, int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
    EXPECT_TRUE(cv::imwrite(path.string(), m));
    return path.string();
}

TEST(TextureScale, JpegShrinksToWhatThePictureNeeds) {
    test::TempDir dir;
    // 4096 × 2048 is divisible by 2 and 4; the odd file below is not, so it shows the no-scaling
    // fallback.
    const std::string jpeg = writeImage(dir.path() / "big.jpg", 4096, 2048);
    const std::string png = writeImage(dir.path() / "big.png", 4096, 2048);
    const std::string odd = writeImage(dir.path() / "odd.jpg", 4098, 2049);
    struct Case {
        const std::string* path;
        int needed;
        int width;  // decoded
        int reduction;
    } cases[] = {
        {&jpeg, 0, 4096, 1},    // full size asked
        {&jpeg, 300, 1024, 4},  // never below 1024
        {&jpeg, 1024, 1024, 4}, {&jpeg, 1025, 2048, 2}, {&jpeg, 2048, 2048, 2},
        {&jpeg, 2049, 4096, 1}, {&png, 300, 4096, 1},  // only the JPEG decoder scales by itself
        {&odd, 300, 4098, 1},                          // sides not divisible: full size
    };
    for (const Case& c : cases) {
        int reduction = -1, fileWidth = -1;
        // 16384 is the largest side allowed. `fileWidth` reports the width stored in the file, not
        // the decoded width, so it stays 4096 or 4098 whatever the reduction.
        const Image mImage = decodeTextureImage(*c.path, 16384, c.needed, &reduction, &fileWidth);
        const cv::Mat m = test::matOf(mImage);
        ASSERT_FALSE(m.empty()) << *c.path << " " << c.needed;
        EXPECT_EQ(m.cols, c.width) << *c.path << " " << c.needed;
        EXPECT_EQ(m.rows, c.width / 2) << *c.path << " " << c.needed;
        EXPECT_EQ(reduction, c.reduction);
        EXPECT_EQ(fileWidth, c.path == &odd ? 4098 : 4096);
    }
}

TEST(TextureScale, NeededWidthGrowsWithThePictureAndIsFullForMipmaps) {
    RenderParams p;
    p.projection = Projection::Globe;
    p.sphereScale = 0.8;
    p.canvasWidth = 460;
    p.canvasHeight = 260;
    const int preview = neededTextureWidth(p);
    EXPECT_GT(preview, 300);
    EXPECT_LT(preview, 1024) << "a preview is served by a quarter of a 4096 image";
    p.canvasWidth = 1920;
    p.canvasHeight = 1080;
    const int desktop = neededTextureWidth(p);
    EXPECT_GT(desktop, 4 * preview - 200);
    p.sphereScale = 1.6;
    // Doubling sphereScale doubles the globe on the canvas, so the width it needs also doubles,
    // give or take rounding.
    EXPECT_NEAR(neededTextureWidth(p), 2 * desktop, 2);
    p.canvasWidth = 1080;  // portrait: the shorter side decides
    p.canvasHeight = 1920;
    EXPECT_NEAR(neededTextureWidth(p), 2 * desktop, 2);
    p.mipmaps = true;
    // With mipmaps the result is 0, which the decoder reads as "full size", as in the first case
    // of the test above.
    EXPECT_EQ(neededTextureWidth(p), 0);
    // The flat map shows the whole width across twice the height, or across
    // the width with bars.
    RenderParams flat;
    flat.canvasWidth = 1000;
    flat.canvasHeight = 400;
    const int wide = neededTextureWidth(flat);
    flat.canvasHeight = 800;
    // At 1000 × 400 the width is what limits a map twice as wide as it is tall; at 800 the height
    // limits it and doubles the need.
    EXPECT_NEAR(neededTextureWidth(flat), 2 * wide, 2);
    flat.bars = true;
    // With bars the map spans the 1000 columns and is not stretched to the height, so the need
    // drops by 1000 / 800.
    EXPECT_NEAR(neededTextureWidth(flat), wide * 1000 / 800, 2);
}

// Reads the width of level 0, then unbinds so later tests start with no texture bound.
GLint textureWidth(GLuint name) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    return w;
}

TEST(TextureScale, LargerPictureReloadsAtFullSizeSmallerKeepsIt) {
    test::GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    test::TempDir dir;
    test::LogCapture capture;
    TextureSet set;
    RenderParams p;
    p.projection = Projection::Globe;
    p.sphereScale = 0.8;
    p.day = writeImage(dir.path() / "day.jpg", 4096, 2048);
    p.night = writeImage(dir.path() / "night.jpg", 4096, 2048);
    p.mask = writeImage(dir.path() / "mask.jpg", 4096, 2048);
    // Clouds are off, so only day, night and mask are loaded and checked.
    p.cloudfactor = 0;
    p.canvasWidth = 460;
    p.canvasHeight = 260;
    ASSERT_TRUE(updateTextures(set, p));
    // A 460 × 260 preview needs less than 1024, so each 4096 JPEG is decoded at a quarter of its
    // size.
    EXPECT_EQ(textureWidth(set.day), 1024);
    EXPECT_EQ(textureWidth(set.night), 1024);
    EXPECT_EQ(textureWidth(set.mask), 1024);

    p.canvasWidth = 3000;
    p.canvasHeight = 2000;
    ASSERT_TRUE(updateTextures(set, p));
    EXPECT_EQ(textureWidth(set.day), 4096);
    EXPECT_EQ(textureWidth(set.night), 4096);
    EXPECT_EQ(textureWidth(set.mask), 4096);
    const GLuint day = set.day;

    p.canvasWidth = 460;
    p.canvasHeight = 260;
    ASSERT_TRUE(updateTextures(set, p));
    // The same texture name means going back to a smaller picture does not decode again; the finer
    // 4096 texture already held is reused.
    EXPECT_EQ(set.day, day) << "a finer texture serves a smaller picture as it is";
    EXPECT_EQ(textureWidth(set.day), 4096);
    releaseTextures(set);
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace orbiscape
