#include "renderer/render_engine.h"

#include <opencv2/core.hpp>

#include <GL/glew.h>
#include <pthread.h>

#include "renderer/scene_renderer.h"
#include "renderer/viewport.h"

namespace orbiscape {

RenderEngine::RenderEngine(LogFn logFn) : SceneState(logFn) {
    context = std::make_unique<COpenGL>(log);
    running = true;
    thread = std::thread([this] { workerLoop(); });
    pthread_setname_np(thread.native_handle(), "render-worker");
}

RenderEngine::~RenderEngine() {
    log("Stopping thread...");
    running = false;
    requestEvent.set();
    if (thread.joinable()) thread.join();
    context.reset();
}

bool RenderEngine::serve(const RenderParams& request, cv::Mat& image) {
    current = request;
    output = &image;
    requestEvent.set();
    doneEvent.wait();
    return result;
}

void RenderEngine::workerLoop() {
    log("Entering thread...");
    while (running) {
        requestEvent.wait();
        if (!running) break;
        try {
            result = renderFrame();
        } catch (...) {
            // Out of memory (or any other fault) inside a frame: still answer.
            result = false;
        }
        doneEvent.set();
    }
    log("Destroying context...");
    // GL objects go while their context is current; without one there are none.
    if (context->MakeCurrent()) {
        releaseScene(*this);
        halver.release();
    }
    context->DestroyContext();
    log("Leaving thread...");
}

bool RenderEngine::renderFrame() {
    cv::Mat& out = *output;
    current.width = out.cols;
    current.height = out.rows;
    current.normalize();
    log("RenderImage() - size: %dx%d", current.width, current.height);
    if (!out.empty() && (out.type() != CV_8UC4 || !out.isContinuous())) return false;

    FrameWindow frame{current.canvasWidth,   current.canvasHeight, current.canvasOffsetX,
                      current.canvasOffsetY, current.width,        current.height};
    const bool antialias = current.antialias != 0;
    if (antialias) {
        frame.canvasWidth *= 2;
        frame.canvasHeight *= 2;
        frame.canvasOffsetX *= 2;
        frame.canvasOffsetY *= 2;
        frame.frameWidth *= 2;
        frame.frameHeight *= 2;
    }

    // The doubled frame stays on the GPU: only its halved picture is read.
    const FrameStart start = context->BeginRender(frame.frameWidth, frame.frameHeight, antialias ? nullptr : out.data);
    if (start == FrameStart::Failed) {
        log(LOG_MARK_ERROR "Could not create context!");
        return false;
    }
    bool halved = true;
    try {
        if (start == FrameStart::NewContext) {
            halver.forget();
            initScene(*this);
            setViewportAndProjection(*this, frame);
        } else if (viewportFieldsDiffer(current, previous)) {
            setViewportAndProjection(*this, frame);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderScene(*this);
        if (antialias) halved = halver.halve(out.cols, out.rows, out.data);
        glFinish();
    } catch (...) {
        // Leave no framebuffer behind and no context current.
        context->EndRender();
        throw;
    }
    context->EndRender();
    if (!halved) {
        log(LOG_MARK_ERROR "Could not reduce the antialiased frame!");
        return false;
    }
    if (!antialias) cv::flip(out, out, 0);
    previous = current;
    return true;
}

}  // namespace orbiscape
