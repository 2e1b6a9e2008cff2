// Offscreen OpenGL through EGL: a surfaceless Mesa display (else the default
// display) and an OpenGL 2.1+ compatibility context, with a 1x1 pbuffer where
// surfaceless is missing, made current on the calling thread with GLEW's
// entry points; and the driver's limits. What is drawn into is the caller's
// (renderer/offscreen_target.h).
#pragma once

#include <EGL/egl.h>

#include "platform/gl/gl_context.h"

namespace orbiscape {

class EglContext : public GlContext {
public:
    EglContext() = default;
    ~EglContext() override;
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Makes the context current, creating it (and loading the entry points)
    // when there is none. Changes no GL state. False, logged, when no context
    // could be made current; nothing is current then.
    bool open();
    // Makes an existing context current, so GL objects can be made or freed.
    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void DestroyContext() override;

    // Counts the contexts made: when it changes, GL objects made on an
    // earlier context are gone with it. 0 before the first.
    unsigned generation() const { return generation_; }
    // Largest width and height of a texture or renderbuffer; 0 before the
    // first open.
    int maxFrameSize() const { return maxFrameSize_; }
    // Most samples per pixel of a multisampled renderbuffer: 0 before the
    // first open or where the driver offers no multisampled framebuffers.
    int maxSamples() const { return maxSamples_; }
    // Whether the limits have been asked of the driver yet.
    bool limitsKnown() const { return entryPoints_; }

private:
    bool createContext();
    void reportFailure(const char* call);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;  // only where surfaceless is missing
    EGLContext context_ = EGL_NO_CONTEXT;
    bool entryPoints_ = false;  // GLEW has loaded the entry points for it
    unsigned generation_ = 0;
    int maxFrameSize_ = 0;
    int maxSamples_ = 0;
};

// Readable text of an EGL error code.
const char* eglErrorText(EGLint error);

}  // namespace orbiscape
