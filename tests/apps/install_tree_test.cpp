// `cmake --install` into a fresh folder: the programs run from there and find
// their images, identical images are stored once, and the desktop files that a
// package carries are in place and pass their validators.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <map>
#include <regex>

#include "settings/app_settings.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::runProgram;

bool haveProgram(const char* path) { return fs::exists(path); }

class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new test::TempDir();
        const fs::path build = fs::path(ORBISCAPE_BIN_DIR).parent_path();
        // The screenshots are made as `make package` makes them, from the fetched images.
        const auto shots =
            runProgram({"/usr/bin/cmake", "--build", build.string(), "--target", "screenshots"}, {}, 300);
        const auto r =
            runProgram({"/usr/bin/cmake", "--install", build.string(), "--prefix", prefix().string()}, {}, 300);
        installed_ = shots.status == 0 && r.status == 0;
        installLog_ = new std::string(shots.out + shots.err + r.out + r.err);
    }
    static void TearDownTestSuite() {
        delete prefix_;
        delete installLog_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << *installLog_; }
    static fs::path prefix() { return prefix_->path(); }
    static fs::path share() { return prefix() / "share"; }

    static test::TempDir* prefix_;
    static bool installed_;
    static std::string* installLog_;
};
test::TempDir* InstallTree::prefix_ = nullptr;
bool InstallTree::installed_ = false;
std::string* InstallTree::installLog_ = nullptr;

