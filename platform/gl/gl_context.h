// The GL bindings' common face: a context that can be made current on the
// calling thread, released from it and deleted. The offscreen EGL context
// (egl_context.h) and the GLX context on an X window (glx_context.h) implement
// it; each keeps its handles to itself.
//
// GL state. A context is current on one thread at a time; whoever draws on it
// owns all GL state (programs, buffers, textures, viewport, enables, blending)
// and sets what it needs before it draws. The binding calls change no GL
// state. What is drawn into is the drawing side's: the engine's offscreen
// frame (renderer/offscreen_target.h) says which bindings it holds and hands
// back, and the window's default framebuffer is the screensaver's.
#pragma once

namespace orbiscape {

class GlContext {
public:
    virtual ~GlContext() = default;

    // Makes the context current on the calling thread. False when there is no
    // usable context (none made yet, or its entry points never loaded).
    // Changes no GL state.
    virtual bool MakeCurrent() = 0;
    // Leaves the calling thread with no current context. Changes no GL state.
    virtual void ReleaseCurrent() = 0;
    // Frees what the binding made on the context, releases and deletes it.
    // GL objects of the caller must be deleted before, while it is current.
    virtual void DestroyContext() = 0;
};

}  // namespace orbiscape
