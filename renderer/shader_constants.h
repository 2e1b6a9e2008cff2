// GLSL text shared by the programs: pi, and the atmosphere's scattering
// constants, which the atmosphere shell and the globe seen through it must agree on.
#pragma once

namespace orbiscape {

inline constexpr const char* kGlslPi = "const float PI = 3.14159265358979323846264338327950288;\n";

// Radii of the globe (2.0) and the atmosphere shell (2.05) as in meshes.h,
// Rayleigh and Mie scattering, the scale depth, four samples along a ray.
inline constexpr const char* kGlslScattering = R"glsl(const float fOuterRadius = 2.05;
const float fOuterRadius2 = fOuterRadius * fOuterRadius;
const float fInnerRadius = 2.0;
const float fInnerRadius2 = fInnerRadius * fInnerRadius;
const float fKr = 0.0025;
const float fKm = 0.0010;
const float fKr4PI = fKr * 4.0 * PI;
const float fKm4PI = fKm * 4.0 * PI;
const float fScale = 1.0 / (fOuterRadius - fInnerRadius);
const float fScaleDepth = 0.25;
const float fScaleOverScaleDepth = fScale / fScaleDepth;
const int nSamples = 4;
const float fSamples = 4.0;
)glsl";

}  // namespace orbiscape
