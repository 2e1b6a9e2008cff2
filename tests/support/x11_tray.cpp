#include "support/x11_tray.h"

#include <X11/Xlib.h>

#include <vector>

namespace orbiscape::test {

// Viewable windows docked in the system tray of the display; -1 while no
// tray host owns the tray selection.
int trayIconCount(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return 0;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    Window tray = XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False));
    int count = tray == None ? -1 : 0;
    if (tray != None) {
        // Docked icons are (possibly nested) children of the tray window.
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        std::vector<Window> todo = {tray};
        while (!todo.empty()) {
            Window w = todo.back();
            todo.pop_back();
            if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
                for (unsigned i = 0; i < n; ++i) {
                    XWindowAttributes attr;
                    if (XGetWindowAttributes(dpy, children[i], &attr) && attr.map_state == IsViewable) ++count;
                    todo.push_back(children[i]);
                }
                if (children) XFree(children);
            }
        }
    }
    XCloseDisplay(dpy);
    return count;
}

}  // namespace orbiscape::test
