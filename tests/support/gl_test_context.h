// A surfaceless EGL context on Mesa for tests that build GL objects directly,
// with a framebuffer of a given size to draw into and read back.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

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
    // and makes it current again.
    void releaseCurrent();
    void makeCurrent();
    // Binds an RGBA framebuffer with depth of the given size and sets the viewport.
    bool bindFramebuffer(int width, int height);
    // RGBA bytes, rows bottom to top (GL order).
    std::vector<std::uint8_t> readPixels() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void releaseFramebuffer();

    void* display_ = nullptr;
    void* context_ = nullptr;
    bool ok_ = false;
    unsigned framebuffer_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace orbiscape::test
