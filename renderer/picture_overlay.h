// PictureOverlay: something drawn over a finished picture on the processor
// (the place markers and their labels), handed in with the render record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbiscape {

struct RenderParams;

// A picture in memory: 8-bit blue, green, red, alpha, rows top to bottom.
struct PictureView {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
};

class PictureOverlay {
public:
    virtual ~PictureOverlay() = default;
    // Draws over `picture`, the frame of `params` (its canvas and offsets).
    virtual void draw(const PictureView& picture, const RenderParams& params) const = 0;
};

}  // namespace orbiscape
