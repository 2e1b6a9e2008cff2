// The universe program: the star catalogue drawn as points whose brightness
// follows their visual magnitude.
#pragma once

#include "renderer/shader_program.h"

namespace orbiscape {

struct RenderParams;

class UniverseProgram : public ShaderProgram {
public:
    // Builds the program on first use, silently; false once anything failed.
    // One build serves every record: the record is taken as the Earth program takes it.
    bool prepare(const RenderParams& params);
    // "u_MagMin", "u_MagMax" and "u_PointSize" from the record, the point
    // size times `pointScale`.
    void setUniverseUniforms(const RenderParams& params, float pointScale = 1.0f) const;

    GLint positionLocation() const { return positionLocation_; }
    GLint mvpMatrixLocation() const { return mvpMatrixLocation_; }

private:
    GLint positionLocation_ = -1;
    GLint mvpMatrixLocation_ = -1;
    GLint magMinLocation_ = -1;
    GLint magMaxLocation_ = -1;
    GLint pointSizeLocation_ = -1;
};

// Point size of a star in pixels: larger on wide pictures and when antialiased.
float starPointSize(const RenderParams& params);

}  // namespace orbiscape