TEST_F(InstallTree, RendersWithItsOwnImagesWhereverItLies) {
    test::XdgSandbox sandbox;
    const fs::path out = sandbox.root() / "earth.png";
    const std::vector<std::string> render = {
        (prefix() / "bin/orbiscape").string(), "render", "--size", "64x32", "--output", out.string()};
    auto r = runProgram(render, {"ORBISCAPE_DEBUG="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(cv::imread(out.string()).size(), cv::Size(64, 32));

    // An images folder remembered from a place the program no longer lies.
    AppSettings moved;
    moved.Images = (sandbox.root() / "gone/images").string();
    ASSERT_TRUE(moved.Save());
    fs::remove(out);
    r = runProgram(render, {"ORBISCAPE_DEBUG="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));

    r = runProgram({(prefix() / "bin/orbiscapescr").string(), "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("orbiscapescr ", 0), 0u) << r.out;
}

TEST_F(InstallTree, IdenticalImagesAreStoredOnce) {
    const fs::path images = share() / "orbiscape/images";
    std::map<std::string, std::string> seen;  // content -> first file
    int links = 0;
    for (const auto& e : fs::directory_iterator(images)) {
        if (e.is_symlink()) {
            ++links;
            const fs::path target = fs::read_symlink(e.path());
            EXPECT_TRUE(target.is_relative()) << e.path();
            EXPECT_TRUE(fs::is_regular_file(images / target)) << e.path();
            continue;
        }
        const std::string bytes = test::readFile(e.path());
        const auto [it, fresh] = seen.emplace(bytes, e.path().filename().string());
        EXPECT_TRUE(fresh) << e.path().filename() << " repeats " << it->second;
    }
    // As many links as the images folder of the build holds repeats.
    std::map<std::string, int> copies;
    int repeats = 0;
    for (const auto& e : fs::directory_iterator(ORBISCAPE_IMAGES_DIR)) {
        if (e.is_regular_file() && e.path().filename().string().front() != '.' &&
            copies[test::readFile(e.path())]++ > 0) {
            ++repeats;
        }
    }
    EXPECT_EQ(links, repeats);
    EXPECT_TRUE(fs::exists(images / "world.topo.200407.3x8192x4096.jpg"));
}

TEST_F(InstallTree, DesktopFilesAreInPlace) {
    for (const char* file :
         {"applications/orbiscape.desktop", "applications/screensavers/orbiscapescr.desktop",
          "metainfo/orbiscape.metainfo.xml", "xscreensaver/config/orbiscapescr.xml",
          "icons/hicolor/scalable/apps/orbiscape.svg", "icons/hicolor/symbolic/apps/orbiscape-symbolic.svg",
          "icons/hicolor/16x16/apps/orbiscape.png", "icons/hicolor/256x256/apps/orbiscape.png",
          "man/man1/orbiscape.1.gz", "man/man1/orbiscapescr.1.gz", "doc/orbiscape/copyright",
          "doc/orbiscape/changelog.gz", "bash-completion/completions/orbiscape",
          "bash-completion/completions/orbiscapescr", "zsh/vendor-completions/_orbiscape"})
        EXPECT_TRUE(fs::exists(share() / file)) << file;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        const cv::Mat icon = cv::imread(
            (share() / ("icons/hicolor/" + side + "x" + side + "/apps/orbiscape.png")).string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(icon.size(), cv::Size(size, size)) << size;
    }
    const std::string unit = test::readFile(prefix() / "lib/systemd/user/orbiscape.service");
    EXPECT_NE(unit.find("PartOf=graphical-session.target"), std::string::npos) << unit;
    EXPECT_NE(unit.find("WantedBy=graphical-session.target"), std::string::npos) << unit;
    const std::string menu = test::readFile(share() / "applications/orbiscape.desktop");
    EXPECT_NE(menu.find("\nIcon=orbiscape\n"), std::string::npos) << menu;
    const std::string copyright = test::readFile(share() / "doc/orbiscape/copyright");
    EXPECT_NE(copyright.find("Contains modified EUMETSAT data"), std::string::npos);
    const auto bash = runProgram({"/bin/bash", "-n", (share() / "bash-completion/completions/orbiscape").string()});
    EXPECT_EQ(bash.status, 0) << bash.err;
}

// Users' programs in bin, the helpers in libexec/orbiscape, found from each
// other wherever the prefix lies.
TEST_F(InstallTree, HelpersLiveInLibexec) {
    for (const char* program : {"bin/orbiscape", "bin/orbiscapescr", "libexec/orbiscape/orbiscape-engine",
                                "libexec/orbiscape/orbiscape-render"})
        EXPECT_TRUE(fs::is_regular_file(prefix() / program)) << program;
    for (const char* helper : {"bin/orbiscape-engine", "bin/orbiscape-render"})
        EXPECT_FALSE(fs::exists(prefix() / helper)) << helper;
    // The front door hands a drawing command to the engine in libexec.
    auto r = runProgram({(prefix() / "bin/orbiscape").string(), "compose", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: orbiscape compose", 0), 0u) << r.out;
}

// The loader's list of each installed program (ldd) holds what it needs and
// nothing of what it must not load: the front door no GL or Qt, the
// screensaver and the renderer their GL and no Qt, and none of them OpenCV.
TEST_F(InstallTree, ProgramsLinkOnlyTheirRooms) {
    struct Case {
        const char* program;
        const char* needed;
        const char* forbidden;
    } cases[] = {
        {"bin/orbiscape", R"(libc\.so)", R"(lib(GL|EGL|GLX|GLEW|Qt6\w*|opencv_\w+)\.so\S*)"},
        {"bin/orbiscapescr", R"(libGL\.so)", R"(lib(Qt6\w*|opencv_\w+)\.so\S*)"},
        {"libexec/orbiscape/orbiscape-render", R"(libEGL\.so)", R"(lib(Qt6\w*|opencv_\w+)\.so\S*)"},
        {"libexec/orbiscape/orbiscape-engine", R"(libQt6Widgets\.so)", R"(libopencv_\w+\.so\S*)"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram({"/usr/bin/ldd", (prefix() / c.program).string()});
        ASSERT_EQ(r.status, 0) << c.program << ": " << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex(c.needed))) << c.program << ":\n" << r.out;
        std::smatch found;
        EXPECT_FALSE(std::regex_search(r.out, found, std::regex(c.forbidden))) << c.program << " loads " << found.str();
    }
}

// Every entry names a program it can test for, so a removed program leaves no
// dead entry; xscreensaver finds the description by the program's name.
TEST_F(InstallTree, EntriesNameTheirProgramsAndTheSaverItsDescription) {
    const std::string menu = test::readFile(share() / "applications/orbiscape.desktop");
    EXPECT_NE(menu.find("\nTryExec=orbiscape\n"), std::string::npos) << menu;
    const std::string saver = test::readFile(share() / "applications/screensavers/orbiscapescr.desktop");
    EXPECT_NE(saver.find("\nTryExec=orbiscapescr\n"), std::string::npos) << saver;
    const std::string description = test::readFile(share() / "xscreensaver/config/orbiscapescr.xml");
    EXPECT_NE(description.find("<screensaver name=\"orbiscapescr\""), std::string::npos) << description;
    EXPECT_NE(description.find("arg=\"-size %\""), std::string::npos) << description;

    // /install from this tree: the autostart entry tests for the installed
    // program, and no menu entry of its own hides the installed one.
    test::XdgSandbox sandbox;
    const auto r = runProgram({(prefix() / "bin/orbiscape").string(), "/install"},
                              {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_DIRS=" + share().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string autostart = test::readFile(sandbox.configHome() / "autostart/orbiscape.desktop");
    EXPECT_NE(autostart.find("\nTryExec=" + (prefix() / "bin/orbiscape").string() + "\n"), std::string::npos)
        << autostart;
    EXPECT_FALSE(fs::exists(sandbox.dataHome() / "applications/orbiscape.desktop"));
}

TEST_F(InstallTree, DesktopEntriesValidate) {
    if (!haveProgram("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    for (const char* file : {"applications/orbiscape.desktop", "applications/screensavers/orbiscapescr.desktop"}) {
        const auto r = runProgram({"/usr/bin/desktop-file-validate", (share() / file).string()});
        EXPECT_EQ(r.status, 0) << file << "\n" << r.out << r.err;
        // Hints are advice; warnings and errors are faults.
        EXPECT_EQ((r.out + r.err).find("error:"), std::string::npos) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("warning:"), std::string::npos) << r.out << r.err;
    }
}

TEST_F(InstallTree, MetainfoValidates) {
    if (!haveProgram("/usr/bin/appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
    // The id is the desktop entry's name, which every window of the program
    // gives as its own (not a reverse domain name): that advice is left out.
    const auto r = runProgram({"/usr/bin/appstreamcli", "validate", "--pedantic", "--no-net",
                               "--override=cid-desktopapp-is-not-rdns=info",
                               (share() / "metainfo/orbiscape.metainfo.xml").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string metainfo = test::readFile(share() / "metainfo/orbiscape.metainfo.xml");
    EXPECT_NE(metainfo.find("<id>orbiscape</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">orbiscape.desktop</launchable>"), std::string::npos);
}

// The AppStream screenshots are renders of the real globe and map (19:00 UTC
// at the equinox): space around a globe whose western limb is in daylight, and
// a map whose day side (the Americas) is brighter than its night side (Asia).
TEST_F(InstallTree, ScreenshotsAreRealRenders) {
    const cv::Mat globe = cv::imread((share() / "orbiscape/screenshots/globe.png").string(), cv::IMREAD_GRAYSCALE);
    const cv::Mat map = cv::imread((share() / "orbiscape/screenshots/map.png").string(), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(globe.size(), cv::Size(1280, 720));
    ASSERT_EQ(map.size(), cv::Size(1280, 720));
    const double space = cv::mean(globe(cv::Rect(0, 0, 120, 120)))[0];
    const double earth = cv::mean(globe(cv::Rect(440, 250, 100, 200)))[0];
    EXPECT_LT(space, 12) << space;
    EXPECT_GT(earth, space + 30) << earth;
    const double day = cv::mean(map(cv::Rect(40, 200, 240, 320)))[0];
    const double night = cv::mean(map(cv::Rect(900, 200, 240, 320)))[0];
    EXPECT_GT(day, night + 25) << day << " " << night;
}

}  // namespace
}  // namespace orbiscape
