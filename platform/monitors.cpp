/*
 * Builds the monitor list from one of two sources and shares it. A layout string such as
 * ORBISCAPE_MONITORS is split at commas into "WxH+X+Y" items, each becoming a rectangle with
 * exclusive right and bottom. The X path asks XRandR for active monitors and shifts them so the
 * primary starts at the origin. CurrentMonitorLayout keeps the chosen list behind its own mutex.
 */
#include "platform/monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace orbiscape {

bool SameMonitors(const MonitorList& a, const MonitorList& b) { return a == b; }

MonitorRect Bounds(const MonitorList& list) {
    // Starts at the empty rectangle at 0,0, so a list lying wholly right of the origin, say
    // {100,0,200,50}, still gives {0,0,200,50}.
    MonitorRect r;
    for (const auto& m : list) {
        r.left = std::min(r.left, m.left);
        r.top = std::min(r.top, m.top);
        r.right = std::max(r.right, m.right);
        r.bottom = std::max(r.bottom, m.bottom);
    }
    return r;
}

namespace {

// Keeps every sum and difference of coordinates inside 32 bits.
constexpr long kMaxExtent = 1 << 20;

bool readNumber(std::string_view& s, long& value) {
    // from_chars accepts a leading minus sign, so the callers check for a digit first; a value too
    // large for long fails here.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data()) return false;
    s.remove_prefix(end - s.data());
    return true;
}

// "+N", "-N" or "+-N".
bool readOffset(std::string_view& s, long& value) {
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
    bool negative = s[0] == '-';
    s.remove_prefix(1);
    if (!negative && !s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    if (!readNumber(s, value)) return false;
    if (negative) value = -value;
    return true;
}

bool parseOne(std::string_view s, MonitorRect& rect) {
    long w = 0, h = 0, x = 0, y = 0;
    if (s.empty() || s[0] < '0' || s[0] > '9' || !readNumber(s, w)) return false;
    if (s.empty() || (s[0] != 'x' && s[0] != 'X')) return false;
    s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9' || !readNumber(s, h)) return false;
    if (!readOffset(s, x) || !readOffset(s, y) || !s.empty()) return false;
    // Bounded by kMaxExtent, x + w and y + h stay below 2^21, well inside int32_t. Example:
    // "1920x1080-1920+0" gives {-1920, 0, 0, 1080}.
    if (w <= 0 || h <= 0 || w > kMaxExtent || h > kMaxExtent) return false;
    if (x < -kMaxExtent || x > kMaxExtent || y < -kMaxExtent || y > kMaxExtent) return false;
    rect = {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
    return true;
}

}  // namespace

std::optional<MonitorList> parseMonitorLayout(const std::string& text, std::string* error) {
    MonitorList list;
    std::string_view rest = text;
    while (true) {
        // Each comma-separated item must parse on its own; an empty text, an empty item from ",,"
        // or a trailing comma fails the whole layout.
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        MonitorRect rect;
        if (!parseOne(item, rect)) {
            if (error) *error = "bad monitor layout '" + text + "': '" + std::string(item) + "' is not WxH+X+Y";
            return std::nullopt;
        }
        list.push_back(rect);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return list;
}

std::string formatMonitorLayout(const MonitorList& list) {
    std::string out;
    for (const auto& m : list) {
        if (!out.empty()) out += ',';
        out += std::to_string(m.width()) + "x" + std::to_string(m.height());
        // to_string already writes the minus sign, so only non-negative offsets get an explicit
        // "+", matching what parseOne reads back.
        out += (m.left < 0 ? "" : "+") + std::to_string(m.left);
        out += (m.top < 0 ? "" : "+") + std::to_string(m.top);
    }
    return out;
}

MonitorList enumerateX11Monitors(Display* display) {
    MonitorList list;
    if (!display) return list;
    Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    int primary = -1;
    // XRRGetMonitors needs RandR 1.5 or later; an older server goes straight to the whole-screen
    // fallback.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo& m = monitors[i];
                if (m.width <= 0 || m.height <= 0) continue;
                // The index is taken after zero-sized monitors are skipped, so it points into
                // list, and the first monitor marked primary wins.
                if (m.primary && primary < 0) primary = int(list.size());
                list.push_back({m.x, m.y, m.x + m.width, m.y + m.height});
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (list.empty()) {
        int screen = DefaultScreen(display);
        list.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    // With a primary at {1920,0,3840,1080} and another at {0,0,1920,1080}, the shift gives
    // {0,0,1920,1080} and {-1920,0,0,1080}.
    const MonitorRect origin = list[primary < 0 ? 0 : primary];
    for (auto& m : list) {
        m.left -= origin.left;
        m.right -= origin.left;
        m.top -= origin.top;
        m.bottom -= origin.top;
    }
    return list;
}

bool EnumerateMonitors(MonitorList& list, LogFn log) {
    list.clear();
    // A set, non-empty variable overrides X entirely: a malformed value returns false without
    // trying the display.
    if (const char* layout = std::getenv("ORBISCAPE_MONITORS"); layout && *layout) {
        std::string error;
        if (auto parsed = parseMonitorLayout(layout, &error)) {
            list = *parsed;
            return true;
        }
        log(LOG_MARK_ERROR "ORBISCAPE_MONITORS: %s", error.c_str());
        return false;
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    list = enumerateX11Monitors(display);
    XCloseDisplay(display);
    return !list.empty();
}

MonitorList CurrentMonitorLayout::get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return list_;
}

void CurrentMonitorLayout::set(const MonitorList& list) {
    std::lock_guard<std::mutex> guard(lock_);
    list_ = list;
}

bool CurrentMonitorLayout::replaceIfChanged(const MonitorList& fresh) {
    std::lock_guard<std::mutex> guard(lock_);
    // Comparing and replacing under the same lock means two callers offering the same new layout
    // see true only once.
    if (SameMonitors(list_, fresh)) return false;
    list_ = fresh;
    return true;
}

}  // namespace orbiscape
