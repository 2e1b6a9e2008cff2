// The spanned picture for GNOME's logical layout, checked the way mutter shows
// it: each monitor's device pixels sample the picture stretched over the
// logical screen times that monitor's scale, with linear filtering. Every
// monitor must then see exactly its own part of the composite.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "service/logical_span.h"
#include "support/image_mat.h"

namespace orbiscape {
namespace {

struct SpanCase {
    std::string name;
    MonitorList monitors;  // ours: device pixels, as composed
    LogicalLayout layout;  // GNOME's: logical pixels
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

// A composite in which no two pixels near each other look alike.
cv::Mat pattern(int width, int height) {
    cv::Mat m(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec4b>(y, x) = {uchar(x * 7 + y * 3), uchar(x * 13 ^ y * 5), uchar((x / 3 + y / 5) * 29), 255};
    return m;
}

// What mutter puts on one monitor (its device pixels): the picture's texture
// area is the logical screen times the monitor's scale, placed so that the
// monitor's own logical corner (times its scale) is its origin.
cv::Mat mutterShows(const cv::Mat& picture, const LogicalMonitor& m, int screenWidth, int screenHeight) {
    const int width = int(std::lround(m.width * m.scale)), height = int(std::lround(m.height * m.scale));
    cv::Mat shown(height, width, CV_8UC4);
    const double areaW = screenWidth * m.scale, areaH = screenHeight * m.scale;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            // Texel coordinates of the pixel's centre, then bilinear filtering.
            const double u = (m.x * m.scale + px + 0.5) / areaW * picture.cols - 0.5;
            const double v = (m.y * m.scale + py + 0.5) / areaH * picture.rows - 0.5;
            const int x0 = std::clamp(int(std::floor(u)), 0, picture.cols - 1);
            const int y0 = std::clamp(int(std::floor(v)), 0, picture.rows - 1);
            const int x1 = std::min(x0 + 1, picture.cols - 1), y1 = std::min(y0 + 1, picture.rows - 1);
            const double fx = std::clamp(u - std::floor(u), 0.0, 1.0), fy = std::clamp(v - std::floor(v), 0.0, 1.0);
            cv::Vec4b out;
            for (int c = 0; c < 4; ++c) {
                const double top = picture.at<cv::Vec4b>(y0, x0)[c] * (1 - fx) + picture.at<cv::Vec4b>(y0, x1)[c] * fx;
                const double bottom =
                    picture.at<cv::Vec4b>(y1, x0)[c] * (1 - fx) + picture.at<cv::Vec4b>(y1, x1)[c] * fx;
                out[c] = cv::saturate_cast<uchar>(std::lround(top * (1 - fy) + bottom * fy));
            }
            shown.at<cv::Vec4b>(py, px) = out;
        }
    return shown;
}

class LogicalSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(LogicalSpan, EveryMonitorShowsExactlyItsOwnPart) {
    const SpanCase& c = GetParam();
    const MonitorRect bounds = Bounds(c.monitors);
    const cv::Mat composite = pattern(bounds.width(), bounds.height());
    const Image spanned = spanInLogicalPixels(test::viewOf(composite), c.monitors, c.layout);
    const cv::Mat span = test::matOf(spanned);
    ASSERT_FALSE(span.empty());
    int screenWidth = 0, screenHeight = 0;
    for (const auto& m : c.layout) {
        screenWidth = std::max(screenWidth, m.x + m.width);
        screenHeight = std::max(screenHeight, m.y + m.height);
    }
    for (const auto& l : c.layout) {
        // The monitor of ours that GNOME calls by this name (or holds this place).
        const auto it = std::find_if(c.monitors.begin(), c.monitors.end(),
                                     [&](const MonitorRect& m) { return m.name == l.connector; });
        ASSERT_NE(it, c.monitors.end()) << l.connector;
        const cv::Mat own =
            composite(cv::Rect(it->left - bounds.left, it->top - bounds.top, it->width(), it->height()));
        const cv::Mat shown = mutterShows(span, l, screenWidth, screenHeight);
        ASSERT_EQ(shown.size(), own.size()) << l.connector;
        cv::Mat diff;
        cv::absdiff(shown, own, diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0) << l.connector << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LogicalSpan,
    ::testing::Values(SpanCase{"Scales2And1",
                               {{0, 0, 2560, 1440, "DP-1"}, {2560, 0, 3584, 768, "HDMI-1"}},
                               {{"DP-1", 0, 0, 1280, 720, 2.0}, {"HDMI-1", 1280, 0, 1024, 768, 1.0}}},
                      SpanCase{"Scales1Point5And1",
                               {{0, 0, 1920, 1080, "eDP-1"}, {1920, 0, 2944, 768, "DP-2"}},
                               {{"eDP-1", 0, 0, 1280, 720, 1.5}, {"DP-2", 1280, 0, 1024, 768, 1.0}}},
                      // Ours keeps the primary at the origin; GNOME's layout starts at 0,0.
                      SpanCase{"MonitorAtNegativeX",
                               {{0, 0, 2560, 1440, "DP-1"}, {-1024, 0, 0, 768, "HDMI-1"}},
                               {{"HDMI-1", 0, 0, 1024, 768, 1.0}, {"DP-1", 1024, 0, 1280, 720, 2.0}}},
                      SpanCase{"OneBelowTheOther",
                               {{0, 0, 800, 600, "A"}, {0, 600, 1600, 1800, "B"}},
                               {{"A", 0, 0, 800, 600, 1.0}, {"B", 0, 600, 800, 600, 2.0}}}),
    [](const ::testing::TestParamInfo<SpanCase>& c) { return c.param.name; });

// Without names (a layout from elsewhere) the monitors pair up by position.
TEST(LogicalSpanMatching, UnnamedMonitorsPairByPosition) {
    const MonitorList ours = {{0, 0, 200, 100, ""}, {-100, 0, 0, 50, ""}};
    const LogicalLayout gnome = {{"DP-1", 100, 0, 100, 50, 2.0}, {"HDMI-1", 0, 0, 100, 50, 1.0}};
    const cv::Mat composite = pattern(300, 100);
    const Image spanned = spanInLogicalPixels(test::viewOf(composite), ours, gnome);
    const cv::Mat span = test::matOf(spanned);
    ASSERT_EQ(span.size(), cv::Size(400, 100));
    cv::Mat diff;
    // HDMI-1 (ours at -100) doubled into the left half; DP-1 (ours at 0) as it is.
    cv::Mat left;
    cv::resize(composite(cv::Rect(0, 0, 100, 50)), left, {200, 100}, 0, 0, cv::INTER_NEAREST_EXACT);
    cv::absdiff(span(cv::Rect(0, 0, 200, 100)), left, diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
    cv::absdiff(span(cv::Rect(200, 0, 200, 100)), composite(cv::Rect(100, 0, 200, 100)), diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
    // A count that does not match gives nothing, and the composite is used.
    EXPECT_TRUE(spanInLogicalPixels(test::viewOf(composite), {ours[0]}, gnome).empty());
}

TEST(LogicalSpanMatching, PixelsPerLogicalPixelMakeEveryRatioWhole) {
    struct Case {
        std::vector<double> scales;
        double k;
    } cases[] = {{{2, 1}, 2}, {{1.5, 1}, 3}, {{1.25, 1}, 5}, {{1, 1}, 1}, {{1.75, 2}, 14}};
    for (const auto& c : cases) {
        LogicalLayout layout;
        for (double s : c.scales) layout.push_back({"", int32_t(layout.size()) * 100, 0, 100, 100, s});
        EXPECT_DOUBLE_EQ(spanPixelsPerLogicalPixel(layout), c.k) << c.scales[0] << "/" << c.scales[1];
    }
}

}  // namespace
}  // namespace orbiscape
