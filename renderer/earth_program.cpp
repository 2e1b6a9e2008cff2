/*
 * Keeps the Earth shader program matched to a RenderParams record. variantOf reduces the record to
 * the flags that choose the shader source. prepare recompiles the stages that changed, relinks and
 * fetches every location again, and setEarthUniforms then loads the per-frame values with the
 * program current. The texture set and the Sun position are held as raw pointers and are not
 * deleted here, while the sampler and Sun helpers are rebuilt for each linked program.
 */
#include "renderer/earth_program.h"

#include "renderer/astronomy.h"
#include "renderer/render_params.h"
#include "renderer/texture_set.h"

namespace orbiscape {

EarthProgram::EarthProgram(TextureSet* textures, const SunPosition* sun) : textures_(textures), sun_(sun) {}

EarthProgram::~EarthProgram() = default;

EarthVariant EarthProgram::variantOf(const RenderParams& params) {
    EarthVariant variant;
    variant.spherical = params.projection == Projection::Globe;
    variant.atmosphere = params.atmosphere;
    variant.simpleShadows = params.simpleShadows;
    // A mask image turns on the glint over water.
    variant.sunReflection = !params.mask.empty();
    return variant;
}

bool EarthProgram::prepare(const RenderParams& params) {
    // Once a build has failed, every later call returns false at once without compiling again.
    if (failed_) return false;
    const EarthVariant variant = variantOf(params);
    bool rebuilt = false;

    // The vertex stage depends on the spherical and atmosphere flags. The fragment stage also
    // depends on simpleShadows, which is baked into its source as a constant.
    if (vertexShader_ == 0 || variant.spherical != cached_.spherical || variant.atmosphere != cached_.atmosphere)
        rebuildShader(GL_VERTEX_SHADER, earthVertexSource(variant), vertexShader_, rebuilt,
                      "Compiling vertex shader...", "Compiling vertex shader failed!", "earth vertex shader");
    if (fragmentShader_ == 0 || variant.simpleShadows != cached_.simpleShadows ||
        variant.spherical != cached_.spherical || variant.atmosphere != cached_.atmosphere)
        rebuildShader(GL_FRAGMENT_SHADER, earthFragmentSource(variant), fragmentShader_, rebuilt,
                      "Compiling fragment shader...", "Compiling fragment shader failed!", "earth fragment shader");

    // Locations can change with every link, so all of them are fetched again and the helpers are
    // bound to the new program object. A -1 marks a name the variant lacks, such as v3CameraPos on
    // the flat map.
    if (relinkIfNeeded(rebuilt, "Linking program...", "Linking done.", "earth program")) {
        positionLocation_ = glGetAttribLocation(program_, "a_Position");
        texCoordLocation_ = glGetAttribLocation(program_, "a_texCoord");
        modelMatrixLocation_ = glGetUniformLocation(program_, "u_MMatrix");
        mvpMatrixLocation_ = glGetUniformLocation(program_, "u_MVPMatrix");
        invWavelengthLocation_ = glGetUniformLocation(program_, "v3InvWavelength");
        cloudFactorLocation_ = glGetUniformLocation(program_, "u_cloudFactor");
        nightDarkenLocation_ = glGetUniformLocation(program_, "u_nightDarken");
        cameraPosLocation_ = glGetUniformLocation(program_, "v3CameraPos");
        lightPosLocation_ = glGetUniformLocation(program_, "v3LightPos");
        eSunLocation_ = glGetUniformLocation(program_, "fESun");
        auto samplers = std::make_unique<TextureSamplers>();
        samplers->textures = textures_;
        samplers->day = glGetUniformLocation(program_, "u_TextureDay");
        samplers->night = glGetUniformLocation(program_, "u_TextureNight");
        samplers->clouds = glGetUniformLocation(program_, "u_TextureClouds");
        samplers->mask = glGetUniformLocation(program_, "u_TextureMask");
        samplers_ = std::move(samplers);
        sunUniforms_ = std::make_unique<SunUniforms>(sun_, program_);
    }
    // Kept after a failure too, like every prepared record.
    cached_ = variant;
    return !failed_;
}

void EarthProgram::setEarthUniforms(const RenderParams& params, const float* cameraPos, const float* lightPos) const {
    if (sunUniforms_) setSunUniforms(*sunUniforms_);
    if (samplers_) bindTextures(*samplers_, params);
    // The settings are percentages: a cloudfactor of 50 becomes 0.5. GL ignores a uniform call
    // whose location is -1, so these calls need no check.
    glUniform1f(cloudFactorLocation_, static_cast<float>(params.cloudfactor) / 100.0f);
    glUniform1f(nightDarkenLocation_, static_cast<float>(params.nightDarken) / 100.0f);
    glUniform1f(eSunLocation_, static_cast<float>(params.sunBrightness));
    // The camera and light vectors are set only when the linked variant declares them and the
    // caller passed both.
    if (cameraPosLocation_ != -1 && cameraPos && lightPos) {
        glUniform3fv(cameraPosLocation_, 1, cameraPos);
        glUniform3fv(lightPosLocation_, 1, lightPos);
    }
    if (invWavelengthLocation_ != -1) glUniform3fv(invWavelengthLocation_, 1, inverseWavelength4());
}

}  // namespace orbiscape
