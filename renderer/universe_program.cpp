#include "renderer/universe_program.h"

namespace orbiscape {
namespace {

const char* const kVertexSource = R"glsl(#version 120
uniform mat4 u_MVPMatrix;
uniform float u_MagMin;
uniform float u_MagMax;
uniform float u_PointSize;
attribute vec4 a_Position;
const float minBase = 2.4;
const float minSpectrum = 4.0;
const float maxBase = 25.0;
const float maxSpectrum = 10.0;
varying vec3 v_Color;

void main()
{
    gl_Position = u_MVPMatrix * vec4(a_Position.xyz, 1.0);
    // a_Position.w is the visual magnitude.
    float cutMin = (minBase - minSpectrum) + u_MagMin * minSpectrum;
    float cutMax = (maxBase - maxSpectrum) + u_MagMax * maxSpectrum;
    float m = (1.0 - smoothstep(cutMin, cutMax, a_Position.w) * 0.8) * 16.0;
    float v = pow(2.5, m) / pow(2.5, 16.0);
    v_Color = vec3(1.0, 1.0, 1.0) * v;
    gl_PointSize = u_PointSize;
}
)glsl";

const char* const kFragmentSource = R"glsl(#version 120
varying vec3 v_Color;

void main()
{
    gl_FragColor.rgb = v_Color;
    gl_FragColor.a = 1.0;
}
)glsl";

}  // namespace

float starPointSize(const RenderParams& params) {
    if (params.width >= 1024) return params.largeStars ? 5.0f : 2.0f;
    return params.largeStars ? 2.5f : 1.5f;
}

UniverseProgram::UniverseProgram(LogFn logFn) : ShaderProgram(logFn) {}

bool UniverseProgram::prepare(const RenderParams& params) {
    if (failed_) return false;
    bool rebuilt = false;
    if (vertexShader_ == 0)
        rebuildShader(GL_VERTEX_SHADER, kVertexSource, vertexShader_, rebuilt, nullptr,
                      "Compiling universe vertex shader failed!", "universe vertex shader");
    if (fragmentShader_ == 0)
        rebuildShader(GL_FRAGMENT_SHADER, kFragmentSource, fragmentShader_, rebuilt, nullptr,
                      "Compiling universe fragment shader failed!", "universe fragment shader");
    if (relinkIfNeeded(rebuilt, nullptr, nullptr, "universe program")) {
        positionLocation_ = glGetAttribLocation(program_, "a_Position");
        mvpMatrixLocation_ = glGetUniformLocation(program_, "u_MVPMatrix");
        magMinLocation_ = glGetUniformLocation(program_, "u_MagMin");
        magMaxLocation_ = glGetUniformLocation(program_, "u_MagMax");
        pointSizeLocation_ = glGetUniformLocation(program_, "u_PointSize");
    }
    cached_ = params;
    return !failed_;
}

void UniverseProgram::setUniverseUniforms(const RenderParams& params, float pointScale) const {
    glUniform1f(magMinLocation_, static_cast<float>(params.magMin) / 100.0f);
    glUniform1f(magMaxLocation_, static_cast<float>(params.magMax) / 100.0f);
    glUniform1f(pointSizeLocation_, starPointSize(params) * pointScale);
}

}  // namespace orbiscape
