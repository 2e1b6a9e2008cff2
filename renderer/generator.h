// Generator: a RenderParams that keeps the shared render engine alive while it
// lives. Fill the fields, then RenderImage draws the picture into an image.
#pragma once

#include <opencv2/core.hpp>

#include <string>

#include "platform/os/log.h"
#include "renderer/render_params.h"

namespace orbiscape {

class Generator : public RenderParams {
public:
    Generator();
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    Generator& operator=(const RenderParams& params) {
        RenderParams::operator=(params);
        return *this;
    }

    // Draws this record into `output`, an image of the wanted size, 8-bit with
    // four channels (blue, green, red, alpha), rows top to bottom. Blocks until
    // the worker answers; true when the image holds the picture. The record
    // itself is not changed. Any thread holding a live Generator may call it.
    bool RenderImage(cv::Mat& output);

    // Why this Generator's last picture is not the one asked for: the engine
    // draws nothing any more (a stage that did not build, an image that did
    // not load), or the flat map was drawn without one of its images. Empty
    // when the picture is whole. Such frames still answer true, so a caller
    // that must not show a blank or partial picture asks here.
    std::string RenderFailure() const;

private:
    std::string missingImage_;
};

// Where the renderer's messages go (standard output until set); also switches
// the log of a running engine.
void setRenderLog(LogFn log);

}  // namespace orbiscape
