// Giving a desktop its own wallpaper back: each backend reads what the desktop
// shows, Orbiscape's picture replaces it, and restore puts the old one back
// (or the desktop's own default where nothing was kept). GNOME and XFCE run
// against stub tools that keep their values in files, as the real ones do;
// Plasma as a fake plasmashell on a private bus; the X11 root on a private Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "platform/wallpaper/wallpaper_backend.h"
#include "support/image_mat.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

// Stub desktop tools whose values live in files under `store`: a set is seen
// by the next get, like the real settings daemons.
struct StatefulDesktop {
    test::StubPrograms stubs;
    test::TempDir store;
    test::LogCapture log;
    std::unique_ptr<test::ScopedEnv> path;
    std::unique_ptr<test::ScopedEnv> storeEnv;

    StatefulDesktop() {
        path = std::make_unique<test::ScopedEnv>("PATH", stubs.pathValue() + ":/usr/bin:/bin");
        storeEnv = std::make_unique<test::ScopedEnv>("STUB_STORE", store.path().string());
        stubs.addStatefulDesktopTools();
    }
    std::unique_ptr<WallpaperBackend> backend(const std::string& setter) { return makeWallpaperBackend(setter, ""); }
    // What the store holds: file name to its first line.
    std::map<std::string, std::string> values() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(store.path())) {
            std::string text = test::readFile(entry.path());
            if (!text.empty() && text.back() == '\n') text.pop_back();
            out[entry.path().filename().string()] = text;
        }
        return out;
    }
    void put(const std::string& name, const std::string& value) { test::writeFile(store.path() / name, value + "\n"); }
};

const WallpaperRequest kEarth{"/home/u/.local/share/Orbiscape/desktop-7.png", WallpaperMode::Tile, true, 1};

TEST(WallpaperRestore, GnomeGetsItsOwnPictureBack) {
    StatefulDesktop desktop;
    const std::string schema = "org.gnome.desktop.background.";
    desktop.put(schema + "picture-options", "'zoom'");
    desktop.put(schema + "picture-uri", "'file:///usr/share/backgrounds/gnome/blobs-l.svg'");
    desktop.put(schema + "picture-uri-dark", "'file:///usr/share/backgrounds/gnome/blobs-d.svg'");
    desktop.put("org.gnome.desktop.screensaver.picture-uri", "'file:///usr/share/backgrounds/gnome/lock.jpg'");
    const auto before = desktop.values();

    auto gnome = desktop.backend("gnome");
    PreviousWallpaper previous;
    ASSERT_TRUE(gnome->readCurrent(previous));
    WallpaperRequest withLock = kEarth;
    withLock.lockScreen = true;
    ASSERT_TRUE(gnome->apply(withLock));
    EXPECT_EQ(desktop.values()[schema + "picture-uri"], "'file:///home/u/.local/share/Orbiscape/desktop-7.png'");
    EXPECT_EQ(desktop.values()["org.gnome.desktop.screensaver.picture-uri"],
              "'file:///home/u/.local/share/Orbiscape/desktop-7.png'");

    ASSERT_TRUE(gnome->restore(&previous));
    EXPECT_EQ(desktop.values(), before);

    // Nothing kept: GNOME's own defaults, by resetting its keys.
    ASSERT_TRUE(gnome->apply(kEarth));
    ASSERT_TRUE(gnome->restore(nullptr));
    EXPECT_EQ(desktop.values(), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(desktop.log.lines().empty()) << desktop.log.lines()[0];
}

TEST(WallpaperRestore, XfceGetsEveryBackdropBackAndLosesTheOnesItDidNotHave) {
    StatefulDesktop desktop;
    const std::string vga = "xfce%backdrop%screen0%monitorVGA-1%workspace0%";
    desktop.put(vga + "last-image", "/usr/share/backgrounds/xfce/xfce-shapes.svg");
    desktop.put(vga + "image-style", "5");
    desktop.put("xfce%desktop-icons%style", "2");
    const auto before = desktop.values();

    auto xfce = desktop.backend("xfce");
    PreviousWallpaper previous;
    ASSERT_TRUE(xfce->readCurrent(previous));
    // A monitor xfdesktop had not seen gets a backdrop of Orbiscape's own.
    WallpaperRequest perOutput = kEarth;
    perOutput.outputs = {{"VGA-1", "/d/desktop-7-0.png", {0, 0, 640, 480, "VGA-1"}},
                         {"HDMI-1", "/d/desktop-7-1.png", {640, 0, 1280, 480, "HDMI-1"}}};
    ASSERT_TRUE(xfce->apply(perOutput));
    EXPECT_EQ(desktop.values()[vga + "last-image"], "/d/desktop-7-0.png");
    EXPECT_EQ(desktop.values().size(), before.size() + 2);

    ASSERT_TRUE(xfce->restore(&previous));
    EXPECT_EQ(desktop.values(), before);

    // Nothing kept: every backdrop goes, and xfdesktop shows its default.
    ASSERT_TRUE(xfce->apply(kEarth));
    ASSERT_TRUE(xfce->restore(nullptr));
    EXPECT_EQ(desktop.values(), (std::map<std::string, std::string>{{"xfce%desktop-icons%style", "2"}}));
    EXPECT_TRUE(desktop.log.lines().empty()) << desktop.log.lines()[0];
}

// Plasma's scripting over the session bus (a fake plasmashell on a private
// bus): the read script prints the first desktop's plugin and values; the
// restore script writes them back, each a string literal that a quote in a
// value cannot end.
struct FakePlasma {
    test::PrivateSessionBus bus;
    std::unique_ptr<test::FakeBusService> shell;
    explicit FakePlasma(std::string printed) {
        shell = std::make_unique<test::FakeBusService>(
            "org.kde.plasmashell", "/PlasmaShell", [printed](const test::BusCall& call, std::string*) {
                const bool reads = !call.args.empty() && call.args[0].find("print(") != std::string::npos;
                return QList<QVariant>{QString::fromStdString(reads ? printed : "")};
            });
    }
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& call : shell->calls()) out.push_back(call.args.empty() ? "" : call.args[0]);
        return out;
    }
};

