// RenderEngine: the engine behind one Generator. One worker thread owns the
// offscreen context and every GL object and serves one request at a time.
//
// Threads: serve() is called by one thread at a time (the Generator's request
// lock). The request, the output and the answer pass between the caller and
// the worker only across the two events: the caller writes them before
// requestEvent and reads them after doneEvent; the worker reads and writes
// them between the two. The scene belongs to the worker; the caller reads its
// failure fields (failed(), failure(), missingImage()) the same way, after
// serve() returns.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/image/image.h"
#include "platform/os/auto_reset_event.h"
#include "renderer/frame_halver.h"
#include "renderer/offscreen_target.h"
#include "renderer/scene_state.h"
#include "renderer/viewport.h"

namespace orbiscape {

// Largest doubled band of an antialiased frame, in pixels: 8 MB of colour and
// as much depth, where the whole doubled 1920x1080 frame would take 66 MB.
inline constexpr long kBandPixels = 1L << 21;

// Rows of the bands a doubled width x height frame is drawn in (all of them
// when it is small enough): even, at least 2.
int doubledBandRows(int width, int height);

// Samples per pixel of a multisampled antialiased frame.
inline constexpr int kAntialiasSamples = 4;

// True when ORBISCAPE_MULTISAMPLE is "1": large antialiased frames are then
// multisampled rather than drawn doubled and halved. On llvmpipe that repays
// only over repeated frames of one context (its multisampled first frame is
// slower), and the programs draw one frame per process.
bool multisamplingWanted();

// Rows of the bands a multisampled width x height frame is drawn in: as many
// samples as a doubled band has pixels, at least one row.
int multisampledBandRows(int width, int height);

class RenderEngine {
public:
    // Starts the worker; the context is created by the first request.
    RenderEngine();
    // Stops the worker (waits for it) and frees the context.
    ~RenderEngine();

    // Draws `request` into `output` (rows x cols, 8-bit BGRA, continuous) on the
    // worker; blocks until answered. One caller at a time.
    bool serve(const RenderParams& request, ImageView output);

    // The worker thread, for handing over the caller's priority.
    pthread_t workerHandle() { return thread.native_handle(); }

    // After serve(): the scene draws nothing any more, and why; the image the
    // last frame went without (empty when it had them all).
    bool failed() const { return scene.failed; }
    const std::string& failure() const { return scene.failure; }
    const std::string& missingImage() const { return scene.missingImage; }

private:
    // How one frame is drawn: at the picture's size, doubled and halved on the
    // GPU, or multisampled; in bands of bandRows when it is large.
    struct FramePlan {
        FrameWindow window;  // the frame on its canvas, doubled for a doubled frame
        FrameStart start = FrameStart::Failed;
        bool doubled = false;
        bool multisampled = false;
        int bandRows = 0;
        bool banded() const { return bandRows < window.frameHeight; }
    };

    void workerLoop();
    bool renderFrame();
    // Takes the picture's size from the output; false for an output the
    // frame cannot be read into.
    bool takeRequest(ImageView out);
    FramePlan beginFrame(ImageView out);
    void setUpScene(const FramePlan& plan);
    bool drawBands(const FramePlan& plan, ImageView out);

    SceneState scene;
    RenderParams previous;  // the last request drawn successfully
    std::atomic<bool> running{false};
    AutoResetEvent requestEvent;
    AutoResetEvent doneEvent;
    std::thread thread;
    EglContext context;
    OffscreenTarget target{context};  // the frame drawn into and read back
    ImageView output;
    bool previousBanded = false;  // the viewport was left at the last band
    FrameHalver halver;           // reduces an antialiased frame before it is read back
    bool result = false;
};

}  // namespace orbiscape
