#include "service/composer.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/desktop/session_monitors.h"
#include "platform/os/log.h"
#include "platform/os/memory_trim.h"
#include "platform/os/program_paths.h"
#include "renderer/bitmap_file.h"
#include "renderer/generator.h"
#include "service/wallpaper_installer.h"
#include "settings/app_settings.h"
#include "settings/render_mapping.h"

namespace orbiscape {

constexpr Log kLog{"compose"};

Image ShiftForTiling(ConstImageView composite, const MonitorRect& screen) {
    if (screen.left == 0 && screen.top == 0) return Image(composite);
    const int a = std::abs(screen.left), b = std::abs(screen.top);
    const int cx = screen.width(), cy = screen.height();
    Image out(cx, cy, composite.channels());
    // (from the composite) -> (to the new image): the origin's pixel comes first.
    const struct {
        ImageRect from;
        int toX, toY;
    } blocks[] = {
        {{a, b, cx - a, cy - b}, 0, 0},
        {{0, b, a, cy - b}, cx - a, 0},
        {{a, 0, cx - a, b}, 0, cy - b},
        {{0, 0, a, b}, cx - a, cy - b},
    };
    for (const auto& block : blocks) {
        if (block.from.empty()) continue;
        copyPixels(composite.region(block.from),
                   out.region({block.toX, block.toY, block.from.width, block.from.height}));
    }
    return out;
}

namespace {

// One request: the install flag and the priority it runs at.
struct Request {
    int installFlag = 0;
    ThreadPriority priority = ThreadPriority::Normal;
};

// Two requests as one: a permanent install and normal priority win.
Request merged(const Request& a, const Request& b) {
    return {std::max(a.installFlag, b.installFlag),
            a.priority == ThreadPriority::Normal || b.priority == ThreadPriority::Normal ? ThreadPriority::Normal
                                                                                         : ThreadPriority::Idle};
}

// The child's output kept for the log (the rest is read and dropped).
constexpr qint64 kMaxChildOutput = 64 << 10;

}  // namespace

struct Composer::State : std::enable_shared_from_this<Composer::State> {
    Config config;
    CurrentMonitorLayout layout;
    // Serialises whole compositions on threads (and a Compose() by hand).
    std::mutex composerLock;

    mutable std::mutex jobLock;
    WallpaperJob job;

    mutable std::mutex runLock;
    std::condition_variable runEnded;
    bool active = false;             // a composition runs
    std::optional<Request> waiting;  // the one that runs next
    // Set when the composer goes: nothing new starts, a child is killed.
    std::atomic<bool> closing{false};

    // The running child (child mode only; on the composer's own thread).
    enum class Stop { None, TimeLimit, Closing, Restart };
    std::unique_ptr<QProcess> child;
    // Those that ended, freed later: never inside a call or signal of their own.
    std::vector<std::unique_ptr<QProcess>> ended;
    Request childRequest;
    std::string childOutput;
    QElapsedTimer childClock;
    bool childRaised = false;
    Stop childStop = Stop::None;
    // Wakes the loop for the child's next limit (child mode only).
    std::unique_ptr<QTimer> limitTimer;

    ~State() {
        // Nothing of a child reaches a state being taken apart.
        if (child) QObject::disconnect(child.get(), nullptr, nullptr, nullptr);
    }

    CompositionResult compose(int installFlag);
    CompositionResult composeUnderLock(int installFlag);

