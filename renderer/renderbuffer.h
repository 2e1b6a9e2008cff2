// The storage the renderer's framebuffers are built from: one renderbuffer
// of a frame's size, plain or multisampled.
#pragma once

#include <GL/glew.h>

namespace orbiscape {

// A new renderbuffer holding width x height of `format` (multisampled with
// `samples` > 0). GL_RENDERBUFFER is handed back as 0.
inline GLuint newRenderbuffer(GLenum format, int width, int height, int samples = 0) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

}  // namespace orbiscape
