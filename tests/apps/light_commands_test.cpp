// The commands that draw nothing load nothing that draws: no GL, no Qt GUI and
// no image codec among the shared objects the dynamic loader starts (its own
// account, LD_DEBUG=libs), while a command that draws still gets them through
// the renderer program, without the engine's Qt and network libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::binPath;
using test::runProgram;

// Every shared object the loader initialised, by file name.
std::set<std::string> loadedObjects(const std::string& debugLog) {
    std::set<std::string> out;
    static const std::regex init(R"(calling init: (\S+))");
    for (auto it = std::sregex_iterator(debugLog.begin(), debugLog.end(), init); it != std::sregex_iterator(); ++it) {
        const std::string path = (*it)[1];
        out.insert(path.substr(path.rfind('/') + 1));
    }
    return out;
}

std::set<std::string> heavyAmong(const std::set<std::string>& objects) {
    static const std::regex heavy(
        R"(lib(GL|EGL|GLX|GLdispatch|GLEW|gallium|LLVM|Qt6Gui|Qt6Widgets|opencv_\w+|png16|jpeg|turbojpeg|tiff|webp|gdal)\b.*)");
    std::set<std::string> out;
    for (const auto& o : objects)
        if (std::regex_match(o, heavy)) out.insert(o);
    return out;
}

struct LightCommand {
    const char* name;
    std::vector<std::string> args;
    const char* stdoutStarts;
};

std::ostream& operator<<(std::ostream& os, const LightCommand& c) { return os << c.name; }

class LightCommands : public ::testing::TestWithParam<LightCommand> {
protected:
    test::XdgSandbox sandbox;
};

TEST_P(LightCommands, LoadNoGraphicsOrImageLibrary) {
    std::vector<std::string> argv = {binPath("orbiscape")};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const auto r = runProgram(argv, {"LD_DEBUG=libs"}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(GetParam().stdoutStarts, 0), 0u) << r.out;
    const auto objects = loadedObjects(r.err);
    ASSERT_FALSE(objects.empty()) << "the loader's account is missing";
    EXPECT_EQ(heavyAmong(objects), std::set<std::string>{}) << ::testing::PrintToString(objects);
}

INSTANTIATE_TEST_SUITE_P(FrontDoor, LightCommands,
                         ::testing::Values(LightCommand{"Help", {"--help"}, "usage: orbiscape"},
                                           LightCommand{"Version", {"--version"}, "orbiscape "},
                                           LightCommand{"SettingsGet", {"settings", "get", "SphereSize"}, ""},
                                           LightCommand{"SettingsSet", {"settings", "set", "SphereSize", "80"}, ""},
                                           LightCommand{"SettingsList", {"settings", "list"}, "Images "}),
                         [](const ::testing::TestParamInfo<LightCommand>& c) { return std::string(c.param.name); });

// The control: the same account of a render names the libraries looked for
// above, so an empty answer there means they were not loaded. A cold render
// pays for no library of the service's.
TEST(HeavyCommands, RenderLoadsGlAndTheCodecsButNoQtOrNetwork) {
    test::XdgSandbox sandbox;
    const std::string out = (sandbox.root() / "earth.png").string();
    const auto r =
        runProgram({binPath("orbiscape"), "render", "--size", "16x8", "--output", out}, {"LD_DEBUG=libs"}, 120);
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    const auto objects = loadedObjects(r.err);
    const auto heavy = heavyAmong(objects);
    EXPECT_TRUE(heavy.count("libEGL.so.1")) << ::testing::PrintToString(heavy);
    const bool codec = std::any_of(heavy.begin(), heavy.end(), [](const std::string& o) {
        return o.rfind("libpng16", 0) == 0 || o.rfind("libopencv_imgcodecs", 0) == 0;
    });
    EXPECT_TRUE(codec) << "a PNG was written: " << ::testing::PrintToString(heavy);
    for (const char* service : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6", "libcurl.so.4"})
        EXPECT_EQ(objects.count(service), 0u) << service << " in " << ::testing::PrintToString(objects);
}

}  // namespace
}  // namespace orbiscape
