#include "platform/gl/egl_context.h"

#include <GL/glew.h>
#include <EGL/eglext.h>

#include <algorithm>

#include "platform/gl/debug_check.h"
#include "platform/gl/entry_points.h"
#include "platform/gl/extension_list.h"
#include "platform/os/log.h"

namespace orbiscape {

namespace {
constexpr Log kLog{"gl"};
}  // namespace

const char* eglErrorText(EGLint error) {
    switch (error) {
    case EGL_SUCCESS: return "The last function succeeded without error.";
    case EGL_NOT_INITIALIZED: return "EGL is not initialized, or could not be initialized, for the display.";
    case EGL_BAD_ACCESS: return "EGL cannot access a requested resource.";
    case EGL_BAD_ALLOC: return "EGL failed to allocate resources for the requested operation.";
    case EGL_BAD_ATTRIBUTE: return "An unrecognized attribute or attribute value was passed.";
    case EGL_BAD_CONTEXT: return "The context is not a valid rendering context.";
    case EGL_BAD_CONFIG: return "The configuration is not valid, or no configuration matches.";
    case EGL_BAD_CURRENT_SURFACE: return "The current surface is no longer valid.";
    case EGL_BAD_DISPLAY: return "The display is not a valid EGL display connection.";
    case EGL_BAD_SURFACE: return "The surface is not a valid rendering surface.";
    case EGL_BAD_MATCH: return "Arguments are inconsistent, or the driver cannot provide the requested context.";
    case EGL_BAD_PARAMETER: return "One or more argument values are invalid.";
    case EGL_BAD_NATIVE_PIXMAP: return "The native pixmap is not valid.";
    case EGL_BAD_NATIVE_WINDOW: return "The native window is not valid.";
    case EGL_CONTEXT_LOST: return "A power management event has occurred; the context must be recreated.";
    default: return "Unknown EGL error.";
    }
}

namespace {

EGLDisplay openDisplay() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(client, "EGL_MESA_platform_surfaceless") && hasExtension(client, "EGL_EXT_platform_base")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY) {
                EGLint major = 0, minor = 0;
                if (eglInitialize(d, &major, &minor)) return d;
            }
        }
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    return d;
}

}  // namespace

COpenGL::~COpenGL() {
    if (context_ != EGL_NO_CONTEXT) DestroyContext();
}

void COpenGL::reportFailure(const char* call) {
    const EGLint error = eglGetError();
    kLog.error("%s failed with error %d: %s", call, int(error), eglErrorText(error));
}

void COpenGL::ReleaseCurrent() {
    if (display_ != EGL_NO_DISPLAY) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool COpenGL::createContext() {
    if (display_ == EGL_NO_DISPLAY) {
        display_ = openDisplay();
        if (display_ == EGL_NO_DISPLAY) {
            reportFailure("eglInitialize");
            return false;
        }
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reportFailure("eglBindAPI");
        return false;
    }
    const bool surfaceless = hasExtension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                    surfaceless ? EGL_DONT_CARE : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count)) {
        reportFailure("eglChooseConfig");
        return false;
    }
    if (count < 1) {
        kLog.error("%s failed with error %d: %s", "eglChooseConfig", int(EGL_BAD_CONFIG), eglErrorText(EGL_BAD_CONFIG));
        return false;
    }
    if (!surfaceless) {
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, pbufferAttribs);
        if (surface_ == EGL_NO_SURFACE) {
            reportFailure("eglCreatePbufferSurface");
            return false;
        }
    }
    // 2.1 at least; Mesa hands out its highest compatibility version.
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) {
        reportFailure("eglCreateContext");
        if (surface_ != EGL_NO_SURFACE) {
            eglDestroySurface(display_, surface_);
            surface_ = EGL_NO_SURFACE;
        }
        return false;
    }
    contextUsed_ = false;
    entryPoints_ = false;
    return true;
}

bool COpenGL::frameSizeFits(int width, int height) const {
    return width > 0 && height > 0 && width <= maxFrameSize_ && height <= maxFrameSize_;
}

