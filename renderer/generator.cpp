#include "renderer/generator.h"

#include <memory>
#include <mutex>
#include <new>

#include "platform/os/memory_trim.h"
#include "platform/os/thread_priority.h"
#include "renderer/render_engine.h"

namespace orbiscape {

namespace {

// Process-wide: the engine exists while at least one Generator does.
RenderEngine* engine = nullptr;
int instanceCount = 0;
std::mutex instanceLock;
std::mutex requestLock;
LogFn logFunction = stdoutLog;

}  // namespace

void setRenderLog(LogFn log) {
    std::lock_guard<std::mutex> g(instanceLock);
    logFunction = log;
    if (engine) engine->log = log;
}

Generator::Generator() {
    std::lock_guard<std::mutex> g(instanceLock);
    ++instanceCount;
    logFunction("Generator instances: %d", instanceCount);
    reset();
    if (instanceCount == 1) {
        try {
            engine = new RenderEngine(logFunction);
        } catch (const std::exception&) {
            // No engine: RenderImage answers false.
            engine = nullptr;
        }
    }
}

Generator::~Generator() {
    std::lock_guard<std::mutex> g(instanceLock);
    --instanceCount;
    if (instanceCount == 0 && engine) {
        delete engine;
        engine = nullptr;
        returnFreedMemory();
    }
}

bool Generator::RenderImage(cv::Mat& output) {
    std::lock_guard<std::mutex> g(requestLock);
    // A live Generator keeps the engine; only a failed creation leaves none.
    RenderEngine* e = engine;
    if (!e) return false;
    setThreadPriority(e->workerHandle(), currentThreadPriority());
    const bool rendered = e->serve(*this, output);
    missingImage_ = rendered ? e->missingImage : std::string();
    // Markers go only on a picture that was drawn.
    if (rendered && overlay && !e->failed)
        overlay->draw(PictureView{output.data, output.cols, output.rows, output.step}, *this);
    return rendered;
}

std::string Generator::RenderFailure() const {
    // The worker writes it during a request; requests hold this lock.
    std::lock_guard<std::mutex> g(requestLock);
    RenderEngine* e = engine;
    if (e && e->failed) return e->failure;
    return missingImage_.empty() ? std::string() : "could not load the image '" + missingImage_ + "'";
}

}  // namespace orbiscape
