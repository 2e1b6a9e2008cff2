// The atmosphere's scattering, shared by the shell and the globe seen through
// it, which must agree on it. Needs PI (pi.glsl) before it.
// Radii of the globe (2.0) and the atmosphere shell (2.05) as in meshes.h,
// Rayleigh and Mie scattering, the scale depth, four samples along a ray.
const float fOuterRadius = 2.05;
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

// The optical depth's scale for a ray at angle acos(fCos) to the vertical.
float scale(float fCos)
{
    float x = 1.0 - fCos;
    return fScaleDepth * exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}

// The ray from the camera to v3Pos: its direction, the point where it enters
// the atmosphere shell, and its length from there to v3Pos.
void rayIntoAtmosphere(vec3 v3Camera, vec3 v3Pos, out vec3 v3Ray, out vec3 v3Start, out float fFar)
{
    float fCameraHeight2 = v3Camera.x * v3Camera.x + v3Camera.y * v3Camera.y + v3Camera.z * v3Camera.z;
    v3Ray = v3Pos - v3Camera;
    fFar = length(v3Ray);
    v3Ray /= fFar;
    // Near intersection of the ray with the outer sphere.
    float B = 2.0 * dot(v3Camera, v3Ray);
    float C = fCameraHeight2 - fOuterRadius2;
    float fDet = max(0.0, B * B - 4.0 * C);
    float fNear = 0.5 * (-B - sqrt(fDet));
    v3Start = v3Camera + v3Ray * fNear;
    fFar -= fNear;
}
