#include "renderer/star_buffer.h"

namespace orbiscape {
namespace {

// A point a few pixels wide still shows when its centre is just off the edge:
// stars are kept up to this share of the view beyond it.
constexpr float kEdgeMargin = 0.03f;

}  // namespace

void StarBuffer::upload(const float* stars, std::size_t starCount) {
    if (buffer_ == 0) glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(starCount * 4 * sizeof(float)), stars, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    count_ = stars ? starCount : 0;
    positions_.resize(count_ * 3);
    for (std::size_t i = 0; i < count_; ++i)
        for (int k = 0; k < 3; ++k) positions_[i * 3 + k] = stars[i * 4 + k];
}

void StarBuffer::bind(GLint positionLocation) const {
    if (positionLocation < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glVertexAttribPointer(static_cast<GLuint>(positionLocation), 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLocation));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void StarBuffer::draw() const {
    lastDrawn_ = 0;
    if (buffer_ == 0 || count_ == 0) return;
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count_));
    lastDrawn_ = count_;
}

void StarBuffer::draw(const float* m, const ClipWindow& window) {
    lastDrawn_ = 0;
    if (buffer_ == 0 || count_ == 0) return;
    // Sideways clip test of every star (the sphere of stars lies well inside
    // the near and far planes); behind the camera w is not positive. A band
    // of a large frame gets only the stars of its strip: each band would
    // otherwise run every star of the view through the driver again.
    indices_.clear();
    const float left = window.left - kEdgeMargin, right = window.right + kEdgeMargin;
    const float bottom = window.bottom - kEdgeMargin, top = window.top + kEdgeMargin;
    const float* p = positions_.data();
    for (std::size_t i = 0; i < count_; ++i, p += 3) {
        const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
        if (w <= 0.0f) continue;
        const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        if (x >= left * w && x <= right * w && y >= bottom * w && y <= top * w)
            indices_.push_back(static_cast<GLuint>(i));
    }
    lastDrawn_ = indices_.size();
    if (indices_.empty()) return;
    if (indexBuffer_ == 0) glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(GLuint)), indices_.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_POINTS, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void StarBuffer::release() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    buffer_ = indexBuffer_ = 0;
    count_ = 0;
    positions_.clear();
    positions_.shrink_to_fit();
}

}  // namespace orbiscape
