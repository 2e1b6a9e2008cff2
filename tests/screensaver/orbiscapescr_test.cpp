// The screensaver program under a private Xvfb with Mesa's GLX: where it
// draws, how it ends, and its failures.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <thread>

#include "renderer/render_params.h"
#include "settings/app_settings.h"
#include "small_images.h"
#include "support/background_program.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

using orbiscape::AppSettings;
using orbiscape::test::BackgroundProgram;
using orbiscape::test::binPath;
using orbiscape::test::countOf;
using orbiscape::test::XdgSandbox;
using orbiscape::test::Xvfb;

namespace {

// Enables GLX and RANDR on the private Xvfb; the no-GLX case instead starts the server with
// "-extension GLX" to see the startup failure.
const std::vector<std::string> kGlxArgs = {"+extension", "GLX", "+extension", "RANDR"};

// Formats an id as 0x-prefixed lowercase hex, e.g. 4194311 becomes "0x400007", a form
// parseWindowId accepts for both the option and the environment variable.
std::string hexId(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// A client of the test's own on the server: makes windows, moves the pointer.
struct XClient {
    // display stays null if the server cannot be reached; the destructor checks for that before
    // closing.
    explicit XClient(const Xvfb& x) : display(XOpenDisplay(x.display().c_str())) {}
    ~XClient() {
        if (display) XCloseDisplay(display);
    }
    Window root() const { return DefaultRootWindow(display); }
    // Creates a black, borderless window at the root's origin, maps it and syncs, so it exists on
    // the server before its id is handed to the screensaver.
    Window makeWindow(int width, int height) {
        const int screen = DefaultScreen(display);
        Window w = XCreateSimpleWindow(display, root(), 0, 0, width, height, 0, BlackPixel(display, screen),
                                       BlackPixel(display, screen));
        XMapWindow(display, w);
        XSync(display, False);
        return w;
    }
    // A window in a visual GL can draw on only single-buffered.
    Window makeSingleBufferedWindow(int width, int height) {
        // Walks the default screen's visuals for one that supports GL and RGBA, is TrueColor and
        // is not double-buffered; doubled starts at 1 so a visual whose query fails is skipped,
        // and 0 is returned when none fits.
        XVisualInfo templ{};
        templ.screen = DefaultScreen(display);
        int n = 0;
        XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask, &templ, &n);
        Window w = 0;
        for (int i = 0; i < n && !w; ++i) {
            int gl = 0, rgba = 0, doubled = 1;
            glXGetConfig(display, &list[i], GLX_USE_GL, &gl);
            glXGetConfig(display, &list[i], GLX_RGBA, &rgba);
            glXGetConfig(display, &list[i], GLX_DOUBLEBUFFER, &doubled);
            if (!gl || !rgba || doubled || list[i].c_class != TrueColor) continue;
            XSetWindowAttributes set{};
            // A window in a visual other than its parent's needs its own colormap and an explicit
            // border pixel, or X rejects the creation with BadMatch.
            set.colormap = XCreateColormap(display, root(), list[i].visual, AllocNone);
            set.border_pixel = 0;
            w = XCreateWindow(display, root(), 0, 0, width, height, 0, list[i].depth, InputOutput, list[i].visual,
                              CWColormap | CWBorderPixel, &set);
        }
        if (list) XFree(list);
        if (w) XMapWindow(display, w);
        XSync(display, False);
        return w;
    }
    // Direct children of parent in stacking order, or an empty list if the query fails; the
    // server's list is freed after copying.
    std::vector<Window> children(Window parent) {
        Window r, p, *kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(display, parent, &r, &p, &kids, &n)) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }
    // Fills x and y with the pointer position relative to the root window; the other outputs are
    // discarded.
    void pointer(int& x, int& y) {
        Window r, c;
        int wx, wy;
        unsigned int mask;
        XQueryPointer(display, root(), &r, &c, &x, &y, &wx, &wy, &mask);
    }
    // Absolute move in root coordinates, synced so the motion reaches the server before the caller
    // goes on.
    void movePointerTo(int x, int y) {
        XWarpPointer(display, None, root(), 0, 0, 0, 0, x, y);
        XSync(display, False);
    }
    // The top-level window the screensaver made for itself.
    Window findNamed(const char* name) {
        // Only direct children of the root are searched, by the name XFetchName returns; with
        // several matches the last in the list wins, and 0 means none.
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(display, root(), &r, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i) {
                char* title = nullptr;
                if (XFetchName(display, children[i], &title) && title) {
                    if (std::string(title) == name) found = children[i];
                    XFree(title);
                }
            }
            if (children) XFree(children);
        }
        return found;
    }
    Display* display;
};

