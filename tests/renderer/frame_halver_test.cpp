// Halving the doubled frame on a real Mesa context gives the pixels of an area
// resize at one half on the CPU, upside down for a top-first read-back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "renderer/frame_halver.h"
#include "support/gl_test_context.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

struct SizeCase {
    const char* name;
    int width, height;  // the halved size
};

class FrameHalving : public testing::TestWithParam<SizeCase> {};

TEST_P(FrameHalving, EqualsAnAreaResizeWithinOne) {
    const SizeCase& c = GetParam();
    test::GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    // A doubled frame of noise (every 2x2 block differs) in a texture
    // framebuffer, rows stored bottom first as GL draws them.
    cv::Mat doubled(2 * c.height, 2 * c.width, CV_8UC4);
    cv::randu(doubled, cv::Scalar::all(0), cv::Scalar::all(256));
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, doubled.cols, doubled.rows, 0, GL_BGRA, GL_UNSIGNED_BYTE, doubled.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Scene state the halving must leave as it found it.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glViewport(1, 2, 3, 4);

    test::LogCapture log;
    FrameHalver halver;
    cv::Mat halved(c.height, c.width, CV_8UC4, cv::Scalar::all(7));
    ASSERT_TRUE(halver.halve(c.width, c.height, halved.data));

    cv::Mat expected;
    cv::resize(doubled, expected, cv::Size(c.width, c.height), 0, 0, cv::INTER_AREA);
    cv::flip(expected, expected, 0);  // GL's bottom row comes out last
    cv::Mat diff;
    cv::absdiff(halved, expected, diff);
    double largest = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 1);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 3);
    EXPECT_EQ(viewport[3], 4);

    // A second frame of the same size reuses the target and still halves.
    cv::Mat again(c.height, c.width, CV_8UC4, cv::Scalar::all(7));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ASSERT_TRUE(halver.halve(c.width, c.height, again.data));
    cv::absdiff(again, halved, diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);

    halver.release();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameHalving,
                         testing::Values(SizeCase{"Preview", 460, 260}, SizeCase{"OddSides", 37, 13},
                                         SizeCase{"OnePixel", 1, 1}),
                         [](const testing::TestParamInfo<SizeCase>& c) { return c.param.name; });

TEST(FrameHalving, WithoutATextureFrameBoundItRefuses) {
    test::GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    FrameHalver halver;
    std::uint8_t pixel[4] = {};
    EXPECT_FALSE(halver.halve(1, 1, pixel));
    EXPECT_FALSE(halver.halve(0, 1, pixel));
}

}  // namespace
}  // namespace orbiscape
