// The EGL offscreen context: new-context rule, framebuffer sizes, BGRA
// read-back bottom row first, release after every frame.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <EGL/egl.h>

#include <vector>

#include "platform/gl/egl_context.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

using test::LogCapture;

constexpr std::uint8_t kCanary = 0xAB;

// Runs one frame of w x h that clears to `clear` and, when `half` is set, the
// bottom half of the frame to green; returns the pixels (plus 16 guard bytes).
struct Frame {
    bool isNew = false;
    bool valid = false;
    std::vector<std::uint8_t> pixels;
};

Frame frame(COpenGL& gl, int w, int h, const float clear[4], bool half = false) {
    Frame f;
    f.pixels.assign(size_t(std::max(w, 0)) * std::max(h, 0) * 4 + 16, kCanary);
    const FrameStart start = gl.BeginRender(w, h, f.pixels.data());
    f.isNew = start == FrameStart::NewContext;
    f.valid = start != FrameStart::Failed;
    if (!f.valid) return f;
    glViewport(0, 0, w, h);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (half) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, w, h / 2);  // GL's bottom half
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    glFinish();
    gl.EndRender();
    return f;
}

const float kBlack[4] = {0, 0, 0, 0};
const float kRed[4] = {1, 0, 0, 1};

TEST(OffscreenContext, FirstFrameIsNewLaterOnesAreNot) {
    COpenGL gl;
    EXPECT_FALSE(gl.MakeCurrent()) << "no context before the first frame";
    Frame a = frame(gl, 32, 16, kBlack);
    EXPECT_TRUE(a.isNew);
    EXPECT_TRUE(a.valid);
    Frame b = frame(gl, 32, 16, kBlack);
    EXPECT_FALSE(b.isNew);
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(OffscreenContext, TransparentBlackReadsBackAsZeros) {
    COpenGL gl;
    Frame f = frame(gl, 40, 30, kBlack);
    ASSERT_TRUE(f.valid);
    for (size_t i = 0; i < 40 * 30 * 4; ++i) ASSERT_EQ(f.pixels[i], 0) << "byte " << i;
    for (size_t i = 40 * 30 * 4; i < f.pixels.size(); ++i) ASSERT_EQ(f.pixels[i], kCanary) << "wrote past the frame";
}

TEST(OffscreenContext, PixelsAreBgraBottomRowFirst) {
    COpenGL gl;
    const int w = 8, h = 6;
    Frame f = frame(gl, w, h, kRed, true);
    ASSERT_TRUE(f.valid);
    auto px = [&](int row, int col) { return &f.pixels[(size_t(row) * w + col) * 4]; };
    // Memory row 0 is the bottom of the picture: green. The top rows: red.
    for (int col : {0, w - 1}) {
        const std::uint8_t* bottom = px(0, col);
        EXPECT_EQ(bottom[0], 0);
        EXPECT_EQ(bottom[1], 255);
        EXPECT_EQ(bottom[2], 0);
        EXPECT_EQ(bottom[3], 255);
        const std::uint8_t* top = px(h - 1, col);
        EXPECT_EQ(top[0], 0);
        EXPECT_EQ(top[1], 0);
        EXPECT_EQ(top[2], 255);
        EXPECT_EQ(top[3], 255);
    }
}

TEST(OffscreenContext, FramesOfDifferentSizesEachGetTheirOwnSize) {
    COpenGL gl;
    // Sizes repeat and change back; each frame has its own colour, so a frame
    // drawn somewhere else than the read-back target shows.
    struct Case {
        int w, h;
        float blue;
    } cases[] = {{64, 48, 0.0f}, {64, 48, 1.0f}, {17, 5, 0.0f}, {3, 120, 1.0f}, {64, 48, 0.0f}, {1, 1, 1.0f}};
    for (const auto& c : cases) {
        const float colour[4] = {1.0f, 0.0f, c.blue, 1.0f};
        Frame f = frame(gl, c.w, c.h, colour);
        ASSERT_TRUE(f.valid) << c.w << "x" << c.h;
        const size_t n = size_t(c.w) * c.h * 4;
        const std::uint8_t blue = c.blue > 0 ? 255 : 0;
        for (size_t i = 0; i < n; i += 4) {
            ASSERT_EQ(f.pixels[i], blue) << c.w << "x" << c.h << " pixel " << i / 4;
            ASSERT_EQ(f.pixels[i + 2], 255) << c.w << "x" << c.h << " pixel " << i / 4;
            ASSERT_EQ(f.pixels[i + 3], 255);
        }
        for (size_t i = n; i < f.pixels.size(); ++i) ASSERT_EQ(f.pixels[i], kCanary) << c.w << "x" << c.h;
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
}

TEST(OffscreenContext, EmptyFrameFailsAndTheNextGoodOneIsStillNew) {
    LogCapture capture;
    COpenGL gl;
    Frame empty = frame(gl, 0, 0, kBlack);
    EXPECT_FALSE(empty.valid);
    EXPECT_FALSE(empty.isNew);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    Frame negative = frame(gl, -4, 10, kBlack);
    EXPECT_FALSE(negative.valid);
    Frame good = frame(gl, 10, 10, kBlack);
    EXPECT_TRUE(good.valid);
    EXPECT_TRUE(good.isNew) << "no frame had succeeded on this context";
    Frame emptyAgain = frame(gl, 0, 7, kBlack);
    EXPECT_FALSE(emptyAgain.valid);
    Frame goodAgain = frame(gl, 10, 10, kBlack);
    EXPECT_TRUE(goodAgain.valid);
    EXPECT_FALSE(goodAgain.isNew);
    Frame oversized = frame(gl, 1 << 20, 4, kBlack);
    EXPECT_FALSE(oversized.valid);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // An incomplete framebuffer fails silently: no warning, no error.
    for (const auto& e : capture.entries()) EXPECT_GT(e.level, LogLevel::Warning) << e.line();
}

TEST(OffscreenContext, DestroyedContextIsCreatedAfreshAndIsNewAgain) {
    COpenGL gl;
    EXPECT_TRUE(frame(gl, 8, 8, kBlack).isNew);
    EXPECT_TRUE(gl.MakeCurrent());
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    gl.DestroyContext();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_FALSE(gl.MakeCurrent());
    Frame f = frame(gl, 8, 8, kRed);
    EXPECT_TRUE(f.valid);
    EXPECT_TRUE(f.isNew);
}

TEST(OffscreenContext, OffersWhatTheRendererNeeds) {
    COpenGL gl;
    std::vector<std::uint8_t> pixels(4 * 4 * 4);
    ASSERT_EQ(gl.BeginRender(4, 4, pixels.data()), FrameStart::NewContext);
    int major = 0, minor = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2) << version;
    EXPECT_GE(major * 10 + minor, 21) << version;
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(glsl, nullptr);
    EXPECT_GE(std::atof(glsl), 1.2) << glsl;
    // Entry points beyond 1.1 that the programs, meshes and textures use.
    EXPECT_NE(glCreateProgram, nullptr);
    EXPECT_NE(glGenBuffers, nullptr);
    EXPECT_NE(glGenerateMipmap, nullptr);
    EXPECT_NE(glBlitFramebuffer, nullptr);
    EXPECT_NE(glCompressedTexImage2D, nullptr);
    GLint depthBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depthBits);
    EXPECT_GE(depthBits, 16);
    gl.EndRender();
}

}  // namespace
}  // namespace orbiscape
