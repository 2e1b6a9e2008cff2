#include "service/composer.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/memory_trim.h"
#include "platform/process.h"
#include "platform/program_paths.h"
#include "renderer/bitmap_file.h"
#include "renderer/generator.h"
#include "service/wallpaper_installer.h"
#include "settings/app_settings.h"
#include "settings/render_mapping.h"

namespace orbiscape {

cv::Mat ShiftForTiling(const cv::Mat& composite, const MonitorRect& screen) {
    if (screen.left == 0 && screen.top == 0) return composite;
    const int a = std::abs(screen.left), b = std::abs(screen.top);
    const int cx = screen.width(), cy = screen.height();
    cv::Mat out = cv::Mat::zeros(cy, cx, composite.type());
    // (from the composite) -> (to the new image): the origin's pixel comes first.
    const struct {
        cv::Rect from;
        cv::Point to;
    } blocks[] = {
        {{a, b, cx - a, cy - b}, {0, 0}},
        {{0, b, a, cy - b}, {cx - a, 0}},
        {{a, 0, cx - a, b}, {0, cy - b}},
        {{0, 0, a, b}, {cx - a, cy - b}},
    };
    for (const auto& block : blocks) {
        if (block.from.width <= 0 || block.from.height <= 0) continue;
        composite(block.from).copyTo(out(cv::Rect(block.to, block.from.size())));
    }
    return out;
}

struct Composer::State {
    Config config;
    CurrentMonitorLayout layout;
    // Serialises whole compositions, writing and installing included.
    std::mutex composerLock;

    mutable std::mutex jobLock;
    WallpaperJob job;

    mutable std::mutex runLock;
    std::condition_variable runEnded;
    int running = 0;
    // Set when the composer goes: child compositions are killed.
    std::atomic<bool> closing{false};