    // Runs `first`, then whatever waits, one at a time.
    void launch(Request first);
    // Takes the waiting request, or marks the composer idle; true when one was taken.
    bool takeWaiting(Request& next);
    void startThread(Request request);
    void startChild(Request request);
    void childEnded(bool started, int exitStatus);
    void checkChildLimits();
    void stopChild(Stop why);
    void logChildOutput();
};

namespace {

// A child's line keeps the component it names ("render: ..."); any other
// line is the composition's.
void relayChildLine(LogLevel level, const std::string& line) {
    const std::size_t colon = line.find(": ");
    if (colon > 0 && colon <= 16 && line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == colon) {
        const std::string component = line.substr(0, colon);
        Log(component.c_str()).write(level, "%s", line.c_str() + colon + 2);
    } else {
        kLog.write(level, "%s", line.c_str());
    }
}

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
    if (!config.enumerate) config.enumerate = [](MonitorList& list) { return EnumerateMonitors(list); };
    if (!config.catalog) config.catalog = defaultCatalog;
    if (!config.clock) config.clock = [] { return std::time(nullptr); };
    state_->config = std::move(config);
    if (!state_->config.childProgram.empty()) {
        state_->limitTimer = std::make_unique<QTimer>();
        state_->limitTimer->setSingleShot(true);
        QObject::connect(state_->limitTimer.get(), &QTimer::timeout,
                         [state = state_.get()] { state->checkChildLimits(); });
    }
}

Composer::~Composer() {
    if (!state_->config.childProgram.empty()) {
        Cancel();
        return;
    }
    {
        // Those waiting never start; the running thread cannot be stopped.
        std::lock_guard<std::mutex> guard(state_->runLock);
        state_->closing = true;
        state_->waiting.reset();
    }
    // A run that outlasts the wait says so itself and is left to end alone.
    static_cast<void>(WaitForComposition(state_->config.exitWait));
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
    state_->ended.clear();
    const Request request{installFlag, priority};
    {
        std::lock_guard<std::mutex> guard(state_->runLock);
        if (state_->closing) return;
        if (state_->active) {
            state_->waiting = state_->waiting ? merged(*state_->waiting, request) : request;
            return;
        }
        state_->active = true;
    }
    state_->launch(request);
}

void Composer::State::launch(Request first) {
    if (config.childProgram.empty())
        startThread(first);
    else
        startChild(first);
}

bool Composer::State::takeWaiting(Request& next) {
    std::lock_guard<std::mutex> guard(runLock);
    if (waiting && !closing) {
        next = *waiting;
        waiting.reset();
        return true;
    }
    waiting.reset();
    active = false;
    runEnded.notify_all();
    return false;
}

void Composer::State::startThread(Request request) {
    // A thread of its own for each run (one at a time), so that a normal run
    // after an idle one is not stuck at idle. The state outlives the Composer
    // should a run outlast it.
    try {
        std::thread([self = shared_from_this(), request] {
            setCurrentThreadPriority(request.priority);
            self->compose(request.installFlag);
            returnFreedMemory();
            Request next;
            if (self->takeWaiting(next)) self->startThread(next);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread to be had: this run and the one waiting are dropped, the
        // next request tries again.
        kLog.error("Composition not started: %s", e.what());
        std::lock_guard<std::mutex> guard(runLock);
        waiting.reset();
        active = false;
        runEnded.notify_all();
    }
}

bool Composer::WaitForComposition(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!state_->config.childProgram.empty()) {
        // The child is watched on this thread: wait on it here, one run after
        // the other, minding the limits the timer would otherwise keep.
        while (Running()) {
            state_->ended.clear();
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !state_->child) break;
            state_->child->waitForFinished(static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
            if (state_->child) state_->checkChildLimits();
        }
    } else {
        std::unique_lock<std::mutex> lock(state_->runLock);
        state_->runEnded.wait_until(lock, deadline, [&] { return !state_->active; });
    }
    if (!Running()) return true;
    kLog.warning("Composition still running after %lld ms; leaving it", static_cast<long long>(limit.count()));
    return false;
}

bool Composer::Running() const {
    std::lock_guard<std::mutex> guard(state_->runLock);
    return state_->active;
}

void Composer::Cancel() {
    {
        std::lock_guard<std::mutex> guard(state_->runLock);
        state_->closing = true;
        state_->waiting.reset();
    }
    if (!state_->child) return;
    state_->stopChild(State::Stop::Closing);
    // Killed: it ends at once; only the reaping is waited for.
    state_->child->waitForFinished(5000);
}

bool Composer::ComposeWallpaper(int installFlag) { return state_->compose(installFlag).written; }

CompositionResult Composer::Compose(int installFlag) { return state_->compose(installFlag); }

bool Composer::DetectMonitorChange() {
    MonitorList fresh;
    state_->config.enumerate(fresh);
    if (!state_->layout.replaceIfChanged(fresh)) return false;
    // A stop-gap until the composition below: a refusal is the backend's line to say.
    if (state_->config.install) static_cast<void>(InstallBlackWallpaper(state_->config.catalog()));
    StartComposition(0);
    return true;
}

CompositionResult Composer::State::compose(int installFlag) {
    std::unique_lock<std::mutex> lock(composerLock);
    CompositionResult result;
    try {
        result = composeUnderLock(installFlag);
    } catch (const std::exception& e) {
        // Out of memory, or an image call refusing its input: this run ends,
        // the service goes on.
        kLog.error("Composition failed: %s", e.what());
        result.written = false;
    } catch (...) {
        kLog.error("Composition failed");
        result.written = false;
    }
    lock.unlock();
    return result;
}

void Composer::State::startChild(Request request) {
    for (;;) {
        MonitorList monitors;
        config.enumerate(monitors);
        layout.set(monitors);
        if (!monitors.empty()) break;
        kLog.error("No monitors found; nothing composed");
        if (!takeWaiting(request)) return;
    }
    MonitorList monitors = layout.get();
    // The monitors as this process sees them, names included, so the child
    // asks no display of its own.
    QStringList arguments = {QStringLiteral("compose"), QStringLiteral("--monitors"),
                             QString::fromStdString(formatMonitorLayout(monitors))};
    if (request.installFlag == 0) arguments << QStringLiteral("--refresh");
    if (!config.install) arguments << QStringLiteral("--no-install");
    // The user hears of a failure once, by a desktop notification.
    arguments << QStringLiteral("--notify");
    if (config.installRetry.count() > 0)
        arguments << QStringLiteral("--retry-for") << QString::number(config.installRetry.count() / 1000);
    // The child's progress as far as this log shows it.
    if (logShows(LogLevel::Debug))
        arguments << QStringLiteral("-vv");
    else if (logShows(LogLevel::Info))
        arguments << QStringLiteral("-v");

    childRequest = request;
    childOutput.clear();
    childRaised = request.priority != ThreadPriority::Idle;
    childStop = Stop::None;
    child = std::make_unique<QProcess>();
    child->setProgram(QString::fromStdString(config.childProgram));
    child->setArguments(arguments);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->setStandardInputFile(QProcess::nullDevice());
    const bool idle = request.priority == ThreadPriority::Idle;
    // Its own process group, so that the desktop tools it starts end with it;
    // idle before it runs a line of its own, so every thread it starts is idle too.
    child->setChildProcessModifier([idle] {
        setpgid(0, 0);
        sched_param param{};
        if (idle && sched_setscheduler(0, SCHED_IDLE, &param) != 0) _exit(126);
    });
    QProcess* process = child.get();
    QObject::connect(process, &QProcess::readyRead, [this, process] {
        const QByteArray data = process->readAll();
        const auto room = kMaxChildOutput - static_cast<qint64>(childOutput.size());
        if (room > 0)
            childOutput.append(data.constData(), static_cast<std::size_t>(std::min<qint64>(room, data.size())));
    });
    QObject::connect(process, &QProcess::finished, [this, process](int code, QProcess::ExitStatus status) {
        if (process != child.get()) return;
        // On a crash Qt gives the signal's number as the code.
        childEnded(true, status == QProcess::CrashExit ? 128 + code : code);
    });
    QObject::connect(process, &QProcess::errorOccurred, [this, process](QProcess::ProcessError error) {
        if (process == child.get() && error == QProcess::FailedToStart) childEnded(false, -1);
    });
    childClock.start();
    child->start();
    if (child) checkChildLimits();  // arms the timer
}

void Composer::State::checkChildLimits() {
    if (!child || child->state() == QProcess::NotRunning || childStop != Stop::None) return;
    const std::int64_t elapsed = childClock.elapsed();
    if (elapsed >= config.childTimeLimit.count()) {
        stopChild(Stop::TimeLimit);
        return;
    }
    if (!childRaised && elapsed >= config.idleLimit.count()) {
        childRaised = true;
        const auto pid = static_cast<pid_t>(child->processId());
        if (raiseProcessToNormal(pid)) {
            kLog.warning(
                "Composition by %s still running after %lld ms at idle priority; raised to "
                "normal priority",
                config.childProgram.c_str(), static_cast<long long>(elapsed));
        } else {
            kLog.warning(
                "Composition by %s still running after %lld ms at idle priority, which "
                "cannot be raised here; starting it again at normal priority",
                config.childProgram.c_str(), static_cast<long long>(elapsed));
            stopChild(Stop::Restart);
            return;
        }
    }
    std::int64_t next = config.childTimeLimit.count();
    if (!childRaised) next = std::min<std::int64_t>(next, config.idleLimit.count());
    limitTimer->start(static_cast<int>(std::clamp<std::int64_t>(next - elapsed, 0, INT32_MAX)));
}

void Composer::State::stopChild(Stop why) {
    if (!child || child->state() == QProcess::NotRunning) return;
    if (childStop == Stop::None) childStop = why;
    const auto pid = static_cast<pid_t>(child->processId());
    if (pid > 0) ::kill(-pid, SIGKILL);
    child->kill();
}

void Composer::State::logChildOutput() {
    // The child's own lines first, so that the verdict is the last word. It
    // says nothing on success unless verbose: without -v a line of it is a
    // warning or an error, and is shown as one.
    const LogLevel level = logShows(LogLevel::Info) ? LogLevel::Info : LogLevel::Warning;
    std::size_t start = 0;
    while (start < childOutput.size()) {
        std::size_t end = childOutput.find('\n', start);
        if (end == std::string::npos) end = childOutput.size();
        const std::string line = childOutput.substr(start, end - start);
        if (!line.empty()) relayChildLine(level, line);
        start = end + 1;
    }
}

void Composer::State::childEnded(bool started, int exitStatus) {
    limitTimer->stop();
    if (child) {
        const QByteArray rest = child->readAll();
        const auto room = kMaxChildOutput - static_cast<qint64>(childOutput.size());
        if (room > 0)
            childOutput.append(rest.constData(), static_cast<std::size_t>(std::min<qint64>(room, rest.size())));
    }
    logChildOutput();
    const char* program = config.childProgram.c_str();
    if (!started)
        kLog.error("Could not run %s; the wallpaper stays as it was", program);
    else if (childStop == Stop::Closing)
        kLog.warning("Composition by %s stopped: the service is ending", program);
    else if (childStop == Stop::TimeLimit)
        kLog.error("Composition by %s killed after %lld ms; the wallpaper stays as it was", program,
                   static_cast<long long>(config.childTimeLimit.count()));
    else if (childStop == Stop::Restart)
        ;  // said when it was stopped
    else if (exitStatus > 128)
        kLog.error("Composition by %s ended by signal %d; the wallpaper stays as it was", program, exitStatus - 128);
    else if (exitStatus == 2)
        // The service wrote the arguments: a refusal of them is its own fault.
        kLog.error(
            "Composition by %s refused the arguments the service gave it (exit status 2); "
            "the wallpaper stays as it was",
            program);
    else if (exitStatus != 0)
        kLog.error("Composition by %s ended with exit status %d", program, exitStatus);

    ended.push_back(std::move(child));
    Request next;
    if (childStop == Stop::Restart) {
        std::lock_guard<std::mutex> guard(runLock);
        if (!closing) {
            const Request again{childRequest.installFlag, ThreadPriority::Normal};
            waiting = waiting ? merged(*waiting, again) : again;
        }
    }
    if (takeWaiting(next)) startChild(next);
}

CompositionResult Composer::State::composeUnderLock(int installFlag) {
    const auto started = std::chrono::steady_clock::now();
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
        kLog.error("No monitors found; nothing composed");
        return result;
    }
    if (std::string why; !checkMonitorLayout(monitors, &why)) {
        kLog.error("Monitor layout %s not composed: %s", formatMonitorLayout(monitors).c_str(), why.c_str());
        return result;
    }
    const MonitorRect bounds = Bounds(monitors);
    const int W = bounds.width(), H = bounds.height();
    kLog.info("Composing %dx%d for %zu monitor%s: %s", W, H, monitors.size(), monitors.size() == 1 ? "" : "s",
              formatMonitorLayout(monitors).c_str());

    // Opaque everywhere: black where no monitor is, or where a render failed.
    const std::uint8_t black[] = {0, 0, 0, 255};
    Image composite(W, H, 4, black);
    {
        // One engine for the run: its context and loaded images serve every
        // monitor, and it ends before the picture is written and installed.
        Generator generator;
        for (const auto& m : monitors) {
            RenderParams params;
            FillRenderParams(params, snapshot, catalog, utc);
            if (snapshot.Stretched == 1) {
                params.canvasWidth = W;
                params.canvasHeight = H;
                params.canvasOffsetX = m.left - bounds.left;
                params.canvasOffsetY = m.top - bounds.top;
            }
            Image image = Image::forOverwrite(m.width(), m.height(), 4);
            // A failed monitor (a blank or incomplete picture too) stays black;
            // the others go on.
            const bool rendered =
                generator.RenderImage(params, image) && !image.empty() && generator.RenderFailure().empty();
            if (rendered)
                copyPixels(image, composite.region({m.left - bounds.left, m.top - bounds.top, m.width(), m.height()}));
            else
                kLog.warning("Monitor #%u could not be drawn", unsigned(result.rendered.size()));
            result.rendered.push_back(rendered);
        }
    }
    // Nothing drawn is nothing worth showing: the previous wallpaper stays.
    if (std::find(result.rendered.begin(), result.rendered.end(), true) == result.rendered.end()) {
        kLog.error("No monitor could be drawn; the wallpaper stays as it was");
        return result;
    }
    // The renders leave the space around the globe transparent; a wallpaper has none.
    setChannel(composite, 3, 255);

    const bool shift = AppSettings().ShiftForMonitorsLeftOrAbove != 0 && (bounds.left != 0 || bounds.top != 0);
    const Image shifted = shift ? ShiftForTiling(composite, bounds) : Image();
    const ConstImageView bitmap = shift ? shifted.view() : composite.view();

    // Written whole or not at all; only a written picture is installed, so the
    // desktop never points at a truncated or missing file.
    const std::string path = catalog.CurrentWallpaperPath();
    std::string error;
    result.written = writeBitmapFile(path, bitmap, &error);
    if (!result.written) {
        kLog.error("Could not write %s: %s", path.c_str(), error.c_str());
        return result;
    }
    kLog.info("Wrote %s in %.1f s", path.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (config.install) {
        // Desktops place the picture from their own top-left corner (or per
        // output), so they get the composite as composed, never shifted.
        result.installAttempted = true;
        result.installed = InstallWallpaper(catalog, composite, monitors, installFlag, config.installRetry);
    }
    return result;
}

}  // namespace orbiscape
