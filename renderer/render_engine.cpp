#include "renderer/render_engine.h"

#include <opencv2/core.hpp>

#include <GL/glew.h>
#include <algorithm>
#include <cstdlib>
#include <pthread.h>
#include <string_view>

#include "renderer/scene_renderer.h"
#include "renderer/viewport.h"

namespace orbiscape {

int doubledBandRows(int width, int height) {
    // Even, so that every band halves into whole rows.
    const int rows = std::max(2, static_cast<int>(kBandPixels / std::max(width, 1)) & ~1);
    return std::min(rows, height);
}

bool multisamplingWanted() {
    const char* value = std::getenv("ORBISCAPE_MULTISAMPLE");
    return value && std::string_view(value) == "1";
}

int multisampledBandRows(int width, int height) {
    const int rows = std::max(1, static_cast<int>(kBandPixels / kAntialiasSamples / std::max(width, 1)));
    return std::min(rows, height);
}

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

    // Image files decode while the context and the programs are made.
    startTextureDecodes(textures, current);

    FrameWindow frame{current.canvasWidth,   current.canvasHeight, current.canvasOffsetX,
                      current.canvasOffsetY, current.width,        current.height};
    const bool antialias = current.antialias != 0;

    // An antialiased frame is drawn doubled and halved. Asked for, a larger
    // one is multisampled where the driver can, in bands of the same memory:
    // the fragment shaders then run once per pixel, not four times, and the
    // scene is drawn in a quarter of the bands.
    const bool oneDoubledBand = doubledBandRows(2 * frame.frameWidth, 2 * frame.frameHeight) >= 2 * frame.frameHeight;
    FrameStart start = FrameStart::Failed;
    bool multisampled = false;
    int bandRows = frame.frameHeight;
    if (antialias && !oneDoubledBand && multisamplingWanted() &&
        (context->MaxSamples() >= kAntialiasSamples || !context->MaxSamplesKnown())) {
        bandRows = multisampledBandRows(frame.frameWidth, frame.frameHeight);
        start = context->BeginRender(frame.frameWidth, bandRows, nullptr, kAntialiasSamples);
        multisampled = start != FrameStart::Failed;
    }
    const bool doubled = antialias && !multisampled;
    if (doubled) {
        frame.canvasWidth *= 2;
        frame.canvasHeight *= 2;
        frame.canvasOffsetX *= 2;
        frame.canvasOffsetY *= 2;
        frame.frameWidth *= 2;
        frame.frameHeight *= 2;
        // The doubled frame stays on the GPU, drawn in bands of at most
        // kBandPixels that are halved as they come: only the final picture
        // is read back, and the doubled framebuffer stays small.
        bandRows = doubledBandRows(frame.frameWidth, frame.frameHeight);
    } else if (!multisampled) {
        bandRows = frame.frameHeight;
    }
    // Star points are sized for the doubled frame.
    starScale = multisampled ? 0.5f : 1.0f;
    if (!multisampled) start = context->BeginRender(frame.frameWidth, bandRows, antialias ? nullptr : out.data);
    if (start == FrameStart::Failed) {
        log(LOG_MARK_ERROR "Could not create context!");
        return false;
    }
    bool reduced = true;
    try {
        const bool banded = bandRows < frame.frameHeight;
        // A multisampled frame is always banded, so an unbanded previous one
        // was drawn the same way as this.
        const bool sameShape = !viewportFieldsDiffer(current, previous) && !previousBanded;
        if (start == FrameStart::NewContext) {
            halver.forget();
            initScene(*this);
            if (!banded) setViewportAndProjection(*this, frame);
        } else if (!banded && !sameShape) {
            setViewportAndProjection(*this, frame);
        }
        if (doubled) reduced = halver.begin(out.cols, out.rows);
        for (int top = 0; reduced && top < frame.frameHeight; top += bandRows) {
            if (banded) {
                FrameWindow band = frame;
                band.canvasOffsetY += top;
                band.frameHeight = bandRows;
                setViewportAndProjection(*this, band);
            }
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            renderScene(*this);
            const int rows = std::min(bandRows, frame.frameHeight - top);
            if (doubled) {
                reduced = halver.addBand(top / 2, rows / 2);
            } else if (multisampled) {
                // The band's picture rows are its top ones; the output is
                // bottom row first until it is flipped.
                std::uint8_t* dest = out.data + static_cast<std::size_t>(frame.frameHeight - top - rows) * out.step[0];
                reduced = context->ReadRows(dest, bandRows - rows, rows);
            }
        }
        if (doubled && reduced) reduced = halver.read(out.data);
        previousBanded = banded;
    } catch (...) {
        // Leave no framebuffer behind and no context current.
        context->EndRender();
        throw;
    }
    context->EndRender();
    if (!reduced) {
        log(LOG_MARK_ERROR "Could not reduce the antialiased frame!");
        return false;
    }
    if (!doubled) cv::flip(out, out, 0);
    previous = current;
    return true;
}

}  // namespace orbiscape