    CompositionResult compose(int installFlag);
    CompositionResult composeUnderLock(int installFlag);
    void composeInChild(int installFlag, ThreadPriority priority);
};

namespace {

ImageCatalog defaultCatalog() {
    AppSettings settings;
    ImageCatalog catalog;
    catalog.FillIn(settings);
    std::error_code ec;
    // A store the service never filled in (or one pointing at a folder since
    // removed) still finds the shipped images.
    if (catalog.ImagesFolder.empty() || !std::filesystem::is_directory(catalog.ImagesFolder, ec))
        catalog.ImagesFolder = shippedImagesFolder();
    return catalog;
}

}  // namespace

ImageCatalog Composer::DefaultCatalog() { return defaultCatalog(); }

Composer::Composer(Config config) : state_(std::make_shared<State>()) {
    if (!config.log) config.log = stderrLog;
    if (!config.enumerate) {
        LogFn log = config.log;
        config.enumerate = [log](MonitorList& list) { return EnumerateMonitors(list, log); };
    }
    if (!config.catalog) config.catalog = defaultCatalog;
    if (!config.clock) config.clock = [] { return std::time(nullptr); };
    state_->config = std::move(config);
}

Composer::~Composer() {
    if (WaitForComposition(state_->config.exitWait) || state_->config.childProgram.empty()) return;
    // A child would outlive this process and compose after it, even after an
    // uninstall: it is stopped, and those queued behind it never start.
    state_->closing = true;
    WaitForComposition(std::chrono::seconds(5));
}

void Composer::SetJob(const WallpaperJob& job) {
    std::lock_guard<std::mutex> guard(state_->jobLock);
    state_->job = job;
}

WallpaperJob Composer::Job() const {
    std::lock_guard<std::mutex> guard(state_->jobLock);
    return state_->job;
}

CurrentMonitorLayout& Composer::Layout() { return state_->layout; }

void Composer::StartComposition(int installFlag, ThreadPriority priority) {
    {
        std::lock_guard<std::mutex> guard(state_->runLock);
        ++state_->running;
    }
    // The flag and the priority travel with the request; the state outlives
    // the Composer should a run outlast it.
    std::thread([state = state_, installFlag, priority] {
        if (!state->config.childProgram.empty()) {
            // The thread only waits; the child alone takes the priority.
            state->composeInChild(installFlag, priority);
        } else {
            setCurrentThreadPriority(priority);
            state->compose(installFlag);
            returnFreedMemory();
        }
        std::lock_guard<std::mutex> guard(state->runLock);
        --state->running;
        state->runEnded.notify_all();
    }).detach();
}

bool Composer::WaitForComposition(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(state_->runLock);
    if (state_->runEnded.wait_for(lock, limit, [&] { return state_->running == 0; })) return true;
    state_->config.log(LOG_MARK_WARNING "Composition still running after %lld ms; leaving it",
                       static_cast<long long>(limit.count()));
    return false;
}

bool Composer::Running() const {
    std::lock_guard<std::mutex> guard(state_->runLock);
    return state_->running > 0;
}

bool Composer::ComposeWallpaper(int installFlag) { return state_->compose(installFlag).written; }

CompositionResult Composer::Compose(int installFlag) { return state_->compose(installFlag); }

bool Composer::DetectMonitorChange() {
    MonitorList fresh;
    state_->config.enumerate(fresh);
    if (!state_->layout.replaceIfChanged(fresh)) return false;
    if (state_->config.install) InstallBlackWallpaper(state_->config.catalog(), state_->config.log);
    StartComposition(0);
    return true;
}

CompositionResult Composer::State::compose(int installFlag) {
    std::unique_lock<std::mutex> lock(composerLock);
    // Never rendered with: it keeps the engine and its loaded textures alive
    // from the first monitor to the last.
    std::unique_ptr<Generator> runGenerator;
    CompositionResult result;
    try {
        runGenerator = std::make_unique<Generator>();
        result = composeUnderLock(installFlag);
    } catch (const std::exception& e) {
        // Out of memory, or an image call refusing its input: this run ends,
        // the service goes on.
        config.log(LOG_MARK_ERROR "Composition failed: %s", e.what());
        result.written = false;
    } catch (...) {
        config.log(LOG_MARK_ERROR "Composition failed");
        result.written = false;
    }
    lock.unlock();
    runGenerator.reset();
    return result;
}

void Composer::State::composeInChild(int installFlag, ThreadPriority priority) {
    std::lock_guard<std::mutex> lock(composerLock);
    if (closing) return;
    MonitorList monitors;
    config.enumerate(monitors);
    layout.set(monitors);
    if (monitors.empty()) {
        config.log(LOG_MARK_ERROR "No monitors found; nothing composed");
        return;
    }
    // The monitors as this process sees them, names included, so the child
    // asks no display of its own.
    std::vector<std::string> argv = {config.childProgram, "compose", "--monitors", formatMonitorLayout(monitors)};
    if (installFlag == 0) argv.push_back("--refresh");
    if (!config.install) argv.push_back("--no-install");
    // The user hears of a failure once, by a desktop notification.
    argv.push_back("--notify");
    if (verboseLog()) argv.push_back("-v");
    const ProcessResult run = runProcess(argv, config.childTimeLimit, priority, &closing);
    // The child's own lines first, so that the verdict is the last word. It
    // says nothing on success unless verbose: without -v a line of it is a
    // warning or an error, and is shown as one.
    const bool verbose = verboseLog();
    std::size_t start = 0;
    while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        if (!line.empty()) {
            if (verbose)
                config.log("%s", line.c_str());
            else
                config.log(LOG_MARK_WARNING "%s", line.c_str());
        }
        start = end + 1;
    }
    const char* program = config.childProgram.c_str();
    if (!run.started)
        config.log(LOG_MARK_ERROR "Could not run %s; the wallpaper stays as it was", program);
    else if (run.cancelled)
        config.log(LOG_MARK_WARNING "Composition by %s stopped: the service is ending", program);
    else if (run.timedOut)
        config.log(LOG_MARK_ERROR "Composition by %s killed after %lld ms; the wallpaper stays as it was", program,
                   static_cast<long long>(config.childTimeLimit.count()));
    else if (run.exitStatus > 128)
        config.log(LOG_MARK_ERROR "Composition by %s ended by signal %d; the wallpaper stays as it was", program,
                   run.exitStatus - 128);
    else if (run.exitStatus != 0)
        config.log(LOG_MARK_ERROR "Composition by %s ended with exit status %d", program, run.exitStatus);
}

