/*
 * Converts monitor arrangements between forms: parses and formats the WxH+X+Y[:NAME] layout
 * string, checks a layout against the rendering limits, and places compositor outputs given in
 * logical coordinates into device pixels relative to a primary output. parseMonitorLayout splits
 * the text on commas, parses each rectangle, then checks the whole list; formatMonitorLayout
 * writes the same syntax back with names escaped. CurrentMonitorLayout guards the shared list with
 * its own mutex.
 */
#include "platform/display/monitors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/os/printable_text.h"

namespace orbiscape {

bool SameMonitors(const MonitorList& a, const MonitorList& b) { return a == b; }

MonitorRect Bounds(const MonitorList& list) {
    MonitorRect r;
    for (const auto& m : list) {
        // Because r starts at zero, a single monitor from 100,100 to 200,200 still gives bounds
        // 0,0 to 200,200.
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
    // from_chars fails on a value too large for long as well as on no digits, so an over-long
    // number refuses the item.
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
    // A '-' right after '+' makes "+-5" read as -5, while "-+5" and "--5" fail at the digit test
    // below.
    if (!negative && !s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    if (!readNumber(s, value)) return false;
    if (negative) value = -value;
    return true;
}

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name as written in a layout: name characters and %XX for any other byte
// but NUL. False when it is empty or anything else.
bool decodeName(std::string_view text, std::string& name) {
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (nameChar(text[i])) {
            name += text[i];
            continue;
        }
        // A '%' needs two more characters after it, and any other character outside the name set
        // refuses the whole name; "%3" at the end or "%00" (a NUL) fails too.
        if (text[i] != '%' || i + 2 >= text.size()) return false;
        const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return !name.empty();
}

bool parseOne(std::string_view s, MonitorRect& rect) {
    std::string name;
    // The first colon splits the name from the rectangle, so a later colon falls in the name and
    // is refused unless written %3A.
    if (size_t colon = s.find(':'); colon != std::string_view::npos) {
        if (!decodeName(s.substr(colon + 1), name)) return false;
        s = s.substr(0, colon);
    }
    long w = 0, h = 0, x = 0, y = 0;
    // The digit test comes first because from_chars alone would accept a leading minus sign.
    if (s.empty() || s[0] < '0' || s[0] > '9' || !readNumber(s, w)) return false;
    if (s.empty() || (s[0] != 'x' && s[0] != 'X')) return false;
    s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9' || !readNumber(s, h)) return false;
    if (!readOffset(s, x) || !readOffset(s, y) || !s.empty()) return false;
    // Sides of at most 2^20 and offsets within ±2^20 keep x + w within 2^21, inside int32.
    // Example: "1920x1080+-100+0:DP-1" gives left -100, top 0, right 1820, bottom 1080, name DP-1.
    if (w <= 0 || h <= 0 || w > kMaxExtent || h > kMaxExtent) return false;
    if (x < -kMaxExtent || x > kMaxExtent || y < -kMaxExtent || y > kMaxExtent) return false;
    rect = {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h), name};
    return true;
}

}  // namespace

bool checkMonitorLayout(const MonitorList& list, std::string* error) {
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (const auto& m : list) {
        if (m.width() <= 0 || m.height() <= 0) return refuse("a monitor of no size");
        if (m.width() > kMaxMonitorSide || m.height() > kMaxMonitorSide)
            return refuse("a monitor of " + std::to_string(m.width()) + "x" + std::to_string(m.height()) +
                          " is larger than " + std::to_string(kMaxMonitorSide) + " pixels a side");
    }
    const MonitorRect b = Bounds(list);
    // The product is taken in 64 bits; two 16384-pixel squares side by side span 32768x16384, 2^29
    // pixels, above the 2^27 area limit.
    const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.bottom) - b.top;
    if (w > kMaxLayoutSide || h > kMaxLayoutSide || w * h > kMaxLayoutArea)
        return refuse("the monitors span " + std::to_string(w) + "x" + std::to_string(h) +
                      " pixels, more than one picture can hold");
    return true;
}

