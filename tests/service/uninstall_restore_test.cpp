// /uninstall gives the desktop back the wallpaper it had before Orbiscape's
// first picture: `orbiscape compose` keeps what the desktop showed, and
// /uninstall restores it. GNOME and XFCE through stub tools that keep their
// values as the real ones do, KDE through a fake plasmashell on a private
// session bus, the X11 root for real on Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "platform/wallpaper/wallpaper_backend.h"
#include "settings/app_settings.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

using orbiscape::test::runProgram;

// One test's fake desktop. The store directory holds one file per setting for the stateful stubs.
// The Xvfb, private bus and fake plasmashell pointers stay null unless a case's arrange creates
// them. Members are destroyed in reverse order, so plasma goes before the bus it sits on.
struct Desktop {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::StubPrograms stubs;
    // This initializer reads sandbox, which works only because sandbox is declared, and so
    // constructed, before store.
    fs::path store = sandbox.root() / "desktop-store";
    std::unique_ptr<orbiscape::test::Xvfb> xvfb;
    std::unique_ptr<orbiscape::test::PrivateSessionBus> bus;
    std::unique_ptr<orbiscape::test::FakeBusService> plasma;

    Desktop() { fs::create_directories(store); }
    // Environment for the orbiscape child. The stubs directory comes first on PATH, so stubs
    // shadow system tools of the same name. STUB_STORE points stateful stubs at the store. DISPLAY
    // is empty unless an Xvfb was started. The desktop-detection and monitor variables are given
    // empty values in place of the host's.
    std::vector<std::string> env() const {
        return {"PATH=" + stubs.pathValue() + ":/usr/bin:/bin",
                "STUB_STORE=" + store.string(),
                "DISPLAY=" + (xvfb ? xvfb->display() : std::string()),
                "WAYLAND_DISPLAY=",
                "XDG_CURRENT_DESKTOP=",
                "ORBISCAPE_MONITORS="};
    }
    // Each setting is a file named after its key holding the value plus a newline; values() strips
    // that newline again.
    void put(const std::string& name, const std::string& value) const {
        orbiscape::test::writeFile(store / name, value + "\n");
    }
    // Reads every store file back into a key-to-value map. A std::map compares by content
    // regardless of file order, so two snapshots can be checked with ==, and an extra or missing
    // key also counts as a difference.
    std::map<std::string, std::string> values() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(store)) {
            std::string text = orbiscape::test::readFile(entry.path());
            // Only one trailing newline is dropped, the one that put() added.
            if (!text.empty() && text.back() == '\n') text.pop_back();
            out[entry.path().filename().string()] = text;
        }
        return out;
    }
    fs::path kept() const { return sandbox.stateHome() / "orbiscape" / "previous-wallpaper"; }
    // fs::is_empty is true for a zero-size file or an entry-less directory, so the kept state
    // counts as present in either form only when it has content.
    bool keepsSomething() const { return fs::exists(kept()) && !fs::is_empty(kept()); }
};

// One parameter: the gtest name, the WallpaperSetter value saved before composing, and the arrange
// step that runs before orbiscape does.
struct RestoreCase {
    const char* name;
    const char* setter;
    // Makes the desktop's own wallpaper; returns a check that it is back.
    std::function<std::function<void()>(Desktop&)> arrange;
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

// Position-derived BGRA pixels; each uchar cast wraps, so x = 100 gives 300 - 256 = 44 in the
// first channel.
cv::Mat pattern(int width, int height) {
    cv::Mat m(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 3), uchar(y * 5), uchar((x + y) * 7 + 40), 255);
    return m;
}

// Stateful stubs: the values before, compared with the values after.
std::function<void()> sameValuesAgain(Desktop& d) {
    // Snapshots the store after the case's put calls but before any compose, so the check demands
    // exactly the arranged keys and values back.
    d.stubs.addStatefulDesktopTools();
    // d is captured by reference, so the Desktop must outlive the check; both live in the test
    // body.
    return [&d, before = d.values()] { EXPECT_EQ(d.values(), before); };
}

