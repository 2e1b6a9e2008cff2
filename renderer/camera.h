// Projection of the whole canvas for the globe (perspective, sized, shifted and
// turned by the record) or the flat map (orthographic), and the camera's view.
#pragma once

#include "renderer/render_params.h"
#include "renderer/scene_state.h"

namespace orbiscape {

// Projection matrix for a W x H canvas (both > 0) from the record's projection,
// bars, sphere scale, offsets and angle of view.
void computeProjection(float* matrix, const RenderParams& params, int W, int H);

// Stores the projection of `current` for a W x H canvas as the state's projection;
// a canvas without area leaves it unchanged.
void setProjection(SceneState& state, int W, int H);

// The look-at matrix of the camera.
void computeView(float* matrix, const Camera& camera);

}  // namespace orbiscape
