// Monitor rectangles: comparison, bounds, the layout string, the environment
// override, XRandR enumeration on a real Xvfb server and the output list of a
// real headless sway.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/desktop/session_monitors.h"
#include "platform/display/monitors.h"
#include "support/headless_sway.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

// Xlib last: its macros clash with GoogleTest names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace orbiscape {
namespace {

// Rectangles are given as left, top, right and bottom edges, not as a size: kLeft is 1280 by 1024
// and ends at x 0, where kPrimary begins.
const MonitorRect kPrimary{0, 0, 1920, 1080};
const MonitorRect kLeft{-1280, 0, 0, 1024};

// SameMonitors compares in list order and by exact edges. The last case has the same two sizes
// side by side, only shifted, and still counts as different.
TEST(SameMonitors, Cases) {
    struct Case {
        MonitorList a, b;
        bool same;
    } cases[] = {
        {{}, {}, true},
        {{kPrimary}, {kPrimary}, true},
        {{kPrimary, kLeft}, {kPrimary, kLeft}, true},
        {{kPrimary, kLeft}, {kLeft, kPrimary}, false},  // same monitors, other order
        {{kPrimary}, {kPrimary, kLeft}, false},
        {{kPrimary}, {{0, 0, 1920, 1081}}, false},
        {{kPrimary}, {{1, 0, 1920, 1080}}, false},
        // swapping the primary moves every rectangle
        {{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, {{-1920, 0, 0, 1080}, {0, 0, 1280, 1024}}, false},
    };
    // Each pair is checked both ways round, so the comparison must give the same answer whichever
    // list comes first.
    for (const auto& c : cases) {
        EXPECT_EQ(SameMonitors(c.a, c.b), c.same) << formatMonitorLayout(c.a) << " vs " << formatMonitorLayout(c.b);
        EXPECT_EQ(SameMonitors(c.b, c.a), c.same);
    }
}

// Bounds grows a rectangle that starts at {0, 0, 0, 0}. For kPrimary plus kLeft: left is min(0,
// -1280) = -1280, right is max(1920, 0) = 1920, and bottom is max(1080, 1024) = 1080.
TEST(Bounds, Cases) {
    struct Case {
        MonitorList list;
        MonitorRect bounds;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{kPrimary}, {0, 0, 1920, 1080}},
        {{kPrimary, kLeft}, {-1280, 0, 1920, 1080}},
        {{kPrimary, {0, -768, 1024, 0}}, {0, -768, 1920, 1080}},
        // the zero start keeps the origin inside even when no monitor covers it
        {{{100, 50, 300, 250}}, {0, 0, 300, 250}},
        {{{-500, -400, -100, -200}}, {-500, -400, 0, 0}},
    };
    for (const auto& c : cases) {
        MonitorRect b = Bounds(c.list);
        // The edges are printed one by one because a failing MonitorRect would otherwise print as
        // raw bytes.
        EXPECT_EQ(b, c.bounds) << formatMonitorLayout(c.list) << " gave " << b.left << "," << b.top << " " << b.right
                               << "," << b.bottom;
    }
}

// The format is WIDTHxHEIGHT+X+Y with an optional :name, joined by commas; the x may be upper
// case. An offset may be written -1280 or +-1280, which mean the same. The right edge is x plus
// width: "1280x1024+1920+0" gives right 3200.
TEST(MonitorLayoutString, ParsesGoodLayouts) {
    struct Case {
        const char* text;
        MonitorList list;
    } cases[] = {
        {"1920x1080+0+0", {kPrimary}},
        {"1920x1080+0+0,1280x1024+1920+0", {kPrimary, {1920, 0, 3200, 1024}}},
        {"1920x1080+0+0,1280x1024-1280+0", {kPrimary, kLeft}},
        {"1920x1080+0+0,1280x1024+-1280+0", {kPrimary, kLeft}},
        {"1024X768+0-768", {{0, -768, 1024, 0}}},
        {"1280x720+0+0:HEADLESS-1,1024x768+1280+0:DP_2.a",
         {{0, 0, 1280, 720, "HEADLESS-1"}, {1280, 0, 2304, 768, "DP_2.a"}}},
        // the largest monitor and the widest arrangement a picture holds
        {"16384x100+0+0,16384x100+16384+0", {{0, 0, 16384, 100}, {16384, 0, 32768, 100}}},
        // names are data: any other byte is written %XX
        {"64x48+0+0:%3A0.0,64x48+64+0:Left%3aHalf,64x48+128+0:Right%20Half",
         {{0, 0, 64, 48, ":0.0"}, {64, 0, 128, 48, "Left:Half"}, {128, 0, 192, 48, "Right Half"}}},
        {"1x1+0+0:%25%2C%0A%C3%A9", {{0, 0, 1, 1, "%,\n\xC3\xA9"}}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto parsed = parseMonitorLayout(c.text, &error);
        ASSERT_TRUE(parsed) << c.text << ": " << error;
        EXPECT_EQ(*parsed, c.list) << c.text;
        // Formatting a parsed list and parsing it again must give back the same list, so the
        // formatter must escape whatever the parser would unescape.
        EXPECT_EQ(parseMonitorLayout(formatMonitorLayout(*parsed)), parsed) << "round trip of " << c.text;
    }
}

// Whatever a display calls its outputs, the layout string carries the names
// through unchanged and never splits on them.
TEST(MonitorLayoutString, AnyNameSurvivesTheRoundTrip) {
    std::string everyByte;
    // Every byte value except zero goes into one name; "%00" is rejected below, so a NUL cannot
    // appear in a name.
    for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
    const MonitorList list = {{0, 0, 64, 48, ":0.0"},
                              {64, 0, 128, 48, "Left:Half"},
                              {128, 0, 192, 48, "Right Half"},
                              {192, 0, 256, 48, "a,b=c"},
                              {256, 0, 320, 48, everyByte}};
    const std::string text = formatMonitorLayout(list);
    // There are five monitors, so exactly four separating commas. Commas inside "a,b=c" and inside
    // everyByte must come out escaped, and no space may survive unescaped.
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 4) << text;
    std::string error;
    const auto parsed = parseMonitorLayout(text, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(*parsed, list);
}

// Rejected inputs include: a missing offset; empty entries at either end; a zero or negative size;
// stray or doubled signs; spaces; offsets too large for the number type; an empty name; a raw
// space, slash or colon in a name; a broken or NUL escape; and a width over 16384. The third from
// last spans x -1 to 32768, one pixel wider than the widest arrangement accepted above.
TEST(MonitorLayoutString, RejectsBadLayouts) {
    for (const char* text : {"",
                             "1920x1080",
                             "1920x1080+0",
                             "1920x1080+0+0,",
                             ",1920x1080+0+0",
                             "0x1080+0+0",
                             "1920x0+0+0",
                             "-1920x1080+0+0",
                             "1920*1080+0+0",
                             "1920x1080+0+0x",
                             "1920x1080++0+0",
                             "1920x1080+ 0+0",
                             "abc",
                             "1920x1080+0+0;1x1+0+0",
                             "99999999999x1+0+0",
                             "1920x1080+99999999999+0",
                             "1920x1080+0+0 ",
                             "1x1+0+0:",
                             "1x1+0+0:a b",
                             "1x1+0+0:a/b",
                             "1x1+0+0:a:b",
                             "1x1+0+0:%",
                             "1x1+0+0:a%4",
                             "1x1+0+0:%G0",
                             "1x1+0+0:%00",
                             ":A",
                             "100000x100000+0+0",
                             "16385x100+0+0",
                             "16384x100+0+0,16384x100+16384+0,1x1-1+0",
                             "16384x16384+0+0,16384x16384+0+16384"}) {
        std::string error;
        // Every rejection must explain itself, and each message names the monitor layout, so a
        // caller can pass it on as it is.
        EXPECT_FALSE(parseMonitorLayout(text, &error)) << "'" << text << "'";
        EXPECT_NE(error.find("monitor layout"), std::string::npos) << error;
    }
    // A huge layout is named by its start alone.
    std::string error;
    // A 120 KiB layout full of broken escapes must give an error under 300 bytes that quotes only
    // the start of the text and reports its length.
    EXPECT_FALSE(parseMonitorLayout("1x1+0+0:" + std::string(120 * 1024, '%'), &error));
    EXPECT_LT(error.size(), 300u);
    EXPECT_NE(error.find("bytes)"), std::string::npos) << error;
}

// Outputs with their own scales: device-pixel rectangles that touch where the
// logical ones touch, never overlap, and keep the primary at the origin.
TEST(PlaceInDevicePixels, MixedScales) {
    // Each LogicalOutput is a name, a logical x, y, width and height, then its size in device
    // pixels. A primary of -1 means none is marked.
    struct Case {
        const char* name;
        std::vector<LogicalOutput> outputs;
        int primary;
        // In "scale 2 left of the primary", L ends at logical x 0 and is 2560 device pixels wide,
        // so it is placed at -2560..0. In "a gap stays a gap", B starts 100 logical pixels after A
        // and lands 100 device pixels after A's right edge, at 2100.
        MonitorList placed;
    } cases[] = {
        {"two at scale 1",
         {{"A", 0, 0, 1280, 720, 1280, 720}, {"B", 1280, 0, 1024, 768, 1024, 768}},
         -1,
         {{0, 0, 1280, 720, "A"}, {1280, 0, 2304, 768, "B"}}},
        {"scale 2 beside scale 1",
         {{"A", 0, 0, 1280, 720, 2560, 1440}, {"B", 1280, 0, 1024, 768, 1024, 768}},
         -1,
         {{0, 0, 2560, 1440, "A"}, {2560, 0, 3584, 768, "B"}}},
        {"scale 2 right of the primary",
         {{"A", 0, 0, 1920, 1080, 1920, 1080}, {"B", 1920, 0, 1280, 720, 2560, 1440}},
         0,
         {{0, 0, 1920, 1080, "A"}, {1920, 0, 4480, 1440, "B"}}},
        {"scale 2 left of the primary",
         {{"P", 0, 0, 1920, 1080, 1920, 1080}, {"L", -1280, 0, 1280, 720, 2560, 1440}},
         0,
         {{0, 0, 1920, 1080, "P"}, {-2560, 0, 0, 1440, "L"}}},
        {"scale 1.5 above the primary",
         {{"P", 0, 0, 1920, 1080, 1920, 1080}, {"T", 0, -720, 1280, 720, 1920, 1080}},
         0,
         {{0, 0, 1920, 1080, "P"}, {0, -1080, 1920, 0, "T"}}},
        {"a gap stays a gap",
         {{"A", 0, 0, 1000, 500, 2000, 1000}, {"B", 1100, 0, 500, 500, 500, 500}},
         0,
         {{0, 0, 2000, 1000, "A"}, {2100, 0, 2600, 500, "B"}}},
        {"three in an L",
         {{"A", 0, 0, 1280, 720, 2560, 1440}, {"B", 1280, 0, 800, 600, 800, 600}, {"C", 0, 720, 1600, 900, 1600, 900}},
         -1,
         {{0, 0, 2560, 1440, "A"}, {2560, 0, 3360, 600, "B"}, {0, 1440, 1600, 2340, "C"}}},
        {"no output at the origin: the first", {{"A", 100, 100, 640, 480, 640, 480}}, -1, {{0, 0, 640, 480, "A"}}},
    };
    for (const auto& c : cases) {
        const MonitorList placed = placeInDevicePixels(c.outputs, c.primary);
        EXPECT_EQ(placed, c.placed) << c.name << ": " << formatMonitorLayout(placed);
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const MonitorRect &a = placed[i], &b = placed[j];
                // Two rectangles are apart when one ends at or before the other begins on either
                // axis, so outputs that share an edge do not count as overlapping.
                const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
                EXPECT_TRUE(apart) << c.name << ": " << a.name << " and " << b.name << " overlap";
            }
    }
}

// What `swaymsg -t get_outputs -r` says (trimmed): a scale-2 output, a
// rotated one, and a disabled one that is left out.
TEST(ParseSwayOutputs, DevicePixelsFromModes) {
    // In sway's JSON, rect is the logical rectangle and current_mode gives device pixels.
    // HEADLESS-2 is turned by 90, so its 1024x768 mode stands as 768 wide and 1024 high. It is
    // placed after HEADLESS-1's 2560 device pixels, which gives a right edge of 2560 + 768 = 3328.
    const std::string json = R"([
      {"name": "HEADLESS-1", "active": true, "scale": 2.0, "transform": "normal",
       "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
       "current_mode": {"width": 2560, "height": 1440, "refresh": 60000}},
      {"name": "HEADLESS-2", "active": true, "scale": 1.0, "transform": "90",
       "rect": {"x": 1280, "y": 0, "width": 768, "height": 1024},
       "current_mode": {"width": 1024, "height": 768, "refresh": 60000}},
      {"name": "DP-3", "active": false, "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}
    ])";
    EXPECT_EQ(parseSwayOutputs(json),
              (MonitorList{{0, 0, 2560, 1440, "HEADLESS-1"}, {2560, 0, 3328, 1024, "HEADLESS-2"}}));
    // Empty output, or a reply that is not an array of outputs, gives an empty list rather than an
    // error.
    EXPECT_TRUE(parseSwayOutputs("").empty());
    EXPECT_TRUE(parseSwayOutputs("{\"error\": 1}").empty());
}

