// Generator: the render engine, owned by whoever draws. It starts one worker
// thread that makes the offscreen context on the first picture and keeps it,
// with the programs, meshes and loaded images, until the Generator ends.
//
// Threads: any thread may call RenderImage and RenderFailure; requests are
// served one at a time (a caller waits for the one before it), and the worker
// takes the priority of the caller it serves.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/image/image.h"

namespace orbiscape {

class RenderEngine;
struct RenderParams;

class Generator {
public:
    Generator();
    // Stops the worker (after the request it serves) and frees the context.
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Draws `params` into `output`, an image of the wanted size, 8-bit with
    // four channels (blue, green, red, alpha), rows top to bottom and back to
    // back. Blocks until
    // the worker answers; true when the image holds the picture.
    bool RenderImage(const RenderParams& params, ImageView output);

    // Why the last picture is not the one asked for: the engine draws nothing
    // any more (a stage that did not build, an image that did not load), or
    // the flat map was drawn without one of its images. Empty when the picture
    // is whole. Such frames still answer true, so a caller that must not show
    // a blank or partial picture asks here.
    std::string RenderFailure() const;

private:
    mutable std::mutex requestLock_;        // one request at a time; guards what follows
    std::unique_ptr<RenderEngine> engine_;  // null when it could not start
    std::string missingImage_;
};

}  // namespace orbiscape
