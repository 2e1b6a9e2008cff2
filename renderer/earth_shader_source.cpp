/*
 * Assembles the GLSL 1.20 source of the Earth program's two stages. Each stage is one fixed body
 * preceded by a version line and by the defines chosen from an EarthVariant. FLAT drops the camera
 * and light inputs. Without ATMOSPHERE, the vertex stage computes the Sun's altitude at each
 * vertex; with it, the stage integrates the light scattered along the view ray. The fragment stage
 * blends day, night and cloud images by that altitude or by the scattering colours.
 */
#include "renderer/earth_shader_source.h"

#include "renderer/shader_constants.h"

namespace orbiscape {
namespace {

// calcElevation takes GMST in hours and RA and declination in radians. It wraps local sidereal
// time to 0..24 hours and the hour angle to -π..π, then uses sin alt = sin dec sin lat + cos dec
// cos lat cos ha, so dec 0, lat 0, ha 0 gives 90. Texture coordinate (0.5, 0.5) maps to latitude
// 0, longitude 0. With ATMOSPHERE, the ray enters the outer sphere at the nearer root of t² + Bt +
// C = 0, with the discriminant clamped at 0. Midpoints of nSamples steps along the rest of the ray
// add up v3Color and leave the last attenuation in v3SecondaryColor.
const std::string kVertexBody = R"glsl(uniform mat4 u_MMatrix;
uniform mat4 u_MVPMatrix;
attribute vec4 a_Position;
attribute vec2 a_texCoord;
)glsl" + std::string(kGlslPi) + R"glsl(const float TWOPI = PI * 2.0;
#ifndef FLAT
uniform vec3 v3CameraPos;
uniform vec3 v3LightPos;
#ifdef SUNREFLECTION
varying vec3 v3NormalDirection;
#endif
#endif
varying vec2 v_texCoord;
uniform float fESun;
#ifndef ATMOSPHERE
uniform float u_ra;
uniform float u_dec;
uniform float u_gmst;
varying float v_sun_alt;
#else
uniform vec3 v3InvWavelength;
)glsl" + kGlslScattering + R"glsl(varying vec3 v3Color;
varying vec3 v3SecondaryColor;
#endif

#ifndef ATMOSPHERE
// Altitude of the Sun in degrees seen from lat / lon (degrees).
float calcElevation(float lat, float lon)
{
    float lmst = radians(15.0 * mod(u_gmst + lon / 15.0, 24.0));
    float ha = mod(lmst - u_ra + PI, TWOPI) - PI;
    float latRad = radians(lat);
    return degrees(asin(sin(u_dec) * sin(latRad) + cos(u_dec) * cos(latRad) * cos(ha)));
}
#else
float scale(float fCos)
{
    float x = 1.0 - fCos;
    return fScaleDepth * exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}
#endif

void main()
{
#ifndef FLAT
    vec3 v3LightDir = normalize(v3LightPos);
    vec3 v3Pos = (u_MMatrix * a_Position).xyz;
#ifdef SUNREFLECTION
    v3NormalDirection = normalize(v3Pos);
#endif
#endif
#ifdef ATMOSPHERE
    // Ground seen from space through the atmosphere.
    float fKrESun = fKr * fESun;
    float fKmESun = fKm * fESun;
    float fCameraHeight2 = v3CameraPos.x * v3CameraPos.x + v3CameraPos.y * v3CameraPos.y + v3CameraPos.z * v3CameraPos.z;
    vec3 v3Ray = v3Pos - v3CameraPos;
    float fFar = length(v3Ray);
    v3Ray /= fFar;
    float B = 2.0 * dot(v3CameraPos, v3Ray);
    float C = fCameraHeight2 - fOuterRadius2;
    float fDet = max(0.0, B * B - 4.0 * C);
    float fNear = 0.5 * (-B - sqrt(fDet));
    vec3 v3Start = v3CameraPos + v3Ray * fNear;
    fFar -= fNear;
    float fDepth = exp((fInnerRadius - fOuterRadius) / fScaleDepth);
    float fCameraAngle = dot(-v3Ray, v3Pos) / length(v3Pos);
    float fLightAngle = dot(v3LightDir, v3Pos) / length(v3Pos);
    float fCameraScale = scale(fCameraAngle);
    float fLightScale = scale(fLightAngle);
    float fCameraOffset = fDepth * fCameraScale;
    float fTemp = fLightScale + fCameraScale;
    float fSampleLength = fFar / fSamples;
    float fScaledLength = fSampleLength * fScale;
    vec3 v3SampleRay = v3Ray * fSampleLength;
    vec3 v3SamplePoint = v3Start + v3SampleRay * 0.5;
    vec3 v3FrontColor = vec3(0.0, 0.0, 0.0);
    vec3 v3Attenuate = vec3(0.0, 0.0, 0.0);
    for (int i = 0; i < nSamples; i++) {
        float fHeight = length(v3SamplePoint);
        float d = exp(fScaleOverScaleDepth * (fInnerRadius - fHeight));
        float fScatter = d * fTemp - fCameraOffset;
        v3Attenuate = exp(-fScatter * (v3InvWavelength * fKr4PI + fKm4PI));
        v3FrontColor += v3Attenuate * (d * fScaledLength);
        v3SamplePoint += v3SampleRay;
    }
    v3Color = v3FrontColor * (v3InvWavelength * fKrESun + fKmESun);
    v3SecondaryColor = v3Attenuate;
#else
    // Texture (0, 0) is latitude +90, longitude -180.
    v_sun_alt = calcElevation(90.0 - a_texCoord.y * 180.0, a_texCoord.x * 360.0 - 180.0);
#endif
    gl_Position = u_MVPMatrix * a_Position;
    v_texCoord = a_texCoord;
}
)glsl";

// Night pixels are first pulled toward near-black by cloud cover. Without simpleShadows, a dark
// pixel (mean below 0.2) or a bluish one is darkened and fades out as the day factor rises from 0
// to 0.5, while lights fade out by 0.3. Without atmosphere, the day factor is smoothstep(-12, 15,
// altitude): 0 at -12 degrees, 0.5 at 1.5 and 1 at 15. The glint is the reflected light dotted
// with the camera direction, raised to the power 15 and scaled by fESun / 25.
const char* const kFragmentBody = R"glsl(const vec3 FULL = vec3(1.0, 1.0, 1.0);
const vec3 pixelNightCloud = vec3(0.02, 0.02, 0.02);
const float shininess = 15.0;
uniform float fESun;
#ifndef FLAT
uniform vec3 v3CameraPos;
uniform vec3 v3LightPos;
#ifdef SUNREFLECTION
varying vec3 v3NormalDirection;
#endif
#endif
varying vec2 v_texCoord;
#ifndef ATMOSPHERE
varying float v_sun_alt;
#endif
uniform sampler2D u_TextureDay;
uniform sampler2D u_TextureNight;
uniform sampler2D u_TextureClouds;
#ifdef SUNREFLECTION
uniform sampler2D u_TextureMask;
#endif
uniform float u_cloudFactor;
uniform float u_nightDarken;
//uniform bool u_simpleShadows;
#ifdef ATMOSPHERE
varying vec3 v3Color;
varying vec3 v3SecondaryColor;
#endif

float mean(vec3 c)
{
    return (c.r + c.g + c.b) / 3.0;
}

void main()
{
    vec2 coord = v_texCoord;
    float cloudAlpha = u_cloudFactor * texture2D(u_TextureClouds, coord).r;
    vec3 pixelDay = texture2D(u_TextureDay, coord).rgb;
    vec3 pixelNight;
    if (u_simpleShadows)
        pixelNight = pixelDay;
    else
        pixelNight = texture2D(u_TextureNight, coord).rgb;
#ifdef SUNREFLECTION
    if (texture2D(u_TextureMask, coord).r > 0.5) {
        float balance = fESun / 25.0;
        vec3 normalDirection = normalize(v3NormalDirection);
        vec3 lightDirection = normalize(v3LightPos);
        vec3 eyeNormal = normalize(v3CameraPos);
        float nDotVPReflection = dot(reflect(-lightDirection, normalDirection), eyeNormal);
        float specular = pow(max(0.0, nDotVPReflection), shininess) * balance;
        pixelDay = pixelDay + vec3(specular, specular, specular);
    }
#endif
    pixelNight = mix(pixelNight, pixelNightCloud, cloudAlpha);
    float nightBlend;
    if (!u_simpleShadows) {
        // Lights are white to orange; what is bright but blue is moonlit
        // snow, ice or sea, and is darkened as the ground is.
        if (mean(pixelNight) < 0.2 || pixelNight.b > pixelNight.r + 0.1) {
            pixelNight = pixelNight * u_nightDarken;
            nightBlend = 0.5;
        } else {
            nightBlend = 0.3;
        }
    } else {
        pixelNight = pixelNight * u_nightDarken;
        nightBlend = 1.0;
    }
    vec3 rgb;
#ifndef ATMOSPHERE
    float darknessFactor = smoothstep(-12.0, 15.0, v_sun_alt);
    pixelDay = mix(pixelDay, FULL, cloudAlpha);
    rgb = pixelDay * darknessFactor + pixelNight * (1.0 - smoothstep(0.0, nightBlend, darknessFactor));
#else
    if (u_simpleShadows) {
        pixelDay = mix(pixelDay, FULL, cloudAlpha);
        rgb = mix(pixelNight, pixelDay, smoothstep(0.0, 0.99, v3SecondaryColor.r)) + v3Color;
    } else {
        rgb = mix(pixelDay, FULL, cloudAlpha) * v3SecondaryColor + v3Color
            + pixelNight * (1.0 - smoothstep(0.0, nightBlend, mean(v3SecondaryColor)));
    }
#endif
    gl_FragColor = vec4(rgb, 1.0);
}
)glsl";

