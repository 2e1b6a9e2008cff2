#include <gtest/gtest.h>

#include <GL/glew.h>

#include "screensaver/monitor_viewports.h"
#include "support/gl_test_context.h"

using orbiscape::drawViewports;
using orbiscape::MonitorList;
using orbiscape::monitorViewports;
using orbiscape::ViewportRect;

TEST(MonitorViewports, PlacedInTheBoundingBoxFromTheBottom) {
    struct Case {
        MonitorList monitors;
        std::vector<ViewportRect> expected;
    } cases[] = {
        {{{0, 0, 640, 480}}, {{0, 0, 640, 480}}},
        // Side by side, the second one shorter: its bottom edge is 56 rows up.
        {{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, {{0, 0, 1920, 1080}, {1920, 56, 1280, 1024}}},
        // A monitor left of and above the primary one; order is kept.
        {{{0, 0, 1920, 1080}, {-1024, -200, 0, 568}}, {{1024, 0, 1920, 1080}, {0, 512, 1024, 768}}},
        // The box always holds the origin, even when no monitor does.
        {{{100, 50, 300, 150}}, {{100, 0, 200, 100}}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(monitorViewports(c.monitors), c.expected);
}

namespace {

// Fills each drawn viewport with its own colour and a marker square in its
// lower-left corner, so a copy placed or sized wrongly shows.
struct PatternDraw {
    int calls = 0;
    void operator()(const ViewportRect& r) {
        ++calls;
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x, r.y, r.width, r.height);
        glClearColor(0.2f * calls, 0.5f, 1.0f - 0.2f * calls, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(r.x, r.y, 4, 3);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

std::vector<std::uint8_t> region(const orbiscape::test::GlTestContext& gl, const std::vector<std::uint8_t>& pixels,
                                 const ViewportRect& r) {
    std::vector<std::uint8_t> out;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            for (int c = 0; c < 4; ++c) out.push_back(pixels[(size_t(y) * gl.width() + x) * 4 + c]);
    return out;
}

}  // namespace

TEST(MonitorViewports, EqualSizedMonitorsAreCopiedNotDrawnAgain) {
    orbiscape::test::GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(gl.bindFramebuffer(64, 24));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // First and third the same size at different heights, the second smaller.
    const std::vector<ViewportRect> monitors = {{0, 0, 20, 20}, {20, 2, 16, 20}, {40, 4, 20, 20}};
    PatternDraw pattern;
    const int drawn = drawViewports(monitors, [&](const ViewportRect& r) { pattern(r); });
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(pattern.calls, 2);

    const auto pixels = gl.readPixels();
    const auto first = region(gl, pixels, monitors[0]);
    const auto second = region(gl, pixels, monitors[1]);
    const auto third = region(gl, pixels, monitors[2]);
    EXPECT_EQ(third, first);
    EXPECT_NE(region(gl, pixels, {20, 0, 16, 20}), second);  // the second sits 2 rows up
    // The copy carries the marker in its own lower-left corner.
    const size_t corner = (size_t(4) * gl.width() + 40) * 4;
    EXPECT_EQ(pixels[corner], 255);
    EXPECT_EQ(pixels[corner + 1], 255);
    // The second got its own picture, not a copy.
    EXPECT_NE(second[4 * 10], first[4 * 10]);
}

TEST(MonitorViewports, AllEqualMonitorsAreDrawnOnce) {
    orbiscape::test::GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(gl.bindFramebuffer(48, 16));
    const std::vector<ViewportRect> monitors = {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}};
    PatternDraw pattern;
    EXPECT_EQ(drawViewports(monitors, [&](const ViewportRect& r) { pattern(r); }), 1);
    const auto pixels = gl.readPixels();
    EXPECT_EQ(region(gl, pixels, monitors[1]), region(gl, pixels, monitors[0]));
    EXPECT_EQ(region(gl, pixels, monitors[2]), region(gl, pixels, monitors[0]));
}
