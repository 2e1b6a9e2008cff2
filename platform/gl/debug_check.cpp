/*
 * Decides from ORBISCAPE_GL_DEBUG and NDEBUG whether GL errors are checked, and installs a
 * KHR_debug callback that logs only error-type messages. installGlErrorCheck needs a current
 * context whose entry points GLEW has loaded.
 */
#include "platform/gl/debug_check.h"

#include <GL/glew.h>

#include <cstdlib>
#include <string_view>

#include "platform/os/log.h"

namespace orbiscape {

namespace {

constexpr Log kLog{"gl"};

// Messages of other types are dropped here as well as by the filter set in installGlErrorCheck.
void GLAPIENTRY onGlMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
    if (type != GL_DEBUG_TYPE_ERROR) return;
    kLog.error("GL error: %s", message);
}

}  // namespace

bool glErrorCheckWanted() {
    // An unset or empty variable defers to the build type.
    if (const char* value = std::getenv("ORBISCAPE_GL_DEBUG"); value && *value) return std::string_view(value) != "0";
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

bool installGlErrorCheck() {
    // GLEW leaves these pointers null where the driver lacks the functions.
    if (!glDebugMessageCallback || !glDebugMessageControl) return false;
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output makes the callback run inside the GL call that raised the error, on the
    // same thread.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // Errors only: drivers also speak of performance and of what they did.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(onGlMessage, nullptr);
    return true;
}

}  // namespace orbiscape
