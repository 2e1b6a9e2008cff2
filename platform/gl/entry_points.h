// GLEW's entry points for the context current on the calling thread.
#pragma once

#include "platform/os/log.h"

namespace orbiscape {

enum class EntryPointsFor { Egl, Glx };

// Loads the GL entry points of the current context. Debian's GLEW is built for
// GLX: under EGL it loads the entry points and then fails for want of a GLX
// display, which counts as success once GL answers GL_VERSION. Under GLX a
// failure is logged as "Error: <GLEW's text>". True when GL can be used.
bool loadEntryPoints(EntryPointsFor binding, LogFn log);

}  // namespace orbiscape
