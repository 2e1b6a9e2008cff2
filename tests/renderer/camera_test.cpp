// Projection: the window numbers for globe and map, and what they mean on screen
// (globe size, offsets, angle of view, map fit) through projection x view.
#include "renderer/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "renderer/math_constants.h"
#include "renderer/matrix.h"
#include "renderer/meshes.h"
#include "renderer/render_params.h"
#include "renderer/scene_state.h"
#include "renderer/viewport.h"

namespace orbiscape {
namespace {

struct Window {
    float left, right, bottom, top;
};

// Recovers the window at the near plane (z = -1) from an orthographic or
// perspective matrix.
Window windowOf(const float* m) {
    if (m[11] == -1.0f)  // frustum with near 1
        return {(-1 + m[8]) / m[0], (1 + m[8]) / m[0], (-1 + m[9]) / m[5], (1 + m[9]) / m[5]};
    return {(-1 - m[12]) / m[0], (1 - m[12]) / m[0], (-1 - m[13]) / m[5], (1 - m[13]) / m[5]};
}

RenderParams flat(int bars) {
    RenderParams p;
    p.projection = Projection::Flat;
    p.bars = bars;
    return p;
}

RenderParams globe(double scale, double ox = 0, double oy = 0, double angle = 0) {
    RenderParams p;
    p.projection = Projection::Globe;
    p.sphereScale = scale;
    p.sphereOffsetX = ox;
    p.sphereOffsetY = oy;
    p.angleOfView = angle;
    return p;
}

TEST(Camera, ProjectionWindows) {
    struct Case {
        const char* name;
        RenderParams params;
        int W, H;
        Window want;
        bool perspective;
    };
    const Case cases[] = {
        {"map no bars", flat(0), 1920, 1080, {-0.8889f, 0.8889f, -0.5f, 0.5f}, false},
        {"map bars", flat(1), 1920, 1080, {-1, 1, -0.5625f, 0.5625f}, false},
        {"wide map bars", flat(1), 3840, 1080, {-1.7778f, 1.7778f, -0.5f, 0.5f}, false},
        {"wide map", flat(0), 3840, 1080, {-1.7778f, 1.7778f, -0.5f, 0.5f}, false},
        {"2:1 map bars", flat(1), 2000, 1000, {-1, 1, -0.5f, 0.5f}, false},
        {"globe landscape", globe(0.8), 1920, 1080, {-0.5556f, 0.5556f, -0.3125f, 0.3125f}, true},
        {"globe portrait", globe(0.8), 1080, 1920, {-0.3125f, 0.3125f, -0.5556f, 0.5556f}, true},
        {"globe square", globe(1.0), 500, 500, {-0.25f, 0.25f, -0.25f, 0.25f}, true},
        {"globe shifted",
         globe(2.0, 0.5, -0.25),
         1000,
         1000,
         {-0.125f - 0.25f, 0.125f - 0.25f, -0.125f + 0.125f, 0.125f + 0.125f},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float m[16];
        computeProjection(m, projectionShape(c.params), c.W, c.H);
        EXPECT_EQ(m[11], c.perspective ? -1.0f : 0.0f);
        const Window w = windowOf(m);
        EXPECT_NEAR(w.left, c.want.left, 1e-4f);
        EXPECT_NEAR(w.right, c.want.right, 1e-4f);
        EXPECT_NEAR(w.bottom, c.want.bottom, 1e-4f);
        EXPECT_NEAR(w.top, c.want.top, 1e-4f);
        if (c.perspective) {
            // near 1, far 100000
            EXPECT_NEAR(m[10], -100001.0 / 99999.0, 1e-6);
            EXPECT_NEAR(m[14], -200000.0 / 99999.0, 1e-6);
        }
    }
}

// Pixel position (x right, y down from the top) of a model point on a W x H canvas.
struct Pixel {
    double x, y;
};

Pixel project(const float* projection, const float* view, int W, int H, float x, float y, float z) {
    float pv[16];
    matrixMultiply(pv, projection, view);
    const float in[4] = {x, y, z, 1};
    float c[4];
    matrixMultiplyVector(c, pv, in);
    return {(c[0] / c[3] + 1) * 0.5 * W, (1 - c[1] / c[3]) * 0.5 * H};
}

// Globe centre and largest distance of a mesh vertex from it, in pixels.
std::pair<Pixel, double> globeOnScreen(const RenderParams& p, int W, int H) {
    float proj[16], view[16];
    computeProjection(proj, projectionShape(p), W, H);
    computeView(view, Camera{});
    const Pixel centre = project(proj, view, W, H, 0, 0, 0);
    const SphereMesh sphere;
    double radius = 0;
    for (int i = 0; i < meshVertexCount(sphere); ++i) {
        const float* v = &sphere.positions[3 * i];
        const Pixel q = project(proj, view, W, H, v[0], v[1], v[2]);
        radius = std::max(radius, std::hypot(q.x - centre.x, q.y - centre.y));
    }
    return {centre, radius};
}

TEST(Camera, GlobeSizeFollowsScaleAndShorterSide) {
    const double angular = std::tan(std::asin(0.2)) / 0.25;  // diameter / shorter side
    struct Case {
        double scale;
        int W, H;
    };
    for (const Case& c : {Case{1.0, 400, 300}, Case{0.8, 300, 400}, Case{0.5, 640, 200}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.W << "x" << c.H);
        const auto [centre, radius] = globeOnScreen(globe(c.scale), c.W, c.H);
        EXPECT_NEAR(centre.x, c.W / 2.0, 1e-3);
        EXPECT_NEAR(centre.y, c.H / 2.0, 1e-3);
        const double shorter = std::min(c.W, c.H);
        EXPECT_NEAR(2 * radius / shorter, angular * c.scale, 0.005);
    }
}

TEST(Camera, OffsetsAndAngleOfViewMoveTheGlobe) {
    struct Case {
        double ox, oy, angle;
        int W, H;
        double dx, dy;  // expected pixel shift of the centre (y down)
    };
    const Case cases[] = {
        {0.5, 0, 0, 400, 300, 300, 0},     // right by the shorter side
        {0, 0.5, 0, 400, 300, 0, -300},    // up by the shorter side
        {-0.25, 0, 0, 300, 500, -150, 0},  // portrait: left by half the shorter side
        {0, 0, 30, 400, 300, 100, 0},      // sin 30 x half the width
        {0, 0, -45, 300, 500, -150 * std::sin(kPi / 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy << "," << c.angle);
        const auto [centre, radius] = globeOnScreen(globe(1.0, c.ox, c.oy, c.angle), c.W, c.H);
        EXPECT_NEAR(centre.x - c.W / 2.0, c.dx, 1e-2);
        EXPECT_NEAR(centre.y - c.H / 2.0, c.dy, 1e-2);
    }
}

TEST(Camera, FlatMapFillsTheCanvas) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        int bars, W, H;
        Pixel topLeft;  // pixel of the map corner (-1, 0.5)
    };
    const Case cases[] = {
        {0, 800, 400, {0, 0}},                               // 2:1, exactly one copy
        {1, 800, 400, {0, 0}},    {0, 600, 400, {-100, 0}},  // narrower: sides cut
        {1, 600, 400, {0, 50}},                              // narrower with bars: bands above and below
        {1, 1000, 400, {100, 0}},                            // wider: bars change nothing, copies beside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bars << " " << c.W << "x" << c.H);
        float m[16];
        computeProjection(m, projectionShape(flat(c.bars)), c.W, c.H);
        const Pixel tl = project(m, identity, c.W, c.H, -1, 0.5f, 0);
        const Pixel br = project(m, identity, c.W, c.H, 1, -0.5f, 0);
        EXPECT_NEAR(tl.x, c.topLeft.x, 1e-3);
        EXPECT_NEAR(tl.y, c.topLeft.y, 1e-3);
        EXPECT_NEAR(br.x, c.W - c.topLeft.x, 1e-3);
        EXPECT_NEAR(br.y, c.H - c.topLeft.y, 1e-3);
    }
}

TEST(Camera, SetProjectionUsesTheCurrentRecordAndIgnoresEmptyCanvas) {
    SceneState state;
    state.current = globe(0.8);
    setProjection(state, 1920, 1080);
    float want[16];
    computeProjection(want, projectionShape(globe(0.8)), 1920, 1080);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(state.projection[i], want[i]) << i;

    state.current = flat(0);
    setProjection(state, 0, 1080);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(state.projection[i], want[i]) << i;
}

}  // namespace
}  // namespace orbiscape
