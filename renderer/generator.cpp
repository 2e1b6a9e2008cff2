#include "renderer/generator.h"

#include <new>

#include "platform/os/memory_trim.h"
#include "platform/os/thread_priority.h"
#include "renderer/render_engine.h"
#include "renderer/render_params.h"

namespace orbiscape {

Generator::Generator() {
    try {
        engine_ = std::make_unique<RenderEngine>();
    } catch (const std::exception&) {
        // No engine: RenderImage answers false.
    }
}

Generator::~Generator() {
    const bool hadEngine = engine_ != nullptr;
    engine_.reset();
    // The engine's images and buffers go back to the system at once.
    if (hadEngine) returnFreedMemory();
}

bool Generator::RenderImage(const RenderParams& params, ImageView output) {
    std::lock_guard<std::mutex> g(requestLock_);
    if (!engine_) return false;
    setThreadPriority(engine_->workerHandle(), currentThreadPriority());
    const bool rendered = engine_->serve(params, output);
    missingImage_ = rendered ? engine_->missingImage() : std::string();
    // Markers go only on a picture that was drawn.
    if (rendered && params.overlay && !engine_->failed())
        params.overlay->draw(PictureView{output.data(), output.width(), output.height(), output.stride()}, params);
    return rendered;
}

std::string Generator::RenderFailure() const {
    // The worker writes the failure during a request; requests hold this lock.
    std::lock_guard<std::mutex> g(requestLock_);
    if (engine_ && engine_->failed()) return engine_->failure();
    return missingImage_.empty() ? std::string() : "could not load the image '" + missingImage_ + "'";
}

}  // namespace orbiscape
