// orbiscape render draws the Earth from the default record with the shipped
// images, and refuses to write a picture when an image it needs cannot be used.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <filesystem>

#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::binPath;
using test::runProgram;

const fs::path kImages = ORBISCAPE_IMAGES_DIR;

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') + 1);
}

int grey(const cv::Mat& m, int x, int y) {
    const cv::Vec3b p = m.at<cv::Vec3b>(y, x);
    return (p[0] + p[1] + p[2]) / 3;
}

// Noon at longitude 0 on the March equinox; the default record centres the globe
// on the meridian of the time zone.
TEST(RenderEarth, DefaultRecordIsTheLitGlobeOfTheTimeZone) {
    test::XdgSandbox sandbox;
    struct Case {
        const char* tz;
        bool litCentre;
    } cases[] = {{"TZ=UTC", true}, {"TZ=<+12>-12", false}};
    for (const auto& c : cases) {
        const auto out = sandbox.root() / "earth.png";
        const auto r = runProgram({binPath("orbiscape"), "render", "--size", "320x200", "--time",
                                   "2024-03-20T12:00:00Z", "--output", out.string()},
                                  {c.tz, "ORBISCAPE_DEBUG=2"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("spherical: 1 antialias: 1"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("clouds: " + (kImages / "clouds.jpg").string() +
                             " day: " + (kImages / "world.topo.200403.3x8192x4096.jpg").string() +
                             " night: " + (kImages / "land_lights_8192.jpg").string()),
                  std::string::npos)
            << r.err;
        const cv::Mat m = cv::imread(out.string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(m.type(), CV_8UC3) << "an opaque picture: space is black, not transparent";
        if (c.litCentre)
            EXPECT_GT(grey(m, 160, 100), 60) << c.tz;
        else
            EXPECT_LT(grey(m, 160, 100), 30) << c.tz;
        // Stars around the globe: the globe spans 0.8 x 81.6 % of the height.
        int stars = 0;
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                if (std::hypot(x - 160.0, y - 100.0) > 80 && grey(m, x, y) > 40) ++stars;
        EXPECT_GT(stars, 3) << c.tz;
        EXPECT_LT(stars, m.total() / 20) << c.tz;
    }
}

// A copy of the shipped folder (links) with one file replaced.
class BrokenImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_directory(kImages)) << "run scripts/fetch-data.sh first";
        relink();
    }
    // Every shipped file again, as a link.
    void relink() {
        for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
        for (const auto& entry : fs::directory_iterator(kImages))
            fs::create_symlink(entry.path(), folder() / entry.path().filename());
    }
    fs::path folder() const { return images.path(); }
    void replace(const std::string& name, const std::string& contents) {
        fs::remove(folder() / name);
        test::writeFile(folder() / name, contents);
    }
    test::RunResult render(const fs::path& out, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {
            binPath("orbiscape"),   "render",   "--size",          "48x32",    "--time",
            "2024-03-20T12:00:00Z", "--images", folder().string(), "--output", out.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runProgram(argv, {"TZ=UTC"});
    }
    test::XdgSandbox sandbox;
    test::TempDir images;
};

TEST_F(BrokenImages, UnusableDayNightOrMaskFailsNamingTheFile) {
    const std::string jpegHead("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {
        {"world.topo.200403.3x8192x4096.jpg", ""},
        {"land_lights_8192.jpg", "not an image at all"},
        {"bathy_mask.4096x2048.jpg", jpegHead},  // cut short after the header
    };
    for (const auto& c : cases) {
        relink();
        replace(c.name, c.contents);
        const auto out = sandbox.root() / "out.png";
        const auto r = render(out);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        const std::string path = (folder() / c.name).string();
        EXPECT_NE(r.err.find("Could not load texture from " + path + "!"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("FATAL ERROR"), std::string::npos) << r.err;
        EXPECT_EQ(lastLine(r.err), "orbiscape render: could not load the image '" + path + "'") << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

// The flat map is drawn without its day image, but that picture is not what
// was asked for: no file, status 1, the image named last.
TEST_F(BrokenImages, FlatMapWithoutItsDayImageIsAFailure) {
    const std::string day = (folder() / "unreadable-day.jpg").string();
    test::writeFile(day, "not an image at all");
    const auto out = sandbox.root() / "out.png";
    const auto r = render(out, {"--set", "spherical=0", "--set", "day=" + day});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Could not load texture from " + day + "!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FATAL ERROR"), std::string::npos) << "the map itself was drawn\n" << r.err;
    EXPECT_EQ(lastLine(r.err), "orbiscape render: could not load the image '" + day + "'") << r.err;
    EXPECT_FALSE(fs::exists(out));

    // The same map with its images is fine.
    const auto whole = render(out, {"--set", "spherical=0"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(BrokenImages, UnusableCloudImageStillDrawsTheEarth) {
    replace("clouds.jpg", "garbage");
    const auto out = sandbox.root() / "out.png";
    const auto r = render(out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Could not load texture from " + (folder() / "clouds.jpg").string() + "!"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("FATAL ERROR"), std::string::npos) << r.err;
    const cv::Mat m = cv::imread(out.string());
    ASSERT_FALSE(m.empty());
    EXPECT_GT(grey(m, 24, 16), 40) << "the lit globe";
}

}  // namespace
}  // namespace orbiscape
