#include "renderer/star_buffer.h"

namespace orbiscape {

void StarBuffer::upload(const float* stars, std::size_t starCount) {
    if (buffer_ == 0) glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(starCount * 4 * sizeof(float)), stars,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    count_ = stars ? starCount : 0;
}

void StarBuffer::bind(GLint positionLocation) const {
    if (positionLocation < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glVertexAttribPointer(static_cast<GLuint>(positionLocation), 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLocation));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void StarBuffer::draw() const {
    if (buffer_ != 0 && count_ > 0) glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count_));
}

void StarBuffer::release() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    count_ = 0;
}

}  // namespace orbiscape