CompositionResult Composer::State::composeUnderLock(int installFlag) {
    LogFn log = config.log;
    CompositionResult result;
    const std::time_t now = config.clock();
    std::tm utc{};
    gmtime_r(&now, &utc);

    WallpaperJob snapshot;
    {
        std::lock_guard<std::mutex> guard(jobLock);
        snapshot = job;
    }
    const ImageCatalog catalog = config.catalog();

    MonitorList monitors;
    config.enumerate(monitors);
    layout.set(monitors);
    if (monitors.empty()) {
        // Nothing to draw on: writing an empty picture would only fail.
        log(LOG_MARK_ERROR "No monitors found; nothing composed");
        return result;
    }
    if (std::string why; !checkMonitorLayout(monitors, &why)) {
        log(LOG_MARK_ERROR "Monitor layout %s not composed: %s", formatMonitorLayout(monitors).c_str(), why.c_str());
        return result;
    }
    const MonitorRect bounds = Bounds(monitors);
    const int W = bounds.width(), H = bounds.height();
    if (snapshot.Stretched == 0)
        for (size_t i = 0; i < monitors.size(); ++i)
            log("#%u %ld;%ld - %ld;%ld\n", unsigned(i), long(monitors[i].left), long(monitors[i].top),
                long(monitors[i].right), long(monitors[i].bottom));

    // Opaque everywhere: black where no monitor is, or where a render failed.
    cv::Mat composite(H, W, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    for (const auto& m : monitors) {
        Generator generator;
        FillRenderParams(generator, snapshot, catalog, utc);
        if (snapshot.Stretched == 1) {
            generator.canvasWidth = W;
            generator.canvasHeight = H;
            generator.canvasOffsetX = m.left - bounds.left;
            generator.canvasOffsetY = m.top - bounds.top;
        }
        cv::Mat image(m.height(), m.width(), CV_8UC4);
        // A failed monitor (a blank or incomplete picture too) stays black;
        // the others go on.
        const bool rendered = generator.RenderImage(image) && !image.empty() && generator.RenderFailure().empty();
        if (rendered)
            image.copyTo(composite(cv::Rect(m.left - bounds.left, m.top - bounds.top, m.width(), m.height())));
        else
            log(LOG_MARK_WARNING "Monitor #%u could not be drawn", unsigned(result.rendered.size()));
        result.rendered.push_back(rendered);
    }
    // Nothing drawn is nothing worth showing: the previous wallpaper stays.
    if (std::find(result.rendered.begin(), result.rendered.end(), true) == result.rendered.end()) {
        log(LOG_MARK_ERROR "No monitor could be drawn; the wallpaper stays as it was");
        return result;
    }
    // The renders leave the space around the globe transparent; a wallpaper has none.
    cv::bitwise_or(composite, cv::Scalar(0, 0, 0, 255), composite);

    const cv::Mat bitmap = AppSettings().ReconfigForWindows != 0 ? ShiftForTiling(composite, bounds) : composite;

    // Written whole or not at all; only a written picture is installed, so the
    // desktop never points at a truncated or missing file.
    const std::string path = catalog.CurrentWallpaperPath();
    std::string error;
    result.written = writeBitmapFile(path, bitmap, &error);
    if (!result.written) {
        log(LOG_MARK_ERROR "Could not write %s: %s", path.c_str(), error.c_str());
    } else if (config.install) {
        // Desktops place the picture from their own top-left corner (or per
        // output), so they get the composite as composed, never shifted.
        result.installAttempted = true;
        result.installed = InstallWallpaper(catalog, composite, monitors, installFlag, log);
    }
    return result;
}

}  // namespace orbiscape
