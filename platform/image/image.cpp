/*
 * Resizes, copies, fills, flips and re-orders the channels of 8-bit pictures held in Image or
 * reached through strided views. Image storage comes from forOverwrite, whose shape check in
 * sampleCount throws before any member is set; the other constructors build on it and then clear,
 * fill or copy. resizePixels checks its arguments and hands the work to one of three filters.
 * Nearest picks one source pixel, linear blends two by two with integer weights in 1/2048ths, and
 * area averages every covered source pixel in doubles. Each filter first builds per-axis tables
 * and then walks the target rows.
 */
#include "platform/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orbiscape {

namespace {

// Zero width or height is allowed and gives zero samples; negative sides or channel counts outside
// 1 to 4 throw. Widening each factor to size_t before multiplying keeps the product from
// overflowing int.
std::size_t sampleCount(int width, int height, int channels) {
    if (width < 0 || height < 0 || channels < 1 || channels > 4) throw std::invalid_argument("bad image shape");
    return std::size_t(width) * std::size_t(height) * std::size_t(channels);
}

// One target pixel's sources along an axis, with their weights.
struct Tap {
    int source;
    double weight;
};

// The source pixels each target pixel covers, weighed by how much of it.
std::vector<std::vector<Tap>> areaTaps(int from, int to) {
    // Weights are covered length over scale, so each target's weights sum to one. Example, 3 to 2:
    // scale is 1.5, target 0 spans 0 to 1.5 and takes source 0 at 0.667 and source 1 at 0.333, and
    // target 1 takes source 1 at 0.333 and source 2 at 0.667. When enlarging, a target lies inside
    // one source, which gets weight one.
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double scale = double(from) / to;
    for (int d = 0; d < to; ++d) {
        const double start = d * scale, end = (d + 1) * scale;
        for (int s = int(std::floor(start)); s < from && s < end; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
            // Overlaps too thin to count, left when a floating-point end lands just past a pixel
            // edge, are dropped.
            if (covered > 1e-9) taps[std::size_t(d)].push_back({s, covered / scale});
        }
    }
    return taps;
}

Image resizeArea(ConstImageView image, int width, int height) {
    const int c = image.channels();
    const auto columns = areaTaps(image.width(), width);
    const auto rows = areaTaps(image.height(), height);
    // Across first, into sums kept unrounded, then down.
    std::vector<double> across(std::size_t(image.height()) * std::size_t(width) * std::size_t(c));
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y);
        double* out = &across[std::size_t(y) * std::size_t(width) * std::size_t(c)];
        for (int x = 0; x < width; ++x)
            for (const Tap& t : columns[std::size_t(x)])
                for (int k = 0; k < c; ++k) out[x * c + k] += t.weight * in[t.source * c + k];
    }
    Image result = Image::forOverwrite(width, height, c);
    std::vector<double> sum(std::size_t(width) * std::size_t(c));
    for (int y = 0; y < height; ++y) {
        // sum is reused for every target row, so it must be cleared before that row's taps are
        // added.
        std::fill(sum.begin(), sum.end(), 0.0);
        for (const Tap& t : rows[std::size_t(y)]) {
            const double* in = &across[std::size_t(t.source) * sum.size()];
            for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += t.weight * in[i];
        }
        std::uint8_t* out = result.row(y);
        for (std::size_t i = 0; i < sum.size(); ++i)
            out[i] = static_cast<std::uint8_t>(std::clamp(std::floor(sum[i] + 0.5), 0.0, 255.0));
    }
    return result;
}

// Weights in 1/2048ths: two per target pixel, for the source pixel at or
// before its centre and the next one.
constexpr int kWeightBits = 11;
// Two weights of 11 bits each multiply to 2^22, the divisor that resizeLinear's final shift
// applies.
constexpr int kWeightOne = 1 << kWeightBits;

struct LinearTap {
    int source;
    int weight;  // of `source`; the next pixel takes the rest
};

std::vector<LinearTap> linearTaps(int from, int to) {
    std::vector<LinearTap> taps(static_cast<std::size_t>(to));
    const double scale = double(from) / to;
    for (int d = 0; d < to; ++d) {
        // The target centre mapped into source coordinates with half-pixel offsets. Example, 2 to
        // 4: targets 0 to 3 give centres -0.25, 0.25, 0.75 and 1.25. These become weight 2048 on
        // source 0, 1536 and 512 on source 0, and, after clamping, 2048 on source 1.
        const double centre = (d + 0.5) * scale - 0.5;
        int s = int(std::floor(centre));
        double f = centre - s;
        // Centres before the first pixel or on or past the last take that edge pixel whole (weight
        // 2048), so the next pixel, clamped by the caller, adds nothing.
        if (s < 0) s = 0, f = 0;
        if (s >= from - 1) s = from - 1, f = 0;
        taps[std::size_t(d)] = {s, int(std::lround((1.0 - f) * kWeightOne))};
    }
    return taps;
}

