/*
 * Wraps an EGL context and its offscreen target. The constructor begins a 1x1 frame to prove that
 * the context draws, bindFramebuffer begins a frame of a given size into a host buffer, and
 * readPixels reads it back. framed_ records whether a frame is open, so releaseCurrent either ends
 * that frame or drops the context.
 */
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include "platform/gl/egl_context.h"
#include "renderer/offscreen_target.h"

namespace orbiscape::test {

GlTestContext::GlTestContext()
    : context_(std::make_unique<EglContext>()), target_(std::make_unique<OffscreenTarget>(*context_)) {
    ok_ = bindFramebuffer(1, 1) && glGetString(GL_VERSION) != nullptr;
}

GlTestContext::~GlTestContext() {
    // The target's GL objects are released only when the context can still be made current.
    if (context_->MakeCurrent()) target_->release();
    context_->DestroyContext();
}

void GlTestContext::releaseCurrent() {
    if (framed_)
        target_->end();
    else
        context_->ReleaseCurrent();
    framed_ = false;
}

void GlTestContext::makeCurrent() { context_->MakeCurrent(); }

bool GlTestContext::bindFramebuffer(int width, int height) {
    width_ = width;
    height_ = height;
    frame_.assign(static_cast<size_t>(width) * height * 4, 0);
    framed_ = target_->begin(width, height, frame_.data()) != FrameStart::Failed;
    if (!framed_) return false;
    glViewport(0, 0, width, height);
    return true;
}

std::vector<std::uint8_t> GlTestContext::readPixels() const {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glFinish();
    // Packing alignment 1 keeps rows unpadded, matching the vector's width*height*4 size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace orbiscape::test
