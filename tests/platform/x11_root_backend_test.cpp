// The X11 root-window backend for real, on a private Xvfb: the root window is
// read back and compared pixel by pixel with the picture.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>

#include "platform/image/image_header.h"
#include "platform/wallpaper/wallpaper_backend.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

// Xlib last: its macros clash with GoogleTest names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orbiscape {
namespace {

// Every pixel a colour of its own, so a shifted or scaled copy shows.
cv::Mat pattern(int width, int height, int seed = 0) {
    // Alpha is left at 0 because every comparison below goes through rgb(), which ignores the
    // fourth channel; the uchar casts wrap, so x = 90 gives 270, stored as 14.
    cv::Mat m(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 3 + seed), uchar(y * 5 + seed), uchar((x + y) * 7 + 40), 0);
    return m;
}

// Drops the fourth channel so pixels compare on their first three only.
cv::Vec3b rgb(const cv::Mat& m, int x, int y) {
    cv::Vec4b p = m.at<cv::Vec4b>(y, x);
    return cv::Vec3b(p[0], p[1], p[2]);
}

// Counts pixels of the root that differ from `expected(x, y)`.
template <typename F>
int mismatches(const cv::Mat& root, F expected) {
    int bad = 0;
    for (int y = 0; y < root.rows; ++y)
        for (int x = 0; x < root.cols; ++x)
            if (rgb(root, x, y) != expected(x, y)) ++bad;
    return bad;
}

// Reads one format-32 item of type PIXMAP from the named root property on a connection of its own.
// Xlib hands such items back as longs, hence the unsigned long read. It returns 0 when the display
// cannot be opened, when the property is absent or of another type, so 0 also means "none".
unsigned long rootProperty(const test::Xvfb& server, const char* name) {
    Display* dpy = XOpenDisplay(server.display().c_str());
    if (!dpy) return 0;
    Atom type;
    int format;
    unsigned long items, after, value = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False), 0, 1, False, XA_PIXMAP, &type,
                           &format, &items, &after, &data) == Success &&
        items == 1 && data)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return value;
}

// A global, because an Xlib error handler is a bare function with nowhere else to leave its
// result.
int g_xError = 0;
int noteError(Display*, XErrorEvent* e) {
    g_xError = e->error_code;
    return 0;
}

// XGetGeometry on a freed pixmap fails with an error that arrives asynchronously. XSync makes the
// error reach noteError before the old handler is put back. Without noteError, Xlib's default
// handler would end the test process instead of reporting false.
bool pixmapExists(const test::Xvfb& server, unsigned long pixmap) {
    Display* dpy = XOpenDisplay(server.display().c_str());
    if (!dpy) return false;
    g_xError = 0;
    auto old = XSetErrorHandler(noteError);
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    Status ok = XGetGeometry(dpy, pixmap, &root, &x, &y, &w, &h, &border, &depth);
    XSync(dpy, False);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return ok && g_xError == 0;
}

// The server member is built before the constructor body runs, so DISPLAY names this Xvfb before
// any backend connects. As the last member, `display` is destroyed first, putting DISPLAY back
// while the server still runs.
struct X11Rig {
    test::Xvfb server;
    test::TempDir dir;
    test::LogCapture log;
    std::unique_ptr<test::ScopedEnv> display;
    explicit X11Rig(int w, int h) : server(w, h) {
        display = std::make_unique<test::ScopedEnv>("DISPLAY", server.display());
    }
    std::string write(const std::string& name, const cv::Mat& picture) {
        std::string path = (dir.path() / name).string();
        cv::imwrite(path, picture);
        return path;
    }
    // Each call makes a fresh backend, so no backend object carries anything from one apply to the
    // next.
    bool apply(const WallpaperRequest& r) { return makeWallpaperBackend("x11", "")->apply(r); }
};