Image resizeLinear(ConstImageView image, int width, int height) {
    const int c = image.channels();
    const auto columns = linearTaps(image.width(), width);
    const auto rows = linearTaps(image.height(), height);
    // Fills out with one source row blended across, each value scaled by 2048; at most 255 times
    // 2048, well within int.
    const auto across = [&](int y, std::vector<int>& out) {
        const std::uint8_t* in = image.row(y);
        for (int x = 0; x < width; ++x) {
            const LinearTap t = columns[std::size_t(x)];
            // When source is the last column its weight is 2048, so reading it again as next keeps
            // the index inside the row without changing the sum.
            const int next = std::min(t.source + 1, image.width() - 1);
            for (int k = 0; k < c; ++k)
                out[std::size_t(x * c + k)] =
                    in[t.source * c + k] * t.weight + in[next * c + k] * (kWeightOne - t.weight);
        }
    };
    Image result = Image::forOverwrite(width, height, c);
    std::vector<int> upper(std::size_t(width) * std::size_t(c)), lower(upper.size());
    for (int y = 0; y < height; ++y) {
        const LinearTap t = rows[std::size_t(y)];
        // Both source rows are blended afresh for every target row, even when neighbouring target
        // rows share them.
        across(t.source, upper);
        across(std::min(t.source + 1, image.height() - 1), lower);
        std::uint8_t* out = result.row(y);
        // Half of 2^22, added so the shift rounds to nearest. The two weight pairs multiply to
        // 2^22 in total, so the result stays within 0 to 255 without clamping.
        constexpr int half = 1 << (2 * kWeightBits - 1);
        for (std::size_t i = 0; i < upper.size(); ++i)
            out[i] = static_cast<std::uint8_t>(
                (std::int64_t(upper[i]) * t.weight + std::int64_t(lower[i]) * (kWeightOne - t.weight) + half) >>
                (2 * kWeightBits));
    }
    return result;
}

Image resizeNearest(ConstImageView image, int width, int height) {
    const std::size_t pixel = std::size_t(image.channels());
    Image result = Image::forOverwrite(width, height, image.channels());
    std::vector<std::size_t> columns(static_cast<std::size_t>(width));
    // Column x maps to floor((2x+1)*W/(2*width)), the source pixel holding the target centre; for
    // example, 3 to 2 picks columns 0 and 2. The 64-bit product keeps large sizes from
    // overflowing, and the min keeps the index in range.
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] = std::size_t(
            std::min<std::int64_t>((2 * std::int64_t(x) + 1) * image.width() / (2 * width), image.width() - 1));
    for (int y = 0; y < height; ++y) {
        const int sy =
            int(std::min<std::int64_t>((2 * std::int64_t(y) + 1) * image.height() / (2 * height), image.height() - 1));
        const std::uint8_t* in = image.row(sy);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(out + std::size_t(x) * pixel, in + columns[std::size_t(x)] * pixel, pixel);
    }
    return result;
}

}  // namespace

ImageRect ImageRect::operator&(const ImageRect& other) const {
    const int left = std::max(x, other.x), top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int bottom = std::min(y + height, other.y + other.height);
    // Rectangles that do not overlap, or only touch, give the default all-zero rectangle.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

Image::Image(int width, int height, int channels) : Image(forOverwrite(width, height, channels)) {
    // forOverwrite leaves samples unset through UnsetAllocator, so this constructor clears them
    // itself.
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t(0));
}

Image Image::forOverwrite(int width, int height, int channels) {
    Image image;
    // sampleCount throws on a bad shape before any field is set.
    image.pixels_.resize(sampleCount(width, height, channels));
    image.width_ = width;
    image.height_ = height;
    image.channels_ = channels;
    return image;
}

Image::Image(int width, int height, int channels, const std::uint8_t* pixel)
    : Image(forOverwrite(width, height, channels)) {
    fillPixels(view(), pixel);
}

Image::Image(ConstImageView pixels) : Image(forOverwrite(pixels.width(), pixels.height(), pixels.channels())) {
    // The new picture has no row gaps even when the view is strided; copyPixels handles the
    // difference.
    if (!pixels.empty()) copyPixels(pixels, view());
}

