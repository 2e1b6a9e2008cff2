#include "renderer/atmosphere_program.h"

#include <string>

#include "renderer/shader_constants.h"

namespace orbiscape {
namespace {

const std::string kVertexSource = std::string(R"glsl(#version 120
uniform mat4 u_VPMatrix;
attribute vec4 a_Position;
)glsl") + kGlslPi + R"glsl(uniform vec3 v3CameraPos;
uniform vec3 v3LightPos;
uniform vec3 v3InvWavelength;
uniform float fESun;
)glsl" + kGlslScattering + R"glsl(varying vec3 v3Direction;
varying vec3 v3Color;
varying vec3 v3SecondaryColor;

float scale(float fCos)
{
    float x = 1.0 - fCos;
    return fScaleDepth * exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}

void main()
{
    float fKrESun = fKr * fESun;
    float fKmESun = fKm * fESun;
    float fCameraHeight2 = v3CameraPos.x * v3CameraPos.x + v3CameraPos.y * v3CameraPos.y + v3CameraPos.z * v3CameraPos.z;
    vec3 v3LightDir = normalize(v3LightPos);
    vec3 v3Pos = a_Position.xyz;
    vec3 v3Ray = v3Pos - v3CameraPos;
    float fFar = length(v3Ray);
    v3Ray /= fFar;
    // Near intersection of the ray with the outer sphere.
    float B = 2.0 * dot(v3CameraPos, v3Ray);
    float C = fCameraHeight2 - fOuterRadius2;
    float fDet = max(0.0, B * B - 4.0 * C);
    float fNear = 0.5 * (-B - sqrt(fDet));
    vec3 v3Start = v3CameraPos + v3Ray * fNear;
    fFar -= fNear;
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
)glsl";

const char* const kFragmentSource = R"glsl(#version 120
varying vec3 v3Direction;
varying vec3 v3Color;
varying vec3 v3SecondaryColor;
uniform vec3 v3LightPos;
const float g = -0.75;
const float g2 = g * g;

void main()
{
    vec3 v3LightDir = normalize(v3LightPos);
    float fCos = dot(v3LightDir, v3Direction) / length(v3Direction);
    float fMiePhase = 1.5 * ((1.0 - g2) / (2.0 + g2)) * (1.0 + fCos * fCos) / pow(1.0 + g2 - 2.0 * g * fCos, 1.5);
    gl_FragColor.rgb = v3Color + fMiePhase * v3SecondaryColor;
    gl_FragColor.a = 1.0;
}
)glsl";

}  // namespace

AtmosphereProgram::AtmosphereProgram(LogFn logFn) : ShaderProgram(logFn) {}

bool AtmosphereProgram::prepare(const RenderParams& params) {
    if (failed_) return false;
    bool rebuilt = false;
    if (vertexShader_ == 0)
        rebuildShader(GL_VERTEX_SHADER, kVertexSource, vertexShader_, rebuilt, "Compiling atmosphere vertex shader...",
                      "Compiling atmosphere vertex shader failed!", "atmosphere vertex shader");
    if (fragmentShader_ == 0)
        rebuildShader(GL_FRAGMENT_SHADER, kFragmentSource, fragmentShader_, rebuilt,
                      "Compiling atmosphere fragment shader...", "Compiling atmosphere fragment shader failed!",
                      "atmosphere fragment shader");
    if (relinkIfNeeded(rebuilt, "Linking atmosphere program...", "Linking done.", "atmosphere program")) {
        positionLocation_ = glGetAttribLocation(program_, "a_Position");
        vpMatrixLocation_ = glGetUniformLocation(program_, "u_VPMatrix");
        invWavelengthLocation_ = glGetUniformLocation(program_, "v3InvWavelength");
        cameraPosLocation_ = glGetUniformLocation(program_, "v3CameraPos");
        lightPosLocation_ = glGetUniformLocation(program_, "v3LightPos");
        eSunLocation_ = glGetUniformLocation(program_, "fESun");
    }
    cached_ = params;
    return !failed_;
}

void AtmosphereProgram::setAtmosphereUniforms(const float cameraPos[3], const float lightPos[3],
                                              const RenderParams& params) const {
    glUniform3fv(cameraPosLocation_, 1, cameraPos);
    glUniform3fv(lightPosLocation_, 1, lightPos);
    glUniform1f(eSunLocation_, static_cast<float>(params.sunBrightness));
    glUniform3fv(invWavelengthLocation_, 1, inverseWavelength4());
}

}  // namespace orbiscape
