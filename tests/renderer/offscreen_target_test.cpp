// The engine's offscreen frame: the new-context rule, framebuffer sizes, BGRA
// read-back bottom row first, multisampled frames resolved, the context
// released after every frame.
#include "renderer/offscreen_target.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <EGL/egl.h>

#include <vector>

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

Frame frame(OffscreenTarget& target, int w, int h, const float clear[4], bool half = false) {
    Frame f;
    f.pixels.assign(size_t(std::max(w, 0)) * std::max(h, 0) * 4 + 16, kCanary);
    const FrameStart start = target.begin(w, h, f.pixels.data());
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
    target.end();
    return f;
}

const float kBlack[4] = {0, 0, 0, 0};
const float kRed[4] = {1, 0, 0, 1};

class OffscreenTargetTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (context.MakeCurrent()) target.release();
        context.DestroyContext();
    }
    EglContext context;
    OffscreenTarget target{context};
};

TEST_F(OffscreenTargetTest, FirstFrameIsNewLaterOnesAreNot) {
    Frame a = frame(target, 32, 16, kBlack);
    EXPECT_TRUE(a.isNew);
    EXPECT_TRUE(a.valid);
    Frame b = frame(target, 32, 16, kBlack);
    EXPECT_FALSE(b.isNew);
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(OffscreenTargetTest, TransparentBlackReadsBackAsZeros) {
    Frame f = frame(target, 40, 30, kBlack);
    ASSERT_TRUE(f.valid);
    for (size_t i = 0; i < 40 * 30 * 4; ++i) ASSERT_EQ(f.pixels[i], 0) << "byte " << i;
    for (size_t i = 40 * 30 * 4; i < f.pixels.size(); ++i) ASSERT_EQ(f.pixels[i], kCanary) << "wrote past the frame";
}

TEST_F(OffscreenTargetTest, PixelsAreBgraBottomRowFirst) {
    const int w = 8, h = 6;
    Frame f = frame(target, w, h, kRed, true);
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

TEST_F(OffscreenTargetTest, FramesOfDifferentSizesEachGetTheirOwnSize) {
    // Sizes repeat and change back; each frame has its own colour, so a frame
    // drawn somewhere else than the read-back target shows.
    struct Case {
        int w, h;
        float blue;
    } cases[] = {{64, 48, 0.0f}, {64, 48, 1.0f}, {17, 5, 0.0f}, {3, 120, 1.0f}, {64, 48, 0.0f}, {1, 1, 1.0f}};
    for (const auto& c : cases) {
        const float colour[4] = {1.0f, 0.0f, c.blue, 1.0f};
        Frame f = frame(target, c.w, c.h, colour);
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

TEST_F(OffscreenTargetTest, EmptyFrameFailsAndTheNextGoodOneIsStillNew) {
    LogCapture capture;
    Frame empty = frame(target, 0, 0, kBlack);
    EXPECT_FALSE(empty.valid);
    EXPECT_FALSE(empty.isNew);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    Frame negative = frame(target, -4, 10, kBlack);
    EXPECT_FALSE(negative.valid);
    Frame good = frame(target, 10, 10, kBlack);
    EXPECT_TRUE(good.valid);
    EXPECT_TRUE(good.isNew) << "no frame had succeeded on this context";
    Frame emptyAgain = frame(target, 0, 7, kBlack);
    EXPECT_FALSE(emptyAgain.valid);
    Frame goodAgain = frame(target, 10, 10, kBlack);
    EXPECT_TRUE(goodAgain.valid);
    EXPECT_FALSE(goodAgain.isNew);
    Frame oversized = frame(target, 1 << 20, 4, kBlack);
    EXPECT_FALSE(oversized.valid);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // An incomplete framebuffer fails silently: no warning, no error.
    for (const auto& e : capture.entries()) EXPECT_GT(e.level, LogLevel::Warning) << e.line();
}

// The context destroyed under the target (its buffers gone with it): the next
// frame makes a new context and new buffers, and says it is new.
TEST_F(OffscreenTargetTest, FrameOnAContextMadeAfreshIsNewAgain) {
    EXPECT_TRUE(frame(target, 8, 8, kBlack).isNew);
    context.DestroyContext();
    Frame f = frame(target, 8, 8, kRed);
    ASSERT_TRUE(f.valid);
    EXPECT_TRUE(f.isNew);
    EXPECT_EQ(f.pixels[2], 255) << "drawn into the new context's framebuffer";
    EXPECT_FALSE(frame(target, 8, 8, kRed).isNew);
}

// A multisampled frame is resolved as its rows are read: each band read on its
// own, bottom row first, and a sample count beyond the driver's is refused.
TEST_F(OffscreenTargetTest, MultisampledRowsAreResolvedAsTheyAreRead) {
    ASSERT_NE(target.begin(1, 1, nullptr), FrameStart::Failed);
    target.end();
    ASSERT_TRUE(target.maxSamplesKnown());
    if (target.maxSamples() < 4) GTEST_SKIP() << "the driver offers no 4 samples a pixel";
    EXPECT_EQ(target.begin(16, 8, nullptr, target.maxSamples() + 1), FrameStart::Failed);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    const int w = 16, h = 8;
    ASSERT_EQ(target.begin(w, h, nullptr, 4), FrameStart::SameContext);
    glViewport(0, 0, w, h);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<std::uint8_t> bottom(size_t(w) * 2 * 4, kCanary), top(size_t(w) * 2 * 4, kCanary);
    ASSERT_TRUE(target.readRows(bottom.data(), 0, 2));
    ASSERT_TRUE(target.readRows(top.data(), h - 2, 2));
    EXPECT_FALSE(target.readRows(top.data(), h - 1, 2)) << "past the top of the frame";
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_NE(bound, 0) << "the frame's framebuffer stays bound";
    target.end();
    for (size_t i = 0; i < bottom.size(); i += 4) {
        EXPECT_EQ(bottom[i], 255) << "blue below, pixel " << i / 4;
        EXPECT_EQ(bottom[i + 2], 0);
        EXPECT_EQ(top[i], 0) << "red above, pixel " << i / 4;
        EXPECT_EQ(top[i + 2], 255);
    }
}

}  // namespace
}  // namespace orbiscape
