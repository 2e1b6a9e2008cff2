// Offscreen OpenGL through EGL: a context made current per frame on the
// calling thread and a framebuffer of the exact frame size whose pixels are
// read back as BGRA. A surfaceless Mesa display (else the default display) and
// an OpenGL 2.1+ compatibility context; a 1x1 pbuffer where surfaceless is
// missing. The framebuffer is kept from frame to frame while the size stays.
// A multisampled frame is drawn into multisampled buffers and resolved into
// the colour texture when it ends.
#pragma once

#include <EGL/egl.h>

#include <cstdint>

#include "platform/gl/gl_context.h"

namespace orbiscape {

// How a frame began.
enum class FrameStart {
    Failed,      // no context or no framebuffer: nothing is current, draw nothing
    NewContext,  // a context no frame has used: create the GL objects first
    SameContext  // the GL objects of earlier frames are still there
};

class COpenGL : public GlContext {
public:
    COpenGL() = default;
    ~COpenGL() override;
    COpenGL(const COpenGL&) = delete;
    COpenGL& operator=(const COpenGL&) = delete;

    // Makes the context current (creating it on first use) and binds a
    // width x height framebuffer with colour and a 24-bit depth buffer.
    // Changes GL_FRAMEBUFFER (bound to the frame until EndRender); hands back
    // GL_TEXTURE_2D and GL_RENDERBUFFER as 0. The viewport is the caller's.
    // With `samples` > 0 the frame is multisampled (at least that many samples
    // per pixel; no more than MaxSamples()). On failure nothing is current.
    FrameStart BeginRender(int width, int height, std::uint8_t* pixels, int samples = 0);
    // Reads the frame into the pixels (BGRA, bottom row first; nothing when
    // they are null: the caller read what it wanted), unbinds the
    // framebuffer (GL_FRAMEBUFFER back to 0) and releases the context from the
    // thread. Rows of 4-byte pixels read the same under any pack alignment.
    void EndRender();
    // Makes an existing context current without a framebuffer, so GL objects
    // can be freed before the context goes.
    bool MakeCurrent() override;
    // Reads rows firstRow .. firstRow + rows - 1 of the frame (counted from
    // the bottom; a multisampled frame resolved first) into `pixels` (BGRA,
    // bottom row first). The frame's framebuffer stays bound. False when the
    // rows lie outside the frame or GL failed.
    bool ReadRows(std::uint8_t* pixels, int firstRow, int rows);
    void ReleaseCurrent() override;
    void DestroyContext() override;

    // Most samples per pixel a frame can have: 0 before the first frame or
    // where the driver offers no multisampled framebuffers.
    int MaxSamples() const { return maxSamples_; }
    // Whether MaxSamples() has been asked of the driver yet.
    bool MaxSamplesKnown() const { return entryPoints_; }

private:
    bool createContext();
    void reportFailure(const char* call);
    bool frameSizeFits(int width, int height) const;
    void deleteFramebuffer();
    // Drops the framebuffer's names and size without GL (its context is gone
    // or they were just deleted).
    void forgetFramebuffer();

    std::uint8_t* pixels_ = nullptr;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;  // only where surfaceless is missing
    EGLContext context_ = EGL_NO_CONTEXT;
    bool contextUsed_ = false;  // a frame succeeded on this context
    bool entryPoints_ = false;  // GLEW has loaded the entry points for it
    int maxFrameSize_ = 0;      // the smaller of the texture and renderbuffer limits
    int maxSamples_ = 0;
    std::uint32_t colorTexture_ = 0;
    std::uint32_t depthBuffer_ = 0;
    std::uint32_t framebuffer_ = 0;
    int framebufferWidth_ = 0;  // size the kept framebuffer was made for
    int framebufferHeight_ = 0;
    int framebufferSamples_ = 0;
    // The multisampled frame: colour and depth buffers and their framebuffer.
    std::uint32_t sampledColour_ = 0;
    std::uint32_t sampledDepth_ = 0;
    std::uint32_t sampledFramebuffer_ = 0;
};

// Readable text of an EGL error code.
const char* eglErrorText(EGLint error);

}  // namespace orbiscape
