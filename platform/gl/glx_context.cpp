/*
 * Scores the screen's GLX visuals to pick one, creates a context for it on an X window, loads
 * GLEW, and asks for one swap per refresh through the first swap-control extension that works.
 * Create first destroys any earlier context, and DestroyContext resets every handle, so a
 * GlxContext can be created again.
 */
#include "platform/gl/glx_context.h"

#include "platform/gl/debug_check.h"
#include "platform/gl/entry_points.h"
#include "platform/gl/extension_list.h"

namespace orbiscape {

namespace {

// Gives -1 when glXGetConfig fails, which fails the required checks and every score threshold
// below.
int glxAttribute(Display* display, XVisualInfo& vi, int attribute) {
    int value = 0;
    if (glXGetConfig(display, &vi, attribute, &value) != 0) return -1;
    return value;
}

}  // namespace

std::optional<XVisualInfo> chooseGlxVisual(Display* display, int screen, VisualID only) {
    XVisualInfo templ{};
    templ.screen = screen;
    templ.visualid = only;
    // The visual id is matched only when one was given.
    long mask = VisualScreenMask | (only ? VisualIDMask : 0);
    int count = 0;
    XVisualInfo* list = XGetVisualInfo(display, mask, &templ, &count);
    std::optional<XVisualInfo> best;
    int bestScore = -1;
    for (int i = 0; i < count; ++i) {
        XVisualInfo& vi = list[i];
        // Required: GL support, RGBA, double buffering and the main plane (level 0).
        if (glxAttribute(display, vi, GLX_USE_GL) != 1 || glxAttribute(display, vi, GLX_RGBA) != 1 ||
            glxAttribute(display, vi, GLX_DOUBLEBUFFER) != 1 || glxAttribute(display, vi, GLX_LEVEL) != 0)
            continue;
        // What was asked for counts most: stencil 8, depth 16, 8 bits a colour;
        // then as few spare bits as possible.
        const int depth = glxAttribute(display, vi, GLX_DEPTH_SIZE);
        const int stencil = glxAttribute(display, vi, GLX_STENCIL_SIZE);
        const int red = glxAttribute(display, vi, GLX_RED_SIZE);
        const int accum = glxAttribute(display, vi, GLX_ACCUM_RED_SIZE);
        const int samples = glxAttribute(display, vi, GLX_SAMPLES);
        // Stencil 8, depth 24, red 8, no accumulation or samples, TrueColor scores
        // 4000+2000+1000-8+50 = 7042; the same with depth 16 scores 7050 and wins. On a tie the
        // earlier visual stays, since the comparison is strict.
        int score = (stencil >= 8 ? 4000 : 0) + (depth >= 16 ? 2000 : 0) + (red >= 8 ? 1000 : 0);
        score -= (depth - 16 > 0 ? depth - 16 : 0) + (accum > 0 ? 100 : 0) + (samples > 0 ? 200 : 0);
        if (vi.c_class == TrueColor) score += 50;
        if (score > bestScore) {
            bestScore = score;
            best = vi;
        }
    }
    if (list) XFree(list);
    return best;
}

GlxContext::~GlxContext() { DestroyContext(); }

bool GlxContext::Create(Display* display, const XVisualInfo& visual, Window window) {
    // Any earlier context is freed first, so Create replaces it.
    DestroyContext();
    XVisualInfo vi = visual;
    // Direct rendering first, then an indirect context.
    GLXContext context = glXCreateContext(display, &vi, nullptr, True);
    if (!context) context = glXCreateContext(display, &vi, nullptr, False);
    if (!context) return false;
    // On failure the new context is freed and the members stay as DestroyContext left them.
    if (!glXMakeCurrent(display, window, context)) {
        glXDestroyContext(display, context);
        return false;
    }
    display_ = display;
    window_ = window;
    context_ = context;
    // Without GLEW's entry points the screensaver still draws what GL 1.1 can.
    if (loadEntryPoints(EntryPointsFor::Glx) && glErrorCheckWanted()) installGlErrorCheck();
    swapSynced_ = enableSwapSync();
    return true;
}

// Tries EXT, MESA, then SGI. The EXT call returns nothing and counts as done once found; the MESA
// and SGI calls return 0 on success.
bool GlxContext::enableSwapSync() {
    const char* extensions = glXQueryExtensionsString(display_, DefaultScreen(display_));
    auto proc = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
    if (hasExtension(extensions, "GLX_EXT_swap_control")) {
        using Fn = void (*)(Display*, GLXDrawable, int);
        if (auto fn = reinterpret_cast<Fn>(proc("glXSwapIntervalEXT"))) {
            fn(display_, window_, 1);
            return true;
        }
    }
    if (hasExtension(extensions, "GLX_MESA_swap_control")) {
        using Fn = int (*)(unsigned);
        if (auto fn = reinterpret_cast<Fn>(proc("glXSwapIntervalMESA"))) return fn(1) == 0;
    }
    if (hasExtension(extensions, "GLX_SGI_swap_control")) {
        using Fn = int (*)(int);
        if (auto fn = reinterpret_cast<Fn>(proc("glXSwapIntervalSGI"))) return fn(1) == 0;
    }
    return false;
}

void GlxContext::SwapBuffers() {
    if (!context_) return;
    glFlush();
    glXSwapBuffers(display_, window_);
}

bool GlxContext::MakeCurrent() { return context_ && glXMakeCurrent(display_, window_, context_); }

void GlxContext::ReleaseCurrent() {
    // Before Create there is no display to release on.
    if (display_) glXMakeCurrent(display_, None, nullptr);
}

void GlxContext::DestroyContext() {
    // No-op before Create or after an earlier destroy, which covers the destructor and the call at
    // the start of Create.
    if (!context_) return;
    ReleaseCurrent();
    glXDestroyContext(display_, context_);
    context_ = nullptr;
    display_ = nullptr;
    window_ = 0;
    swapSynced_ = false;
}

}  // namespace orbiscape
