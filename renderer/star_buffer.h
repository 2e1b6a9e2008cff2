// The star catalogue in one vertex buffer: x, y, z on the 30000 sphere and the
// visual magnitude, four floats per star. A frame sends only the stars in view,
// in catalogue order, through a small index list.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <vector>

namespace orbiscape {

// The part of the canvas a frame shows, in normalized device coordinates: the
// whole of it, or the strip of one band.
struct ClipWindow {
    float left = -1.0f;
    float right = 1.0f;
    float bottom = -1.0f;
    float top = 1.0f;
};

class StarBuffer {
public:
    // Fills one static buffer with starCount entries of four floats.
    void upload(const float* stars, std::size_t starCount);
    // Four floats, stride 16, at the given attribute location; leaves no buffer bound.
    void bind(GLint positionLocation) const;
    // Every star.
    void draw() const;
    // The stars that can show in `window` through this model-view-projection
    // matrix, in catalogue order; the others would be clipped anyway.
    void draw(const float* mvp, const ClipWindow& window = {});
    void release();

    GLuint buffer() const { return buffer_; }
    std::size_t count() const { return count_; }
    // Stars sent by the last draw.
    std::size_t lastDrawn() const { return lastDrawn_; }

private:
    GLuint buffer_ = 0;
    GLuint indexBuffer_ = 0;
    std::size_t count_ = 0;
    std::vector<float> positions_;  // x, y, z per star, for the view test
    std::vector<GLuint> indices_;
    mutable std::size_t lastDrawn_ = 0;
};

}  // namespace orbiscape