const RestoreCase kCases[] = {
    {"Gnome", "gnome",
     [](Desktop& d) {
         // Values use the quoted string form that gsettings prints; all four keys must return
         // unchanged.
         d.put("org.gnome.desktop.background.picture-options", "'zoom'");
         d.put("org.gnome.desktop.background.picture-uri", "'file:///usr/share/backgrounds/gnome/adwaita-l.jpg'");
         d.put("org.gnome.desktop.background.picture-uri-dark", "'file:///usr/share/backgrounds/gnome/adwaita-d.jpg'");
         d.put("org.gnome.desktop.screensaver.picture-uri", "'file:///usr/share/backgrounds/gnome/adwaita-l.jpg'");
         return sameValuesAgain(d);
     }},
    {"Xfce", "xfce",
     [](Desktop& d) {
         d.put("xfce%backdrop%screen0%monitor0%workspace0%last-image", "/usr/share/backgrounds/xfce/xfce-teal.jpg");
         d.put("xfce%backdrop%screen0%monitor0%workspace0%image-style", "5");
         return sameValuesAgain(d);
     }},
    {"Kde", "kde",
     [](Desktop& d) {
         // Plasma answers the read script with its first desktop's values.
         d.bus = std::make_unique<orbiscape::test::PrivateSessionBus>();
         // Answers every call on the private bus. A first argument containing print( is treated as
         // the read script and gets tab-separated name/value lines; any other call gets an empty
         // string.
         d.plasma = std::make_unique<orbiscape::test::FakeBusService>(
             "org.kde.plasmashell", "/PlasmaShell", [](const orbiscape::test::BusCall& call, std::string*) {
                 // The emptiness test keeps args[0] from being read on a call without arguments.
                 const bool reads = !call.args.empty() && call.args[0].find("print(") != std::string::npos;
                 return QList<QVariant>{QString(
                     reads ? "plugin\torg.kde.image\nImage\tfile:///usr/share/wallpapers/Flow/\nFillMode\t2\n" : "")};
             });
         EXPECT_TRUE(d.plasma->ok());
         // Only the last call with arguments is inspected, so an earlier script that wrote
         // orbiscape's picture cannot satisfy the check; the final script must set the plugin and
         // Image value read at the start.
         return std::function<void()>([&d] {
             std::string last;
             for (const auto& call : d.plasma->calls())
                 if (!call.args.empty()) last = call.args[0];
             EXPECT_NE(last.find("writeConfig('Image', 'file:///usr/share/wallpapers/Flow/');"), std::string::npos)
                 << last;
             EXPECT_NE(last.find("wallpaperPlugin = 'org.kde.image'"), std::string::npos) << last;
         });
     }},
    {"X11Root", "x11",
     [](Desktop& d) {
         // 64x48 matches the compose --monitors geometry and the pattern size, so the root can be
         // compared pixel for pixel.
         d.xvfb = std::make_unique<orbiscape::test::Xvfb>(64, 48);
         EXPECT_TRUE(d.xvfb->ok());
         // Another setter's picture on the root, the way Esetroot and feh leave it.
         const fs::path theirs = d.sandbox.root() / "theirs.png";
         EXPECT_TRUE(cv::imwrite(theirs.string(), pattern(64, 48)));
         // The in-process x11 backend reads DISPLAY, so it must name the Xvfb while apply runs.
         orbiscape::test::ScopedEnv display("DISPLAY", d.xvfb->display());
         EXPECT_TRUE(orbiscape::makeWallpaperBackend("x11", "")->apply(
             {theirs.string(), orbiscape::WallpaperMode::Stretch, true, 1}));
         return std::function<void()>([&d] {
             const cv::Mat root = d.xvfb->captureRoot();
             const cv::Mat want = pattern(64, 48);
             // On a size mismatch the ASSERT returns from the lambda, before the loop would index
             // past the smaller image.
             ASSERT_EQ(root.size(), want.size());
             int bad = 0;
             for (int y = 0; y < root.rows; ++y)
                 for (int x = 0; x < root.cols; ++x) {
                     // Only the first three channels count, so alpha differences are ignored; bad
                     // is the number of differing pixels.
                     const cv::Vec4b p = root.at<cv::Vec4b>(y, x), q = want.at<cv::Vec4b>(y, x);
                     bad += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
                 }
             EXPECT_EQ(bad, 0);
         });
     }},
};

