/*
 * Works out the GL viewport, the projection and the frame's clip rectangle for one frame that may
 * be a window onto a larger canvas. setViewportAndProjection takes the canvas size, falling back
 * to the frame size, and shifts the viewport so the whole canvas maps onto it. It passes the
 * projection to computeProjection through projectionShape, then records where the frame lies on
 * the canvas in clip coordinates. viewportFieldsDiffer lists the record fields that feed this
 * path.
 */
#include "renderer/viewport.h"

#include <GL/glew.h>

#include <cmath>

#include "renderer/math_constants.h"
#include "renderer/render_params.h"
#include "renderer/scene_state.h"

namespace orbiscape {

ProjectionShape projectionShape(const RenderParams& p) {
    ProjectionShape shape;
    shape.globe = p.projection == Projection::Globe;
    shape.bars = p.bars;
    shape.sphereScale = static_cast<float>(p.sphereScale);
    shape.sphereOffsetX = static_cast<float>(p.sphereOffsetX);
    shape.sphereOffsetY = static_cast<float>(p.sphereOffsetY);
    // The angle of view is in degrees; 30 degrees gives a viewShift of 0.5.
    shape.viewShift = static_cast<float>(std::sin(p.angleOfView * kDegToRad));
    return shape;
}

void setProjection(SceneState& state, int W, int H) {
    if (W <= 0 || H <= 0) return;
    computeProjection(state.projection, projectionShape(state.current), W, H);
}

void setViewportAndProjection(SceneState& state, const FrameWindow& w) {
    // A zero canvas dimension means the frame is the whole canvas.
    const int W = w.canvasWidth != 0 ? w.canvasWidth : w.frameWidth;
    const int H = w.canvasHeight != 0 ? w.canvasHeight : w.frameHeight;
    // GL counts rows from the bottom; the canvas offset counts from the top.
    glViewport(-w.canvasOffsetX, w.canvasOffsetY + w.frameHeight - H, W, H);
    setProjection(state, W, H);
    // An empty canvas leaves frameClip as it was, which also avoids dividing by zero below.
    if (W <= 0 || H <= 0) return;
    // Canvas pixels map to clip space, -1 to 1 left to right and 1 to -1 top to bottom: canvas
    // 2000 wide, offset 500, frame 1000 gives left -0.5 and right 0.5.
    state.frameClip.left = -1.0f + 2.0f * static_cast<float>(w.canvasOffsetX) / static_cast<float>(W);
    state.frameClip.right = -1.0f + 2.0f * static_cast<float>(w.canvasOffsetX + w.frameWidth) / static_cast<float>(W);
    state.frameClip.top = 1.0f - 2.0f * static_cast<float>(w.canvasOffsetY) / static_cast<float>(H);
    state.frameClip.bottom = 1.0f - 2.0f * static_cast<float>(w.canvasOffsetY + w.frameHeight) / static_cast<float>(H);
}

// Covers more than projectionShape reads (canvas and frame sizes, offsets, antialias), since those
// change the viewport as well.
bool viewportFieldsDiffer(const RenderParams& a, const RenderParams& b) {
    return a.projection != b.projection || a.canvasWidth != b.canvasWidth || a.canvasHeight != b.canvasHeight ||
           a.canvasOffsetX != b.canvasOffsetX || a.canvasOffsetY != b.canvasOffsetY || a.width != b.width ||
           a.height != b.height || a.sphereScale != b.sphereScale || a.antialias != b.antialias ||
           a.angleOfView != b.angleOfView || a.sphereOffsetX != b.sphereOffsetX || a.sphereOffsetY != b.sphereOffsetY ||
           a.bars != b.bars;
}

}  // namespace orbiscape