std::optional<MonitorList> parseMonitorLayout(const std::string& text, std::string* error) {
    MonitorList list;
    std::string_view rest = text;
    while (true) {
        // An empty text or a trailing comma yields an empty item, which parseOne refuses.
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        MonitorRect rect;
        if (!parseOne(item, rect)) {
            if (error) *error = "bad monitor layout: '" + ShortText(item) + "' is not WxH+X+Y[:NAME]";
            return std::nullopt;
        }
        list.push_back(rect);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::string why;
    if (!checkMonitorLayout(list, &why)) {
        if (error) *error = "bad monitor layout '" + ShortText(text) + "': " + why;
        return std::nullopt;
    }
    return list;
}

std::string formatMonitorLayout(const MonitorList& list) {
    std::string out;
    for (const auto& m : list) {
        if (!out.empty()) out += ',';
        out += std::to_string(m.width()) + "x" + std::to_string(m.height());
        // A negative coordinate gets no '+' because to_string already writes its '-', giving forms
        // such as 1920x1080-1920+0.
        out += (m.left < 0 ? "" : "+") + std::to_string(m.left);
        out += (m.top < 0 ? "" : "+") + std::to_string(m.top);
        if (m.name.empty()) continue;
        // A name is data: what the layout's own syntax could take for more
        // (':', ',', a space) is written as %XX.
        out += ':';
        for (const char c : m.name) {
            if (nameChar(c)) {
                out += c;
            } else if (c != '\0') {
                // Other bytes are written as uppercase %XX, which decodeName reads back; a NUL is
                // dropped.
                static constexpr char kHex[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(c);
                out += '%';
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            }
        }
    }
    return out;
}

namespace {

// One axis of the placement: each output's logical start and length, and its
// length in device pixels. An output starts where the device-pixel end of
// the outputs logically before it puts it, plus the logical gap between them.
std::vector<int64_t> placeAxis(const std::vector<int64_t>& start, const std::vector<int64_t>& length,
                               const std::vector<int64_t>& deviceLength) {
    const size_t n = start.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // The stable sort keeps outputs with equal starts in their given order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return start[a] < start[b]; });
    std::vector<int64_t> placed(n, 0);
    const int64_t first = n ? start[order[0]] : 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        int64_t at = start[i] - first;
        for (size_t q = 0; q < k; ++q) {
            const size_t j = order[q];
            const int64_t end = start[j] + length[j];
            // Only outputs ending logically at or before this one's start push it; overlapping
            // ones do not. Example: A at 0 with logical width 1920 and device width 3840, B at
            // 1920: B's place becomes max(1920, 0 + 3840 + 0) = 3840.
            if (end <= start[i]) at = std::max(at, placed[j] + deviceLength[j] + (start[i] - end));
        }
        placed[i] = at;
    }
    return placed;
}

// Clamping to half the 32-bit range leaves room for sums and differences of clamped coordinates.
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

MonitorList placeInDevicePixels(const std::vector<LogicalOutput>& outputs, int primary) {
    MonitorList list;
    if (outputs.empty()) return list;
    std::vector<int64_t> xs, ys, ws, hs, dws, dhs;
    for (const auto& o : outputs) {
        xs.push_back(o.x);
        ys.push_back(o.y);
        // Negative sizes are treated as zero.
        ws.push_back(std::max(o.width, 0));
        hs.push_back(std::max(o.height, 0));
        dws.push_back(std::max(o.deviceWidth, 0));
        dhs.push_back(std::max(o.deviceHeight, 0));
    }
    const std::vector<int64_t> left = placeAxis(xs, ws, dws), top = placeAxis(ys, hs, dhs);
    if (primary < 0 || primary >= int(outputs.size())) {
        primary = 0;
        for (size_t i = 0; i < outputs.size(); ++i)
            if (xs[i] <= 0 && ys[i] <= 0 && xs[i] + ws[i] > 0 && ys[i] + hs[i] > 0) {
                primary = int(i);
                break;
            }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Subtracting the primary's placed corner puts that output's top-left at the origin.
        const int64_t x = left[i] - left[primary], y = top[i] - top[primary];
        list.push_back({clamp32(x), clamp32(y), clamp32(x + dws[i]), clamp32(y + dhs[i]), outputs[i].name});
    }
    return list;
}

MonitorList CurrentMonitorLayout::get() const {
    // get returns a copy, so the caller's list stays fixed while another thread replaces the
    // layout.
    std::lock_guard<std::mutex> guard(lock_);
    return list_;
}

void CurrentMonitorLayout::set(const MonitorList& list) {
    std::lock_guard<std::mutex> guard(lock_);
    list_ = list;
}

bool CurrentMonitorLayout::replaceIfChanged(const MonitorList& fresh) {
    std::lock_guard<std::mutex> guard(lock_);
    if (SameMonitors(list_, fresh)) return false;
    list_ = fresh;
    return true;
}

}  // namespace orbiscape
