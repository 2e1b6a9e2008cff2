// The wallpaper composer: renders one picture per monitor (or one picture
// spanning them all), places them in one opaque composite covering the whole
// monitor arrangement, writes "current.bmp" (shifted for a tiled wallpaper)
// and installs the composite (or each monitor's part) on the desktop. At most
// one composition runs and one waits: requests arriving meanwhile merge into
// the waiting one. The service runs each in a child process watched from Qt's
// event loop; without a child program, one on a thread of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/monitors.h"
#include "platform/image/image.h"
#include "platform/os/log.h"
#include "platform/os/thread_priority.h"
#include "service/wallpaper_job.h"
#include "settings/image_catalog.h"

namespace orbiscape {

constexpr std::chrono::milliseconds kCompositionWaitLimit{30000};

// The tiling step: the composite shifted cyclically so that the pixel of the
// virtual-screen origin comes first. `screen` is the virtual screen (its left
// and top are zero or negative); a composite already starting at the origin is
// copied as it is.
Image ShiftForTiling(ConstImageView composite, const MonitorRect& screen);

// What one composition did, for callers that report it.
struct CompositionResult {
    bool written = false;           // "current.bmp" was written
    std::vector<bool> rendered;     // per monitor, in layout order: its render succeeded
    bool installAttempted = false;  // the desktop was asked to show it
    bool installed = false;         // ... and took it
    bool allRendered() const {
        return !rendered.empty() && std::find(rendered.begin(), rendered.end(), false) == rendered.end();
    }
    // Written, every monitor rendered, and installed when that was asked for.
    bool ok() const { return written && allRendered() && (!installAttempted || installed); }
};

class Composer {
public:
    struct Config {
        // Fills a monitor list (the service: Qt screens; headless: the layout
        // string, ORBISCAPE_MONITORS or XRandR).
        std::function<bool(MonitorList&)> enumerate;
        // The folders: by default a fresh settings load, with the shipped
        // images folder when the stored one is missing.
        std::function<ImageCatalog()> catalog;
        // The run's instant (tests fix it).
        std::function<std::time_t()> clock;
        // false: write "current.bmp" but leave the desktop alone.
        bool install = true;
        // When set, StartComposition runs `PROGRAM compose --monitors LAYOUT`
        // in a child process instead of a thread, idle requests at SCHED_IDLE:
        // the GL driver then lives only as long as one composition, and a crash
        // or hang in it ends that run alone. The child is watched from the Qt
        // event loop of the thread that made the Composer.
        std::string childProgram;
        // A child still running after this is killed; the wallpaper stays.
        std::chrono::milliseconds childTimeLimit{300000};
        // An idle child still running after this is raised to normal priority
        // (or, where that is refused, started again at normal priority): a
        // busy machine never holds the wallpaper back for long. Half the
        // shortest refresh period, so it is done before the next tick.
        std::chrono::milliseconds idleLimit{30000};
        // How long a desktop that refuses the picture (one not started yet) is
        // asked again, a few seconds apart, doubling; zero: once.
        std::chrono::milliseconds installRetry{0};
        // How long the destructor lets a composition on a thread finish (a
        // child is killed at once).
        std::chrono::milliseconds exitWait = kCompositionWaitLimit;
    };

    explicit Composer(Config config);
    // Kills a running child at once; a composition on a thread is waited for
    // (up to Config::exitWait). A waiting request never starts.
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    void SetJob(const WallpaperJob& job);
    WallpaperJob Job() const;
    // The application's current monitor layout, refreshed by every run.
    CurrentMonitorLayout& Layout();

    // Starts a composition (a child process, or a thread, see Config) with the
    // install flag and priority and returns at once. While one runs, the
    // request waits, merged with any other waiting one: install flag 1 and
    // normal priority win. At most one composition runs and one waits.
    void StartComposition(int installFlag, ThreadPriority priority = currentThreadPriority());
    // True when no composition is running or waiting any more; waits up to
    // `limit`. A composition still running then is left to finish on its own
    // (a thread cannot be stopped safely) and logged.
    [[nodiscard]] bool WaitForComposition(std::chrono::milliseconds limit = kCompositionWaitLimit);
    // A composition runs or waits.
    bool Running() const;
    // The service is ending: the waiting request is dropped and a running
    // child killed at once; later requests are ignored.
    void Cancel();

    // One composition on the calling thread. True when "current.bmp" was
    // written (installing is then tried; its failure is only logged).
    [[nodiscard]] bool ComposeWallpaper(int installFlag);
    // The same, telling what succeeded. Never throws: a failure is logged and
    // reported in the result.
    CompositionResult Compose(int installFlag);

    // Enumerates the monitors; when they differ from the current layout,
    // takes the new layout, shows the black wallpaper and starts a composition
    // with install flag 0. True when the layout changed.
    bool DetectMonitorChange();

    // The default catalog: settings loaded fresh, the data folder created.
    static ImageCatalog DefaultCatalog();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orbiscape
