// Matrix helpers: products in the right order, rotations that turn the right way,
// projections that map their box onto the unit cube, a look-at that sees along -Z.
#include "renderer/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace orbiscape {
namespace {

using Mat = std::array<float, 16>;
using Vec = std::array<float, 4>;

// Builds a fresh identity on each call, so tests can pass identity().data() as a source without
// sharing state.
Mat identity() {
    Mat m;
    matrixIdentity(m.data());
    return m;
}

// Applies m to v taken as a column; w = 1 marks a point that translation moves, and w = 0 a
// direction it leaves alone.
Vec mapVec(const Mat& m, Vec v) {
    Vec r;
    matrixMultiplyVector(r.data(), m.data(), v.data());
    return r;
}

void expectVec(const Vec& got, const Vec& want, float tol = 1e-5f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

void expectMat(const Mat& got, const Mat& want, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

TEST(Matrix, IdentityHasOnesOnTheDiagonalOnly) {
    Mat m;
    m.fill(7.0f);
    matrixIdentity(m.data());
    // Indices 0, 5, 10 and 15 are the diagonal in either row or column order; the earlier fill
    // with 7 shows that every other element is overwritten.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(Matrix, MultiplyAppliesTheRightFactorFirst) {
    Mat scale = identity();
    scale[0] = scale[5] = scale[10] = 2.0f;
    Mat move;
    matrixTranslate(move.data(), identity().data(), 1.0f, 0.0f, 0.0f);

    Mat scaleAfterMove;
    // scale x move: the origin is first moved to (1, 0, 0), then doubled to (2, 0, 0).
    matrixMultiply(scaleAfterMove.data(), scale.data(), move.data());
    expectVec(mapVec(scaleAfterMove, {0, 0, 0, 1}), {2, 0, 0, 1});

    Mat moveAfterScale;
    // move x scale: the origin is unchanged by the scale, then moved to (1, 0, 0).
    matrixMultiply(moveAfterScale.data(), move.data(), scale.data());
    expectVec(mapVec(moveAfterScale, {0, 0, 0, 1}), {1, 0, 0, 1});

    // Applying the product is applying the factors one after the other.
    Mat rot;
    // An off-axis, non-unit axis keeps this check clear of the per-axis shortcuts.
    matrixSetRotate(rot.data(), 33.0f, 1.0f, 2.0f, -0.5f);
    Mat product;
    matrixMultiply(product.data(), rot.data(), scaleAfterMove.data());
    const Vec v = {0.3f, -1.2f, 4.0f, 1.0f};
    expectVec(mapVec(product, v), mapVec(rot, mapVec(scaleAfterMove, v)));
}

TEST(Matrix, TranslateOfIdentityMovesTheOrigin) {
    Mat t;
    matrixTranslate(t.data(), identity().data(), 1.0f, 2.0f, 3.0f);
    expectVec(mapVec(t, {0, 0, 0, 1}), {1, 2, 3, 1});
    // Directions are not moved.
    expectVec(mapVec(t, {0, 1, 0, 0}), {0, 1, 0, 0});
}

TEST(Matrix, TranslatePostMultipliesAndWorksInPlace) {
    Mat rot;
    matrixRotate(rot.data(), identity().data(), 90.0f, 0.0f, 0.0f, 1.0f);
    Mat out;
    // The translation is multiplied on the right of rot, so (1, 0, 0) is turned 90 degrees about z
    // before it moves the origin.
    matrixTranslate(out.data(), rot.data(), 1.0f, 0.0f, 0.0f);
    // Translation happens in the rotated frame: x moves to y.
    expectVec(mapVec(out, {0, 0, 0, 1}), {0, 1, 0, 1});

    Mat inPlace = rot;
    // Output and input are the same array; tolerance 0 requires exactly the floats the separate
    // call produced.
    matrixTranslate(inPlace.data(), inPlace.data(), 1.0f, 0.0f, 0.0f);
    expectMat(inPlace, out, 0.0f);
}

TEST(Matrix, RotationsTurnCounterClockwiseSeenFromTheAxisTip) {
    struct Case {
        float x, y, z;
        Vec from, to;
    };
    // 90 degrees about x turns y into z, about y turns z into x, about z turns x into y. The axis
    // (0, 0, -3) is reversed and not unit length, so it turns y into x.
    const Case cases[] = {
        {1, 0, 0, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {0, 1, 0, {0, 0, 1, 0}, {1, 0, 0, 0}},
        {0, 0, 1, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {0, 0, -3, {0, 1, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.x << "," << c.y << "," << c.z);
        Mat r;
        matrixRotate(r.data(), identity().data(), 90.0f, c.x, c.y, c.z);
        expectVec(mapVec(r, c.from), c.to);
    }
}

TEST(Matrix, GeneralAxisFormulaMatchesTheAxisShortcuts) {
    struct Case {
        float ax, ay, az;  // unit axis taking the shortcut
        float gx, gy, gz;  // same axis, not unit length, taking the general formula
    };
    const Case cases[] = {
        {1, 0, 0, 4, 0, 0},
        {0, 1, 0, 0, 0.5f, 0},
        {0, 0, 1, 0, 0, 2},
    };
    // Negative and beyond-180-degree angles cover every sign of sine and cosine.
    for (const float angle : {90.0f, -37.5f, 200.0f}) {
        for (const Case& c : cases) {
            Mat shortcut, general;
            matrixSetRotate(shortcut.data(), angle, c.ax, c.ay, c.az);
            matrixSetRotate(general.data(), angle, c.gx, c.gy, c.gz);
            expectMat(general, shortcut);
        }
    }
}

TEST(Matrix, RotationAboutTheDiagonalCyclesTheAxes) {
    Mat r;
    matrixSetRotate(r.data(), 120.0f, 1.0f, 1.0f, 1.0f);
    // 120 degrees about (1, 1, 1) cycles x to y, y to z and z to x; the last vector has w = 1 to
    // show no translation is added.
    expectVec(mapVec(r, {1, 0, 0, 0}), {0, 1, 0, 0});
    expectVec(mapVec(r, {0, 1, 0, 0}), {0, 0, 1, 0});
    expectVec(mapVec(r, {0, 0, 1, 1}), {1, 0, 0, 1});
}

TEST(Matrix, RotateComposesWithTheGivenMatrix) {
    Mat a;
    matrixRotate(a.data(), identity().data(), 30.0f, 0.0f, 1.0f, 0.0f);
    // 30 degrees and then 60 degrees about the same axis must equal a single 90-degree turn.
    matrixRotate(a.data(), a.data(), 60.0f, 0.0f, 1.0f, 0.0f);
    Mat b;
    matrixSetRotate(b.data(), 90.0f, 0.0f, 1.0f, 0.0f);
    expectMat(a, b);
}

TEST(Matrix, OrthoOfTheUnitCubeIsIdentityWithZFlipped) {
    Mat m;
    matrixOrtho(m.data(), -1, 1, -1, 1, -1, 1);
    Mat want = identity();
    // With near -1 and far 1, the z scale is -2 / (far - near) = -1, and everything else stays
    // identity.
    want[10] = -1.0f;
    expectMat(m, want, 0.0f);
}

TEST(Matrix, OrthoMapsItsBoxOntoTheUnitCube) {
    Mat m;
    matrixOrtho(m.data(), -0.8f, 1.6f, -0.5f, 0.25f, -1.0f, 3.0f);
    // z = +1 is the near plane (near = -1 counted along -z) and maps to -1; z = -3 is the far
    // plane and maps to +1.
    expectVec(mapVec(m, {-0.8f, -0.5f, 1.0f, 1.0f}), {-1, -1, -1, 1});
    expectVec(mapVec(m, {1.6f, 0.25f, -3.0f, 1.0f}), {1, 1, 1, 1});
}

TEST(Matrix, FrustumMapsItsCornersOntoTheUnitCube) {
    const float l = -0.6f, r = 0.4f, b = -0.3f, t = 0.5f, n = 1.0f, f = 50.0f;
    Mat m;
    matrixFrustum(m.data(), l, r, b, t, n, f);
    auto ndc = [&](Vec v) {
        Vec c = mapVec(m, v);
        return Vec{c[0] / c[3], c[1] / c[3], c[2] / c[3], 1.0f};
    };
    expectVec(ndc({l, b, -n, 1}), {-1, -1, -1, 1});
    expectVec(ndc({r, t, -n, 1}), {1, 1, -1, 1});
    // At the far plane the cross-section is the near one scaled by f / n = 50, so (l x 50, t x 50,
    // -50) is the far top-left corner; the looser tolerance covers the division by w = 50.
    const float k = f / n;
    expectVec(ndc({l * k, t * k, -f, 1}), {-1, 1, 1, 1}, 1e-4f);
    // Element 11 of -1 makes w equal to -z, and element 15 of 0 adds no constant to w.
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_EQ(m[15], 0.0f);
}

TEST(Matrix, LookAtOfTheRendererCameraOnlyMovesBackTen) {
    const float eye[3] = {0, 0, 10}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Mat m;
    matrixLookAt(m.data(), eye, centre, up);
    Mat want = identity();
    // Element 14 is the z translation: an eye at z = 10 looking at the origin only shifts the
    // world 10 back, exactly.
    want[14] = -10.0f;
    expectMat(m, want, 0.0f);
}

TEST(Matrix, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    const float eye[3] = {3, 4, 5}, centre[3] = {1, -2, 0}, up[3] = {0, 1, 0};
    Mat m;
    matrixLookAt(m.data(), eye, centre, up);
    expectVec(mapVec(m, {3, 4, 5, 1}), {0, 0, 0, 1});
    const float dist = vectorLength(centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]);
    // The centre lies straight ahead at the eye-to-centre distance, sqrt(4 + 36 + 25), about 8.06.
    expectVec(mapVec(m, {1, -2, 0, 1}), {0, 0, -dist, 1}, 1e-4f);
    // Up stays in the upper half of the picture's vertical plane.
    const Vec u = mapVec(m, {0, 1, 0, 0});
    EXPECT_NEAR(u[0], 0.0f, 1e-5f);
    EXPECT_GT(u[1], 0.0f);
    // The rotation part keeps lengths.
    const Vec d = mapVec(m, {2, -1, 7, 0});
    EXPECT_NEAR(vectorLength(d[0], d[1], d[2]), vectorLength(2, -1, 7), 1e-4f);
}

TEST(Matrix, VectorLength) {
    // 9 + 16 + 144 = 169, whose square root is 13.
    EXPECT_FLOAT_EQ(vectorLength(3, 4, 12), 13.0f);
    EXPECT_FLOAT_EQ(vectorLength(0, 0, 0), 0.0f);
}

}  // namespace
}  // namespace orbiscape
