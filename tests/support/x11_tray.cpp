/*
 * Inspects the system tray of an X display for tests. findTrayIcons checks that some client owns
 * the tray selection of the default screen, then walks the whole window tree for mapped XEmbed
 * clients below the top level. trayIconCount and trayIconAreas each open a connection for one such
 * walk, while popupShownBy looks only at top-level override-redirect windows.
 */
#include "support/x11_tray.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace orbiscape::test {

namespace {

// The docked icons' areas; false while no tray host owns the tray selection.
bool findTrayIcons(Display* dpy, std::vector<cv::Rect>& areas) {
    // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    if (XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False)) == None) return false;
    // A docked icon is an XEmbed client that the tray host has reparented
    // away from the root window and mapped.
    const Atom xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
    const Window rootWindow = DefaultRootWindow(dpy);
    // An explicit stack walks the tree depth first, so deep trees do not grow the call stack.
    std::vector<Window> todo = {rootWindow};
    while (!todo.empty()) {
        Window w = todo.back();
        todo.pop_back();
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) continue;
        for (unsigned i = 0; i < n; ++i) todo.push_back(children[i]);
        if (children) XFree(children);
        // The root and its direct children are skipped: a window counts only once it has been
        // reparented below a top-level window.
        if (w == rootWindow || parent == rootWindow) continue;
        int propertyCount = 0;
        // _XEMBED_INFO is found by listing the window's properties, since only its presence
        // matters.
        Atom* properties = XListProperties(dpy, w, &propertyCount);
        bool embedded = false;
        for (int i = 0; i < propertyCount; ++i) embedded = embedded || properties[i] == xembedInfo;
        if (properties) XFree(properties);
        XWindowAttributes attr;
        Window child = 0;
        int x = 0, y = 0;
        if (embedded && XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable &&
            XTranslateCoordinates(dpy, w, rootWindow, 0, 0, &x, &y, &child))
            areas.emplace_back(x, y, attr.width, attr.height);
    }
    return true;
}

}  // namespace

int trayIconCount(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return -1;
    std::vector<cv::Rect> areas;
    // -1 covers both a display that cannot be opened and no tray host; trayIconAreas returns empty
    // in either case, as it does for a tray with no icons.
    const int count = findTrayIcons(dpy, areas) ? static_cast<int>(areas.size()) : -1;
    XCloseDisplay(dpy);
    return count;
}

std::vector<cv::Rect> trayIconAreas(const std::string& display) {
    std::vector<cv::Rect> areas;
    if (Display* dpy = XOpenDisplay(display.c_str())) {
        findTrayIcons(dpy, areas);
        XCloseDisplay(dpy);
    }
    return areas;
}

bool popupShownBy(const std::string& display, const std::string& program) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    bool shown = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !shown; ++i) {
            XWindowAttributes attr;
            if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable ||
                !attr.override_redirect)
                continue;
            XClassHint hint{};
            // Only the first part of WM_CLASS, the instance name, is compared, and the search
            // stops at the first match.
            if (XGetClassHint(dpy, children[i], &hint)) {
                shown = hint.res_name && program == hint.res_name;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(dpy);
    return shown;
}

}  // namespace orbiscape::test
