// Image: pictures in memory as the program keeps them (8-bit samples, one to
// four channels, blue first in colour pictures as the decoders and GL give
// them), views on parts of them, and the few operations the program needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace orbiscape {

// A rectangle of pixels; the empty rectangle has no area.
struct ImageRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    // The part both hold (empty when they do not meet).
    ImageRect operator&(const ImageRect& other) const;
    bool operator==(const ImageRect&) const = default;
};

// Pixels held elsewhere: `height` rows of `width` pixels of `channels` bytes,
// rows `stride` bytes apart. Byte is std::uint8_t or const std::uint8_t.
template <typename Byte>
class BasicImageView {
public:
    BasicImageView() = default;
    BasicImageView(Byte* data, int width, int height, int channels, std::size_t stride)
        : data_(data), width_(width), height_(height), channels_(channels), stride_(stride) {}
    // A view that writes can be read.
    template <typename Other>
    requires(std::is_const_v<Byte>&& std::is_same_v<const Other, Byte>)
        BasicImageView(const BasicImageView<Other>& other)  // NOLINT(google-explicit-constructor)
        : BasicImageView(other.data(), other.width(), other.height(), other.channels(), other.stride()) {}

    Byte* data() const { return data_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    std::size_t stride() const { return stride_; }
    std::size_t rowBytes() const { return std::size_t(width_) * std::size_t(channels_); }
    bool empty() const { return data_ == nullptr || width_ <= 0 || height_ <= 0; }
    // Rows back to back, with no gap between them.
    bool continuous() const { return stride_ == rowBytes(); }
    Byte* row(int y) const { return data_ + std::size_t(y) * stride_; }
    Byte* pixel(int x, int y) const { return row(y) + std::size_t(x) * std::size_t(channels_); }
    // The part of this view inside `r`, clipped to it.
    BasicImageView region(const ImageRect& r) const {
        const ImageRect part = r & ImageRect{0, 0, width_, height_};
        if (part.empty()) return BasicImageView(data_, 0, 0, channels_, stride_);
        return BasicImageView(pixel(part.x, part.y), part.width, part.height, channels_, stride_);
    }

private:
    Byte* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    std::size_t stride_ = 0;
};

using ImageView = BasicImageView<std::uint8_t>;
using ConstImageView = BasicImageView<const std::uint8_t>;

// A picture of its own, rows back to back.
class Image {
public:
    Image() = default;
    // Every sample zero.
    Image(int width, int height, int channels);
    // Samples left as they come, for a decoder or a read-back that writes
    // every one of them.
    static Image forOverwrite(int width, int height, int channels);
    // Every pixel `pixel` (its first `channels` bytes).
    Image(int width, int height, int channels, const std::uint8_t* pixel);
    // A copy of the pixels a view shows.
    explicit Image(ConstImageView pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    std::size_t stride() const { return std::size_t(width_) * std::size_t(channels_); }
    bool empty() const { return pixels_.empty(); }
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    std::size_t byteCount() const { return pixels_.size(); }
    std::uint8_t* row(int y) { return data() + std::size_t(y) * stride(); }
    const std::uint8_t* row(int y) const { return data() + std::size_t(y) * stride(); }
    std::uint8_t* pixel(int x, int y) { return row(y) + std::size_t(x) * std::size_t(channels_); }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + std::size_t(x) * std::size_t(channels_); }

    ImageView view() { return {data(), width_, height_, channels_, stride()}; }
    ConstImageView view() const { return {data(), width_, height_, channels_, stride()}; }
    operator ImageView() { return view(); }             // NOLINT(google-explicit-constructor)
    operator ConstImageView() const { return view(); }  // NOLINT(google-explicit-constructor)
    ImageView region(const ImageRect& r) { return view().region(r); }
    ConstImageView region(const ImageRect& r) const { return view().region(r); }

private:
    // Leaves new samples unset: a picture about to be overwritten whole is
    // not cleared first.
    template <typename T>
    struct UnsetAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UnsetAllocator<U>;
        };
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        using std::allocator<T>::allocator;
    };

    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>> pixels_;
};

// Copies `from` into `to`, which must have the same size and channels.
void copyPixels(ConstImageView from, ImageView to);

// Sets every pixel of `to` to `pixel` (its first channels() bytes).
void fillPixels(ImageView to, const std::uint8_t* pixel);

// Sets one channel of every pixel, as making a picture opaque sets alpha.
void setChannel(ImageView image, int channel, std::uint8_t value);

// One channel of every pixel, as a one-channel picture.
Image extractChannel(ConstImageView image, int channel);

// Turns the rows upside down, in place: GL reads the bottom row first.
void flipRows(ImageView image);

// Three or four channels to three (alpha dropped) or four (alpha `alpha`
// added, or kept when there is one); blue and red swap places when
// `swapRedBlue` (BGR <-> RGB). One channel is repeated into each colour.
Image convertChannels(ConstImageView image, int channels, bool swapRedBlue = false, std::uint8_t alpha = 0xFF);

// How resizePixels finds a pixel.
enum class ResizeFilter {
    Nearest,  // the source pixel the target pixel's centre falls in
    Linear,   // the four source pixels around the centre, weighed by distance (enlarging)
    Area,     // the average of the source pixels the target pixel covers (reducing)
};

// A copy `width` x `height` in size.
Image resizePixels(ConstImageView image, int width, int height, ResizeFilter filter);

}  // namespace orbiscape