TEST(WallpaperRestore, KdeWritesTheKeptValuesBackThroughAScript) {
    FakePlasma plasma("plugin\torg.kde.image\nImage\tfile:///home/u/it's.jpg\nFillMode\t2\nColor\t\n");
    ASSERT_TRUE(plasma.shell->ok());
    test::StubPrograms stubs;
    test::LogCapture log;
    test::ScopedEnv path("PATH", stubs.pathValue());
    auto kde = makeWallpaperBackend("kde", "");
    PreviousWallpaper previous;
    ASSERT_TRUE(kde->readCurrent(previous));
    std::string image;
    ASSERT_TRUE(previous.get("Image", image));
    EXPECT_EQ(image, "file:///home/u/it's.jpg");

    ASSERT_TRUE(kde->restore(&previous));
    ASSERT_TRUE(kde->restore(nullptr));
    const auto scripts = plasma.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    const std::string& kept = scripts[1];
    EXPECT_NE(kept.find("ds[i].wallpaperPlugin = 'org.kde.image';"), std::string::npos) << kept;
    EXPECT_NE(kept.find("writeConfig('Image', 'file:///home/u/it\\'s.jpg');"), std::string::npos) << kept;
    EXPECT_NE(kept.find("writeConfig('FillMode', '2');"), std::string::npos) << kept;
    // An empty value is not written over Plasma's own.
    EXPECT_EQ(kept.find("'Color'"), std::string::npos) << kept;
    // Nothing kept: the picture plugin again, never the black colour plugin.
    const std::string& fallback = scripts[2];
    EXPECT_NE(fallback.find("wallpaperPlugin = 'org.kde.image'"), std::string::npos) << fallback;
    EXPECT_EQ(fallback.find("org.kde.color"), std::string::npos) << fallback;
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
}

