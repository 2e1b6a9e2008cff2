// Plain X11: the picture becomes the root window's background pixmap, kept
// after this client goes (RetainPermanent) and announced through
// _XROOTPMAP_ID / ESETROOT_PMAP_ID so that other clients and the next change
// can find it. The previous pixmap is freed the way Esetroot does it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/display/monitors.h"
#include "platform/image/image_decoder.h"
#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// Xlib's default error handler ends the process; errors here are answers.
std::mutex g_errorLock;
// The error code of the last X error caught while an ErrorTrap is live; zero means none. Callers
// read it only after XSync, once pending errors have been delivered.
int g_lastError = 0;
// Returning instead of exiting lets the failing request become a value that apply and readCurrent
// check.
int recordError(Display*, XErrorEvent* event) {
    g_lastError = event->error_code;
    return 0;
}

// The error handler and g_lastError are process-wide, so the mutex serialises X work across
// threads. The old handler is put back in the destructor body, before the lock member is destroyed
// and released.
class ErrorTrap {
public:
    ErrorTrap() : guard_(g_errorLock) {
        g_lastError = 0;
        old_ = XSetErrorHandler(recordError);
    }
    ~ErrorTrap() { XSetErrorHandler(old_); }

private:
    std::lock_guard<std::mutex> guard_;
    int (*old_)(Display*, XErrorEvent*);
};

struct Point {
    int x = 0;
    int y = 0;
};

// Where the primary monitor's top-left corner lies on the root window.
Point primaryOrigin(Display* dpy, Window root) {
    // Without RandR 1.5, which XRRGetMonitors needs, the origin stays at (0,0).
    Point origin;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
        (major == 1 && minor < 5))
        return origin;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
    if (!monitors) return origin;
    for (int i = 0; i < count; ++i)
        if (monitors[i].primary || i == 0) origin = {monitors[i].x, monitors[i].y};
    XRRFreeMonitors(monitors);
    return origin;
}

// The picture repeated over a canvas with its top-left pixel at `origin`.
Image tiled(ConstImageView picture, int width, int height, Point origin) {
    Image out(width, height, picture.channels());
    const int w = picture.width(), h = picture.height();
    // Moves the first tile to or left of zero. Example: origin.x 100 with w 300 gives 100, then
    // -200, so tiles start at -200, 100, 400; origin.x -50 gives 250, then -50.
    int startX = ((origin.x % w) + w) % w, startY = ((origin.y % h) + h) % h;
    if (startX > 0) startX -= w;
    if (startY > 0) startY -= h;
    for (int y = startY; y < height; y += h)
        for (int x = startX; x < width; x += w) {
            // Each tile is clipped to the canvas, and the source region is shifted by the same
            // amount that was cut off.
            const ImageRect target = ImageRect{x, y, w, h} & ImageRect{0, 0, width, height};
            copyPixels(picture.region({target.x - x, target.y - y, target.width, target.height}), out.region(target));
        }
    return out;
}

// The pixmap a root property names, or 0.
Pixmap readPixmapProperty(Display* dpy, Window root, Atom prop) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    Pixmap result = 0;
    // Only a single 32-bit item of type PIXMAP counts; any other shape of the property reads as 0.
    if (XGetWindowProperty(dpy, root, prop, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
            Success &&
        type == XA_PIXMAP && format == 32 && items == 1 && data)
        result = *reinterpret_cast<Pixmap*>(data);
    if (data) XFree(data);
    return result;
}

// Frees the pixmap a previous setter left behind, if both properties name it.
void killPreviousPixmap(Display* dpy, Window root, Atom rootPmap, Atom esetroot) {
    auto readPixmap = [&](Atom prop) { return readPixmapProperty(dpy, root, prop); };
    Pixmap a = readPixmap(rootPmap), b = readPixmap(esetroot);
    // Requiring both properties to agree keeps the call from ending a client that set only one of
    // them.
    if (a && a == b) XKillClient(dpy, a);
}