class UninstallRestores : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(UninstallRestores, TheWallpaperTheDesktopHadBefore) {
    Desktop desktop;
    // arrange runs before the settings are saved and before any compose, so its snapshot is the
    // desktop as it was before orbiscape ran.
    auto check = GetParam().arrange(desktop);
    orbiscape::AppSettings settings;
    settings.WallpaperSetter = GetParam().setter;
    settings.Clouds = 0;
    settings.CloudImageUrl = "";
    ASSERT_TRUE(settings.Save());

    // Two compositions: the second must not keep the first one's picture.
    for (int i = 0; i < 2; ++i) {
        auto compose = runProgram({orbiscape::test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0"},
                                  desktop.env(), 120);
        ASSERT_EQ(compose.status, 0) << compose.err;
    }
    // After two composes, what is kept must be the pre-orbiscape wallpaper, not the first
    // compose's picture.
    EXPECT_TRUE(desktop.keepsSomething());

    auto uninstall = runProgram({orbiscape::test::binPath("orbiscape"), "/uninstall"}, desktop.env(), 120);
    EXPECT_EQ(uninstall.status, 0) << uninstall.err;
    check();
    // After restoring, the kept state must be gone or empty.
    EXPECT_FALSE(desktop.keepsSomething()) << "given back, forgotten";
}

// The case name becomes the test suffix, e.g.
// Desktops/UninstallRestores.TheWallpaperTheDesktopHadBefore/Gnome.
INSTANTIATE_TEST_SUITE_P(Desktops, UninstallRestores, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RestoreCase>& c) { return std::string(c.param.name); });

// Nothing kept (no picture was ever composed): GNOME's own default, not an
// empty picture.
TEST(UninstallRestoresDefault, GnomeGetsItsDefaultsWhenNothingWasKept) {
    Desktop desktop;
    desktop.stubs.addStatefulDesktopTools();
    // An empty picture-uri means nothing was kept to restore.
    desktop.put("org.gnome.desktop.background.picture-uri", "''");
    orbiscape::AppSettings settings;
    settings.WallpaperSetter = "gnome";
    ASSERT_TRUE(settings.Save());
    auto uninstall = runProgram({orbiscape::test::binPath("orbiscape"), "/uninstall"}, desktop.env(), 120);
    EXPECT_EQ(uninstall.status, 0) << uninstall.err;
    // An empty store means the key put above is gone, not overwritten with another value.
    EXPECT_EQ(desktop.values(), (std::map<std::string, std::string>{}));
}

// A desktop that refuses is a failed uninstall, said so with a non-zero status.
TEST(UninstallRestoresDefault, ADesktopThatRefusesFailsTheUninstall) {
    Desktop desktop;
    // This gsettings stub exits with status 1 on every call.
    desktop.stubs.add("gsettings", 1);
    orbiscape::AppSettings settings;
    settings.WallpaperSetter = "gnome";
    ASSERT_TRUE(settings.Save());
    auto uninstall = runProgram({orbiscape::test::binPath("orbiscape"), "/uninstall"}, desktop.env(), 120);
    // The status must be exactly 1, not merely non-zero.
    EXPECT_EQ(uninstall.status, 1);
    EXPECT_NE(uninstall.err.find("Could not set the wallpaper through GNOME (gsettings)"), std::string::npos)
        << uninstall.err;
}

}  // namespace
