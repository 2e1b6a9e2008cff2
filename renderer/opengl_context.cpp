/*
 * Creates and drives an offscreen OpenGL context through EGL. BeginRender opens the display on
 * first use through openDisplay, creates the context through createContext, makes it current and
 * loads GLEW once per context. It then keeps a framebuffer of a colour texture and a depth
 * renderbuffer from frame to frame while the size stays the same. EndRender reads the texture into
 * the caller's pixel memory and releases the context. DestroyContext frees the framebuffer,
 * context and surface but keeps the display. The flags contextUsed and entryPoints are cleared
 * whenever a context is created or destroyed, so the next context reports itself as new and
 * reloads its entry points.
 */
#include "renderer/opengl_context.h"

#include <GL/glew.h>
#include <EGL/eglext.h>

#include "renderer/extension_list.h"

namespace orbiscape {

// Codes not listed fall to a fixed text, so the result is never null and can go straight into a %s
// format.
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
    // Querying EGL_NO_DISPLAY returns the client extensions, where platform extensions are
    // advertised before any display exists.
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
    // Reached when the surfaceless platform is not advertised, has no entry point, or its display
    // cannot be got or initialised.
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    return d;
}

}  // namespace

COpenGLEgl::~COpenGLEgl() {
    // Only a live context has anything to free; DestroyContext handles the rest.
    if (glContext != EGL_NO_CONTEXT) DestroyContext();
}

void COpenGLEgl::reportFailure(const char* call) {
    // eglGetError reports the last EGL call on this thread and then resets to success, so this
    // must run straight after the failing call.
    const EGLint error = eglGetError();
    log(LOG_MARK_ERROR "%s failed with error %d: %s", call, int(error), eglErrorText(error));
}

void COpenGLEgl::releaseCurrent() {
    // Detaches context and surfaces from the calling thread; with no display ever opened there is
    // nothing to detach.
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool COpenGLEgl::createContext() {
    // The display is opened once and reused by every later context, since DestroyContext keeps it.
    if (display == EGL_NO_DISPLAY) {
        display = openDisplay();
        if (display == EGL_NO_DISPLAY) {
            reportFailure("eglInitialize");
            return false;
        }
    }
    // The context type follows the API bound on this thread, so the binding must come before
    // eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reportFailure("eglBindAPI");
        return false;
    }
    // With surfaceless contexts the context can be made current with EGL_NO_SURFACE, so the config
    // need not support pbuffers.
    const bool surfaceless = hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                    surfaceless ? EGL_DONT_CARE : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count)) {
        reportFailure("eglChooseConfig");
        return false;
    }
    // eglChooseConfig can succeed with zero matches; eglGetError would then say success, so
    // EGL_BAD_CONFIG is logged explicitly.
    if (count < 1) {
        log(LOG_MARK_ERROR "%s failed with error %d: %s", "eglChooseConfig", int(EGL_BAD_CONFIG),
            eglErrorText(EGL_BAD_CONFIG));
        return false;
    }
    if (!surfaceless) {
        // The 1x1 pbuffer only lets the context be made current; all drawing goes into the
        // framebuffer object.
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
        if (surface == EGL_NO_SURFACE) {
            reportFailure("eglCreatePbufferSurface");
            return false;
        }
    }
    // 2.1 at least; Mesa hands out its highest compatibility version.
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    glContext = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (glContext == EGL_NO_CONTEXT) {
        reportFailure("eglCreateContext");
        // The pbuffer is freed so a later attempt starts from no surface; the display stays open.
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(display, surface);
            surface = EGL_NO_SURFACE;
        }
        return false;
    }
    // A fresh context has no GL objects and no loaded entry points yet.
    contextUsed = false;
    entryPoints = false;
    return true;
}

// Returns true only for the first successful frame on a context and false both for reuse and for
// failure; callers tell these apart by `valid`.
bool COpenGLEgl::BeginRender(int width, int height, std::uint8_t* pixelMemory) {
    pixels = pixelMemory;
    // Cleared first so that every early return reports failure.
    valid = false;
    if (glContext == EGL_NO_CONTEXT && !createContext()) return false;
    if (!eglMakeCurrent(display, surface, surface, glContext)) {
        reportFailure("eglMakeCurrent");
        return false;
    }
    if (!entryPoints) {
        // Makes GLEW look up entry points even when the driver does not list their extension.
        glewExperimental = GL_TRUE;
        const GLenum status = glewInit();
        // GLEW built for GLX loads the GL entry points and then fails on the
        // missing GLX display; that is success when GL itself answers.
        const bool ok =
            status == GLEW_OK || (status == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) != nullptr);
        if (!ok || !glGenFramebuffers) {
            // The context is released so the thread is not left holding it after a failure.
            releaseCurrent();
            return false;
        }
        entryPoints = true;
    }
    // Discards errors already pending so they are not blamed on this frame.
    glGetError();

    // The framebuffer of the last frame is kept while frames keep their size:
    // allocating the two attachments costs more than drawing an empty frame.
    if (framebuffer != 0 && width == framebufferWidth && height == framebufferHeight) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else {
        deleteFramebuffer();
        glGenTextures(1, &colorTexture);
        glBindTexture(GL_TEXTURE_2D, colorTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // Storage only, no upload; BGRA bytes match the layout EndRender reads back.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);

        glGenRenderbuffers(1, &depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);

        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        framebufferWidth = width;
        framebufferHeight = height;

        // A zero or oversized frame leaves the framebuffer incomplete.
        if (width <= 0 || height <= 0 || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            deleteFramebuffer();
            // Discards the errors left by allocating attachments of an unusable size.
            glGetError();
            releaseCurrent();
            return false;
        }
    }
    valid = true;
    // For example, the first good frame after createContext returns true and the next one false.
    const bool isNew = !contextUsed;
    contextUsed = true;
    return isNew;
}

// Needs the context current. The sizes are zeroed so the next BeginRender rebuilds instead of
// binding a deleted framebuffer.
void COpenGLEgl::deleteFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (colorTexture) glDeleteTextures(1, &colorTexture);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    colorTexture = framebuffer = depthBuffer = 0;
    framebufferWidth = framebufferHeight = 0;
}

void COpenGLEgl::EndRender() {
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    // Writes the whole texture at the size it was made for, so `pixels` must hold at least
    // framebufferWidth x framebufferHeight x 4 bytes.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    releaseCurrent();
}

bool COpenGLEgl::MakeCurrent() {
    // A context whose entry points never loaded is refused, since GL calls through GLEW need them.
    if (glContext == EGL_NO_CONTEXT || !entryPoints) return false;
    return eglMakeCurrent(display, surface, surface, glContext) == EGL_TRUE;
}

void COpenGLEgl::DestroyContext() {
    // The kept framebuffer goes with its context.
    if (framebuffer != 0 && MakeCurrent()) deleteFramebuffer();
    // Zeroed even when the context could not be made current, so these names are never deleted
    // later in another context.
    colorTexture = framebuffer = depthBuffer = 0;
    framebufferWidth = framebufferHeight = 0;
    releaseCurrent();
    if (glContext != EGL_NO_CONTEXT) eglDestroyContext(display, glContext);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    glContext = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
    // Cleared so a context created later counts as new and reloads GLEW.
    contextUsed = false;
    entryPoints = false;
    // The display stays initialised: other contexts of the process may share it.
    eglReleaseThread();
}

}  // namespace orbiscape
