// The three installer operations through the backend the stored settings
// choose (a stub command that records its arguments), read fresh every call.
#include <gtest/gtest.h>

#include "service/wallpaper_installer.h"
#include "support/log_capture.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using Calls = std::vector<std::vector<std::string>>;

TEST(WallpaperInstaller, OperationsReachTheChosenBackend) {
    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    stubs.add("setwall");
    stubs.add("other");
    test::ScopedEnv path("PATH", stubs.pathValue());
    test::LogCapture log;
    AppSettings settings;
    settings.WallpaperSetter = "command";
    settings.WallpaperCommand = "setwall {file} {mode} {permanent}";
    ASSERT_TRUE(settings.Save());

    ImageCatalog catalog;
    catalog.DataFolder = "/data dir";
    catalog.ImagesFolder = "/images";
    EXPECT_TRUE(InstallWallpaper(catalog, 1, 2, test::captureLog));
    EXPECT_TRUE(InstallWallpaper(catalog, 0, 1, test::captureLog));
    EXPECT_TRUE(InstallBlackWallpaper(catalog, test::captureLog));
    EXPECT_TRUE(RemoveWallpaper(test::captureLog));
    // A changed setting counts from the next call on.
    settings.WallpaperCommand = "other {mode}";
    ASSERT_TRUE(settings.Save());
    EXPECT_TRUE(InstallWallpaper(catalog, 0, 1, test::captureLog));
    EXPECT_EQ(stubs.calls(), (Calls{{"setwall", "/data dir/current.bmp", "tile", "1"},
                                    {"setwall", "/data dir/current.bmp", "tile", "0"},
                                    {"setwall", "/images/black.bmp", "stretch", "0"},
                                    {"setwall", "", "none", "1"},
                                    {"other", "tile"}}));
    // Each success names the backend once, and nothing else is logged.
    EXPECT_EQ(log.lines(), std::vector<std::string>(5, "Wallpaper set through WallpaperCommand"));
}

TEST(WallpaperInstaller, FailingBackendIsOneLogLine) {
    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    test::ScopedEnv path("PATH", stubs.pathValue());
    test::LogCapture log;
    AppSettings settings;
    settings.WallpaperSetter = "xfce";
    ASSERT_TRUE(settings.Save());
    ImageCatalog catalog;
    catalog.DataFolder = "/data";
    EXPECT_FALSE(InstallWallpaper(catalog, 1, 1, test::captureLog));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Could not set the wallpaper through XFCE (xfconf-query): xfconf-query: not found");
}

}  // namespace
}  // namespace orbiscape
