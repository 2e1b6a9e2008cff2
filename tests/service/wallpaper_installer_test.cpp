// The installer operations through the backend the stored settings choose
// (stub programs that record their arguments), read fresh every call: the
// composite or each monitor's own part, under a new file name per
// composition, with only the last two compositions' files kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <set>

#include "service/wallpaper_installer.h"
#include "support/image_mat.h"
#include "support/log_capture.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

// Every pixel different: a misplaced crop cannot match by chance.
cv::Mat pattern(const MonitorList& monitors) {
    // Sized to the monitors' bounding box, so a monitor's crop sits at its offset from b.left and
    // b.top.
    const MonitorRect b = Bounds(monitors);
    cv::Mat m(b.height(), b.width(), CV_8UC4);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) m.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x), uchar(y), uchar(x * 7 + y), 255);
    return m;
}

// True only if the file decodes to the same size, type and pixels as bgra without its alpha
// channel. A NORM_INF of 0 means no channel differs at all.
bool samePixels(const cv::Mat& bgra, const std::string& file) {
    cv::Mat read = cv::imread(file, cv::IMREAD_UNCHANGED);
    if (read.empty()) return false;
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return read.size() == bgr.size() && read.type() == bgr.type() && cv::norm(read, bgr, cv::NORM_INF) == 0;
}

struct InstallerTest : ::testing::Test {
    // The data folder lives in the sandbox. /images is never created; it appears only as a path in
    // arguments. PATH holds only the stubs directory, so any tool without a stub is not found.
    void SetUp() override {
        catalog.DataFolder = (sandbox.dataHome() / "Orbiscape").string();
        catalog.ImagesFolder = "/images";
        fs::create_directories(catalog.DataFolder);
        for (const char* tool : {"setwall", "other", "swaymsg", "qdbus"}) stubs.add(tool);
        path = std::make_unique<test::ScopedEnv>("PATH", stubs.pathValue());
    }
    // Saves the settings that the installer reads on its next call.
    void use(const std::string& setter, const std::string& command = "") {
        AppSettings settings;
        settings.WallpaperSetter = setter;
        settings.WallpaperCommand = command;
        ASSERT_TRUE(settings.Save());
    }
    std::vector<std::string> files() const { return DesktopPictureFiles(catalog.DataFolder); }

    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    std::unique_ptr<test::ScopedEnv> path;
    test::LogCapture log;
    ImageCatalog catalog;
};

TEST_F(InstallerTest, OperationsReachTheChosenBackend) {
    use("command", "setwall {file} {mode} {permanent}");
    // Side by side, the bounds are 100 wide and 30 high.
    const MonitorList two = {{0, 0, 40, 30}, {40, 0, 60, 20}};
    const MonitorList one = {{0, 0, 40, 30}};
    EXPECT_TRUE(InstallWallpaper(catalog, test::viewOf(pattern(two)), two, 1));
    EXPECT_TRUE(InstallWallpaper(catalog, test::viewOf(pattern(one)), one, 0));
    EXPECT_TRUE(InstallBlackWallpaper(catalog));
    EXPECT_TRUE(RemoveWallpaper());
    // A changed setting counts from the next call on.
    use("command", "other {file} {mode}");
    EXPECT_TRUE(InstallWallpaper(catalog, test::viewOf(pattern(one)), one, 0));
    const Calls calls = stubs.calls();
    ASSERT_EQ(calls.size(), 5u);
    // A composition picture is desktop-<digits>.png directly in the data folder.
    const std::regex picture(catalog.DataFolder + "/desktop-[0-9]+\\.png");
    EXPECT_TRUE(std::regex_match(calls[0][1], picture)) << calls[0][1];
    // The two-monitor call with last argument 1 gives mode tile and permanent 1.
    EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 2, calls[0].end()), (std::vector<std::string>{"tile", "1"}));
    EXPECT_TRUE(std::regex_match(calls[1][1], picture)) << calls[1][1];
    EXPECT_NE(calls[0][1], calls[1][1]) << "a new name for every composition";
    // The black wallpaper comes from ImagesFolder with stretch and permanent 0.
    EXPECT_EQ(calls[2], (std::vector<std::string>{"setwall", "/images/black.bmp", "stretch", "0"}));
    // Removal passes an empty file with mode none.
    EXPECT_EQ(calls[3], (std::vector<std::string>{"setwall", "", "none", "1"}));
    // The second template has no {permanent}, so the call has three words.
    ASSERT_EQ(calls[4].size(), 3u);
    EXPECT_EQ(calls[4][0], "other");
    EXPECT_TRUE(std::regex_match(calls[4][1], picture)) << calls[4][1];
    EXPECT_EQ(calls[4][2], "tile");
    // Each success names the backend once, and nothing else is logged.
    EXPECT_EQ(log.lines(), std::vector<std::string>(5, "wallpaper: Wallpaper set through WallpaperCommand"));
}