TEST(X11RootBackend, ShowsThePictureAndKeepsItAfterDisconnecting) {
    X11Rig rig(64, 48);
    ASSERT_TRUE(rig.server.ok());
    cv::Mat picture = pattern(64, 48);
    ASSERT_TRUE(rig.apply({rig.write("current.bmp", picture), WallpaperMode::Tile, false, 1}));
    cv::Mat root = rig.server.captureRoot();
    ASSERT_EQ(root.size(), picture.size());
    EXPECT_EQ(mismatches(root, [&](int x, int y) { return rgb(picture, x, y); }), 0);
    // _XROOTPMAP_ID and ESETROOT_PMAP_ID are the root-pixmap properties other X clients read; both
    // must name the same pixmap.
    unsigned long pixmap = rootProperty(rig.server, "_XROOTPMAP_ID");
    EXPECT_NE(pixmap, 0u);
    EXPECT_EQ(rootProperty(rig.server, "ESETROOT_PMAP_ID"), pixmap);
    EXPECT_TRUE(rig.log.lines().empty());

    // The next picture frees the previous pixmap.
    cv::Mat second = pattern(64, 48, 100);
    // Seed 100 moves the first channel of every pixel by 100 (mod 256), so each pixel differs from
    // the first picture and a stale root would fail every comparison.
    ASSERT_TRUE(rig.apply({rig.write("second.bmp", second), WallpaperMode::Tile, true, 1}));
    root = rig.server.captureRoot();
    EXPECT_EQ(mismatches(root, [&](int x, int y) { return rgb(second, x, y); }), 0);
    unsigned long next = rootProperty(rig.server, "_XROOTPMAP_ID");
    EXPECT_NE(next, 0u);
    // The root's new pixmap is live while the one read after the first apply has been freed.
    EXPECT_TRUE(pixmapExists(rig.server, next));
    EXPECT_FALSE(pixmapExists(rig.server, pixmap));
}

TEST(X11RootBackend, SmallPictureIsTiledAndStretchFillsTheScreen) {
    X11Rig rig(64, 48);
    ASSERT_TRUE(rig.server.ok());
    cv::Mat small = pattern(20, 16);
    const std::string file = rig.write("small.bmp", small);
    ASSERT_TRUE(rig.apply({file, WallpaperMode::Tile, false, 1}));
    // On the 64-by-48 root the 20-by-16 tile fits three times down exactly, but 64 = 3 × 20 + 4,
    // so the last four columns show tile columns 0 to 3 again.
    EXPECT_EQ(mismatches(rig.server.captureRoot(), [&](int x, int y) { return rgb(small, x % 20, y % 16); }), 0);

    // Four flat quadrants, stretched: each fills its quarter of the screen.
    cv::Mat quads(16, 20, CV_8UC4);
    // Indexed by (y >= 8) * 2 + (x >= 10): 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    const cv::Vec4b colours[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) quads.at<cv::Vec4b>(y, x) = colours[(y >= 8) * 2 + (x >= 10)];
    ASSERT_TRUE(rig.apply({rig.write("quads.bmp", quads), WallpaperMode::Stretch, false, 1}));
    cv::Mat root = rig.server.captureRoot();
    for (int q = 0; q < 4; ++q) {
        // Samples the centre of each quarter, (16,12), (48,12), (16,36) and (48,36), away from the
        // edges where scaling can blend two colours.
        int cx = (q & 1) ? 48 : 16, cy = (q & 2) ? 36 : 12;
        EXPECT_EQ(rgb(root, cx, cy), cv::Vec3b(colours[q][0], colours[q][1], colours[q][2])) << "quadrant " << q;
    }
}

// With the primary monitor right of another one, the picture's first pixel
// sits at the primary's corner and wraps around.
TEST(X11RootBackend, TilesFromThePrimaryMonitorsCorner) {
    X11Rig rig(96, 48);
    ASSERT_TRUE(rig.server.ok());
    // The primary takes the server's output; a plain monitor left of it.
    ASSERT_TRUE(orbiscape::test::declareMonitors(rig.server.display(), {{32, 0, 64, 48}, {0, 0, 32, 48}}));

    cv::Mat picture = pattern(96, 48);
    ASSERT_TRUE(rig.apply({rig.write("current.bmp", picture), WallpaperMode::Tile, false, 2}));
    // The primary starts at x = 32, so root x = 32 gives (32 + 64) % 96 = 0, the picture's first
    // column. The left monitor, x = 0 to 31, shows picture columns 64 to 95, the wrapped end.
    EXPECT_EQ(mismatches(rig.server.captureRoot(), [&](int x, int y) { return rgb(picture, (x + 64) % 96, y); }), 0);
}

