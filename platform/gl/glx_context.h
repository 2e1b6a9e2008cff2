// OpenGL on an X window through GLX: the choice of a double-buffered visual
// with a 16-bit depth and an 8-bit stencil buffer (or the closest one offered),
// a context made current on the window with GLEW's entry points, and buffer
// swaps tied to the display's refresh where the driver allows it.
#pragma once

// GLEW first: it refuses to follow gl.h, which glx.h brings in.
#include <GL/glew.h>
#include <GL/glx.h>

#include <optional>

#include "platform/gl/gl_context.h"

namespace orbiscape {

// The best double-buffered RGBA GLX visual of the screen, or of the one visual
// `only` when it is not 0. Nothing when there is none.
std::optional<XVisualInfo> chooseGlxVisual(Display* display, int screen, VisualID only = 0);

class GlxContext : public GlContext {
public:
    GlxContext() = default;
    ~GlxContext() override;
    GlxContext(const GlxContext&) = delete;
    GlxContext& operator=(const GlxContext&) = delete;

    // Creates a context for `visual`, makes it current on `window` (which must
    // outlive the context), loads the entry points (a GLEW failure is logged
    // and otherwise ignored) and asks for one swap per display refresh.
    // Changes no GL state. False when no context could be made current.
    bool Create(Display* display, const XVisualInfo& visual, Window window);
    // Flushes the GL commands and shows the back buffer. Changes no GL state.
    void SwapBuffers();
    // True when the driver took the request for one swap per refresh.
    bool swapSynced() const { return swapSynced_; }

    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void DestroyContext() override;

private:
    bool enableSwapSync();

    Display* display_ = nullptr;
    Window window_ = 0;
    GLXContext context_ = nullptr;
    bool swapSynced_ = false;
};

}  // namespace orbiscape
