// The Earth surface program: day, night and cloud images, the soft terminator,
// the night darkening and the Sun's glint on water, in one program whose
// variant follows the record (flat map, sphere, atmosphere, simple shadows).
#pragma once

#include <memory>

#include "renderer/shader_program.h"
#include "renderer/shaders/earth_shader_source.h"

namespace orbiscape {

struct RenderParams;
struct SunPosition;
struct SunUniforms;
struct TextureSamplers;
struct TextureSet;

class EarthProgram : public ShaderProgram {
public:
    EarthProgram(TextureSet* textures, const SunPosition* sun);
    ~EarthProgram() override;

    // Rebuilds the stages whose variant changed and relinks; false once failed.
    bool prepare(const RenderParams& params);
    // With the program current: Sun place, textures, cloud factor, night
    // darkening, Sun brightness, and on the sphere the camera position and light
    // point (both or neither), then the inverse wavelengths when used.
    void setEarthUniforms(const RenderParams& params, const float* cameraPos = nullptr,
                          const float* lightPos = nullptr) const;

    GLint positionLocation() const { return positionLocation_; }
    GLint texCoordLocation() const { return texCoordLocation_; }
    GLint modelMatrixLocation() const { return modelMatrixLocation_; }
    GLint mvpMatrixLocation() const { return mvpMatrixLocation_; }
    GLint cameraPosLocation() const { return cameraPosLocation_; }
    GLint lightPosLocation() const { return lightPosLocation_; }
    GLint invWavelengthLocation() const { return invWavelengthLocation_; }

    static EarthVariant variantOf(const RenderParams& params);

private:
    TextureSet* textures_;
    std::unique_ptr<TextureSamplers> samplers_;
    const SunPosition* sun_;
    std::unique_ptr<SunUniforms> sunUniforms_;
    GLint positionLocation_ = -1;
    GLint texCoordLocation_ = -1;
    GLint invWavelengthLocation_ = -1;
    GLint mvpMatrixLocation_ = -1;
    GLint modelMatrixLocation_ = -1;
    GLint cloudFactorLocation_ = -1;
    GLint nightDarkenLocation_ = -1;
    GLint cameraPosLocation_ = -1;
    GLint lightPosLocation_ = -1;
    GLint eSunLocation_ = -1;
    EarthVariant cached_;  // the variant the stages were built for
};

}  // namespace orbiscape