// Pulls the first number from each "avgFPS: N Ams Bms" line of the log; the regex is built once
// and allows a negative N, which FrameCapHoldsTheFrameRate then rejects.
std::vector<int> loggedFps(const std::string& err) {
    std::vector<int> fps;
    static const std::regex line("avgFPS: (-?[0-9]+) [0-9]+ms [0-9]+ms");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
        fps.push_back(std::stoi((*it)[1]));
    return fps;
}

// Counts newlines, so a message ending in one newline counts as one line and a message without a
// trailing newline as none.
int lineCount(const std::string& text) { return countOf(text, "\n"); }

}  // namespace

// The screensaver is given a window it did not create, must draw the globe into it and log its
// settings, and must exit with status 0 once that window is destroyed.
TEST(Orbiscapescr, DrawsIntoTheGivenWindowAndEndsWhenItIsDestroyed) {
    // Both ways of naming the window: the option, and xscreensaver's variable
    // (which wins over the --root xscreensaver passes along).
    for (bool viaEnvironment : {false, true}) {
        SCOPED_TRACE(viaEnvironment ? "XSCREENSAVER_WINDOW" : "-window-id");
        XdgSandbox sandbox;
        AppSettings settings = AppSettings::defaults();
        // Turned off here, yet the log below must still read "spherical: 1".
        settings.Spherical = 0;  // the screensaver shows the globe all the same
        settings.Clouds = 0;
        settings.CenterOn = orbiscape::kCenterNoon;  // lit in the middle at any hour
        // Where no `Images` is stored yet, the images shipped beside the program.
        if (viaEnvironment) settings.Images = orbiscape::test::smallImagesFolder();
        ASSERT_TRUE(settings.Save());

        Xvfb x(320, 240, 24, kGlxArgs);
        ASSERT_TRUE(x.ok());
        XClient client(x);
        const Window window = client.makeWindow(160, 120);
        std::vector<std::string> argv = {binPath("orbiscapescr")};
        std::vector<std::string> env = {x.displayEnv(), "ORBISCAPE_DEBUG=2"};
        if (viaEnvironment) {
            argv.push_back("--root");
            env.push_back("XSCREENSAVER_WINDOW=" + hexId(window));
        } else {
            argv.insert(argv.end(), {"-window-id", std::to_string(window)});
            // An empty value counts as unset, so in this case only the option names the window.
            env.push_back("XSCREENSAVER_WINDOW=");
        }
        BackgroundProgram scr(argv, env);
        ASSERT_TRUE(scr.waitForText("Init done.")) << scr.err();
        // Once twenty frames are in the window the pace is logged every frame.
        ASSERT_TRUE(scr.waitForText("avgFPS", 3)) << scr.err();

        const std::string err = scr.err();
        const size_t init = err.find("Initializing context...");
        ASSERT_NE(init, std::string::npos);
        // The context setup is logged before "Init done."; the wait above guarantees both texts
        // are present.
        EXPECT_LT(init, err.find("Init done."));
        EXPECT_NE(err.find("spherical: 1 antialias: 0"), std::string::npos) << err;
        EXPECT_NE(err.find("cloudfactor: 0"), std::string::npos) << err;
        EXPECT_NE(err.find("clouds: 0 "), std::string::npos) << err;
        // Follows the Images choice made above: the test folder when it was stored,
        // ORBISCAPE_IMAGES_DIR otherwise.
        const std::string images = viaEnvironment ? orbiscape::test::smallImagesFolder() : ORBISCAPE_IMAGES_DIR;
        EXPECT_NE(err.find("day: " + images + "/world.topo."), std::string::npos) << err;
        EXPECT_EQ(err.find("FATAL ERROR"), std::string::npos) << err;
        // The globe is in the middle of the window (which sits at the origin).
        const cv::Mat screen = x.captureRoot();
        ASSERT_FALSE(screen.empty());
        // The window is 160x120 at the origin, so this 10x10 square spans 75..84 by 55..64 around
        // its centre (80, 60); a summed channel mean above 90 means lit globe rather than black
        // space.
        const cv::Scalar middle = cv::mean(screen(cv::Rect(75, 55, 10, 10)));
        EXPECT_GT(middle[0] + middle[1] + middle[2], 90.0);
        EXPECT_EQ(err.find("Error:"), std::string::npos) << err;

        // Destroying the window is what stops the program here; it must notice and exit with
        // status 0 within 20 seconds.
        XDestroyWindow(client.display, window);
        XSync(client.display, False);
        EXPECT_EQ(scr.waitExit(20), 0) << scr.err();
    }
}

