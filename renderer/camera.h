// Projection of the whole canvas for the globe (perspective, sized, shifted and
// turned by the record) or the flat map (orthographic), and the camera's view.
// Plain numbers in and out, so that the maths compiles on its own.
#pragma once

namespace orbiscape {

struct Camera {
    float eye[3] = {0.0f, 0.0f, 10.0f};
    float center[3] = {0.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
};

// What of a record shapes the projection (projectionShape() in viewport.h
// takes it from one).
struct ProjectionShape {
    bool globe = false;  // perspective globe, else the flat map
    bool bars = false;   // the flat map whole, with empty bands
    float sphereScale = 1.0f;
    float sphereOffsetX = 0.0f;
    float sphereOffsetY = 0.0f;
    float viewShift = 0.0f;  // sine of the angle of view
};

// Projection matrix for a W x H canvas (both > 0).
void computeProjection(float* matrix, const ProjectionShape& shape, int W, int H);

// The look-at matrix of the camera.
void computeView(float* matrix, const Camera& camera);

}  // namespace orbiscape
