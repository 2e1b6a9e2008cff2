/*
 * Reads what an X display shows and drives its input for tests. Each free function opens its own
 * connection through withDisplay, does one job and closes it, returning a fallback when the
 * display cannot be opened. RootWallpaperWatcher instead keeps one connection open, so it is told
 * of wallpaper changes as they happen. The wallpaper comes from the pixmap named by the root's
 * _XROOTPMAP_ID property, windows are found by title in a depth-first walk, input goes through
 * XTEST and monitors through RandR.
 */
#include "x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <functional>

namespace orbiscape::test {

namespace {

// Opens the display for the length of one call.
template <typename Fn>
auto withDisplay(const std::string& display, auto fallback, Fn fn) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return fallback;
    auto result = fn(dpy);
    XCloseDisplay(dpy);
    return result;
}

Pixmap rootPixmap(Display* dpy) {
    // Passing True only looks the atom up: None means no client ever named it, so no wallpaper can
    // be set.
    const Atom prop = XInternAtom(dpy, "_XROOTPMAP_ID", True);
    if (prop == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap id = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), prop, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // Only one 32-bit item of type PIXMAP counts; anything else leaves the id 0.
        if (type == XA_PIXMAP && format == 32 && count == 1) id = *reinterpret_cast<Pixmap*>(data);
        XFree(data);
    }
    return id;
}

std::string titleOf(Display* dpy, Window w) {
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Up to 1024 longs (4096 bytes) of UTF-8 are read; an empty or missing _NET_WM_NAME falls back
    // to the older WM_NAME.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// The first viewable window with this title, 0 when there is none.
Window findTitled(Display* dpy, Window w, const std::string& title, int depth) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs)) return 0;
    if (attrs.map_state == IsViewable && titleOf(dpy, w) == title) return w;
    // The root is depth 0, so windows up to four levels below it are checked and none deeper;
    // children come in stacking order, bottom first.
    if (depth > 3) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = findTitled(dpy, children[i], title, depth + 1);
        if (children) XFree(children);
    }
    return found;
}

// A window that was destroyed while we walked the tree is no failure.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The wallpaper pixmap's pixels, read on an open connection.
cv::Mat readWallpaper(Display* dpy) {
    cv::Mat out;
    const Pixmap pixmap = rootPixmap(dpy);
    if (!pixmap) return out;
    // The pixmap may be freed between reading its id and reading its pixels; errors are ignored
    // until the XSync below, which makes the server report any pending ones while the quiet
    // handler is still set.
    auto* old = XSetErrorHandler(ignoreErrors);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(dpy, pixmap, &root, &x, &y, &w, &h, &border, &depth)) {
        if (XImage* img = XGetImage(dpy, pixmap, 0, 0, w, h, AllPlanes, ZPixmap)) {
            // An image of a pixmap carries no colour masks: take the screen's.
            const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
            img->red_mask = visual->red_mask;
            img->green_mask = visual->green_mask;
            img->blue_mask = visual->blue_mask;
            out.create(int(h), int(w), CV_8UC4);
            for (int row = 0; row < int(h); ++row) {
                auto* p = out.ptr<cv::Vec4b>(row);
                for (int col = 0; col < int(w); ++col) {
                    const unsigned long v = XGetPixel(img, col, row);
                    // Each channel is scaled from its mask to 0..255: with red mask 0xFF0000 and
                    // pixel 0x800000, 0x800000 * 255 / 0xFF0000 gives 128. Channels go in B, G, R
                    // order with alpha 255.
                    p[col] = cv::Vec4b(uchar((v & img->blue_mask) * 255 / img->blue_mask),
                                       uchar((v & img->green_mask) * 255 / img->green_mask),
                                       uchar((v & img->red_mask) * 255 / img->red_mask), 255);
                }
            }
            XDestroyImage(img);
        }
    }
    XSync(dpy, False);
    XSetErrorHandler(old);
    return out;
}

}  // namespace

unsigned long rootWallpaperId(const std::string& display) {
    return withDisplay(display, 0ul, [](Display* dpy) { return static_cast<unsigned long>(rootPixmap(dpy)); });
}

cv::Mat rootWallpaper(const std::string& display) {
    return withDisplay(display, cv::Mat(), [](Display* dpy) { return readWallpaper(dpy); });
}

