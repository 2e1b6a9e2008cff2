#include "renderer/offscreen_target.h"

#include <GL/glew.h>

#include <algorithm>

#include "renderer/renderbuffer.h"

namespace orbiscape {

FrameStart OffscreenTarget::begin(int width, int height, std::uint8_t* pixels, int samples) {
    pixels_ = pixels;
    if (!context_.open()) return FrameStart::Failed;
    if (context_.generation() != generation_) {
        // A context made afresh: the buffers of the last one went with it.
        forget();
        generation_ = context_.generation();
        used_ = false;
    }
    glGetError();
    // The framebuffer of the last frame is kept while frames keep their size:
    // allocating the two attachments costs more than drawing an empty frame.
    samples = std::max(samples, 0);
    if (framebuffer_ != 0 && width == width_ && height == height_ && samples == samples_) {
        glBindFramebuffer(GL_FRAMEBUFFER, samples > 0 ? sampledFramebuffer_ : framebuffer_);
    } else if (!makeBuffers(width, height, samples)) {
        context_.ReleaseCurrent();
        return FrameStart::Failed;
    }
    const bool isNew = !used_;
    used_ = true;
    return isNew ? FrameStart::NewContext : FrameStart::SameContext;
}

bool OffscreenTarget::makeBuffers(int width, int height, int samples) {
    release();
    // A zero, negative or oversized frame has no framebuffer; asking GL for
    // one would only raise an error.
    const int largest = context_.maxFrameSize();
    if (width <= 0 || height <= 0 || width > largest || height > largest || samples > context_.maxSamples())
        return false;
    glGenTextures(1, &colourTexture_);
    glBindTexture(GL_TEXTURE_2D, colourTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    depthBuffer_ = newRenderbuffer(GL_DEPTH_COMPONENT24, width, height);

    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    width_ = width;
    height_ = height;
    samples_ = samples;
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    // A multisampled frame is drawn into its own buffers; the colour texture
    // above receives the resolved picture.
    if (complete && samples > 0) {
        sampledColour_ = newRenderbuffer(GL_RGBA8, width, height, samples);
        sampledDepth_ = newRenderbuffer(GL_DEPTH_COMPONENT24, width, height, samples);
        glGenFramebuffers(1, &sampledFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, sampledFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sampledColour_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sampledDepth_);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // Memory the driver could not find leaves the framebuffer incomplete.
    if (!complete) {
        release();
        glGetError();
        return false;
    }
    return true;
}

void OffscreenTarget::release() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (colourTexture_) glDeleteTextures(1, &colourTexture_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    if (sampledFramebuffer_) glDeleteFramebuffers(1, &sampledFramebuffer_);
    if (sampledColour_) glDeleteRenderbuffers(1, &sampledColour_);
    if (sampledDepth_) glDeleteRenderbuffers(1, &sampledDepth_);
    forget();
}

void OffscreenTarget::forget() {
    colourTexture_ = framebuffer_ = depthBuffer_ = 0;
    sampledFramebuffer_ = sampledColour_ = sampledDepth_ = 0;
    width_ = height_ = samples_ = 0;
}

bool OffscreenTarget::readRows(std::uint8_t* pixels, int firstRow, int rows) {
    if (framebuffer_ == 0 || !pixels || firstRow < 0 || rows <= 0 || firstRow + rows > height_) return false;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetError();
    if (samples_ > 0) {
        // Each pixel becomes the mean of its samples.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sampledFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        glBlitFramebuffer(0, firstRow, width_, firstRow + rows, 0, firstRow, width_, firstRow + rows,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadPixels(0, firstRow, width_, rows, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return glGetError() == GL_NO_ERROR;
}

void OffscreenTarget::end() {
    if (pixels_) readRows(pixels_, 0, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    context_.ReleaseCurrent();
}

}  // namespace orbiscape
