/*
 * Offscreen OpenGL through EGL: createContext opens the display once, picks a config, makes a
 * pbuffer where surfaceless contexts are missing, and creates the context. open makes it current,
 * and once per context loads GLEW and reads the driver's limits. Each new context bumps
 * generation_ and clears entryPoints_, so the next open reloads and re-reads. DestroyContext frees
 * the context and surface but keeps the display for a later open.
 */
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

// Returns static text; codes not listed get a generic message.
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
    // Client extensions are queried without a display and may come back null, which hasExtension
    // treats as an empty list.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(client, "EGL_MESA_platform_surfaceless") && hasExtension(client, "EGL_EXT_platform_base")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            // When this display cannot be had or initialized, the code falls through to the
            // default display.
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

// Nothing to free when no context was made or it was already destroyed.
EglContext::~EglContext() {
    if (context_ != EGL_NO_CONTEXT) DestroyContext();
}

void EglContext::reportFailure(const char* call) {
    // Read straight after the failing call: eglGetError reports and clears the last error of the
    // thread.
    const EGLint error = eglGetError();
    kLog.error("%s failed with error %d: %s", call, int(error), eglErrorText(error));
}

void EglContext::ReleaseCurrent() {
    if (display_ != EGL_NO_DISPLAY) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EglContext::createContext() {
    // The display is opened on the first call only and reused by every later context.
    if (display_ == EGL_NO_DISPLAY) {
        display_ = openDisplay();
        if (display_ == EGL_NO_DISPLAY) {
            reportFailure("eglInitialize");
            return false;
        }
    }
    // Desktop OpenGL, not OpenGL ES, for the config and the context below.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reportFailure("eglBindAPI");
        return false;
    }
    const bool surfaceless = hasExtension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // A surfaceless context takes any surface type; otherwise the config must allow the pbuffer
    // made below.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                    surfaceless ? EGL_DONT_CARE : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only one config is asked for: the first in EGL's order among those that match.
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count)) {
        reportFailure("eglChooseConfig");
        return false;
    }
    // A successful call with no match is reported as EGL_BAD_CONFIG, since eglGetError would
    // report success.
    if (count < 1) {
        kLog.error("%s failed with error %d: %s", "eglChooseConfig", int(EGL_BAD_CONFIG), eglErrorText(EGL_BAD_CONFIG));
        return false;
    }
    if (!surfaceless) {
        // A 1x1 pbuffer only gives the context something to be current on.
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
        // The pbuffer made for this attempt is freed so the next call starts without one.
        if (surface_ != EGL_NO_SURFACE) {
            eglDestroySurface(display_, surface_);
            surface_ = EGL_NO_SURFACE;
        }
        return false;
    }
    // A new context needs its entry points and limits loaded again, and the new generation tells
    // owners that GL objects of the old one are gone.
    entryPoints_ = false;
    ++generation_;
    return true;
}

bool EglContext::open() {
    // A context is created only when none exists; otherwise the existing one is made current
    // again.
    if (context_ == EGL_NO_CONTEXT && !createContext()) return false;
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        reportFailure("eglMakeCurrent");
        return false;
    }
    // Entry points and limits are loaded once per context; later opens only make it current.
    if (entryPoints_) return true;
    // Offscreen drawing needs framebuffer objects (GL 3.0 or ARB_framebuffer_object).
    if (!loadEntryPoints(EntryPointsFor::Egl) || !glGenFramebuffers) {
        // Released so that nothing is current after a failure.
        ReleaseCurrent();
        return false;
    }
    if (glErrorCheckWanted()) installGlErrorCheck();
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // A frame must fit both a texture and a renderbuffer: 16384 and 8192 give 8192.
    maxFrameSize_ = std::min(maxTexture, maxRenderbuffer);
    maxSamples_ = 0;
    // Multisampled frames need both multisampled storage and a blit to resolve them; without
    // either the count stays 0.
    if (glRenderbufferStorageMultisample && glBlitFramebuffer) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        maxSamples_ = std::max(0, static_cast<int>(maxSamples));
    }
    kLog.debug("OpenGL %s on %s: frames up to %d pixels a side, up to %d samples a pixel",
               reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)), maxFrameSize_, maxSamples_);
    // Drops any error the queries above left pending, so the caller's first glGetError sees only
    // its own.
    glGetError();
    entryPoints_ = true;
    return true;
}

bool EglContext::MakeCurrent() {
    // Refuses a context whose entry points were never loaded, as after an open that failed past
    // creation.
    if (context_ == EGL_NO_CONTEXT || !entryPoints_) return false;
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

void EglContext::DestroyContext() {
    // Released first so that the deletion is not put off by the context being current on this
    // thread.
    ReleaseCurrent();
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
    // The next open goes through createContext again, loading the entry points anew.
    entryPoints_ = false;
    // The display stays initialised: other contexts of the process may share it.
    eglReleaseThread();
}

}  // namespace orbiscape