TEST(EnumerateMonitors, TakesTheEnvironmentLayoutFirst) {
    // The environment lists the left monitor first, and the result keeps that order.
    test::ScopedEnv layout("ORBISCAPE_MONITORS", "1280x1024-1280+0,1920x1080+0+0");
    test::ScopedEnv display("DISPLAY", std::nullopt);
    // The list starts with three entries so the test shows it is replaced, not appended to.
    MonitorList list = {kPrimary, kPrimary, kPrimary};
    ASSERT_TRUE(EnumerateMonitors(list));
    EXPECT_EQ(list, (MonitorList{kLeft, kPrimary}));
}

// A layout that does not parse is not passed over for another source: the call fails, the list is
// emptied, and one log line names the variable.
TEST(EnumerateMonitors, MalformedEnvironmentLayoutIsLoggedAndGivesNothing) {
    test::ScopedEnv layout("ORBISCAPE_MONITORS", "big");
    test::LogCapture log;
    MonitorList list = {kPrimary};
    EXPECT_FALSE(EnumerateMonitors(list));
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("ORBISCAPE_MONITORS"), std::string::npos) << log.lines()[0];
}

// With no layout variable and no X display, the call fails and clears what the list held before.
TEST(EnumerateMonitors, NoDisplayAndNoLayoutGivesNothing) {
    test::ScopedEnv layout("ORBISCAPE_MONITORS", std::nullopt);
    test::ScopedEnv display("DISPLAY", std::nullopt);
    MonitorList list = {kPrimary};
    EXPECT_FALSE(EnumerateMonitors(list));
    EXPECT_TRUE(list.empty());
}

