// The star catalogue in one vertex buffer: x, y, z on the 30000 sphere and the
// visual magnitude, four floats per star.
#pragma once

#include <GL/glew.h>

#include <cstddef>

namespace orbiscape {

class StarBuffer {
public:
    // Fills one static buffer with starCount entries of four floats.
    void upload(const float* stars, std::size_t starCount);
    // Four floats, stride 16, at the given attribute location; leaves no buffer bound.
    void bind(GLint positionLocation) const;
    void draw() const;
    void release();

    GLuint buffer() const { return buffer_; }
    std::size_t count() const { return count_; }

private:
    GLuint buffer_ = 0;
    std::size_t count_ = 0;
};

}  // namespace orbiscape