class X11RootBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "X11 root window"; }

    bool apply(const WallpaperRequest& request) override {
        const char* displayName = std::getenv("DISPLAY");
        if (!displayName || !*displayName) {
            fail("DISPLAY is not set");
            return false;
        }
        Image picture;
        // With NoPicture or no file, picture stays empty and the root is cleared to black instead.
        if (request.mode != WallpaperMode::NoPicture && !request.file.empty()) {
            // The composite spans every monitor: it may be wider than any texture.
            picture = decodeImageFile(request.file, kMaxLayoutSide, kMaxLayoutSide);
            if (picture.empty()) {
                fail("cannot read " + request.file);
                return false;
            }
        }
        // Installed before the display is opened and held until return, so errors from the whole
        // connection, including its closing, are caught.
        ErrorTrap trap;
        Display* dpy = XOpenDisplay(displayName);
        if (!dpy) {
            fail(std::string("cannot open display ") + displayName);
            return false;
        }
        bool ok = picture.empty() ? clear(dpy) : show(dpy, picture, request);
        XCloseDisplay(dpy);
        return ok;
    }

    // The root's picture as another setter left it (its pixmap named by
    // _XROOTPMAP_ID), read into memory: it goes when Orbiscape's replaces it.
    bool readCurrent(PreviousWallpaper& out) override {
        const char* displayName = std::getenv("DISPLAY");
        if (!displayName || !*displayName) return false;
        ErrorTrap trap;
        Display* dpy = XOpenDisplay(displayName);
        if (!dpy) return false;
        Window root = DefaultRootWindow(dpy);
        const Pixmap pixmap = readPixmapProperty(dpy, root, XInternAtom(dpy, "_XROOTPMAP_ID", False));
        Image picture;
        Window unusedRoot;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        // XGetGeometry returns 0 on failure; a zero size also leaves the picture empty, so the
        // result is false.
        if (pixmap && XGetGeometry(dpy, pixmap, &unusedRoot, &x, &y, &width, &height, &border, &depth) && width &&
            height) {
            if (XImage* image = XGetImage(dpy, pixmap, 0, 0, width, height, AllPlanes, ZPixmap)) {
                // A pixmap has no visual: its image comes without channel
                // masks, which are the screen's.
                const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
                if (!image->red_mask && !image->green_mask && !image->blue_mask) {
                    image->red_mask = visual->red_mask;
                    image->green_mask = visual->green_mask;
                    image->blue_mask = visual->blue_mask;
                }
                // Left uninitialised because the loop below writes every pixel.
                picture = Image::forOverwrite(int(width), int(height), 4);
                for (int row = 0; row < picture.height(); ++row)
                    for (int col = 0; col < picture.width(); ++col) {
                        const unsigned long p = XGetPixel(image, col, row);
                        std::uint8_t* to = picture.pixel(col, row);
                        // Stored blue, green, red, opaque: the same 8-bit BGRA layout that show
                        // expects of a decoded picture.
                        to[0] = sample(p, image->blue_mask);
                        to[1] = sample(p, image->green_mask);
                        to[2] = sample(p, image->red_mask);
                        to[3] = 255;
                    }
                XDestroyImage(image);
            }
        }
        // Flushes the connection so any error from the requests above has reached recordError
        // before g_lastError is read.
        XSync(dpy, False);
        const bool ok = !picture.empty() && !g_lastError;
        XCloseDisplay(dpy);
        if (ok) out.picture = std::move(picture);
        return ok;
    }

    // The kept picture, stretched over the screen; with none, the server's
    // own root background.
    bool restore(const PreviousWallpaper* previous) override {
        // A picture saved by the caller is put back stretched, as a permanent single-monitor
        // request.
        if (previous && !previous->pictureFile.empty())
            return apply({previous->pictureFile, WallpaperMode::Stretch, true, 1});
        const char* displayName = std::getenv("DISPLAY");
        if (!displayName || !*displayName) {
            fail("DISPLAY is not set");
            return false;
        }
        ErrorTrap trap;
        Display* dpy = XOpenDisplay(displayName);
        if (!dpy) {
            fail(std::string("cannot open display ") + displayName);
            return false;
        }
        Window root = DefaultRootWindow(dpy);
        Atom rootPmap = XInternAtom(dpy, "_XROOTPMAP_ID", False);
        Atom esetroot = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
        // For the root window, None brings back the server's default background.
        XSetWindowBackgroundPixmap(dpy, root, None);
        XClearWindow(dpy, root);
        // Clears first, then ends the previous setter's retained pixmap and removes both
        // properties, so no client is left pointing at a freed pixmap.
        killPreviousPixmap(dpy, root, rootPmap, esetroot);
        XDeleteProperty(dpy, root, rootPmap);
        XDeleteProperty(dpy, root, esetroot);
        XSync(dpy, False);
        XCloseDisplay(dpy);
        return true;
    }

