/*
 * Compiles, links and validates the GL shader programs. rebuildShader compiles one stage and swaps
 * it into its slot only on success. relinkIfNeeded then links the held vertex and fragment shaders
 * when a stage was rebuilt or no program exists yet. The first failure is latched with its stage
 * name, and later relinks refuse. releaseProgram deletes whatever is held and zeroes the handles.
 */
#include "renderer/shader_program.h"

#include <array>

#include "platform/os/log.h"

namespace orbiscape {

namespace {
constexpr Log kLog{"render"};
}  // namespace

void ShaderProgram::useProgram() const { glUseProgram(program_); }

void ShaderProgram::releaseProgram() {
    if (program_) glDeleteProgram(program_);
    if (vertexShader_) glDeleteShader(vertexShader_);
    if (fragmentShader_) glDeleteShader(fragmentShader_);
    // With the handles zeroed, a second release deletes nothing, and the next relinkIfNeeded links
    // anew because program_ is 0.
    program_ = vertexShader_ = fragmentShader_ = 0;
}

GLuint ShaderProgram::compileShader(GLenum kind, const std::string& source) {
    GLuint shader = glCreateShader(kind);
    if (shader == 0) {
        kLog.error("Could not create shader!");
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // The failed shader is deleted here; 0 is the failure value callers test for.
    if (status != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint ShaderProgram::linkProgram(GLuint vertexShader, GLuint fragmentShader) {
    GLuint program = glCreateProgram();
    if (program == 0) {
        kLog.error("Could not create program!");
        return 0;
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool ShaderProgram::validateProgram(GLuint program) {
    glValidateProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status == GL_TRUE;
}

void ShaderProgram::markFailed(const char* stage) {
    // Only the first failing stage is named; later failures keep it.
    if (!failed_) failedStage_ = stage;
    failed_ = true;
}

void ShaderProgram::rebuildShader(GLenum kind, const std::string& source, GLuint& slot, bool& rebuilt,
                                  const char* compiling, const char* compileFailed, const char* stage) {
    if (compiling) kLog.debug("%s", compiling);
    const GLuint shader = compileShader(kind, source);
    if (shader == 0) {
        kLog.error("%s", compileFailed);
        markFailed(stage);
        return;
    }
    // The old shader is replaced only after the new one compiled, so a failed compile leaves the
    // previous one in its slot.
    if (slot) glDeleteShader(slot);
    slot = shader;
    rebuilt = true;
}

bool ShaderProgram::relinkIfNeeded(bool rebuilt, const char* linking, const char* linked, const char* stage) {
    if (failed_) {
        kLog.error("Compile failed!");
        return false;
    }
    // Nothing to do when a program exists and neither shader changed. This returns false as
    // failure does; failed_ tells the two apart.
    if (program_ != 0 && !rebuilt) return false;
    if (linking) kLog.debug("%s", linking);
    const GLuint program = linkProgram(vertexShader_, fragmentShader_);
    if (program == 0 || !validateProgram(program)) {
        if (program) glDeleteProgram(program);
        markFailed(stage);
        kLog.error("Compile failed!");
        return false;
    }
    if (linked) kLog.debug("%s", linked);
    // The new program is made current before the old one is deleted, so program_ only ever holds a
    // linked, validated program.
    glUseProgram(program);
    if (program_) glDeleteProgram(program_);
    program_ = program;
    return true;
}

const float* inverseWavelength4() {
    // Each wavelength in micrometres, raised to the fourth power in 32-bit floats.
    static const std::array<float, 3> values = [] {
        auto inverse4 = [](float wavelength) {
            float p = wavelength * wavelength * wavelength * wavelength;
            return 1.0f / p;
        };
        // Worked out once, on first call: 0.65 to the fourth is about 0.1785, giving about 5.60;
        // 0.57 gives about 9.47 and 0.475 about 19.64.
        return std::array<float, 3>{inverse4(0.65f), inverse4(0.57f), inverse4(0.475f)};
    }();
    return values.data();
}

}  // namespace orbiscape
