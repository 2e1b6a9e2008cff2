/*
 * Turns monitor rectangles into GL viewports counted from the bottom and draws one frame into
 * them. A viewport the size of one already drawn is filled by a framebuffer blit from it.
 */
#include "screensaver/monitor_viewports.h"

#include <GL/glew.h>

namespace orbiscape {

std::vector<ViewportRect> monitorViewports(const MonitorList& monitors) {
    const MonitorRect box = Bounds(monitors);
    std::vector<ViewportRect> out;
    out.reserve(monitors.size());
    // x is measured from the box's left and y is flipped: with a box bottom of 1080, a monitor
    // ending at 768 gets y 312.
    for (const auto& m : monitors) out.push_back({m.left - box.left, box.bottom - m.bottom, m.width(), m.height()});
    return out;
}

int drawViewports(const std::vector<ViewportRect>& viewports, const std::function<void(const ViewportRect&)>& draw) {
    int drawn = 0;
    // Without a blit entry point (a very old driver) every viewport is drawn.
    const bool canBlit = glBlitFramebuffer != nullptr;
    for (size_t i = 0; i < viewports.size(); ++i) {
        const ViewportRect& r = viewports[i];
        const ViewportRect* same = nullptr;
        // Only earlier viewports are candidates, and those are already drawn; the first one of
        // equal width and height is copied.
        for (size_t j = 0; canBlit && j < i && !same; ++j)
            if (viewports[j].width == r.width && viewports[j].height == r.height) same = &viewports[j];
        if (same) {
            // Source and target are the same size, so the copy is pixel for pixel despite
            // GL_LINEAR.
            glBlitFramebuffer(same->x, same->y, same->x + same->width, same->y + same->height, r.x, r.y, r.x + r.width,
                              r.y + r.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            continue;
        }
        glViewport(r.x, r.y, r.width, r.height);
        draw(r);
        ++drawn;
    }
    return drawn;
}

}  // namespace orbiscape
