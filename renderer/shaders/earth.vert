#version 120
// The Earth's surface, vertex stage. The program puts its variant's defines
// (FLAT, ATMOSPHERE, SUNREFLECTION) after the version line.
uniform mat4 u_MMatrix;
uniform mat4 u_MVPMatrix;
attribute vec4 a_Position;
attribute vec2 a_texCoord;
#include "pi.glsl"
const float TWOPI = PI * 2.0;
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
#include "scattering.glsl"
varying vec3 v3Color;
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
    vec3 v3Ray;
    vec3 v3Start;
    float fFar;
    rayIntoAtmosphere(v3CameraPos, v3Pos, v3Ray, v3Start, fFar);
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
