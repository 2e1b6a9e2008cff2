// The debug-build GL error check: every GL error is logged the moment the
// driver raises it, with the driver's own text, instead of being found (or
// not) by a later glGetError.
#pragma once

namespace orbiscape {

// On in builds without NDEBUG; ORBISCAPE_GL_DEBUG overrides it both ways
// ("0" off, any other value on). The tests run with it on.
bool glErrorCheckWanted();

// With a context current: logs each GL error as an error line
// "gl: GL error: <driver text>", synchronously, so a debugger stops in the call
// that raised it. False where the driver offers no KHR_debug.
bool installGlErrorCheck();

}  // namespace orbiscape
