/*
 * Builds the projection matrix for the flat map (orthographic) or the globe (a frustum scaled,
 * offset and shifted by the shape), and builds the view matrix from the camera's eye, centre and
 * up vectors.
 */
#include "renderer/camera.h"

#include "renderer/matrix.h"

namespace orbiscape {

namespace {
constexpr float kNear = 1.0f;
constexpr float kFar = 100000.0f;
}  // namespace

void computeProjection(float* m, const ProjectionShape& p, int W, int H) {
    const float w = static_cast<float>(W);
    const float h = static_cast<float>(H);
    if (!p.globe) {
        const float a = w / h;
        // The two branches meet at aspect 2. A 1600 x 1200 canvas with bars gives x -1..1 and y
        // -0.75..0.75; a 3840 x 1080 canvas gives x -1.78..1.78 and y -0.5..0.5.
        if (p.bars && a < 2.0f) {
            // Whole map width, empty bands above and below.
            const float half = h / w;
            matrixOrtho(m, -1.0f, 1.0f, -half, half, -1.0f, 1.0f);
        } else {
            // Whole map height; the sides are cut or continued by the copies.
            matrixOrtho(m, -a / 2.0f, a / 2.0f, -0.5f, 0.5f, -1.0f, 1.0f);
        }
        return;
    }
    const float s = p.sphereScale;
    const float v = p.viewShift;
    const float ox = p.sphereOffsetX;
    const float oy = p.sphereOffsetY;
    // The bounds at the near plane are divided by four times the scale, so a larger sphereScale
    // narrows the frustum and enlarges the globe, and the offsets move the window by offset/scale.
    // With s 1, v 0 and a square canvas the bounds are ±0.25.
    const float s4 = 4.0f * s;
    if (W < H) {
        const float r = h / w;
        matrixFrustum(m, (-1.0f - v) / s4 - ox / s, (1.0f - v) / s4 - ox / s, -r / s4 - oy / s, r / s4 - oy / s, kNear,
                      kFar);
    } else {
        const float c = w / h;
        matrixFrustum(m, (-c - c * v) / s4 - ox / s, (c - c * v) / s4 - ox / s, -1.0f / s4 - oy / s, 1.0f / s4 - oy / s,
                      kNear, kFar);
    }
}

void computeView(float* matrix, const Camera& camera) { matrixLookAt(matrix, camera.eye, camera.center, camera.up); }

}  // namespace orbiscape
