#include "x_display.h"

#include <X11/Xlib.h>

namespace orbiscape::test {

bool paintRoot(const std::string& display, unsigned long rgb) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    const Window root = DefaultRootWindow(dpy);
    XSetWindowBackground(dpy, root, rgb);
    XClearWindow(dpy, root);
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
        event.state = alt ? Mod1Mask : 0;
        event.type = KeyPress;
        XSendEvent(dpy, focus, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
        event.type = KeyRelease;
        XSendEvent(dpy, focus, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return ok;
}

}  // namespace orbiscape::test
