// Viewport and projection of one frame: the frame is a window onto the whole
// canvas, placed by the canvas offsets.
#pragma once

#include "renderer/camera.h"

namespace orbiscape {

struct RenderParams;
struct SceneState;

// Working sizes of one frame (already doubled when antialiasing).
struct FrameWindow {
    int canvasWidth = 0;
    int canvasHeight = 0;
    int canvasOffsetX = 0;
    int canvasOffsetY = 0;
    int frameWidth = 0;
    int frameHeight = 0;
};

// Sets the GL viewport for the frame, the state's projection for the canvas
// and where on the canvas the frame lies (its frameClip).
void setViewportAndProjection(SceneState& state, const FrameWindow& window);

// The fields of a record that shape its projection.
ProjectionShape projectionShape(const RenderParams& params);

// Stores the projection of `current` for a W x H canvas as the state's projection;
// a canvas without area leaves it unchanged.
void setProjection(SceneState& state, int W, int H);

// True when one of the fields that shape viewport or projection differs.
bool viewportFieldsDiffer(const RenderParams& a, const RenderParams& b);

}  // namespace orbiscape