// The lock screen is set only when asked, with the primary monitor's picture.
TEST(WallpaperRestore, KdeLockScreenGetsThePrimaryPictureThroughKwriteconfig) {
    FakePlasma plasma("");
    ASSERT_TRUE(plasma.shell->ok());
    test::StubPrograms stubs;
    test::LogCapture log;
    test::ScopedEnv path("PATH", stubs.pathValue());
    stubs.add("kwriteconfig6");
    auto kde = makeWallpaperBackend("kde", "");
    WallpaperRequest request{"/d/desktop-7-1.png", WallpaperMode::Tile, true, 2, -640, 0};
    request.outputs = {{"HDMI-1", "/d/desktop-7-0.png", {-640, 0, 0, 480, "HDMI-1"}},
                       {"DP-1", "/d/desktop-7-1.png", {0, 0, 1920, 1080, "DP-1"}}};
    ASSERT_TRUE(kde->apply(request));
    EXPECT_TRUE(stubs.calls().empty()) << "no lock screen unless asked";
    request.lockScreen = true;
    ASSERT_TRUE(kde->apply(request));
    EXPECT_EQ(stubs.calls(), (Calls{{"kwriteconfig6", "--file", "kscreenlockerrc", "--group", "Greeter", "--group",
                                     "Wallpaper", "--group", "org.kde.image", "--group", "General", "--key", "Image",
                                     "file:///d/desktop-7-1.png"}}));
    EXPECT_EQ(plasma.scripts().size(), 2u);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
}

TEST(WallpaperRestore, KdeRefusesAPluginNameThatIsNotOne) {
    FakePlasma plasma("plugin\tx'); evil(); ('\n");
    ASSERT_TRUE(plasma.shell->ok());
    PreviousWallpaper previous;
    EXPECT_FALSE(makeWallpaperBackend("kde", "")->readCurrent(previous));
    EXPECT_TRUE(previous.values.empty());
}

TEST(WallpaperRestore, KeptValuesHoldNoLineBreaks) {
    PreviousWallpaper p;
    p.set("a", "one");
    p.set("b", "two\nc\tthree");
    p.set("d\te", "four");
    p.set("f", "");
    EXPECT_EQ(p.entries(), (std::vector<std::pair<std::string, std::string>>{{"a", "one"}, {"f", ""}}));
    std::string v;
    EXPECT_FALSE(p.get("b", v));
    EXPECT_TRUE(p.get("f", v));
    EXPECT_EQ(v, "");
}

cv::Mat pattern(int width, int height) {
    cv::Mat m(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 3), uchar(y * 5), uchar((x + y) * 7 + 40), 255);
    return m;
}

int differentPixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size()) return a.rows * a.cols + 1;
    int bad = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x) {
            const cv::Vec4b p = a.at<cv::Vec4b>(y, x), q = b.at<cv::Vec4b>(y, x);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++bad;
        }
    return bad;
}

TEST(WallpaperRestore, X11RootGetsThePictureItHadBeforeOrTheServersOwn) {
    test::Xvfb server(64, 48);
    ASSERT_TRUE(server.ok());
    test::ScopedEnv display("DISPLAY", server.display());
    test::TempDir dir;
    test::LogCapture log;
    auto x11 = makeWallpaperBackend("x11", "");

    // Another setter's picture (set the way Esetroot and feh do).
    const cv::Mat theirs = pattern(64, 48);
    const std::string theirsFile = (dir.path() / "theirs.png").string();
    ASSERT_TRUE(cv::imwrite(theirsFile, theirs));
    ASSERT_TRUE(x11->apply({theirsFile, WallpaperMode::Stretch, true, 1}));

    PreviousWallpaper previous;
    ASSERT_TRUE(x11->readCurrent(previous));
    EXPECT_EQ(differentPixels(test::matOf(previous.picture), theirs), 0);
    previous.pictureFile = (dir.path() / "kept.png").string();
    ASSERT_TRUE(cv::imwrite(previous.pictureFile, test::matOf(previous.picture)));

    const cv::Mat earth(48, 64, CV_8UC4, cv::Scalar(200, 40, 10, 255));
    const std::string earthFile = (dir.path() / "earth.png").string();
    ASSERT_TRUE(cv::imwrite(earthFile, earth));
    ASSERT_TRUE(x11->apply({earthFile, WallpaperMode::Tile, true, 1}));
    EXPECT_EQ(differentPixels(server.captureRoot(), earth), 0);

    ASSERT_TRUE(x11->restore(&previous));
    EXPECT_EQ(differentPixels(server.captureRoot(), theirs), 0);

    // Nothing kept: the server's own background, and no picture named on the root.
    ASSERT_TRUE(x11->apply({earthFile, WallpaperMode::Tile, true, 1}));
    ASSERT_TRUE(x11->restore(nullptr));
    EXPECT_GT(differentPixels(server.captureRoot(), earth), 64 * 48 / 2);
    PreviousWallpaper none;
    EXPECT_FALSE(x11->readCurrent(none));
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
}

}  // namespace
}  // namespace orbiscape
