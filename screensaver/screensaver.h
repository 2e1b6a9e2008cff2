// The screensaver's process-wide state (a scene drawn on its one thread, image
// catalog, animator, monitor viewports), its initialisation once a GL context
// is current, and the frame drawn on every tick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "screensaver/command_line.h"
#include "screensaver/monitor_viewports.h"
#include "screensaver/view_animator.h"
#include "settings/image_catalog.h"

namespace orbiscape {

struct SceneState;

struct Screensaver {
    Screensaver();
    ~Screensaver();

    std::unique_ptr<SceneState> scene;
    ImageCatalog catalog;
    std::unique_ptr<ViewAnimator> animator;
    // Empty: the whole window is one picture.
    std::vector<ViewportRect> monitors;
    // Frames per second at most, 0 for no cap (the `FrameCap` setting).
    int frameCap = 0;
    // The place markers' layer, kept from frame to frame.
    std::vector<std::uint8_t> markLayer;
};

// Fills the record from the settings (an empty `Images` means the shipped
// images folder) and the command line's choices over them, initialises the scene on the current
// context, creates the animator and, unless `Stretched` is set or this is the
// preview, splits the window by monitor. The split needs a window covering
// the whole monitor arrangement; a smaller window (xscreensaver gives one per
// monitor) stays one picture. Logs "Init done." at the end.
void initialiseScreensaver(Screensaver& saver, int width, int height, const SaverOptions& options);

// Milliseconds of a monotonic clock, low 32 bits.
std::uint32_t tickTime();

// One frame at tick time `now`: advances the animation and draws every
// monitor's picture into the bound framebuffer, which the caller has cleared
// (SaverWindow::beginFrame) and then flushes and swaps.
void frameStep(Screensaver& saver, std::uint32_t now);

}  // namespace orbiscape
