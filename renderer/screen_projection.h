// Where a point of the Earth lies in a picture: the matrices the scene is
// drawn with, applied on the processor, for what is drawn over the picture.
#pragma once

#include <vector>

#include "renderer/render_params.h"

namespace orbiscape {

// A point of the canvas in pixels, from its top left corner.
struct CanvasPoint {
    double x = 0.0;
    double y = 0.0;
};

// The canvas of a record whose frame is frameWidth x frameHeight: its own
// size, or the frame's when it names none.
int canvasWidthOf(const RenderParams& params, int frameWidth);
int canvasHeightOf(const RenderParams& params, int frameHeight);

// Every point of the canvas where the place at latitude, longitude (degrees)
// is drawn: none when it lies on the far side of the globe or off the canvas,
// one per copy of the flat map that shows it.
std::vector<CanvasPoint> projectToCanvas(const RenderParams& params, int canvasWidth, int canvasHeight, double latitude,
                                         double longitude);

}  // namespace orbiscape