void copyPixels(ConstImageView from, ImageView to) {
    if (from.width() != to.width() || from.height() != to.height() || from.channels() != to.channels())
        throw std::invalid_argument("copyPixels: the images differ in shape");
    if (from.empty()) return;
    // When neither view has gaps between rows, one move covers every row; otherwise rows move one
    // at a time and the gap bytes are left alone. memmove keeps overlapping views of the same
    // pixels correct.
    if (from.continuous() && to.continuous()) {
        std::memmove(to.data(), from.data(), from.rowBytes() * std::size_t(from.height()));
        return;
    }
    for (int y = 0; y < from.height(); ++y) std::memmove(to.row(y), from.row(y), from.rowBytes());
}

void fillPixels(ImageView to, const std::uint8_t* pixel) {
    if (to.empty()) return;
    const std::size_t c = std::size_t(to.channels());
    // The first row by pixels, the others copied from it.
    std::uint8_t* first = to.row(0);
    // pixel must hold at least channels bytes. Only rowBytes per row are copied, so gaps in a
    // strided view stay untouched.
    for (int x = 0; x < to.width(); ++x) std::memcpy(first + std::size_t(x) * c, pixel, c);
    for (int y = 1; y < to.height(); ++y) std::memcpy(to.row(y), first, to.rowBytes());
}

void setChannel(ImageView image, int channel, std::uint8_t value) {
    if (channel < 0 || channel >= image.channels()) throw std::invalid_argument("setChannel: no such channel");
    const int c = image.channels();
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* p = image.row(y) + channel;
        for (int x = 0; x < image.width(); ++x, p += c) *p = value;
    }
}

Image extractChannel(ConstImageView image, int channel) {
    if (channel < 0 || channel >= image.channels()) throw std::invalid_argument("extractChannel: no such channel");
    Image result = Image::forOverwrite(image.width(), image.height(), 1);
    const int c = image.channels();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y) + channel;
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < image.width(); ++x, in += c) out[x] = *in;
    }
    return result;
}

void flipRows(ImageView image) {
    std::vector<std::uint8_t> spare(image.rowBytes());
    // top and bottom swap until they meet: an odd middle row stays put, and heights of 0 or 1
    // change nothing.
    for (int top = 0, bottom = image.height() - 1; top < bottom; ++top, --bottom) {
        std::memcpy(spare.data(), image.row(top), spare.size());
        std::memcpy(image.row(top), image.row(bottom), spare.size());
        std::memcpy(image.row(bottom), spare.data(), spare.size());
    }
}

Image convertChannels(ConstImageView image, int channels, bool swapRedBlue, std::uint8_t alpha) {
    if (channels != 3 && channels != 4) throw std::invalid_argument("convertChannels: to 3 or 4 channels only");
    const int from = image.channels();
    // Two-channel sources throw; the target count was already limited to 3 or 4.
    if (from == 2) throw std::invalid_argument("convertChannels: from 1, 3 or 4 channels only");
    Image result = Image::forOverwrite(image.width(), image.height(), channels);
    // Without the swap blue and red keep their places; with it, out[0] takes in[2] and out[2]
    // takes in[0].
    const int blue = swapRedBlue ? 2 : 0, red = swapRedBlue ? 0 : 2;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < image.width(); ++x, in += from, out += channels) {
            if (from == 1) {
                out[0] = out[1] = out[2] = in[0];
            } else {
                out[0] = in[blue];
                out[1] = in[1];
                out[2] = in[red];
            }
            // Only a four-channel source keeps its own alpha; one- and three-channel sources get
            // alpha.
            if (channels == 4) out[3] = from == 4 ? in[3] : alpha;
        }
    }
    return result;
}

Image resizePixels(ConstImageView image, int width, int height, ResizeFilter filter) {
    if (width <= 0 || height <= 0 || image.empty()) throw std::invalid_argument("resizePixels: empty image or size");
    // The same size returns a copy whichever filter is asked for.
    if (width == image.width() && height == image.height()) return Image(image);
    switch (filter) {
    case ResizeFilter::Nearest: return resizeNearest(image, width, height);
    case ResizeFilter::Linear: return resizeLinear(image, width, height);
    case ResizeFilter::Area: return resizeArea(image, width, height);
    }
    // Reached only for a value outside the enum, giving an empty picture.
    return {};
}

}  // namespace orbiscape
