// Mesh vertex arrays: sizes, the named vertices, texture coordinates that agree
// with latitude/longitude, and strips whose faces point the way they are drawn.
#include "renderer/meshes.h"
#include "renderer/math_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orbiscape {
namespace {

constexpr float kTol = 1e-5f;

struct V3 {
    float x, y, z;
};

V3 vertex3(const std::vector<float>& a, int i) { return {a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }

void expectV3(V3 got, V3 want, float tol = kTol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// z of the cross product (b - a) x (c - a) dotted with the outward normal at a.
double outwardWinding(V3 a, V3 b, V3 c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double cx = a.x + b.x + c.x, cy = a.y + b.y + c.y, cz = a.z + b.z + c.z;
    return nx * cx + ny * cy + nz * cz;
}

TEST(Meshes, SizesMatchTheDrawCounts) {
    const SphereMesh sphere;
    const MapGridMesh grid;
    const ShellMesh shell;
    EXPECT_EQ(sphere.positionCount, 21960);
    EXPECT_EQ(sphere.texCoordCount, 14640);
    EXPECT_EQ(static_cast<int>(sphere.positions.size()), sphere.positionCount);
    EXPECT_EQ(meshVertexCount(sphere), 7320);
    EXPECT_EQ(meshVertexCount(sphere) * 3, sphere.positionCount);
    EXPECT_EQ(grid.positionCount, 6560);
    EXPECT_EQ(grid.texCoordCount, 6560);
    EXPECT_EQ(meshVertexCount(grid), 3280);
    EXPECT_EQ(shell.floatCount, 135900);
    EXPECT_EQ(static_cast<int>(shell.positions.size()), 135900);
    EXPECT_EQ(meshVertexCount(shell), 45300);
    EXPECT_EQ(sphere.radius, 2.0f);
    EXPECT_EQ(sphere.positionBuffer, 0u);
    EXPECT_EQ(shell.positionBuffer, 0u);
}

TEST(Meshes, SphereNamedVertices) {
    const SphereMesh s;
    const auto& p = s.positions;
    const auto& t = s.texCoords;
    struct Case {
        int index;
        V3 pos;
        float u, v;
    };
    const float a = static_cast<float>(kPi / 60);
    const Case cases[] = {
        {0, {0, -2, 0}, 1.0f, 1.0f},         // south pole
        {30 * 122, {0, 0, -2}, 1.0f, 0.5f},  // stack 30, slice 0, A
        {30 * 122 + 1, {0, 2 * std::sin(a), -2 * std::cos(a)}, 1.0f, 0.5f - 1.0f / 60},
        {7318, {0, 2, 0}, 0.0f, 0.0f},  // north pole copies
        {7319, {0, 2, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        expectV3(vertex3(p, c.index), c.pos);
        EXPECT_NEAR(t[2 * c.index], c.u, kTol);
        EXPECT_NEAR(t[2 * c.index + 1], c.v, kTol);
    }
}

TEST(Meshes, SphereTextureCoordinatesAgreeWithPositions) {
    // Every vertex lies on the sphere, and its texture coordinates name its own
    // latitude and longitude in an equirectangular image.
    const SphereMesh s;
    for (int i = 0; i < meshVertexCount(s); ++i) {
        const V3 v = vertex3(s.positions, i);
        ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0, 1e-5) << i;
        const double lat = std::asin(std::clamp(v.y / 2.0, -1.0, 1.0)) * 180 / kPi;
        ASSERT_NEAR(s.texCoords[2 * i + 1], 0.5 - lat / 180, 1e-5) << i;
        if (std::fabs(lat) > 89.9) continue;  // longitude undefined at the poles
        const double lon = std::atan2(v.x, v.z) * 180 / kPi;
        double u = 0.5 + lon / 360;
        const double tu = s.texCoords[2 * i];
        // The back meridian is both u = 0 and u = 1.
        if (std::fabs(tu - u) > 0.5) u += (tu > u) ? 1.0 : -1.0;
        ASSERT_NEAR(tu, u, 1e-4) << i;
    }
}

TEST(Meshes, GlobeTrianglesFaceOutwardCounterClockwise) {
    const SphereMesh s;
    int checked = 0;
    for (int stack = 1; stack < 59; stack += 7) {
        for (int j = 0; j < 59; j += 5) {
            const int base = stack * 122 + 2 * j;
            const V3 a = vertex3(s.positions, base);
            const V3 b = vertex3(s.positions, base + 1);
            const V3 c = vertex3(s.positions, base + 2);
            EXPECT_GT(outwardWinding(a, b, c), 0.0) << stack << "," << j;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
}

// The shell swaps two axes and the order within a pair; the two flips cancel, so
// its faces point outwards like the globe's and, drawn with clockwise front faces,
// only its far half shows: the glow around the globe's rim.
TEST(Meshes, ShellHasPolesOnZAndOutwardFaces) {
    const ShellMesh sh;
    // First pair: upper latitude first; the first ring starts at the -Z pole.
    const V3 first = vertex3(sh.positions, 0);
    const V3 second = vertex3(sh.positions, 1);
    EXPECT_NEAR(second.z, -2.05f, kTol);
    EXPECT_GT(first.z, second.z);
    // The last pair starts at the +Z pole; its lower vertex is repeated twice.
    expectV3(vertex3(sh.positions, 45296), {0, 0, 2.05f});
    EXPECT_LT(vertex3(sh.positions, 45297).z, 2.05f - 1e-4f);
    expectV3(vertex3(sh.positions, 45298), vertex3(sh.positions, 45297), 0.0f);
    expectV3(vertex3(sh.positions, 45299), vertex3(sh.positions, 45297), 0.0f);
    for (int ring = 3; ring < 148; ring += 29) {
        for (int j = 0; j < 149; j += 37) {
            const int base = ring * 302 + 2 * j;
            const V3 a = vertex3(sh.positions, base);
            EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), 2.05, 1e-5);
            EXPECT_GT(outwardWinding(a, vertex3(sh.positions, base + 1), vertex3(sh.positions, base + 2)), 0.0)
                << ring << "," << j;
        }
    }
}

TEST(Meshes, MapGridNamedVerticesAndTextureRule) {
    const MapGridMesh g;
    const auto& p = g.positions;
    const auto& t = g.texCoords;
    struct Case {
        int index;  // 0-based
        float x, y, u, v;
    };
    const Case cases[] = {
        {0, 1.0f, -0.5f, 1.0f, 1.0f},       {79, -1.0f, -0.475f, 0.0f, 0.975f},
        {80, -1.0f, -0.475f, 0.0f, 0.975f},  // band-joining copies
        {81, -1.0f, -0.475f, 0.0f, 0.975f}, {3279, -1.0f, 0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(p[2 * c.index], c.x, kTol);
        EXPECT_NEAR(p[2 * c.index + 1], c.y, kTol);
        EXPECT_NEAR(t[2 * c.index], c.u, kTol);
        EXPECT_NEAR(t[2 * c.index + 1], c.v, kTol);
    }
    for (int i = 0; i < meshVertexCount(g); ++i) {
        ASSERT_NEAR(t[2 * i], (p[2 * i] + 1) / 2, kTol) << i;
        ASSERT_NEAR(t[2 * i + 1], 0.5f - p[2 * i + 1], kTol) << i;
    }
    // Counter-clockwise seen from +Z.
    const float ax = p[0], ay = p[1], bx = p[2], by = p[3], cx = p[4], cy = p[5];
    EXPECT_GT((bx - ax) * (cy - ay) - (by - ay) * (cx - ax), 0.0f);
}

}  // namespace
}  // namespace orbiscape
