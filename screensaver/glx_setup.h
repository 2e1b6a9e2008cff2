// GL set-up on an X window: a double-buffered GLX visual with a 16-bit depth
// and an 8-bit stencil buffer (or the closest one offered), a context made
// current on the window, GLEW's entry points, and swaps tied to the display's
// refresh where the driver allows it.
#pragma once

#include <GL/glew.h>
#include <GL/glx.h>

#include <optional>

#include "platform/log.h"

namespace orbiscape {

// The best double-buffered RGBA GLX visual of the screen, or of the one visual
// `only` when it is not 0. Nothing when there is none.
std::optional<XVisualInfo> chooseGlxVisual(Display* display, int screen, VisualID only = 0);

// Creates a context for `visual` and makes it current on `window`. Null on failure.
GLXContext createCurrentContext(Display* display, const XVisualInfo& visual, Window window);

// Loads the GL entry points; a failure is logged as "Error: %s" and ignored.
void initGlew(LogFn log);

// Asks for one buffer swap per display refresh (GLX_EXT_swap_control, else
// GLX_MESA_swap_control, else GLX_SGI_swap_control). False when none is offered.
bool enableSwapSync(Display* display, Window window);

}  // namespace orbiscape
