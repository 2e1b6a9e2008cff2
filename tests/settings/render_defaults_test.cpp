// `orbiscape render` starts from the stored settings, as the wallpaper
// composer does; --set and --images still win.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "settings/app_settings.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::binPath;
using test::runProgram;
using test::RunResult;
using test::XdgSandbox;

// -vv: the checks read the record from the renderer's tracing.
RunResult render(const fs::path& out, std::vector<std::string> extra) {
    // -vv comes before the subcommand so the renderer traces its record to stderr. The fixed
    // --time keeps every render in a test at the same moment, so the images can be compared.
    std::vector<std::string> argv = {binPath("orbiscape"),  "-vv", "render", "--output", out.string(), "--time",
                                     "2024-07-20T12:00:00Z"};
    // Test-specific options follow the fixed ones, so they reach the render subcommand.
    argv.insert(argv.end(), extra.begin(), extra.end());
    return runProgram(argv);
}

// Width in pixels of the globe along the picture's middle row (the sky is
// black with stars and atmosphere off).
int globeWidth(const fs::path& file) {
    // imread gives an empty Mat for a missing or unreadable file. Returning -1 keeps that apart
    // from a picture whose middle row is all dark, which gives 0.
    cv::Mat picture = cv::imread(file.string(), cv::IMREAD_COLOR);
    if (picture.empty()) return -1;
    int row = picture.rows / 2, first = -1, last = -1;
    for (int x = 0; x < picture.cols; ++x) {
        cv::Vec3b p = picture.at<cv::Vec3b>(row, x);
        // A pixel counts as globe when its three channels sum to more than 30 out of 765, so
        // near-black sky with a little noise is not counted.
        if (p[0] + p[1] + p[2] > 30) {
            if (first < 0) first = x;
            last = x;
        }
    }
    // The span runs from the first lit pixel to the last, both included, so dark spots inside the
    // disc still count. For example, first=60 and last=139 give 80.
    return first < 0 ? 0 : last - first + 1;
}

TEST(RenderDefaults, StoredZoomDrawsALargerGlobe) {
    XdgSandbox sandbox;
    const auto set = [](const char* name, const char* value) {
        return runProgram({binPath("orbiscape"), "settings", "set", name, value}).status;
    };
    ASSERT_EQ(set("CenterOn", "1001"), 0);  // the lit face, so the whole disc shows
    const std::vector<std::string> plain = {"--size", "200x100", "--set", "stars=0", "--set", "atmosphere=0"};

    // This first render uses the stored default SphereSize, which the list test shows as 80.
    RunResult r = render(sandbox.root() / "80.png", plain);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(set("SphereSize", "120"), 0);
    r = render(sandbox.root() / "120.png", plain);
    ASSERT_EQ(r.status, 0) << r.err;
    // 5000 is out of range and refused with status 2, so the stored 120 stays. The check at the
    // end compares this render to the 120 one.
    ASSERT_EQ(set("SphereSize", "5000"), 2);
    r = render(sandbox.root() / "still120.png", plain);
    ASSERT_EQ(r.status, 0) << r.err;

    const int small = globeWidth(sandbox.root() / "80.png");
    const int large = globeWidth(sandbox.root() / "120.png");
    ASSERT_GT(small, 10);
    // 120 / 80 = 1.5. The 0.08 tolerance allows for edge pixels that fall either side of the
    // brightness threshold.
    EXPECT_NEAR(static_cast<double>(large) / small, 1.5, 0.08) << small << " -> " << large;
    EXPECT_EQ(globeWidth(sandbox.root() / "still120.png"), large);
}

TEST(RenderDefaults, RecordFollowsTheStoreAndOverridesWin) {
    XdgSandbox sandbox;
    // A private images folder holding the shipped files, named by the setting.
    const fs::path images = sandbox.root() / "installed images";
    fs::create_directories(images);
    // Symlinks rather than copies give the setting a folder of its own without duplicating the
    // large image files.
    for (const auto& entry : fs::directory_iterator(ORBISCAPE_IMAGES_DIR))
        fs::create_symlink(entry.path(), images / entry.path().filename());

    AppSettings s = AppSettings::defaults();
    s.Images = images.string();
    s.CenterOn = -105;
    s.NightShadow = 64;
    s.DaytimeImage = -2;
    s.NighttimeImage = -1;
    s.Clouds = 0;
    s.SphereSize = 150;
    // Save() with no store writes where AppSettings() and the spawned program read within this
    // sandbox. The render below relies on that.
    ASSERT_TRUE(s.Save());

    RunResult r = render(sandbox.root() / "a.png", {"--size", "16x8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("center: -105.000000 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nightDarken: 64"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("clouds: 0 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("day: " + images.string() + "/world.topo.bathy.200407.3x8192x4096.jpg night: 0"),
              std::string::npos)
        << r.err;
    // SphereSize 150 appears as sphereScale 1.5, i.e. the size divided by 100.
    EXPECT_NE(r.err.find("sphereScale: 1.500000 "), std::string::npos) << r.err;

    // --set center and --images replace only their own values. nightDarken still reads 64 from the
    // store, while center and the day image path follow the options.
    r = render(sandbox.root() / "b.png", {"--size", "16x8", "--set", "center=-95", "--images", ORBISCAPE_IMAGES_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("center: -95.000000 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nightDarken: 64"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("day: ") + ORBISCAPE_IMAGES_DIR + "/world.topo.bathy.200407"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace orbiscape
