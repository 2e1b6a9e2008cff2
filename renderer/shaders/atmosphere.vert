#version 120
// The atmosphere shell seen from space: the light scattered along each view ray.
uniform mat4 u_VPMatrix;
attribute vec4 a_Position;
#include "pi.glsl"
uniform vec3 v3CameraPos;
uniform vec3 v3LightPos;
uniform vec3 v3InvWavelength;
uniform float fESun;
#include "scattering.glsl"
varying vec3 v3Direction;
varying vec3 v3Color;
varying vec3 v3SecondaryColor;

void main()
{
    float fKrESun = fKr * fESun;
    float fKmESun = fKm * fESun;
    vec3 v3LightDir = normalize(v3LightPos);
    vec3 v3Pos = a_Position.xyz;
    vec3 v3Ray;
    vec3 v3Start;
    float fFar;
    rayIntoAtmosphere(v3CameraPos, v3Pos, v3Ray, v3Start, fFar);
    float fStartAngle = dot(v3Ray, v3Start) / fOuterRadius;
    float fStartDepth = exp(-1.0 / fScaleDepth);
    float fStartOffset = fStartDepth * scale(fStartAngle);
    float fSampleLength = fFar / fSamples;
    float fScaledLength = fSampleLength * fScale;
    vec3 v3SampleRay = v3Ray * fSampleLength;
    vec3 v3SamplePoint = v3Start + v3SampleRay * 0.5;
    vec3 v3FrontColor = vec3(0.0, 0.0, 0.0);
    for (int i = 0; i < nSamples; i++) {
        float fHeight = length(v3SamplePoint);
        float fDepth = exp(fScaleOverScaleDepth * (fInnerRadius - fHeight));
        float fLightAngle = dot(v3LightDir, v3SamplePoint) / fHeight;
        float fCameraAngle = dot(v3Ray, v3SamplePoint) / fHeight;
        float fScatter = (fStartOffset + fDepth * (scale(fLightAngle) - scale(fCameraAngle)));
        vec3 v3Attenuate = exp(-fScatter * (v3InvWavelength * fKr4PI + fKm4PI));
        v3FrontColor += v3Attenuate * (fDepth * fScaledLength);
        v3SamplePoint += v3SampleRay;
    }
    v3Direction = v3CameraPos - v3Pos;
    v3SecondaryColor = v3FrontColor * fKmESun;
    v3Color = v3FrontColor * (v3InvWavelength * fKrESun);
    gl_Position = u_VPMatrix * a_Position;
}
