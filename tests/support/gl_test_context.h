// A current GL context for tests that build GL objects directly: the engine's
// own offscreen EGL context, with a framebuffer of a given size to draw into
// and read back. A GL error reported on it fails the running test.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/log_capture.h"

namespace orbiscape {
class EglContext;
class OffscreenTarget;
}  // namespace orbiscape

namespace orbiscape::test {

class GlTestContext {
public:
    // Creates the context and makes it current on the calling thread.
    GlTestContext();
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return ok_; }
    // Leaves the thread without a current context (GL calls then do nothing),
    // and makes it current again (bind a framebuffer before drawing).
    void releaseCurrent();
    void makeCurrent();
    // Binds an RGBA framebuffer with depth of the given size and sets the viewport.
    bool bindFramebuffer(int width, int height);
    // RGBA bytes, rows bottom to top (GL order).
    std::vector<std::uint8_t> readPixels() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    // A GL error the debug check reports (ORBISCAPE_GL_DEBUG, on under ctest) fails the test.
    FailOnGlErrors failOnGlErrors_;
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<OffscreenTarget> target_;
    std::vector<std::uint8_t> frame_;  // where the context reads a frame back
    bool ok_ = false;
    bool framed_ = false;  // a frame is begun and not yet ended
    int width_ = 0, height_ = 0;
};

}  // namespace orbiscape::test
