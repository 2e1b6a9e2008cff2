// `orbiscape options` as a user runs it: forwarded to a running service through
// the command sink, or the dialog in its own process (offscreen here).
#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/core.hpp>
#include <regex>

#include "platform/os/command_sink.h"
#include "support/background_program.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace orbiscape {
namespace {

class OptionsCommand : public ::testing::Test {
protected:
    test::XdgSandbox sandbox;
};

TEST_F(OptionsCommand, UnknownArgumentIsAUsageError) {
    const test::RunResult r = test::runProgram({test::binPath("orbiscape"), "options", "--bogus"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--bogus"), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(OptionsCommand, WithoutServiceOrDisplaySaysSoInOneLine) {
    const test::RunResult r =
        test::runProgram({test::binPath("orbiscape"), "options"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(OptionsCommand, RunningServiceIsAskedToOpenItsDialog) {
    std::atomic<int> asked{0};
    CommandSinkServer sink({"options"}, [&](const std::string& command) {
        if (command == "options") ++asked;
    });
    ASSERT_TRUE(sink.start());
    const test::RunResult r =
        test::runProgram({test::binPath("orbiscape"), "options"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(asked.load(), 1);
}

// The first preview's size, from the renderer's log line.
cv::Size firstPreviewSize(const std::vector<std::string>& env) {
    test::BackgroundProgram options({test::binPath("orbiscape"), "options", "-vv"}, env);
    if (!options.waitForText("RenderImage() - size:", 1, 120)) return {};
    std::smatch m;
    const std::string err = options.err();
    if (!std::regex_search(err, m, std::regex("RenderImage\\(\\) - size: (\\d+)x(\\d+)"))) return {};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// The offscreen platform with one large screen of the given device pixel ratio.
std::string screenWithRatio(const test::XdgSandbox& sandbox, int ratio) {
    const auto file = sandbox.root() / ("screen" + std::to_string(ratio) + ".json");
    test::writeFile(file,
                    "{\"screens\":[{\"name\":\"big\",\"x\":0,\"y\":0,\"width\":2560,\"height\":1600,"
                    "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":" +
                        std::to_string(ratio) + "}]}");
    return "QT_QPA_PLATFORM=offscreen:configfile=" + file.string();
}

TEST_F(OptionsCommand, PreviewIsRenderedInDevicePixels) {
    const cv::Size plain = firstPreviewSize({screenWithRatio(sandbox, 1)});
    const cv::Size doubled = firstPreviewSize({screenWithRatio(sandbox, 2)});
    ASSERT_GT(plain.width, 50);
    ASSERT_GT(plain.height, 50);
    EXPECT_EQ(doubled.width, 2 * plain.width);
    EXPECT_EQ(doubled.height, 2 * plain.height);
}

// The dialog's window names the program's desktop entry and carries its
// icon, whichever helper program drew it, and its start says nothing.
TEST_F(OptionsCommand, DialogWindowNamesTheProgram) {
    test::Xvfb server(1024, 768);
    ASSERT_TRUE(server.ok());
    test::BackgroundProgram options({test::binPath("orbiscape"), "options", "--here"},
                                    {server.displayEnv(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(test::waitUntil([&] { return test::viewableWindowTitled(server.display(), "Orbiscape"); },
                                std::chrono::seconds(90)))
        << options.err();
    const auto r = test::runProgram(
        {"/usr/bin/xprop", "-display", server.display(), "-name", "Orbiscape", "WM_CLASS", "_NET_WM_ICON"});
    ASSERT_EQ(r.status, 0) << r.err;
    // X11 desktops match a window to its entry by its class.
    EXPECT_NE(r.out.find("WM_CLASS(STRING) = \"orbiscape\", \"orbiscape\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("orbiscape-engine"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("_NET_WM_ICON(CARDINAL) ="), std::string::npos) << r.out;
    EXPECT_EQ(options.err(), "");
}

}  // namespace
}  // namespace orbiscape