private:
    // A channel of a pixel of any mask width, as 8 bits.
    static uint8_t sample(unsigned long pixel, unsigned long mask) {
        // Example: with a 5-bit mask 0xf800, shift is 11 and max is 31, so a raw 31 becomes 255
        // and 16 becomes 131.
        if (!mask) return 0;
        const int shift = __builtin_ctzl(mask);
        const unsigned long max = mask >> shift;
        return uint8_t(((pixel & mask) >> shift) * 255 / max);
    }

    bool clear(Display* dpy) {
        const int screen = DefaultScreen(dpy);
        Window root = RootWindow(dpy, screen);
        Atom rootPmap = XInternAtom(dpy, "_XROOTPMAP_ID", False);
        Atom esetroot = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
        XSetWindowBackground(dpy, root, BlackPixel(dpy, screen));
        XClearWindow(dpy, root);
        killPreviousPixmap(dpy, root, rootPmap, esetroot);
        XDeleteProperty(dpy, root, rootPmap);
        XDeleteProperty(dpy, root, esetroot);
        XSync(dpy, False);
        return true;
    }

    bool show(Display* dpy, const Image& picture, const WallpaperRequest& request) {
        const int screen = DefaultScreen(dpy);
        Window root = RootWindow(dpy, screen);
        Visual* visual = DefaultVisual(dpy, screen);
        const int depth = DefaultDepth(dpy, screen);
        // fill relies on the visual's channel masks, so only true-colour visuals of 15 bits or
        // more are handled.
        if (visual->c_class != TrueColor || depth < 15) {
            fail("the screen has no true-colour visual");
            return false;
        }
        // The root's size, covering every monitor, so one canvas spans the whole desktop.
        const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
        Image canvas;
        if (request.mode == WallpaperMode::Stretch) {
            // Area averaging is used only when the picture is wider than the screen; otherwise it
            // is scaled up linearly.
            canvas = resizePixels(picture, width, height,
                                  picture.width() > width ? ResizeFilter::Area : ResizeFilter::Linear);
        } else {
            const Point primary = primaryOrigin(dpy, root);
            // The request's origin is relative to the primary monitor, so the primary's place on
            // the root is added. Example: primary at (1920,0) and originX -1920 puts the picture's
            // corner at 0.
            canvas = tiled(picture, width, height, {primary.x + request.originX, primary.y + request.originY});
        }

        // Passing a bytes-per-line of 0 lets Xlib compute the row stride, which the allocation
        // below uses.
        XImage* image = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (!image) {
            fail("XCreateImage failed");
            return false;
        }
        // The buffer comes from malloc because XDestroyImage frees the data with free.
        image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(height)));
        if (!image->data) {
            XDestroyImage(image);
            fail("out of memory");
            return false;
        }
        fill(image, canvas);

        Pixmap pixmap = XCreatePixmap(dpy, root, width, height, depth);
        GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, width, height);
        XFreeGC(dpy, gc);
        XDestroyImage(image);

        Atom rootPmap = XInternAtom(dpy, "_XROOTPMAP_ID", False);
        Atom esetroot = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
        // The grab keeps other clients from seeing the old pixmap freed before the new one is set
        // and announced.
        XGrabServer(dpy);
        killPreviousPixmap(dpy, root, rootPmap, esetroot);
        XSetWindowBackgroundPixmap(dpy, root, pixmap);
        XClearWindow(dpy, root);
        // Both properties name the new pixmap, which is what killPreviousPixmap checks for on the
        // next change.
        XChangeProperty(dpy, root, rootPmap, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap),
                        1);
        XChangeProperty(dpy, root, esetroot, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap),
                        1);
        XUngrabServer(dpy);
        // The pixmap must outlive this connection: it is the desktop now.
        XSetCloseDownMode(dpy, RetainPermanent);
        XSync(dpy, False);
        // Any X error during the whole trap, including one from creating or putting the pixmap,
        // fails the call even though the requests were sent.
        if (g_lastError) {
            fail("X error " + std::to_string(g_lastError));
            return false;
        }
        return true;
    }

    // Blue, green and red of each pixel (its fourth byte unused).
    static void fill(XImage* image, const Image& bgra) {
        // When the server's pixel layout is little-endian 32-bit with red, green and blue in the
        // bytes above blue, it matches the BGRA rows byte for byte, so the rows are copied without
        // per-pixel calls.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                            image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
        for (int y = 0; y < bgra.height(); ++y) {
            const uint8_t* row = bgra.row(y);
            if (direct) {
                auto* out = reinterpret_cast<uint8_t*>(image->data + size_t(y) * image->bytes_per_line);
                for (int x = 0; x < bgra.width(); ++x) {
                    out[4 * x] = row[4 * x];
                    out[4 * x + 1] = row[4 * x + 1];
                    out[4 * x + 2] = row[4 * x + 2];
                    out[4 * x + 3] = 0xff;
                }
                continue;
            }
            for (int x = 0; x < bgra.width(); ++x)
                XPutPixel(image, x, y,
                          scale(row[4 * x + 2], image->red_mask) | scale(row[4 * x + 1], image->green_mask) |
                              scale(row[4 * x], image->blue_mask));
        }
    }

    // An 8-bit sample placed into a channel mask of any width.
    static unsigned long scale(uint8_t value, unsigned long mask) {
        if (!mask) return 0;
        int shift = __builtin_ctzl(mask);
        unsigned long max = mask >> shift;
        // Rounds to the nearest step. Example: with 31 steps, 255 gives (7905+127)/255 = 31 and
        // 128 gives 4095/255 = 16.
        return ((value * max + 127) / 255) << shift;
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeX11RootBackend(Limit limit) { return std::make_unique<X11RootBackend>(limit); }

}  // namespace orbiscape::wallpaper
