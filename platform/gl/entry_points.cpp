/*
 * Loads GLEW's entry points for the context current on the calling thread. Under EGL the missing
 * GLX display is tolerated when GL answers; under GLX any failure is logged with GLEW's text.
 */
#include "platform/gl/entry_points.h"

#include <GL/glew.h>

#include "platform/os/log.h"

namespace orbiscape {

bool loadEntryPoints(EntryPointsFor binding) {
    if (binding == EntryPointsFor::Egl) {
        // Makes GLEW look up every function by name, not only those of the extensions it finds
        // listed.
        glewExperimental = GL_TRUE;
        const GLenum status = glewInit();
        return status == GLEW_OK || (status == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) != nullptr);
    }
    const GLenum status = glewInit();
    if (status == GLEW_OK) return true;
    // GLEW has texts for its codes up to 4.
    const GLenum shown = status > 4 ? 4 : status;
    constexpr Log kLog{"gl"};
    kLog.error("Could not load the OpenGL entry points: %s", reinterpret_cast<const char*>(glewGetErrorString(shown)));
    return false;
}

}  // namespace orbiscape
