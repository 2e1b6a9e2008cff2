/*
 * Places a latitude and longitude in canvas pixels by repeating on the processor the transforms
 * the scene renderer draws with. projectToCanvas builds the projection, then applies either the
 * three translated flat-map copies or the globe's tilt and yaw, a horizon test and the view of a
 * default Camera. toCanvas and onCanvas turn each clip position into a pixel and drop those that
 * fall off the canvas.
 */
#include "renderer/screen_projection.h"

#include <cmath>

#include "renderer/camera.h"
#include "renderer/math_constants.h"
#include "renderer/matrix.h"
#include "renderer/meshes.h"
#include "renderer/viewport.h"

namespace orbiscape {

namespace {

// Divides by w, then maps x from -1..1 to 0..W and flips y so it counts downward: with W = 800 and
// H = 600, (0, 0) lands at (400, 300) and (-1, 1) at (0, 0).
CanvasPoint toCanvas(const float* clip, int W, int H) {
    const double x = clip[0] / clip[3], y = clip[1] / clip[3];
    return {(x + 1.0) / 2.0 * W, (1.0 - y) / 2.0 * H};
}

// The test is half-open, so x = W is already off the canvas.
bool onCanvas(const CanvasPoint& p, int W, int H) { return p.x >= 0 && p.y >= 0 && p.x < W && p.y < H; }

}  // namespace

int canvasWidthOf(const RenderParams& params, int frameWidth) {
    return params.canvasWidth != 0 ? params.canvasWidth : frameWidth;
}

int canvasHeightOf(const RenderParams& params, int frameHeight) {
    return params.canvasHeight != 0 ? params.canvasHeight : frameHeight;
}

std::vector<CanvasPoint> projectToCanvas(const RenderParams& params, int W, int H, double latitude, double longitude) {
    std::vector<CanvasPoint> points;
    // A canvas with no area gives an empty list before any matrix is built.
    if (W <= 0 || H <= 0) return points;
    float projection[16];
    computeProjection(projection, projectionShape(params), W, H);
    const double L = centerLongitude(params);
    if (params.projection == Projection::Flat) {
        // The map's model space: x = longitude / 180, y = latitude / 180,
        // drawn three times side by side (scene renderer).
        const float k = static_cast<float>(L) / 180.0f;
        for (float x0 = -2.0f; x0 <= 2.0f; x0 += 2.0f) {
            // With L = 90, k is 0.5, so a place at longitude 0 lands at x = -2.5, -0.5 and 1.5;
            // only copies whose pixel falls on the canvas are kept.
            const float v[4] = {static_cast<float>(longitude / 180.0) + x0 - k, static_cast<float>(latitude / 180.0),
                                0.0f, 1.0f};
            float clip[4];
            matrixMultiplyVector(clip, projection, v);
            const CanvasPoint p = toCanvas(clip, W, H);
            if (onCanvas(p, W, H)) points.push_back(p);
        }
        return points;
    }
    const float yaw =
        static_cast<float>(params.spinAngle) - static_cast<float>(params.angleOfView) - static_cast<float>(L);
    float model[16];
    matrixIdentity(model);
    matrixRotate(model, model, static_cast<float>(params.centerLatitude), 1.0f, 0.0f, 0.0f);
    matrixRotate(model, model, yaw, 0.0f, 1.0f, 0.0f);
    const double phi = latitude * kDegToRad, lambda = longitude * kDegToRad;
    const float r = kGlobeRadius;
    const float v[4] = {static_cast<float>(r * std::cos(phi) * std::sin(lambda)), static_cast<float>(r * std::sin(phi)),
                        static_cast<float>(r * std::cos(phi) * std::cos(lambda)), 1.0f};
    float world[4];
    matrixMultiplyVector(world, model, v);
    // Seen when the camera lies above the point's horizon.
    const Camera camera;
    const float toEye[3] = {camera.eye[0] - world[0], camera.eye[1] - world[1], camera.eye[2] - world[2]};
    // world is the sphere's outward normal at the point, so a non-positive dot product with the
    // way to the eye means the point faces away and nothing is returned.
    if (world[0] * toEye[0] + world[1] * toEye[1] + world[2] * toEye[2] <= 0.0f) return points;
    float view[16], clip[4], eyeSpace[4];
    computeView(view, camera);
    matrixMultiplyVector(eyeSpace, view, world);
    matrixMultiplyVector(clip, projection, eyeSpace);
    const CanvasPoint p = toCanvas(clip, W, H);
    if (onCanvas(p, W, H)) points.push_back(p);
    return points;
}

}  // namespace orbiscape
