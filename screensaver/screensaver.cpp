#include "screensaver/screensaver.h"

#include <GL/glew.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "platform/os/log.h"
#include "platform/os/program_paths.h"
#include "renderer/render_params.h"
#include "renderer/scene_renderer.h"
#include "renderer/scene_state.h"
#include "renderer/viewport.h"
#include "settings/app_settings.h"
#include "settings/render_mapping.h"

namespace orbiscape {

namespace {
constexpr Log kLog{"screensaver"};
}  // namespace

Screensaver::Screensaver() : scene(std::make_unique<SceneState>()) {}

Screensaver::~Screensaver() = default;

void initialiseScreensaver(Screensaver& saver, int width, int height, const SaverOptions& options) {
    const bool preview = options.preview;
    // The catalog's folders come from one load, the values used below from another.
    saver.catalog.FillIn(AppSettings(), false);
    // Until the service has stored where the images are, use the shipped ones.
    if (saver.catalog.ImagesFolder.empty()) saver.catalog.ImagesFolder = shippedImagesFolder();
    AppSettings settings;
    if (options.clouds) settings.Clouds = *options.clouds;
    if (options.sphereSize) settings.SphereSize = *options.sphereSize;
    const std::tm utc = utcNow();

    RenderParams& params = saver.scene->current;
    FillRenderParams(params, settings, saver.catalog, utc);
    params.width = width;
    params.height = height;
    // Always the globe, never antialiased (so no large stars), always mipmapped.
    params.projection = Projection::Globe;
    params.antialias = false;
    params.mipmaps = true;
    params.normalize();
    saver.frameCap = settings.FrameCap;

    initScene(*saver.scene);
    saver.animator = std::make_unique<ViewAnimator>(params, static_cast<std::uint32_t>(getpid()));

    if (!settings.Stretched && !preview) {
        MonitorList monitors;
        // The saver's window is an X window, also under Wayland.
        EnumerateXDisplayMonitors(monitors);
        const MonitorRect box = Bounds(monitors);
        if (box.width() == width && box.height() == height) saver.monitors = monitorViewports(monitors);
    }
    kLog.debug("Init done.");
}

namespace {

// The place markers of the picture in the viewport at (x, y) from the bottom,
// w x h: drawn on the processor into a premultiplied layer and laid over the
// frame as it is. A monitor's viewport is a canvas of its own.
void drawPlaceMarks(Screensaver& saver, int x, int y, int w, int h, bool ownCanvas) {
    RenderParams params = saver.scene->current;
    if (!params.overlay || w <= 0 || h <= 0) return;
    if (ownCanvas) params.canvasWidth = params.canvasHeight = params.canvasOffsetX = params.canvasOffsetY = 0;
    params.width = w;
    params.height = h;
    std::vector<std::uint8_t>& layer = saver.markLayer;
    layer.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    params.overlay->draw(PictureView{layer.data(), w, h, static_cast<size_t>(w) * 4}, params);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Rows top first: from the viewport's top edge downwards.
    glWindowPos2i(x, y + h);
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, layer.data());
    glPixelZoom(1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

std::uint32_t tickTime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
    return static_cast<std::uint32_t>(ms);
}

void frameStep(Screensaver& saver, std::uint32_t now) {
    SceneState& scene = *saver.scene;
    saver.animator->step(now);

    const RenderParams& p = scene.current;
    auto draw = [&scene](const ViewportRect& r) {
        setProjection(scene, r.width, r.height);
        renderScene(scene);
    };
    if (saver.monitors.empty()) {
        const int cw = p.canvasWidth ? p.canvasWidth : p.width;
        const int ch = p.canvasHeight ? p.canvasHeight : p.height;
        const ViewportRect whole{-p.canvasOffsetX, p.canvasOffsetY + p.height - ch, cw, ch};
        glViewport(whole.x, whole.y, whole.width, whole.height);
        draw(whole);
        drawPlaceMarks(saver, 0, 0, p.width, p.height, false);
    } else {
        drawViewports(saver.monitors, draw);
        for (const ViewportRect& r : saver.monitors) drawPlaceMarks(saver, r.x, r.y, r.width, r.height, true);
    }
    saver.animator->finishFrame();
}

}  // namespace orbiscape