// The given window's visual cannot double-buffer, so the program is expected to create exactly one
// child covering it at (0, 0) with the full 120x90 size, mapped, in a double-buffered GL visual.
TEST(Orbiscapescr, AWindowGlCannotDoubleBufferGetsAChildThatCovers) {
    XdgSandbox sandbox;
    AppSettings settings = AppSettings::defaults();
    settings.Images = orbiscape::test::smallImagesFolder();
    ASSERT_TRUE(settings.Save());
    Xvfb x(200, 150, 24, kGlxArgs);
    ASSERT_TRUE(x.ok());
    XClient client(x);
    const Window window = client.makeSingleBufferedWindow(120, 90);
    // Fails with this message, instead of testing a window of the wrong kind, when the server
    // offers no such visual.
    ASSERT_NE(window, 0u) << "this server offers no single-buffered GL visual";
    BackgroundProgram scr({binPath("orbiscapescr"), "-window-id", hexId(window)},
                          {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2"});
    // Two logged rates mean frames are flowing, so the child already exists when the tree is
    // queried.
    ASSERT_TRUE(scr.waitForText("avgFPS", 2)) << scr.err();

    const auto kids = client.children(window);
    ASSERT_EQ(kids.size(), 1u);
    XWindowAttributes attrs{};
    XGetWindowAttributes(client.display, kids[0], &attrs);
    EXPECT_EQ(attrs.x, 0);
    EXPECT_EQ(attrs.y, 0);
    EXPECT_EQ(attrs.width, 120);
    EXPECT_EQ(attrs.height, 90);
    EXPECT_EQ(attrs.map_state, IsViewable);
    // Looks up the child's visual by id so GLX can be asked whether it is double-buffered.
    XVisualInfo templ{};
    templ.visualid = XVisualIDFromVisual(attrs.visual);
    int n = 0;
    XVisualInfo* vi = XGetVisualInfo(client.display, VisualIDMask, &templ, &n);
    ASSERT_EQ(n, 1);
    int doubled = 0;
    glXGetConfig(client.display, vi, GLX_DOUBLEBUFFER, &doubled);
    XFree(vi);
    EXPECT_EQ(doubled, 1);

    XDestroyWindow(client.display, window);
    XSync(client.display, False);
    EXPECT_EQ(scr.waitExit(20), 0) << scr.err();
}

// xscreensaver and its preview destroy the window whenever they like, also in
// the middle of a frame: the screensaver must end cleanly at every moment.
TEST(Orbiscapescr, AWindowDestroyedAtAnyMomentEndsItCleanly) {
    XdgSandbox sandbox;
    AppSettings settings = AppSettings::defaults();
    settings.Images = orbiscape::test::smallImagesFolder();
    settings.Clouds = 0;
    ASSERT_TRUE(settings.Save());
    Xvfb x(200, 150, 24, kGlxArgs);
    ASSERT_TRUE(x.ok());
    XClient client(x);
    // Twenty-four runs, each destroying the window 0, 7, 14 ... 161 ms after "Init done.", so the
    // destruction lands at different points of startup and drawing.
    for (int moment = 0; moment < 24; ++moment) {
        SCOPED_TRACE("destroyed " + std::to_string(moment * 7) + " ms after the first frames");
        const Window window = client.makeWindow(160, 120);
        BackgroundProgram scr({binPath("orbiscapescr"), "-window-id", hexId(window)},
                              {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2"});
        ASSERT_TRUE(scr.waitForText("Init done.")) << scr.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment * 7));
        XDestroyWindow(client.display, window);
        XSync(client.display, False);
        // An empty optional does not compare equal to 0, so any result other than a status of 0
        // fails.
        const std::optional<int> status = scr.waitExit(20);
        ASSERT_EQ(status, 0) << scr.err();
    }
}

// Bad ids exit with status 2 and exactly one line; 0x1ffff00 is within the accepted range, so it
// parses and is refused as "no such window", while "window" already fails parsing.
TEST(Orbiscapescr, AWindowIdThatDoesNotExistIsOneLineAndStatus2) {
    Xvfb x(160, 120, 24, kGlxArgs);
    ASSERT_TRUE(x.ok());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {{"-window-id", "0x1ffff00"}, {}, "no such window: 0x1ffff00"},
        {{"-window-id", "window"}, {}, "bad window id: window"},
        {{}, {"XSCREENSAVER_WINDOW=0x1ffff00"}, "no such window: 0x1ffff00"},
        {{"--bogus"}, {}, "unknown option"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {binPath("orbiscapescr")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = {x.displayEnv(), "XSCREENSAVER_WINDOW="};
        env.insert(env.end(), c.env.begin(), c.env.end());
        BackgroundProgram scr(argv, env);
        EXPECT_EQ(scr.waitExit(20), 2) << c.says;
        const std::string err = scr.err();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(lineCount(err), 1) << err;
    }
}

TEST(Orbiscapescr, NoDisplayOrNoGlxIsOneLineAndStatus1) {
    {
        // An empty DISPLAY leaves no server to open; the program must print one line and exit with
        // status 1.
        BackgroundProgram scr({binPath("orbiscapescr"), "-root"}, {"DISPLAY=", "XSCREENSAVER_WINDOW="});
        EXPECT_EQ(scr.waitExit(20), 1);
        EXPECT_NE(scr.err().find("cannot open the X display"), std::string::npos) << scr.err();
        EXPECT_EQ(lineCount(scr.err()), 1) << scr.err();
    }
    {
        // The server runs with GLX removed, so the display opens but GL cannot, again giving one
        // line and status 1.
        Xvfb x(160, 120, 24, {"-extension", "GLX"});
        ASSERT_TRUE(x.ok());
        BackgroundProgram scr({binPath("orbiscapescr"), "-root"}, {x.displayEnv(), "XSCREENSAVER_WINDOW="});
        EXPECT_EQ(scr.waitExit(20), 1);
        EXPECT_NE(scr.err().find("no GLX"), std::string::npos) << scr.err();
        EXPECT_EQ(lineCount(scr.err()), 1) << scr.err();
    }
}

TEST(Orbiscapescr, ConfigurationRequestShowsNothing) {
    // No display at all: anything that tried to show a window would fail.
    for (const char* arg : {"/c", "/c:1234", "-config"}) {
        // Each configuration form must exit with status 0 and leave stderr empty.
        BackgroundProgram scr({binPath("orbiscapescr"), arg}, {"DISPLAY=", "XSCREENSAVER_WINDOW="});
        EXPECT_EQ(scr.waitExit(20), 0) << arg;
        EXPECT_EQ(scr.err(), "") << arg;
    }
}

TEST(Orbiscapescr, OwnFullScreenWindowEndsOnInputButNotOnAJitter) {
    enum class Input { Motion, Key, Button };
    // No window is named, so the program makes its own; each input type is then checked for ending
    // it.
    for (Input input : {Input::Motion, Input::Key, Input::Button}) {
        SCOPED_TRACE(static_cast<int>(input));
        XdgSandbox sandbox;
        AppSettings settings = AppSettings::defaults();
        settings.Images = orbiscape::test::smallImagesFolder();
        ASSERT_TRUE(settings.Save());
        Xvfb x(200, 150, 24, kGlxArgs);
        ASSERT_TRUE(x.ok());
        XClient client(x);
        BackgroundProgram scr({binPath("orbiscapescr")}, {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2"});
        ASSERT_TRUE(scr.waitForText("avgFPS", 1)) << scr.err();

        // The program's own window is found by its name among the root's children and must cover
        // the 200x150 screen, be mapped and bypass the window manager through override_redirect.
        const Window own = client.findNamed("Orbiscape");
        ASSERT_NE(own, 0u);
        XWindowAttributes attrs{};
        XGetWindowAttributes(client.display, own, &attrs);
        EXPECT_EQ(attrs.width, 200);
        EXPECT_EQ(attrs.height, 150);
        EXPECT_TRUE(attrs.override_redirect);
        EXPECT_EQ(attrs.map_state, IsViewable);

        int px = 0, py = 0;
        client.pointer(px, py);
        if (input == Input::Motion) {
            // A hand resting on the mouse: a few pixels do not end it. Later
            // frames show the motion was read.
            client.movePointerTo(px + 3, py - 2);
            // Five more rate lines beyond the current count give the program frames in which to
            // read the small move before running() is checked.
            const int seen = countOf(scr.err(), "avgFPS");
            ASSERT_TRUE(scr.waitForText("avgFPS", seen + 5)) << scr.err();
            EXPECT_TRUE(scr.running());
            client.movePointerTo(px + 40, py);
        } else {
            // A synthetic event sent straight to the window; XKeyEvent and XButtonEvent share
            // their leading fields, so filling xkey sets root, position and same_screen for the
            // button press too.
            XEvent event{};
            event.type = input == Input::Key ? KeyPress : ButtonPress;
            event.xany.window = own;
            event.xkey.root = client.root();
            event.xkey.x = event.xkey.x_root = px;
            event.xkey.y = event.xkey.y_root = py;
            event.xkey.same_screen = True;
            if (input == Input::Key) {
                event.xkey.keycode = XKeysymToKeycode(client.display, XStringToKeysym("space"));
            } else {
                event.xbutton.button = Button1;
            }
            // propagate is True and the mask matches the event type, so the event goes to
            // whichever client selected key or button presses on the window.
            XSendEvent(client.display, own, True, input == Input::Key ? KeyPressMask : ButtonPressMask, &event);
            XSync(client.display, False);
        }
        EXPECT_EQ(scr.waitExit(20), 0) << scr.err();
        // It leaves no window behind.
        EXPECT_EQ(client.findNamed("Orbiscape"), 0u);
    }
}

// With FrameCap 25, each of at least five logged average rates must be positive and no more than
// 25.
TEST(Orbiscapescr, FrameCapHoldsTheFrameRate) {
    XdgSandbox sandbox;
    AppSettings settings = AppSettings::defaults();
    settings.FrameCap = 25;
    settings.Images = orbiscape::test::smallImagesFolder();
    ASSERT_TRUE(settings.Save());
    Xvfb x(160, 120, 24, kGlxArgs);
    ASSERT_TRUE(x.ok());
    BackgroundProgram scr({binPath("orbiscapescr"), "-root"},
                          {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2"});
    ASSERT_TRUE(scr.waitForText("avgFPS", 5)) << scr.err();
    const auto fps = loggedFps(scr.err());
    ASSERT_GE(fps.size(), 5u);
    for (int f : fps) {
        EXPECT_LE(f, 25);
        EXPECT_GT(f, 0);
    }
}