RootWallpaperWatcher::RootWallpaperWatcher(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return;
    XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
    // XSync makes the event selection take effect before the constructor returns, so every later
    // change is reported; display_ stays null when the display cannot be opened, and next then
    // returns empty.
    XSync(dpy, False);
    display_ = dpy;
}

RootWallpaperWatcher::~RootWallpaperWatcher() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

cv::Mat RootWallpaperWatcher::next(std::chrono::milliseconds limit) {
    auto* dpy = static_cast<Display*>(display_);
    if (!dpy) return {};
    const Atom prop = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        // All queued events are handled before waiting; changes to other properties are skipped.
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type != PropertyNotify || event.xproperty.atom != prop) continue;
            // A picture already replaced again cannot be read: wait for the next.
            if (cv::Mat picture = readWallpaper(dpy); !picture.empty()) return picture;
        }
        // The remaining time bounds the poll on the connection's socket; new data wakes it and the
        // loop drains the queue again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}

bool viewableWindowTitled(const std::string& display, const std::string& title) {
    return withDisplay(display, false, [&](Display* dpy) {
        auto* old = XSetErrorHandler(ignoreErrors);
        const bool found = findTitled(dpy, DefaultRootWindow(dpy), title, 0) != 0;
        XSync(dpy, False);
        XSetErrorHandler(old);
        return found;
    });
}

cv::Rect windowRectTitled(const std::string& display, const std::string& title) {
    return withDisplay(display, cv::Rect(), [&](Display* dpy) {
        auto* old = XSetErrorHandler(ignoreErrors);
        cv::Rect rect;
        const Window root = DefaultRootWindow(dpy);
        if (const Window w = findTitled(dpy, root, title, 0)) {
            XWindowAttributes attrs;
            Window child = 0;
            int x = 0, y = 0;
            // Translating the window's own origin to root coordinates gives the position of its
            // inside on the screen.
            if (XGetWindowAttributes(dpy, w, &attrs) && XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child))
                rect = cv::Rect(x, y, attrs.width, attrs.height);
        }
        XSync(dpy, False);
        XSetErrorHandler(old);
        return rect;
    });
}

bool clickAt(const std::string& display, int x, int y, unsigned button) {
    return withDisplay(display, false, [&](Display* dpy) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) return false;
        // The pointer is moved first so the press and release land at (x, y); XSync makes sure the
        // server has handled them before returning.
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        XSync(dpy, False);
        return true;
    });
}

bool pressKey(const std::string& display, const char* keysymName) {
    return withDisplay(display, false, [&](Display* dpy) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) return false;
        const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
        // Code 0 means the keysym name is unknown or no key in the current map produces it.
        if (code == 0) return false;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
        return true;
    });
}

bool declareMonitors(const std::string& display, const std::vector<MonitorBox>& boxes) {
    return withDisplay(display, false, [&](Display* dpy) {
        const Window root = DefaultRootWindow(dpy);
        XRRScreenResources* res = XRRGetScreenResources(dpy, root);
        // At least one output is needed, since the first monitor is bound to it; an empty list of
        // boxes still returns true with nothing declared.
        if (!res || res->noutput < 1) {
            if (res) XRRFreeScreenResources(res);
            return false;
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            // Only the first monitor gets room for an output, taking the server's first; the rest
            // have none. Names run TEST-0, TEST-1 and so on, and setting a monitor whose name
            // exists replaces it.
            XRRMonitorInfo* m = XRRAllocateMonitor(dpy, i == 0 ? 1 : 0);
            const std::string name = "TEST-" + std::to_string(i);
            m->name = XInternAtom(dpy, name.c_str(), False);
            m->primary = i == 0;
            m->x = boxes[i].x;
            m->y = boxes[i].y;
            m->width = boxes[i].width;
            m->height = boxes[i].height;
            // The physical size in millimetres is a quarter of the pixel size, e.g. 1920 x 1080
            // becomes 480 x 270.
            m->mwidth = boxes[i].width / 4;
            m->mheight = boxes[i].height / 4;
            if (i == 0) m->outputs[0] = res->outputs[0];
            XRRSetMonitor(dpy, root, m);
            XRRFreeMonitors(m);
        }
        XRRFreeScreenResources(res);
        XSync(dpy, False);
        return true;
    });
}

}  // namespace orbiscape::test
