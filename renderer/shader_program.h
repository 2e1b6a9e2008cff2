// Common head of the engine's GLSL programs: latched failure, the two
// shaders and the program, with the compile / link / validate routines they share.
#pragma once

#include <GL/glew.h>

#include <string>

namespace orbiscape {

class ShaderProgram {
public:
    ShaderProgram() = default;
    virtual ~ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Makes the program current.
    void useProgram() const;
    // Deletes program and shaders (each only when present); needs the context.
    void releaseProgram();

    bool failed() const { return failed_; }
    GLuint program() const { return program_; }
    GLuint vertexShader() const { return vertexShader_; }
    GLuint fragmentShader() const { return fragmentShader_; }
    // Which stage failed first ("earth vertex shader", "universe program", ...),
    // empty while nothing failed. Only for callers that name the failure.
    const std::string& failedStage() const { return failedStage_; }

    // Returns a shader of the given kind built from source, or 0.
    GLuint compileShader(GLenum kind, const std::string& source);
    // Returns a linked program of the two shaders, or 0.
    GLuint linkProgram(GLuint vertexShader, GLuint fragmentShader);
    static bool validateProgram(GLuint program);

protected:
    // Latches the failure; the first stage named is kept.
    void markFailed(const char* stage);
    // Compiles one stage, logging `compiling` first when given. The new shader
    // replaces `slot` (the old one deleted) and sets `rebuilt`; when it does not
    // compile, `compileFailed` is logged and the failure latched as `stage`.
    void rebuildShader(GLenum kind, const std::string& source, GLuint& slot, bool& rebuilt, const char* compiling,
                       const char* compileFailed, const char* stage);
    // Links the shaders when a stage was rebuilt or there is no program yet,
    // logging `linking` and `linked` when given. True when a new program has
    // just become current (the old one deleted): the caller reads its
    // locations. A failure, earlier or here, logs "Compile failed!".
    bool relinkIfNeeded(bool rebuilt, const char* linking, const char* linked, const char* stage);

    bool failed_ = false;
    GLuint vertexShader_ = 0;
    GLuint fragmentShader_ = 0;
    GLuint program_ = 0;
    std::string failedStage_;
};

// (1/0.65^4, 1/0.57^4, 1/0.475^4), computed once per process in 32-bit floats.
const float* inverseWavelength4();

}  // namespace orbiscape
