#include <gtest/gtest.h>

#include <cmath>

#include "renderer/render_params.h"
#include "screensaver/view_animator.h"
#include "support/log_capture.h"

using orbiscape::RenderParams;
using orbiscape::ViewAnimator;
using orbiscape::test::LogCapture;

TEST(ViewAnimator, ShuffleFromSeed1234) {
    RenderParams params;
    ViewAnimator animator(params, 1234);
    std::vector<int> cycle;
    for (int i = 0; i < 12; ++i) cycle.push_back(animator.nextQueuedView());
    EXPECT_EQ(cycle, (std::vector<int>{7, 5, 1, 11, 10, 2, 6, 3, 9, 0, 8, 4}));
    // The next cycle is a fresh permutation of all twelve.
    std::vector<int> next;
    for (int i = 0; i < 12; ++i) next.push_back(animator.nextQueuedView());
    std::sort(next.begin(), next.end());
    EXPECT_EQ(next, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ViewAnimator, SeedLosesItsTopBit) {
    RenderParams a, b;
    ViewAnimator withTopBit(a, 0x80000000u | 1234u);
    ViewAnimator plain(b, 1234u);
    EXPECT_EQ(withTopBit.nextQueuedView(), plain.nextQueuedView());
}

TEST(ViewAnimator, BlendWeight) {
    EXPECT_DOUBLE_EQ(orbiscape::blendWeight(0, 20000), 0.0);
    EXPECT_DOUBLE_EQ(orbiscape::blendWeight(10000, 20000), 0.5);
    EXPECT_DOUBLE_EQ(orbiscape::blendWeight(20000, 20000), 1.0);
    EXPECT_DOUBLE_EQ(orbiscape::blendWeight(25000, 20000), 1.0);
    EXPECT_LT(orbiscape::blendWeight(2000, 20000), 0.1);  // eases in
}

namespace {
// Drives the animator with a fake clock, one frame every `stepMs`.
struct Driver {
    RenderParams params;
    ViewAnimator animator{params, 1234};
    std::uint32_t now = 1000;
    void frames(int n, std::uint32_t stepMs = 16) {
        for (int i = 0; i < n; ++i) {
            now += stepMs;
            animator.step(now);
            animator.finishFrame();
        }
    }
    // Runs until animation time reaches at least ms.
    void until(std::uint32_t ms) {
        while (animator.elapsed() < ms) frames(1);
    }
};
}  // namespace

TEST(ViewAnimator, NothingMovesUntilTheWindowIsFull) {
    LogCapture log;
    Driver d;
    double latitude = d.params.centerLatitude;
    d.frames(20);
    EXPECT_EQ(d.animator.elapsed(), 0u);
    EXPECT_EQ(d.params.spinAngle, 0.0);
    EXPECT_EQ(d.params.centerLatitude, latitude);
    EXPECT_TRUE(log.lines().empty());
    d.frames(1);
    // The 21st frame has a full window: the 3 s ramp starts and the pace is logged.
    EXPECT_EQ(d.animator.phaseLength(), 3000u);
    EXPECT_TRUE(d.animator.moving());
    EXPECT_EQ(d.animator.elapsed(), 16u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "screensaver: avgFPS: 62 320ms 16ms");
    d.frames(3);
    EXPECT_EQ(log.lines().size(), 4u);
}

TEST(ViewAnimator, TimelineRampHoldGlide) {
    LogCapture log;
    Driver d;
    d.frames(21);
    const std::uint32_t rampStart = d.animator.phaseStart();
    d.until(rampStart + 3000 + 16);
    // Ramp done: holding with the full spin for 20 s.
    EXPECT_FALSE(d.animator.moving());
    EXPECT_EQ(d.animator.phaseLength(), 20000u);
    double spinBefore = d.params.spinAngle;
    d.frames(100);
    EXPECT_NEAR(d.params.spinAngle - spinBefore, 3.0 * 1.6, 1e-9);  // 100 frames x 16 ms at 3 deg/s
    EXPECT_NEAR(d.params.centerLatitude, 30.0, 1e-12);

    // After the hold, the glide to the first shuffled view (7) takes 20 s.
    const std::uint32_t holdStart = d.animator.phaseStart();
    d.until(holdStart + 20000 + 16);
    EXPECT_TRUE(d.animator.moving());
    EXPECT_EQ(d.animator.to().scale, 3.0);
    EXPECT_EQ(d.animator.to().offsetY, -0.5);
    const std::uint32_t glideStart = d.animator.phaseStart();
    d.until(glideStart + 10000);
    EXPECT_GT(d.params.sphereScale, 1.5);
    EXPECT_LT(d.params.sphereScale, 2.5);
    d.until(glideStart + 20000 + 16);
    EXPECT_DOUBLE_EQ(d.params.sphereScale, 3.0);
    EXPECT_DOUBLE_EQ(d.params.sphereOffsetY, -0.5);
    EXPECT_FALSE(d.animator.moving());
}

TEST(ViewAnimator, PauseEmptiesWindowButKeepsPace) {
    LogCapture log;
    Driver d;
    d.frames(30);
    std::uint32_t before = d.animator.elapsed();
    d.frames(1, 5000);  // the machine was busy
    EXPECT_EQ(d.animator.elapsed() - before, 16u);
    size_t logged = log.lines().size();
    d.frames(19);
    EXPECT_EQ(d.animator.elapsed() - before, 20u * 16u);
    EXPECT_EQ(log.lines().size(), logged);  // window refilling: no pace lines
}

TEST(ViewAnimator, FramesUnderAMillisecondDoNotDivideByZero) {
    LogCapture log;
    Driver d;
    d.frames(25, 0);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "screensaver: avgFPS: 0 0ms 0ms");
}