// The compositor's own list, as a Wayland session without XWayland has it:
// no DISPLAY, and no SWAYSOCK either, so nothing sway-specific is asked.
TEST(EnumerateMonitors, WaylandOutputsInDevicePixels) {
    test::HeadlessSway sway;
    if (!sway.ok()) GTEST_SKIP() << sway.why();
    // The value that apply() returns is held in a named variable, so it lasts through every case
    // below.
    const auto session = sway.apply();
    test::ScopedEnv swaySocket("SWAYSOCK", std::nullopt);
    test::ScopedEnv display("DISPLAY", std::nullopt);
    test::ScopedEnv layout("ORBISCAPE_MONITORS", std::nullopt);
    struct Case {
        const char* name;
        std::vector<test::SwayOutput> outputs;
        const char* transform;  // of HEADLESS-2
        // In the expected strings, each output's first two numbers come back as its device size.
        // HEADLESS-2's offset is scaled by the output to its left: logical 1280 next to a scale-2
        // output becomes 2560, while next to a scale-1 output 1024 stays 1024.
        const char* expected;
    } cases[] = {
        {"a 2x output left of a 1x one",
         {{2560, 1440, 0, 0, 2}, {1024, 768, 1280, 0, 1}},
         "normal",
         "2560x1440+0+0:HEADLESS-1,1024x768+2560+0:HEADLESS-2"},
        {"a 2x output right of a 1x one, lower down",
         {{1024, 768, 0, 0, 1}, {1600, 1200, 1024, 100, 2}},
         "normal",
         "1024x768+0+0:HEADLESS-1,1600x1200+1024+100:HEADLESS-2"},
        {"a turned output below",
         {{1280, 720, 0, 0, 1}, {1024, 768, 0, 720, 1}},
         "90",
         "1280x720+0+0:HEADLESS-1,768x1024+0+720:HEADLESS-2"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sway.layout(c.outputs)) << c.name << "\n" << sway.log();
        // The transform is set after each layout, so the third case's 1024x768 output comes back
        // as 768x1024.
        ASSERT_TRUE(sway.msg({"output", "HEADLESS-2", "transform", c.transform})) << c.name;
        test::LogCapture log;
        MonitorList list;
        ASSERT_TRUE(EnumerateMonitors(list)) << c.name;
        EXPECT_EQ(formatMonitorLayout(list), c.expected) << c.name;
        // A successful enumeration must log nothing; a warning here would mean a fallback was
        // taken.
        EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines()[0];
    }
}

