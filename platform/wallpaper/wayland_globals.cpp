// Whether the Wayland compositor offers wlr-layer-shell: a registry listing
// through libwayland-client, one round trip.
#include <wayland-client.h>

#include <cstring>

#include "platform/wallpaper/wallpaper_backend.h"

namespace orbiscape {

namespace {

// Called once per global the compositor lists; the matching interface name sets the bool passed as
// listener data, whatever its version.
void announced(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}
void removed(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {announced, removed};

}  // namespace

// With a null name, libwayland connects to WAYLAND_DISPLAY (or its default socket); false when no
// compositor answers.
bool waylandHasLayerShell() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    bool found = false;
    if (wl_registry* registry = wl_display_get_registry(display)) {
        wl_registry_add_listener(registry, &kListener, &found);
        // One round trip is enough: the compositor sends every global before it answers the sync
        // that the round trip waits for.
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return found;
}

}  // namespace orbiscape
