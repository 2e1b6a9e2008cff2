/*
 * Builds the star-catalogue shader program on demand and feeds it its per-frame uniforms. prepare
 * compiles whichever of the two shaders is still missing and relinks through the base class. Only
 * after a relink does it re-read the attribute and uniform locations. setUniverseUniforms writes
 * through those cached locations, so it needs a successful prepare with the program bound. Once
 * failed_ is set, prepare returns false at once and builds nothing.
 */
#include "renderer/universe_program.h"

#include "renderer/render_params.h"

#include "renderer/shaders/shader_texts.h"

namespace orbiscape {

// Four sizes: a picture 1024 or more wide gives 5 px with largeStars and 2 px without; a narrower
// one gives 2.5 or 1.5.
float starPointSize(const RenderParams& params) {
    if (params.width >= 1024) return params.largeStars ? 5.0f : 2.0f;
    return params.largeStars ? 2.5f : 1.5f;
}

bool UniverseProgram::prepare(const RenderParams&) {
    if (failed_) return false;
    bool rebuilt = false;
    if (vertexShader_ == 0)
        rebuildShader(GL_VERTEX_SHADER, shader_text::kUniverseVert, vertexShader_, rebuilt, nullptr,
                      "Compiling universe vertex shader failed!", "universe vertex shader");
    if (fragmentShader_ == 0)
        rebuildShader(GL_FRAGMENT_SHADER, shader_text::kUniverseFrag, fragmentShader_, rebuilt, nullptr,
                      "Compiling universe fragment shader failed!", "universe fragment shader");
    // A uniform the linker dropped reads -1, and GL ignores glUniform calls on location -1.
    if (relinkIfNeeded(rebuilt, nullptr, nullptr, "universe program")) {
        positionLocation_ = glGetAttribLocation(program_, "a_Position");
        mvpMatrixLocation_ = glGetUniformLocation(program_, "u_MVPMatrix");
        magMinLocation_ = glGetUniformLocation(program_, "u_MagMin");
        magMaxLocation_ = glGetUniformLocation(program_, "u_MagMax");
        pointSizeLocation_ = glGetUniformLocation(program_, "u_PointSize");
    }
    return !failed_;
}

void UniverseProgram::setUniverseUniforms(const RenderParams& params, float pointScale) const {
    // Magnitudes arrive in hundredths: a magMin of 450 reaches the shader as 4.5.
    glUniform1f(magMinLocation_, static_cast<float>(params.magMin) / 100.0f);
    glUniform1f(magMaxLocation_, static_cast<float>(params.magMax) / 100.0f);
    // The table size is multiplied by pointScale: a 1024-wide record with largeStars and
    // pointScale 2 gives 10 px.
    glUniform1f(pointSizeLocation_, starPointSize(params) * pointScale);
}

}  // namespace orbiscape
