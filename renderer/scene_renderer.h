// Scene renderer: draws one picture of a SceneState into the current GL
// context. One call per context, one per frame, one when the engine ends, all
// on the thread that has that context current.
#pragma once

namespace orbiscape {

struct SceneState;

// Once per context, on its first usable frame, before viewport and projection.
void initScene(SceneState& state);
// Every frame, after viewport, projection and a clear of colour and depth.
void renderScene(SceneState& state);
// When the engine ends, before the context goes; frees the scene's GL objects.
void releaseScene(SceneState& state);

}  // namespace orbiscape
