#include "support/x11_tray.h"

#include <X11/Xlib.h>

#include <vector>

namespace orbiscape::test {

int trayIconCount(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return -1;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    if (XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False)) == None) {
        XCloseDisplay(dpy);
        return -1;
    }
    // A docked icon is an XEmbed client that the tray host has reparented
    // away from the root window and mapped.
    const Atom xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
    const Window rootWindow = DefaultRootWindow(dpy);
    int count = 0;
    std::vector<Window> todo = {rootWindow};
    while (!todo.empty()) {
        Window w = todo.back();
        todo.pop_back();
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) continue;
        for (unsigned i = 0; i < n; ++i) todo.push_back(children[i]);
        if (children) XFree(children);
        if (w == rootWindow || parent == rootWindow) continue;
        int propertyCount = 0;
        Atom* properties = XListProperties(dpy, w, &propertyCount);
        bool embedded = false;
        for (int i = 0; i < propertyCount; ++i) embedded = embedded || properties[i] == xembedInfo;
        if (properties) XFree(properties);
        XWindowAttributes attr;
        if (embedded && XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable) ++count;
    }
    XCloseDisplay(dpy);
    return count;
}

}  // namespace orbiscape::test
