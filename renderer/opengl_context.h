// Offscreen OpenGL: a context made current per frame on the calling thread and
// a framebuffer of the exact frame size whose pixels are read back as BGRA.
#pragma once

#include <EGL/egl.h>

#include <cstdint>

#include "platform/log.h"

namespace orbiscape {

class COpenGL {
public:
    explicit COpenGL(LogFn logFn) : log(logFn) {}
    virtual ~COpenGL() = default;
    COpenGL(const COpenGL&) = delete;
    COpenGL& operator=(const COpenGL&) = delete;

    // Makes the context current (creating it on first use) and binds a
    // width x height framebuffer. True when the context is new: the caller must
    // create its GL objects before drawing. Success is read from `valid`.
    virtual bool BeginRender(int width, int height, std::uint8_t* pixels) = 0;
    // Reads the frame into the pixels (BGRA, bottom row first) and releases the
    // context from the thread.
    virtual void EndRender() = 0;
    // Releases and deletes the context.
    virtual void DestroyContext() = 0;
    // Makes an existing context current without a framebuffer, so GL objects can
    // be freed before the context goes. False when there is no usable context.
    virtual bool MakeCurrent() = 0;

    bool valid = false;  // the last BeginRender produced a usable framebuffer
    LogFn log;
};

// The EGL binding: a surfaceless Mesa display (else the default display) and an
// OpenGL 2.1+ compatibility context; a 1x1 pbuffer where surfaceless is missing.
// The framebuffer is kept from frame to frame while the size stays the same.
class COpenGLEgl : public COpenGL {
public:
    explicit COpenGLEgl(LogFn logFn) : COpenGL(logFn) {}
    ~COpenGLEgl() override;

    bool BeginRender(int width, int height, std::uint8_t* pixels) override;
    void EndRender() override;
    void DestroyContext() override;
    bool MakeCurrent() override;

private:
    bool createContext();
    void reportFailure(const char* call);
    void releaseCurrent();
    void deleteFramebuffer();

    std::uint8_t* pixels = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;  // only where surfaceless is missing
    EGLContext glContext = EGL_NO_CONTEXT;
    bool contextUsed = false;  // a frame succeeded on this context
    bool entryPoints = false;  // GLEW has loaded the entry points for it
    std::uint32_t colorTexture = 0;
    std::uint32_t depthBuffer = 0;
    std::uint32_t framebuffer = 0;
    int framebufferWidth = 0;  // size the kept framebuffer was made for
    int framebufferHeight = 0;
};

// Readable text of an EGL error code.
const char* eglErrorText(EGLint error);

}  // namespace orbiscape