// A Wayland session's XWayland knows nothing of scales: the compositor's list
// wins over the X display's, except for X windows.
TEST(EnumerateMonitors, WaylandBeforeXWayland) {
    test::HeadlessSway sway;
    if (!sway.ok()) GTEST_SKIP() << sway.why();
    test::Xvfb server(800, 600);
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(sway.layout({{2560, 1440, 0, 0, 2}}));
    const auto session = sway.apply();
    test::ScopedEnv display("DISPLAY", server.display());
    test::ScopedEnv layout("ORBISCAPE_MONITORS", std::nullopt);
    MonitorList list;
    ASSERT_TRUE(EnumerateMonitors(list));
    // Sway's scale-2 output wins over the 800x600 X server that DISPLAY names.
    EXPECT_EQ(formatMonitorLayout(list), "2560x1440+0+0:HEADLESS-1");
    // What draws into an X window asks the X display, in its coordinates.
    ASSERT_TRUE(EnumerateXDisplayMonitors(list));
    EXPECT_EQ(formatMonitorLayout(list), "800x600+0+0:screen");
}

// A compositor that is gone: one warning, then the X display if there is one.
TEST(EnumerateMonitors, UnreachableCompositorFallsBackToX) {
    test::Xvfb server(800, 600);
    ASSERT_TRUE(server.ok());
    // WAYLAND_DISPLAY names a socket that does not exist and SWAYSOCK is unset, so no compositor
    // can answer and only X remains.
    test::ScopedEnv wayland("WAYLAND_DISPLAY", "/nonexistent/wayland-9");
    test::ScopedEnv swaySocket("SWAYSOCK", std::nullopt);
    test::ScopedEnv display("DISPLAY", server.display());
    test::ScopedEnv layout("ORBISCAPE_MONITORS", std::nullopt);
    test::LogCapture log;
    MonitorList list;
    ASSERT_TRUE(EnumerateMonitors(list));
    EXPECT_EQ(formatMonitorLayout(list), "800x600+0+0:screen");
    // Exactly one warning, which mentions Wayland, comes before the X result is used.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Wayland"), std::string::npos) << log.lines()[0];
}

