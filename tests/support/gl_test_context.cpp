#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/gl/egl_context.h"
#include "platform/os/log.h"

namespace orbiscape::test {

namespace {

// The context's log: lines go to stderr, and a GL error the debug check reports
// (ORBISCAPE_GL_DEBUG, on under ctest) fails the running test at the call that
// raised it rather than scrolling past.
void failOnGlError(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    stderrLog("%s", buffer);
    const std::string_view line(buffer);
    if (const auto at = line.find("GL error: "); at != std::string_view::npos) ADD_FAILURE() << line.substr(at);
}

}  // namespace

GlTestContext::GlTestContext() : context_(std::make_unique<COpenGL>(failOnGlError)) {
    ok_ = bindFramebuffer(1, 1) && glGetString(GL_VERSION) != nullptr;
}

GlTestContext::~GlTestContext() = default;

void GlTestContext::releaseCurrent() {
    if (framed_)
        context_->EndRender();
    else
        context_->ReleaseCurrent();
    framed_ = false;
}

void GlTestContext::makeCurrent() { context_->MakeCurrent(); }

bool GlTestContext::bindFramebuffer(int width, int height) {
    width_ = width;
    height_ = height;
    frame_.assign(static_cast<size_t>(width) * height * 4, 0);
    framed_ = context_->BeginRender(width, height, frame_.data()) != FrameStart::Failed;
    if (!framed_) return false;
    glViewport(0, 0, width, height);
    return true;
}

std::vector<std::uint8_t> GlTestContext::readPixels() const {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace orbiscape::test
