#include "renderer/scene_renderer.h"

#include <GL/glew.h>

namespace orbiscape {

void initScene(SceneState& state) {
    state.log("Initializing context...");
    state.current.dump(state.log);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

void renderScene(SceneState& state) {
    if (state.failed) return;
    // The frame stays as cleared until the globe, stars and atmosphere are drawn.
}

void releaseScene(SceneState&) {}

}  // namespace orbiscape
