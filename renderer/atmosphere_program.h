// The atmosphere program: single scattering (Rayleigh and Mie) evaluated on the
// vertices of the shell around the globe, the sky seen from space.
#pragma once

#include "renderer/shader_program.h"

namespace orbiscape {

struct RenderParams;

class AtmosphereProgram : public ShaderProgram {
public:
    // Builds the program on first use; false once anything failed (for good).
    // One build serves every record: the record is taken as the Earth program takes it.
    bool prepare(const RenderParams& params);
    // Camera position and light point in world coordinates, then fESun and
    // v3InvWavelength.
    void setAtmosphereUniforms(const float cameraPos[3], const float lightPos[3], const RenderParams& params) const;

    GLint positionLocation() const { return positionLocation_; }
    GLint vpMatrixLocation() const { return vpMatrixLocation_; }

private:
    GLint positionLocation_ = -1;
    GLint invWavelengthLocation_ = -1;
    GLint vpMatrixLocation_ = -1;
    GLint cameraPosLocation_ = -1;
    GLint lightPosLocation_ = -1;
    GLint eSunLocation_ = -1;
};

}  // namespace orbiscape