TEST(EnumerateMonitors, XRandRScreenOfXvfb) {
    test::Xvfb server(800, 600);
    ASSERT_TRUE(server.ok());
    test::ScopedEnv layout("ORBISCAPE_MONITORS", std::nullopt);
    test::ScopedEnv display("DISPLAY", server.display());
    MonitorList list;
    ASSERT_TRUE(EnumerateMonitors(list));
    ASSERT_EQ(list.size(), 1u);
    // The expected rectangle borrows the reported name, so this line checks only the geometry; the
    // next line checks the name.
    EXPECT_EQ(list[0], (MonitorRect{0, 0, 800, 600, list[0].name}));
    EXPECT_EQ(list[0].name, "screen") << "Xvfb's one output";
}

// Two monitors declared on the server, the primary one on the right: the
// rectangles come back moved so that the primary's corner is the origin.
TEST(EnumerateMonitors, XRandRMonitorsAreRelativeToThePrimary) {
    // The screen is 1000 wide: LEFT covers x 0..400 and MAIN covers 400..1000.
    test::Xvfb server(1000, 600);
    ASSERT_TRUE(server.ok());
    Display* dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    Window root = DefaultRootWindow(dpy);
    // The server's one output becomes the primary monitor on the right; a
    // monitor without outputs sits left of it.
    XRRScreenResources* res = XRRGetScreenResources(dpy, root);
    ASSERT_TRUE(res && res->noutput >= 1);
    struct Declared {
        const char* name;
        int x, y, w, h;
        bool primary;
    } declared[] = {{"LEFT", 0, 0, 400, 300, false}, {"MAIN", 400, 0, 600, 600, true}};
    for (const auto& d : declared) {
        // XRRAllocateMonitor's second argument is the number of output slots. Only the primary
        // gets one, and it is filled with the server's first output below.
        XRRMonitorInfo* m = XRRAllocateMonitor(dpy, d.primary ? 1 : 0);
        m->name = XInternAtom(dpy, d.name, False);
        m->primary = d.primary;
        m->x = d.x;
        m->y = d.y;
        m->width = d.w;
        m->height = d.h;
        // A physical size in millimetres is required by the monitor record; a quarter of the pixel
        // size is used for it.
        m->mwidth = d.w / 4;
        m->mheight = d.h / 4;
        if (d.primary) m->outputs[0] = res->outputs[0];
        XRRSetMonitor(dpy, root, m);
        XRRFreeMonitors(m);
    }
    XRRFreeScreenResources(res);
    // XSync waits until the server has handled every XRRSetMonitor, so the enumeration below sees
    // both monitors.
    XSync(dpy, False);
    MonitorList list = enumerateX11Monitors(dpy);
    XCloseDisplay(dpy);
    ASSERT_EQ(list.size(), 2u) << formatMonitorLayout(list);
    // Subtracting MAIN's corner at x 400 moves LEFT to -400..0 and MAIN to 0..600.
    MonitorList expected = {{-400, 0, 0, 300, "LEFT"}, {0, 0, 600, 600, "MAIN"}};
    // The server reports monitors in its own order; compare as a set.
    if (list[0] != expected[0]) std::swap(expected[0], expected[1]);
    EXPECT_EQ(list, expected) << formatMonitorLayout(list);
    // Bounds spans both: -400 to 600 wide and 0 to 600 high.
    EXPECT_EQ(Bounds(list), (MonitorRect{-400, 0, 600, 600}));
}

// replaceIfChanged stores the list and returns true only when it differs from the stored one under
// SameMonitors, so a new order counts as a change.
TEST(CurrentMonitorLayout, ReplacesOnlyOnChange) {
    CurrentMonitorLayout layout;
    EXPECT_TRUE(layout.get().empty());
    EXPECT_TRUE(layout.replaceIfChanged({kPrimary}));
    EXPECT_FALSE(layout.replaceIfChanged({kPrimary}));
    EXPECT_TRUE(layout.replaceIfChanged({kPrimary, kLeft}));
    EXPECT_EQ(layout.get(), (MonitorList{kPrimary, kLeft}));
    EXPECT_TRUE(layout.replaceIfChanged({kLeft, kPrimary}));
    // set replaces the stored list without any comparison.
    layout.set({});
    EXPECT_TRUE(layout.get().empty());
}

}  // namespace
}  // namespace orbiscape
