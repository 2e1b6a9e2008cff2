/*
 * Test helpers that act on a separate X display, such as an Xvfb server, through Xlib: setting the
 * root window's background, sending a key to the window holding the input focus, and reading that
 * window's title. Each opens its own connection to the named display, does its work and closes it,
 * so the helpers share no state and can be called in any order. A failed connection yields false
 * or an empty string.
 */
#include "x_display.h"

#include <X11/Xlib.h>

namespace orbiscape::test {

bool paintRoot(const std::string& display, unsigned long rgb) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    const Window root = DefaultRootWindow(dpy);
    XSetWindowBackground(dpy, root, rgb);
    XClearWindow(dpy, root);
    // Waits until the server has handled the requests, so the change is in place when this
    // returns.
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

bool pressKey(const std::string& display, const std::string& keysym, bool alt) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const KeySym sym = XStringToKeysym(keysym.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    // Nothing is sent when no window has the focus, the focus follows the pointer, or the key name
    // is unknown or has no keycode.
    const bool ok = focus != None && focus != PointerRoot && code != 0;
    if (ok) {
        XKeyEvent event{};
        event.display = dpy;
        event.window = focus;
        event.root = DefaultRootWindow(dpy);
        event.subwindow = None;
        event.time = CurrentTime;
        event.same_screen = True;
        event.keycode = code;
        // Mod1 is the modifier the Alt key usually maps to.
        event.state = alt ? Mod1Mask : 0;
        event.type = KeyPress;
        XSendEvent(dpy, focus, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
        event.type = KeyRelease;
        XSendEvent(dpy, focus, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
        // Flushes both events to the server before the connection closes.
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return ok;
}

std::string focusedWindowTitle(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return {};
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy, &w, &revert);
    std::string title;
    const Window root = DefaultRootWindow(dpy);
    // The focus may sit on a child of the top-level window; its name is above.
    while (w != None && w != PointerRoot && w != root && title.empty()) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
            break;
        }
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count)) break;
        if (children) XFree(children);
        // Moves to the parent and tries again.
        w = parent;
    }
    XCloseDisplay(dpy);
    return title;
}

}  // namespace orbiscape::test
