// The star catalogue in one vertex buffer: x, y, z on the 30000 sphere and the
// visual magnitude, four floats per star. A frame sends only the stars in view,
// in catalogue order, through a small index list.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <vector>

namespace orbiscape {

class StarBuffer {
public:
    // Fills one static buffer with starCount entries of four floats.
    void upload(const float* stars, std::size_t starCount);
    // Four floats, stride 16, at the given attribute location; leaves no buffer bound.
    void bind(GLint positionLocation) const;
    // Every star.
    void draw() const;
    // The stars that can show through this model-view-projection matrix, in
    // catalogue order; the others would be clipped anyway.
    void draw(const float* mvp);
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