// Two compositions, two paths; then never more than two compositions' files.
TEST_F(InstallerTest, EachCompositionHasNewFilesAndTheLastTwoStay) {
    use("command", "setwall {file}");
    // The second monitor lies left of the origin, so the bounds start at x = -20 and are 52 wide.
    const MonitorList monitors = {{0, 0, 32, 16}, {-20, 0, 0, 10}};
    const cv::Mat composite = pattern(monitors);
    std::vector<std::string> installed;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(InstallWallpaper(catalog, test::viewOf(composite), monitors, 0));
        // The first argument of the stub's latest call is the file the installer wrote.
        installed.push_back(stubs.calls().back()[1]);
        EXPECT_TRUE(samePixels(composite, installed.back())) << "the composite, as composed";
        // The last one or two installed paths, oldest first; files() must list them in that same
        // order.
        std::vector<std::string> expected(installed.end() - std::min<size_t>(2, installed.size()), installed.end());
        EXPECT_EQ(files(), expected) << "after composition " << i + 1;
    }
    // All four compositions got distinct names.
    EXPECT_EQ(std::set<std::string>(installed.begin(), installed.end()).size(), 4u);
    EXPECT_TRUE(fs::exists(catalog.DataFolder)) << "other files stay";
}

// A desktop that places pictures per output gets each monitor's own part,
// named after its output; the previous composition's set stays.
TEST_F(InstallerTest, PerOutputDesktopsGetEachMonitorsPart) {
    use("sway");
    const MonitorList monitors = {{0, 0, 32, 16, "DP-1"}, {-20, 4, 0, 14, "HDMI-A-1"}, {0, -8, 12, 0, "eDP-1"}};
    const cv::Mat composite = pattern(monitors);
    const MonitorRect b = Bounds(monitors);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(InstallWallpaper(catalog, test::viewOf(composite), monitors, 1));
        const Calls calls = stubs.calls();
        // One stub call per monitor, three per round.
        ASSERT_EQ(calls.size(), 3u * (round + 1));
        for (size_t i = 0; i < monitors.size(); ++i) {
            const auto& call = calls[calls.size() - 3 + i];
            // Each call has seven words: the output name is word 3 and the quoted file is word 5;
            // substr strips the quotes.
            ASSERT_EQ(call.size(), 7u);
            EXPECT_EQ(call[3], monitors[i].name);
            const std::string file = call[5].substr(1, call[5].size() - 2);
            const MonitorRect& m = monitors[i];
            // For HDMI-A-1, b is left -20, top -8, so the crop is Rect(0, 12, 20, 10).
            EXPECT_TRUE(samePixels(composite(cv::Rect(m.left - b.left, m.top - b.top, m.width(), m.height())), file))
                << m.name;
        }
        // Round one leaves 3 files; later rounds keep two sets, 6.
        EXPECT_EQ(files().size(), std::min(round + 1, 2) * 3u);
    }
}

// A desktop that refuses the picture: false, one line, and the new files go
// while the ones it still shows stay.
TEST_F(InstallerTest, RefusedPictureIsAFailureAndItsFilesGo) {
    use("command", "setwall {file}");
    const MonitorList monitors = {{0, 0, 16, 8}};
    ASSERT_TRUE(InstallWallpaper(catalog, test::viewOf(pattern(monitors)), monitors, 1));
    const std::vector<std::string> shown = files();
    // From here setwall exits 1 and writes cannot.
    stubs.add("setwall", 1, "cannot");
    // Counts only lines logged from here on, so the earlier success's line is left out.
    test::LogCapture failures;
    EXPECT_FALSE(InstallWallpaper(catalog, test::viewOf(pattern(monitors)), monitors, 1));
    ASSERT_EQ(failures.lines().size(), 1u);
    // rfind at position 0 is a starts-with test, leaving room for the stub's own output after the
    // prefix.
    EXPECT_EQ(failures.lines()[0].rfind(
                  "wallpaper: Could not set the wallpaper through WallpaperCommand: setwall: exit status 1", 0),
              0u)
        << failures.lines()[0];
    // The files of the picture still shown stay; the refused composition's files are gone.
    EXPECT_EQ(files(), shown);
}

TEST_F(InstallerTest, FailingBackendIsOneLogLine) {
    use("xfce");
    stubs.add("xfconf-query", 127);
    // Deleting the stub's file leaves xfconf-query unfindable, since PATH holds only the stubs
    // directory.
    fs::remove(stubs.dir() + "/xfconf-query");
    const MonitorList monitors = {{0, 0, 16, 8}};
    EXPECT_FALSE(InstallWallpaper(catalog, test::viewOf(pattern(monitors)), monitors, 1));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "wallpaper: Could not set the wallpaper through XFCE (xfconf-query): xfconf-query: not found");
    // With no earlier picture, a failed install leaves no composition files.
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace orbiscape