// The define lines shared by both stages, in their fixed order.
std::string variantDefines(const EarthVariant& variant) {
    std::string lines;
    // A sphere without atmosphere gets no define, so its vertex stage takes the Sun-altitude path.
    if (variant.spherical) {
        if (variant.atmosphere) lines += "#define ATMOSPHERE 1\n";
    } else {
        lines += "#define FLAT 1\n";
    }
    // The glint code reads v3CameraPos and v3NormalDirection, which FLAT leaves undeclared, so
    // this define is emitted only on the sphere.
    if (variant.spherical && variant.sunReflection) lines += "#define SUNREFLECTION 1\n";
    return lines;
}

}  // namespace

std::string earthVertexSource(const EarthVariant& variant) {
    // #version must precede every other line, so the defines follow it.
    return "#version 120\n" + variantDefines(variant) + kVertexBody;
}

std::string earthFragmentSource(const EarthVariant& variant) {
    // simpleShadows becomes a macro for the literal true or false, so every if (u_simpleShadows)
    // in the body tests a constant, not a uniform.
    std::string head = "#version 120\n#define u_simpleShadows ";
    head += variant.simpleShadows ? "true" : "false";
    head += "\n";
    return head + variantDefines(variant) + kFragmentBody;
}

}  // namespace orbiscape
