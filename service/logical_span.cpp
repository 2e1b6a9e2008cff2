/*
 * Turns the composite, drawn in device pixels, into one picture laid out in logical coordinates.
 * Each monitor's part is cut from the composite, matched to its logical monitor and enlarged into
 * place on the span. The span's size is the logical screen times a factor that every monitor's
 * scale divides evenly where possible. Space that no monitor covers stays opaque black.
 */
#include "service/logical_span.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orbiscape {

namespace {

struct Size {
    int width = 0;
    int height = 0;
};

// Measured from the origin: the width is the largest right edge. For example, monitors at x 0 with
// width 1920 and at x 1920 with width 1280 give 3200.
Size logicalScreen(const LogicalLayout& layout) {
    int width = 0, height = 0;
    for (const auto& m : layout) {
        width = std::max(width, m.x + m.width);
        height = std::max(height, m.y + m.height);
    }
    return {width, height};
}

// Allows for floating-point error in the division; for example, 3 / 1.5 = 2 counts as whole.
bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// Which monitor each logical monitor is: by name where all names match, else
// both taken left to right, top to bottom.
std::vector<size_t> matchMonitors(const MonitorList& monitors, const LogicalLayout& layout) {
    std::vector<size_t> match(layout.size());
    // Names are tried only when the counts are equal, and every logical connector must be found
    // among the monitors.
    bool byName = monitors.size() == layout.size();
    for (size_t i = 0; i < layout.size() && byName; ++i) {
        const auto it = std::find_if(monitors.begin(), monitors.end(),
                                     [&](const MonitorRect& m) { return m.name == layout[i].connector; });
        byName = it != monitors.end();
        if (byName) match[i] = size_t(it - monitors.begin());
    }
    // When the counts differ there is no pairing, and the caller returns an empty image. Equal
    // counts with unmatched names fall through to matching by position.
    if (byName || monitors.size() != layout.size()) return byName ? match : std::vector<size_t>{};
    std::vector<size_t> ours(monitors.size()), theirs(layout.size());
    for (size_t i = 0; i < ours.size(); ++i) ours[i] = theirs[i] = i;
    std::sort(ours.begin(), ours.end(), [&](size_t a, size_t b) {
        return std::pair(monitors[a].left, monitors[a].top) < std::pair(monitors[b].left, monitors[b].top);
    });
    std::sort(theirs.begin(), theirs.end(), [&](size_t a, size_t b) {
        return std::pair(layout[a].x, layout[a].y) < std::pair(layout[b].x, layout[b].y);
    });
    // The i-th logical monitor by position takes the i-th monitor by position; both sorts order by
    // x and then by y.
    for (size_t i = 0; i < ours.size(); ++i) match[theirs[i]] = ours[i];
    return match;
}

// Each target pixel takes the source pixel it falls in, in integers: with a
// whole ratio every source pixel becomes an even block.
void enlarge(ConstImageView from, ImageView to) {
    const size_t pixel = size_t(from.channels());
    std::vector<int> columns(size_t(to.width()));
    // The source column for each target column is computed once; for example, 2 source columns
    // into 4 target columns give 0, 0, 1, 1.
    for (int x = 0; x < to.width(); ++x) columns[size_t(x)] = int(int64_t(x) * from.width() / to.width());
    for (int y = 0; y < to.height(); ++y) {
        const uint8_t* src = from.row(int(int64_t(y) * from.height() / to.height()));
        uint8_t* dst = to.row(y);
        for (int x = 0; x < to.width(); ++x)
            std::memcpy(dst + size_t(x) * pixel, src + size_t(columns[size_t(x)]) * pixel, pixel);
    }
}

}  // namespace

double spanPixelsPerLogicalPixel(const LogicalLayout& layout) {
    double largest = 1;
    for (const auto& m : layout) largest = std::max(largest, m.scale);
    const Size screen = logicalScreen(layout);
    // Tries multiples of the largest scale up to 12, stopping when the span's longer side would
    // exceed kMaxSpanSide. For example, scales 1 and 1.5 reject 1.5 (1 / 1.5 is not whole) and
    // return 3 (3 / 1 = 3 and 3 / 1.5 = 2).
    for (int times = 1; times <= 12; ++times) {
        const double k = largest * times;
        if (std::max(screen.width, screen.height) * k > kMaxSpanSide) break;
        if (std::all_of(layout.begin(), layout.end(), [&](const LogicalMonitor& m) { return whole(k / m.scale); }))
            return k;
    }
    // When no multiple fits, the largest scale is used, and some monitors are then enlarged by a
    // fraction.
    return largest;
}

Image spanInLogicalPixels(ConstImageView composite, const MonitorList& monitors, const LogicalLayout& layout) {
    const std::vector<size_t> match = matchMonitors(monitors, layout);
    // An empty match covers unequal counts; an empty layout covers the case of no monitors at all.
    if (match.empty() || layout.empty()) return {};
    const double k = spanPixelsPerLogicalPixel(layout);
    const Size screen = logicalScreen(layout);
    // Opaque black where no monitor is.
    const std::uint8_t black[] = {0, 0, 0, 255};
    Image span(int(std::lround(screen.width * k)), int(std::lround(screen.height * k)), composite.channels(), black);
    const MonitorRect bounds = Bounds(monitors);
    const ImageRect all{0, 0, composite.width(), composite.height()};
    for (size_t i = 0; i < layout.size(); ++i) {
        const MonitorRect& m = monitors[match[i]];
        // The monitor's part in composite coordinates, whose origin is the arrangement's top-left
        // corner, clipped to the composite.
        const ImageRect part = ImageRect{m.left - bounds.left, m.top - bounds.top, m.width(), m.height()} & all;
        const LogicalMonitor& l = layout[i];
        // The logical rectangle is scaled by k, rounded, and clipped to the span.
        const ImageRect place = ImageRect{int(std::lround(l.x * k)), int(std::lround(l.y * k)),
                                          int(std::lround(l.width * k)), int(std::lround(l.height * k))} &
                                ImageRect{0, 0, span.width(), span.height()};
        // A monitor that falls wholly outside the composite or the span is skipped, and its place
        // stays black.
        if (part.empty() || place.empty()) continue;
        // Whole-pixel enlargement: the desktop's filtering between equal
        // neighbours gives back each pixel as it was drawn.
        enlarge(composite.region(part), span.region(place));
    }
    return span;
}

}  // namespace orbiscape
