// The spanned picture for a desktop that lays it over its logical screen
// (GNOME with fractional scaling): each monitor's part of the composite,
// enlarged by whole pixels into the place that monitor shows, so that every
// monitor still sees exactly its own part.
#pragma once

#include "platform/display/monitors.h"
#include "platform/image/image.h"
#include "platform/wallpaper/mutter_layout.h"

namespace orbiscape {

// The largest side of the picture: what a desktop can still load as one texture.
inline constexpr int kMaxSpanSide = 16384;

// `composite` covers Bounds(monitors). Monitors are matched to the layout by
// name, else in the order of their positions. Empty when they do not match.
Image spanInLogicalPixels(ConstImageView composite, const MonitorList& monitors, const LogicalLayout& layout);

// Pixels of the picture per logical pixel: the smallest multiple of the
// largest scale that every scale divides into a whole number, within
// kMaxSpanSide; else the largest scale.
double spanPixelsPerLogicalPixel(const LogicalLayout& layout);

}  // namespace orbiscape
