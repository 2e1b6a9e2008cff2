#include "renderer/render_engine.h"

#include <GL/glew.h>
#include <algorithm>
#include <cstdlib>
#include <pthread.h>
#include <string_view>

#include "platform/os/log.h"
#include "renderer/scene_renderer.h"
#include "renderer/viewport.h"

namespace orbiscape {

namespace {
constexpr Log kLog{"render"};
}  // namespace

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

RenderEngine::RenderEngine() {
    running = true;
    thread = std::thread([this] { workerLoop(); });
    pthread_setname_np(thread.native_handle(), "render-worker");
}

RenderEngine::~RenderEngine() {
    kLog.debug("Stopping thread...");
    running = false;
    requestEvent.set();
    if (thread.joinable()) thread.join();
}

bool RenderEngine::serve(const RenderParams& request, ImageView image) {
    scene.current = request;
    output = image;
    requestEvent.set();
    doneEvent.wait();
    return result;
}

void RenderEngine::workerLoop() {
    kLog.debug("Entering thread...");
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
    kLog.debug("Destroying context...");
    // GL objects go while their context is current; without one there are none.
    if (context.MakeCurrent()) {
        releaseScene(scene);
        halver.release();
        target.release();
    }
    context.DestroyContext();
    kLog.debug("Leaving thread...");
}

// One request: the picture's size taken from the output, the frame begun,
// the scene set up, drawn band by band and read back, the rows turned top first.
bool RenderEngine::renderFrame() {
    const ImageView out = output;
    if (!takeRequest(out)) return false;
    // Image files decode while the context and the programs are made.
    startTextureDecodes(scene.textures, scene.current);
    const FramePlan plan = beginFrame(out);
    if (plan.start == FrameStart::Failed) {
        kLog.error("Could not create context!");
        return false;
    }
    bool drawn = false;
    try {
        setUpScene(plan);
        drawn = drawBands(plan, out);
        previousBanded = plan.banded();
    } catch (...) {
        // Leave no framebuffer behind and no context current.
        target.end();
        throw;
    }
    target.end();
    if (!drawn) {
        kLog.error("Could not reduce the antialiased frame!");
        return false;
    }
    if (!plan.doubled) flipRows(out);
    previous = scene.current;
    return true;
}

bool RenderEngine::takeRequest(ImageView out) {
    scene.current.width = out.width();
    scene.current.height = out.height();
    scene.current.normalize();
    kLog.debug("RenderImage() - size: %dx%d", scene.current.width, scene.current.height);
    return out.empty() || (out.channels() == 4 && out.continuous());
}

// An antialiased frame is drawn doubled and halved. Asked for, a larger one is
// multisampled where the driver can, in bands of the same memory: the fragment
// shaders then run once per pixel, not four times, and the scene is drawn in a
// quarter of the bands. A plain frame is read straight into the output.
RenderEngine::FramePlan RenderEngine::beginFrame(ImageView out) {
    FramePlan plan;
    FrameWindow& frame = plan.window;
    frame = FrameWindow{scene.current.canvasWidth,   scene.current.canvasHeight, scene.current.canvasOffsetX,
                        scene.current.canvasOffsetY, scene.current.width,        scene.current.height};
    const bool antialias = scene.current.antialias;
    const bool oneDoubledBand = doubledBandRows(2 * frame.frameWidth, 2 * frame.frameHeight) >= 2 * frame.frameHeight;
    plan.bandRows = frame.frameHeight;
    if (antialias && !oneDoubledBand && multisamplingWanted() &&
        (target.maxSamples() >= kAntialiasSamples || !target.maxSamplesKnown())) {
        plan.bandRows = multisampledBandRows(frame.frameWidth, frame.frameHeight);
        plan.start = target.begin(frame.frameWidth, plan.bandRows, nullptr, kAntialiasSamples);
        plan.multisampled = plan.start != FrameStart::Failed;
    }
    plan.doubled = antialias && !plan.multisampled;
    if (plan.doubled) {
        frame.canvasWidth *= 2;
        frame.canvasHeight *= 2;
        frame.canvasOffsetX *= 2;
        frame.canvasOffsetY *= 2;
        frame.frameWidth *= 2;
        frame.frameHeight *= 2;
        // The doubled frame stays on the GPU, drawn in bands of at most
        // kBandPixels that are halved as they come: only the final picture
        // is read back, and the doubled framebuffer stays small.
        plan.bandRows = doubledBandRows(frame.frameWidth, frame.frameHeight);
    } else if (!plan.multisampled) {
        plan.bandRows = frame.frameHeight;
    }
    // Star points are sized for the doubled frame.
    scene.starScale = plan.multisampled ? 0.5f : 1.0f;
    if (!plan.multisampled)
        plan.start = target.begin(frame.frameWidth, plan.bandRows, antialias ? nullptr : out.data());
    return plan;
}

// A new context gets the scene's GL objects; an unbanded frame its viewport
// and projection, kept from the last frame when their fields are the same (a
// multisampled frame is always banded, so an unbanded previous one was drawn
// the same way as this).
void RenderEngine::setUpScene(const FramePlan& plan) {
    const bool sameShape = !viewportFieldsDiffer(scene.current, previous) && !previousBanded;
    if (plan.start == FrameStart::NewContext) {
        halver.forget();
        initScene(scene);
        if (!plan.banded()) setViewportAndProjection(scene, plan.window);
    } else if (!plan.banded() && !sameShape) {
        setViewportAndProjection(scene, plan.window);
    }
}

// Each band is drawn with its own viewport and then halved (doubled frame) or
// read into its rows of the output (multisampled frame); an unbanded plain
// frame is read when it ends. False when the picture could not be made.
bool RenderEngine::drawBands(const FramePlan& plan, ImageView out) {
    const FrameWindow& frame = plan.window;
    bool reduced = true;
    if (plan.doubled) reduced = halver.begin(out.width(), out.height());
    for (int top = 0; reduced && top < frame.frameHeight; top += plan.bandRows) {
        if (plan.banded()) {
            FrameWindow band = frame;
            band.canvasOffsetY += top;
            band.frameHeight = plan.bandRows;
            setViewportAndProjection(scene, band);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderScene(scene);
        const int rows = std::min(plan.bandRows, frame.frameHeight - top);
        if (plan.doubled) {
            reduced = halver.addBand(top / 2, rows / 2);
        } else if (plan.multisampled) {
            // The band's picture rows are its top ones; the output is bottom
            // row first until it is flipped.
            std::uint8_t* dest = out.row(frame.frameHeight - top - rows);
            reduced = target.readRows(dest, plan.bandRows - rows, rows);
        }
    }
    if (plan.doubled && reduced) reduced = halver.read(out.data());
    return reduced;
}

}  // namespace orbiscape