// A composite as composed, its corner left of the primary's (originX -32):
// its first pixel lands on the root's corner, so each monitor shows its part.
TEST(X11RootBackend, CompositeFromTheDesktopsCorner) {
    X11Rig rig(96, 48);
    ASSERT_TRUE(rig.server.ok());
    ASSERT_TRUE(orbiscape::test::declareMonitors(rig.server.display(), {{32, 0, 64, 48}, {0, 0, 32, 48}}));
    cv::Mat picture = pattern(96, 48);
    // An origin 32 left of the primary's corner at x = 32 puts the picture's first pixel at root x
    // = 0, so every root pixel equals the picture pixel at the same place.
    ASSERT_TRUE(rig.apply({rig.write("desktop-1.png", picture), WallpaperMode::Tile, false, 2, -32, 0}));
    EXPECT_EQ(mismatches(rig.server.captureRoot(), [&](int x, int y) { return rgb(picture, x, y); }), 0);
}

// Monitors side by side can make a composite wider than any texture; it is
// still our own picture, and shown.
TEST(X11RootBackend, CompositeWiderThanATexture) {
    X11Rig rig(64, 8);
    ASSERT_TRUE(rig.server.ok());
    // kMaxImageWidth + 64 columns, more than the limit, yet apply must succeed; the 64-wide root
    // shows the first 64.
    cv::Mat picture = pattern(int(kMaxImageWidth) + 64, 8);
    ASSERT_TRUE(rig.apply({rig.write("desktop-1.png", picture), WallpaperMode::Tile, false, 1}));
    EXPECT_EQ(mismatches(rig.server.captureRoot(), [&](int x, int y) { return rgb(picture, x, y); }), 0);
}

TEST(X11RootBackend, RemovingLeavesABlackRootAndNoProperties) {
    X11Rig rig(32, 24);
    ASSERT_TRUE(rig.server.ok());
    ASSERT_TRUE(rig.apply({rig.write("current.bmp", pattern(32, 24)), WallpaperMode::Tile, false, 1}));
    unsigned long pixmap = rootProperty(rig.server, "_XROOTPMAP_ID");
    // NoPicture with an empty path must clear the root to black, remove both properties and free
    // the old pixmap.
    ASSERT_TRUE(rig.apply({"", WallpaperMode::NoPicture, true, 1}));
    EXPECT_EQ(mismatches(rig.server.captureRoot(), [](int, int) { return cv::Vec3b(0, 0, 0); }), 0);
    EXPECT_EQ(rootProperty(rig.server, "_XROOTPMAP_ID"), 0u);
    EXPECT_EQ(rootProperty(rig.server, "ESETROOT_PMAP_ID"), 0u);
    EXPECT_FALSE(pixmapExists(rig.server, pixmap));
}

TEST(X11RootBackend, UnreadablePictureOrNoDisplayFailsWithOneLine) {
    X11Rig rig(32, 24);
    ASSERT_TRUE(rig.server.ok());
    const std::string garbage = (rig.dir.path() / "garbage.bmp").string();
    test::writeFile(garbage, "BM this is not a bitmap");
    EXPECT_FALSE(rig.apply({garbage, WallpaperMode::Tile, false, 1}));
    EXPECT_FALSE(rig.apply({(rig.dir.path() / "missing.bmp").string(), WallpaperMode::Tile, false, 1}));
    {
        // DISPLAY is unset only inside this block; the ScopedEnv puts it back when the block ends.
        test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
        EXPECT_FALSE(rig.apply({garbage, WallpaperMode::Tile, false, 1}));
    }
    auto lines = rig.log.lines();
    // Each of the three failures logs exactly one line, in call order. The third names the missing
    // DISPLAY, not the unreadable file it was also given.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("X11 root window: cannot read " + garbage), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("missing.bmp"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("DISPLAY is not set"), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace orbiscape
