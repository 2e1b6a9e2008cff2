/*
 * Opens the X display, settles the window to draw in and keeps a GL context on it for the frame
 * loop. open draws directly on the target when its own visual suits GL. Otherwise it makes a
 * window in a GL visual: a full-screen one of its own, or a child covering the target.
 * handleEvents drains X events, beginFrame starts a frame, swap presents it, and close releases
 * everything. The X error handler cannot reach the object, so it reports errors on the watched
 * windows through file-scope state. Window loss is therefore seen both from DestroyNotify and from
 * failing requests.
 */
#include "screensaver/saver_window.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gl/glx_context.h"
#include "screensaver/leak_check_support.h"

namespace orbiscape {

namespace {

// Pointer travel that still counts as a resting hand, in pixels either way.
constexpr int kMotionSlack = 5;

// The error handler cannot reach the object; it notes errors on the watched
// windows here. One SaverWindow per process.
Window watchedA = 0, watchedB = 0;
// Set by onXError and handleEvents and cleared only in open.
volatile bool windowGone = false;

// resourceid 0 is excluded, so an empty watched slot never matches; returning 0 lets Xlib carry
// on.
int onXError(Display* display, XErrorEvent* error) {
    if (error->resourceid != 0 && (error->resourceid == watchedA || error->resourceid == watchedB)) {
        windowGone = true;
        return 0;
    }
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "orbiscapescr: X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

int onXIoError(Display*) {
    std::fprintf(stderr, "orbiscapescr: lost the connection to the X display\n");
    // Ends at once with status 1, without atexit handlers or destructors.
    std::_Exit(1);
}

std::string noSuchWindow(Window window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    return std::string("no such window: ") + id;
}

Cursor makeBlankCursor(Display* display, Window window) {
    static char empty[1] = {0};
    // A 1x1 zero bitmap serves as both source and mask, so the cursor shows no pixel.
    Pixmap pixmap = XCreateBitmapFromData(display, window, empty, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
    return cursor;
}

// Mesa's software GLX (22.3, Debian 12's) asks the server for the window's
// size when a context is made current and at the first drawing of every frame;
// when the window is already destroyed it sizes its buffers from uninitialised
// values and damages the heap. So with another client's window those queries
// run inside a server grab, once the window is known to still exist.
class ServerGrab {
public:
    // With wanted false the stored display is null, and neither constructor nor destructor touches
    // the server.
    explicit ServerGrab(Display* display, bool wanted) : display_(wanted ? display : nullptr) {
        if (display_) XGrabServer(display_);
    }
    ~ServerGrab() {
        if (!display_) return;
        XUngrabServer(display_);
        // Flushing sends the ungrab now instead of at the next request.
        XFlush(display_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

bool isSoftwareRasterizer() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A missing renderer string counts as software, so the guard stays on.
    if (!renderer) return true;
    const std::string name(renderer);
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
           name.find("swrast") != std::string::npos;
}

}  // namespace

SaverWindow::~SaverWindow() { close(); }

bool SaverWindow::open(const SaverOptions& options, std::string& message, int& exitStatus) {
    // Every early failure reports 1; only a window that is gone reports 2.
    exitStatus = 1;
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        const char* name = std::getenv("DISPLAY");
        message = std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    // Handlers go in before any window request, so errors during open are routed too.
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIoError);
    windowGone = false;
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);

    int glxError = 0, glxEvent = 0;
    if (!glXQueryExtension(display_, &glxError, &glxEvent)) {
        message = "the X display has no GLX extension";
        return false;
    }

    // The window to draw in, and its visual.
    XWindowAttributes attrs{};
    if (options.target == SaverTarget::Window) {
        // The id is watched before the query, so a bad id raises the flag instead of printing an
        // error.
        watchedA = options.windowId;
        if (!XGetWindowAttributes(display_, options.windowId, &attrs) || windowGone) {
            message = noSuchWindow(options.windowId);
            exitStatus = 2;
            return false;
        }
        target_ = options.windowId;
    } else if (options.target == SaverTarget::Root) {
        target_ = root;
        XGetWindowAttributes(display_, root, &attrs);
    } else {
        target_ = 0;
        XGetWindowAttributes(display_, root, &attrs);
    }
    width_ = attrs.width;
    height_ = attrs.height;

    std::optional<XVisualInfo> visual;
    // Only the target's own visual is tried here; if it does not qualify, the screen's best visual
    // is used with a new window.
    if (target_) visual = chooseGlxVisual(display_, screen, XVisualIDFromVisual(attrs.visual));
    const bool drawOnTarget = visual.has_value();
    if (!drawOnTarget) visual = chooseGlxVisual(display_, screen);
    if (!visual) {
        message = "no double-buffered OpenGL visual on this display";
        return false;
    }

    if (drawOnTarget) {
        drawable_ = target_;
    } else {
        // A window in the GL visual: our own full-screen one, or a child
        // covering a window whose visual GL cannot draw on.
        const Window parent = target_ ? target_ : root;
        colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
        XSetWindowAttributes set{};
        set.colormap = colormap_;
        set.background_pixel = BlackPixel(display_, screen);
        set.border_pixel = 0;
        // Only a top-level window bypasses the window manager; a child of another client's window
        // needs no such bypass.
        set.override_redirect = parent == root ? True : False;
        drawable_ = XCreateWindow(display_, parent, 0, 0, width_, height_, 0, visual->depth, InputOutput,
                                  visual->visual, CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect, &set);
        ownsDrawable_ = true;
        // With no target, the new window becomes both target and drawable, and owning the target
        // switches on end-on-input below.
        if (!target_) {
            target_ = drawable_;
            ownsTarget_ = true;
        }
        XStoreName(display_, drawable_, "Orbiscape");
    }
    watchedA = target_;
    watchedB = drawable_;
    // StructureNotify on the target brings its DestroyNotify to handleEvents.
    XSelectInput(display_, target_, StructureNotifyMask);

    if (ownsTarget_) {
        // Our own full-screen window ends on a key, a click or a mouse move.
        endOnInput_ = true;
        XSelectInput(display_, drawable_, StructureNotifyMask | KeyPressMask | ButtonPressMask | PointerMotionMask);
        blankCursor_ = makeBlankCursor(display_, drawable_);
        XDefineCursor(display_, drawable_, blankCursor_);
        XMapRaised(display_, drawable_);
        // The window must be mapped before the grabs, since X refuses a grab on an unviewable
        // window.
        XSync(display_, False);
        XGrabKeyboard(display_, drawable_, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XGrabPointer(display_, drawable_, True, ButtonPressMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                     blankCursor_, CurrentTime);
        Window rootRet, childRet;
        int wx, wy;
        unsigned int buttons;
        // Starting pointer position that isOwnWindowInput measures motion from.
        XQueryPointer(display_, drawable_, &rootRet, &childRet, &pointerX_, &pointerY_, &wx, &wy, &buttons);
    } else if (ownsDrawable_) {
        XSelectInput(display_, drawable_, StructureNotifyMask);
        XMapRaised(display_, drawable_);
    }
    XSync(display_, False);

    // A window another client gave us can go at any moment.
    guardSizeQueries_ = options.target == SaverTarget::Window;
    if (!createContext(*visual)) {
        if (windowGone) {
            message = noSuchWindow(target_);
            exitStatus = 2;
        } else {
            message = "cannot create an OpenGL context on the window";
        }
        return false;
    }
    // glGetString needs the current context that createContext just made.
    if (guardSizeQueries_) guardSizeQueries_ = isSoftwareRasterizer();
    keepGlDriverLoadedForLeakCheck();
    return true;
}

bool SaverWindow::drawableExists() {
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    // An error on the drawable during XGetGeometry raises windowGone, so the flag is checked after
    // the call.
    return XGetGeometry(display_, drawable_, &root, &x, &y, &width, &height, &border, &depth) != 0 && !windowGone;
}

bool SaverWindow::createContext(const XVisualInfo& visual) {
    // The grab lasts through context creation and is released on every return.
    const ServerGrab grab(display_, guardSizeQueries_);
    if (guardSizeQueries_ && !drawableExists()) return false;
    context_ = std::make_unique<GlxContext>();
    if (context_->Create(display_, visual, drawable_)) return true;
    // A failed context is dropped, so beginFrame and swap find none.
    context_.reset();
    return false;
}

bool SaverWindow::beginFrame() {
    // With no context or a lost window, the frame stops before any GL call.
    if (!context_ || windowGone) return false;
    const ServerGrab grab(display_, guardSizeQueries_);
    if (guardSizeQueries_ && !drawableExists()) return false;
    // The frame's first drawing call, the one that takes the window's size.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

bool SaverWindow::isOwnWindowInput(const XEvent& event) const {
    switch (event.type) {
    case KeyPress:
    case ButtonPress: return true;
    case MotionNotify:
        // The reference point never moves, so slow drift ends the saver once it passes 5 px on
        // either axis.
        return std::abs(event.xmotion.x_root - pointerX_) > kMotionSlack ||
               std::abs(event.xmotion.y_root - pointerY_) > kMotionSlack;
    default: return false;
    }
}

bool SaverWindow::handleEvents() {
    if (!display_) return false;
    // Every pending event is read, so a DestroyNotify anywhere in the queue is seen before
    // returning.
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == DestroyNotify &&
            (event.xdestroywindow.window == target_ || event.xdestroywindow.window == drawable_))
            windowGone = true;
        // Input ends at once and leaves later events in the queue.
        if (endOnInput_ && isOwnWindowInput(event)) return false;
    }
    return !windowGone;
}

void SaverWindow::swap() {
    if (context_) context_->SwapBuffers();
}

void SaverWindow::close() {
    if (!display_) return;
    // The context goes before the windows and the display it depends on.
    context_.reset();
    if (endOnInput_) {
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
    }
    // A window already destroyed is not destroyed again.
    if (ownsDrawable_ && !windowGone) XDestroyWindow(display_, drawable_);
    if (blankCursor_) XFreeCursor(display_, blankCursor_);
    if (colormap_) XFreeColormap(display_, colormap_);
    XSync(display_, False);
    XCloseDisplay(display_);
    display_ = nullptr;
    // Cleared so that an error on a later, reused id is not taken for this window.
    watchedA = watchedB = 0;
}

}  // namespace orbiscape
