/*
 * Builds the atmosphere shader program lazily and feeds it per frame. prepare compiles whichever
 * shader is not yet built, relinks when needed, and then looks up the attribute and uniform
 * locations. setAtmosphereUniforms uploads through those locations, so it needs a successful
 * prepare and the program in use.
 */
#include "renderer/atmosphere_program.h"

#include "renderer/render_params.h"

#include "renderer/shaders/shader_texts.h"

namespace orbiscape {

bool AtmosphereProgram::prepare(const RenderParams&) {
    // failed_ sticks, so a failed build is never tried again.
    if (failed_) return false;
    bool rebuilt = false;
    // A zero handle means not built yet; built shaders are reused.
    if (vertexShader_ == 0)
        rebuildShader(GL_VERTEX_SHADER, shader_text::kAtmosphereVert, vertexShader_, rebuilt,
                      "Compiling atmosphere vertex shader...", "Compiling atmosphere vertex shader failed!",
                      "atmosphere vertex shader");
    if (fragmentShader_ == 0)
        rebuildShader(GL_FRAGMENT_SHADER, shader_text::kAtmosphereFrag, fragmentShader_, rebuilt,
                      "Compiling atmosphere fragment shader...", "Compiling atmosphere fragment shader failed!",
                      "atmosphere fragment shader");
    // Locations are fetched again only after a fresh link, since a newly linked program can assign
    // them differently.
    if (relinkIfNeeded(rebuilt, "Linking atmosphere program...", "Linking done.", "atmosphere program")) {
        positionLocation_ = glGetAttribLocation(program_, "a_Position");
        vpMatrixLocation_ = glGetUniformLocation(program_, "u_VPMatrix");
        invWavelengthLocation_ = glGetUniformLocation(program_, "v3InvWavelength");
        cameraPosLocation_ = glGetUniformLocation(program_, "v3CameraPos");
        lightPosLocation_ = glGetUniformLocation(program_, "v3LightPos");
        eSunLocation_ = glGetUniformLocation(program_, "fESun");
    }
    return !failed_;
}

void AtmosphereProgram::setAtmosphereUniforms(const float cameraPos[3], const float lightPos[3],
                                              const RenderParams& params) const {
    // sunBrightness is narrowed to float; a location of -1 makes its call a no-op.
    glUniform3fv(cameraPosLocation_, 1, cameraPos);
    glUniform3fv(lightPosLocation_, 1, lightPos);
    glUniform1f(eSunLocation_, static_cast<float>(params.sunBrightness));
    glUniform3fv(invWavelengthLocation_, 1, inverseWavelength4());
}

}  // namespace orbiscape
