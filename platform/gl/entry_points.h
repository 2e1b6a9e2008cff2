// GLEW's entry points for the context current on the calling thread.
#pragma once

namespace orbiscape {

enum class EntryPointsFor { Egl, Glx };

// Loads the GL entry points of the current context. Debian's GLEW is built for
// GLX: under EGL it loads the entry points and then fails for want of a GLX
// display, which counts as success once GL answers GL_VERSION. Under GLX a
// failure is logged with GLEW's text. True when GL can be used.
bool loadEntryPoints(EntryPointsFor binding);

}  // namespace orbiscape
