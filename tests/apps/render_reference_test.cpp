// orbiscape render draws the scenes of reference/ to the pixel. Those pictures
// were drawn by `orbiscape render --size 384x216 --time 2024-03-20T18:00:00Z
// --images <the fetched images>` (TZ=UTC) before the image code changed hands:
// globe.png with the default record, globe_without_clouds.png with --set
// cloudfactor=0, flat_map.png with --set spherical=0. A change that moves a
// pixel of these scenes on purpose draws them anew the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/image_decoder.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::binPath;
using test::runProgram;

struct Scene {
    const char* name;
    std::vector<std::string> sets;
};

const Scene kScenes[] = {
    {"globe", {}},
    {"globe_without_clouds", {"--set", "cloudfactor=0"}},
    {"flat_map", {"--set", "spherical=0"}},
};

class RenderReference : public testing::TestWithParam<Scene> {};

TEST_P(RenderReference, SceneIsDrawnToThePixel) {
    const Scene& scene = GetParam();
    test::XdgSandbox sandbox;
    const fs::path out = sandbox.root() / (std::string(scene.name) + ".png");
    std::vector<std::string> argv = {
        binPath("orbiscape"), "render",   "--size",    "384x216", "--time", "2024-03-20T18:00:00Z", "--images",
        ORBISCAPE_IMAGES_DIR, "--output", out.string()};
    argv.insert(argv.end(), scene.sets.begin(), scene.sets.end());
    const auto r = runProgram(argv, {"TZ=UTC"}, 120);
    ASSERT_EQ(r.status, 0) << r.err;

    const fs::path reference = fs::path(ORBISCAPE_SOURCE_DIR) / "tests/apps/reference" / out.filename();
    const auto want = decodeImageFile(reference.string());
    const auto got = decodeImageFile(out.string());
    ASSERT_FALSE(want.empty()) << reference;
    ASSERT_EQ(got.height(), want.height());
    ASSERT_EQ(got.width(), want.width());
    int largest = 0;
    long differing = 0;
    for (int y = 0; y < want.height(); ++y) {
        const unsigned char* a = want.row(y);
        const unsigned char* b = got.row(y);
        bool rowDiffers = false;
        for (int i = 0; i < want.width() * 4; ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            largest = std::max(largest, d);
            rowDiffers |= d != 0;
        }
        differing += rowDiffers;
    }
    EXPECT_EQ(largest, 0) << differing << " rows differ from " << reference;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderReference, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<Scene>& scene) { return std::string(scene.param.name); });

}  // namespace
}  // namespace orbiscape