FrameStart COpenGL::BeginRender(int width, int height, std::uint8_t* pixelMemory, int samples) {
    pixels_ = pixelMemory;
    if (context_ == EGL_NO_CONTEXT && !createContext()) return FrameStart::Failed;
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        reportFailure("eglMakeCurrent");
        return FrameStart::Failed;
    }
    if (!entryPoints_) {
        if (!loadEntryPoints(EntryPointsFor::Egl) || !glGenFramebuffers) {
            ReleaseCurrent();
            return FrameStart::Failed;
        }
        if (glErrorCheckWanted()) installGlErrorCheck();
        GLint maxTexture = 0, maxRenderbuffer = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
        maxFrameSize_ = std::min(maxTexture, maxRenderbuffer);
        maxSamples_ = 0;
        if (glRenderbufferStorageMultisample && glBlitFramebuffer) {
            GLint maxSamples = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
            maxSamples_ = std::max(0, static_cast<int>(maxSamples));
        }
        kLog.debug("OpenGL %s on %s: frames up to %d pixels a side, up to %d samples a pixel",
                   reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)), maxFrameSize_, maxSamples_);
        glGetError();
        entryPoints_ = true;
    }
    glGetError();

    // The framebuffer of the last frame is kept while frames keep their size:
    // allocating the two attachments costs more than drawing an empty frame.
    samples = std::max(samples, 0);
    if (framebuffer_ != 0 && width == framebufferWidth_ && height == framebufferHeight_ &&
        samples == framebufferSamples_) {
        glBindFramebuffer(GL_FRAMEBUFFER, samples > 0 ? sampledFramebuffer_ : framebuffer_);
    } else {
        deleteFramebuffer();
        // A zero, negative or oversized frame has no framebuffer; asking GL for
        // one would only raise an error.
        if (!frameSizeFits(width, height) || samples > maxSamples_) {
            ReleaseCurrent();
            return FrameStart::Failed;
        }
        glGenTextures(1, &colorTexture_);
        glBindTexture(GL_TEXTURE_2D, colorTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);

        glGenRenderbuffers(1, &depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);

        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        framebufferWidth_ = width;
        framebufferHeight_ = height;
        framebufferSamples_ = samples;
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

        // A multisampled frame is drawn into its own buffers; the colour
        // texture above receives the resolved picture.
        if (complete && samples > 0) {
            glGenRenderbuffers(1, &sampledColour_);
            glBindRenderbuffer(GL_RENDERBUFFER, sampledColour_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
            glGenRenderbuffers(1, &sampledDepth_);
            glBindRenderbuffer(GL_RENDERBUFFER, sampledDepth_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glGenFramebuffers(1, &sampledFramebuffer_);
            glBindFramebuffer(GL_FRAMEBUFFER, sampledFramebuffer_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sampledColour_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sampledDepth_);
            complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }

        // Memory the driver could not find leaves the framebuffer incomplete.
        if (!complete) {
            deleteFramebuffer();
            glGetError();
            ReleaseCurrent();
            return FrameStart::Failed;
        }
    }
    const bool isNew = !contextUsed_;
    contextUsed_ = true;
    return isNew ? FrameStart::NewContext : FrameStart::SameContext;
}

void COpenGL::deleteFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (colorTexture_) glDeleteTextures(1, &colorTexture_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    if (sampledFramebuffer_) glDeleteFramebuffers(1, &sampledFramebuffer_);
    if (sampledColour_) glDeleteRenderbuffers(1, &sampledColour_);
    if (sampledDepth_) glDeleteRenderbuffers(1, &sampledDepth_);
    forgetFramebuffer();
}

void COpenGL::forgetFramebuffer() {
    colorTexture_ = framebuffer_ = depthBuffer_ = 0;
    sampledFramebuffer_ = sampledColour_ = sampledDepth_ = 0;
    framebufferWidth_ = framebufferHeight_ = framebufferSamples_ = 0;
}

bool COpenGL::ReadRows(std::uint8_t* pixels, int firstRow, int rows) {
    if (framebuffer_ == 0 || !pixels || firstRow < 0 || rows <= 0 || firstRow + rows > framebufferHeight_) return false;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetError();
    if (framebufferSamples_ > 0) {
        // Each pixel becomes the mean of its samples.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sampledFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        glBlitFramebuffer(0, firstRow, framebufferWidth_, firstRow + rows, 0, firstRow, framebufferWidth_,
                          firstRow + rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadPixels(0, firstRow, framebufferWidth_, rows, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return glGetError() == GL_NO_ERROR;
}

void COpenGL::EndRender() {
    if (pixels_) ReadRows(pixels_, 0, framebufferHeight_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    ReleaseCurrent();
}

bool COpenGL::MakeCurrent() {
    if (context_ == EGL_NO_CONTEXT || !entryPoints_) return false;
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

void COpenGL::DestroyContext() {
    // The kept framebuffer goes with its context.
    if (framebuffer_ != 0 && MakeCurrent()) deleteFramebuffer();
    forgetFramebuffer();
    ReleaseCurrent();
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
    contextUsed_ = false;
    entryPoints_ = false;
    // The display stays initialised: other contexts of the process may share it.
    eglReleaseThread();
}

}  // namespace orbiscape
