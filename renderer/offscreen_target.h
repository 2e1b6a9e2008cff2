// The offscreen frame the engine draws into on its EGL context: a colour
// texture and a 24-bit depth buffer of the exact frame size behind one
// framebuffer, kept from frame to frame while the size stays; for a
// multisampled frame, multisampled colour and depth buffers resolved into the
// colour texture; and the picture read back as BGRA, bottom row first.
//
// GL state (the rules of platform/gl/gl_context.h hold): the frame's
// framebuffer stays bound from begin until end, the only GL_FRAMEBUFFER
// binding the drawing code may rely on; drawing code that binds another
// framebuffer binds that one back before the frame ends. begin and end hand
// back GL_TEXTURE_2D and GL_RENDERBUFFER as 0; the viewport is the caller's.
#pragma once

#include <cstdint>

#include "platform/gl/egl_context.h"

namespace orbiscape {

// How a frame began.
enum class FrameStart {
    Failed,      // no context or no framebuffer: nothing is current, draw nothing
    NewContext,  // a context no frame has used: create the GL objects first
    SameContext  // the GL objects of earlier frames are still there
};

class OffscreenTarget {
public:
    // The target draws on `context`, which outlives it.
    explicit OffscreenTarget(EglContext& context) : context_(context) {}
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Makes the context current (creating it on first use) and binds a
    // width x height framebuffer with colour and depth. With `samples` > 0
    // the frame is multisampled (at least that many samples per pixel; no
    // more than maxSamples()). `pixels`, when not null, receives the frame
    // at end. On failure nothing is current.
    FrameStart begin(int width, int height, std::uint8_t* pixels, int samples = 0);
    // Reads the frame into the pixels given to begin (BGRA, bottom row
    // first; nothing when they were null), unbinds the framebuffer and
    // releases the context from the thread. Rows of 4-byte pixels read the
    // same under any pack alignment.
    void end();
    // Reads rows firstRow .. firstRow + rows - 1 of the frame (counted from
    // the bottom; a multisampled frame resolved first) into `pixels` (BGRA,
    // bottom row first). The frame's framebuffer stays bound. False when the
    // rows lie outside the frame or GL failed.
    bool readRows(std::uint8_t* pixels, int firstRow, int rows);
    // Deletes the buffers; the context must be current.
    void release();

    // Most samples per pixel a frame can have: 0 before the first frame or
    // where the driver offers no multisampled framebuffers.
    int maxSamples() const { return context_.maxSamples(); }
    // Whether maxSamples() has been asked of the driver yet.
    bool maxSamplesKnown() const { return context_.limitsKnown(); }

private:
    bool makeBuffers(int width, int height, int samples);
    // Drops the names and the size without GL (their context is gone or
    // they were just deleted).
    void forget();

    EglContext& context_;
    std::uint8_t* pixels_ = nullptr;
    unsigned generation_ = 0;  // the context the buffers were made on
    bool used_ = false;        // a frame succeeded on that context
    std::uint32_t colourTexture_ = 0;
    std::uint32_t depthBuffer_ = 0;
    std::uint32_t framebuffer_ = 0;
    int width_ = 0;  // size the kept framebuffer was made for
    int height_ = 0;
    int samples_ = 0;
    // The multisampled frame: colour and depth buffers and their framebuffer.
    std::uint32_t sampledColour_ = 0;
    std::uint32_t sampledDepth_ = 0;
    std::uint32_t sampledFramebuffer_ = 0;
};

}  // namespace orbiscape
