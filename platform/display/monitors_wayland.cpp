// The compositor's outputs through libwayland-client: wl_output for the mode,
// scale, transform and name, xdg-output for the logical position and size.
// Every desktop compositor offers both, so this needs no compositor's own tool.
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/display/monitors.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace orbiscape {

namespace {

// A compositor that stops answering must not hold a composition forever.
constexpr std::chrono::milliseconds kAnswerTime{5000};

// One bound wl_output with its optional xdg-output, filled in by the listener callbacks below.
// Each Output's address is the user data of both listeners, so it is held through a unique_ptr and
// stays put while the vector of outputs grows.
struct Output {
    uint32_t global = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name, xdgName;
    // The transform stays normal and the scale stays 1 until the compositor sends otherwise, so an
    // output that never reports them is taken as unturned and unscaled.
    int32_t x = 0, y = 0, transform = WL_OUTPUT_TRANSFORM_NORMAL, scale = 1;
    int32_t modeWidth = 0, modeHeight = 0;
    // Set only by an xdg-output position event; logicalOutput then uses the logical rectangle
    // instead of deriving one from the mode and the scale.
    bool logical = false;
    int32_t logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
};

// User data of the registry listener: every announced wl_output, and the first xdg-output manager
// seen.
struct Listing {
    std::vector<std::unique_ptr<Output>> outputs;
    zxdg_output_manager_v1* manager = nullptr;
    wl_registry* registry = nullptr;
};

// Keeps the position in the compositor's space and the transform; the physical size, subpixel
// layout, make and model are ignored.
void outputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t transform) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
    o->transform = transform;
}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // Modes other than the current one are skipped, so the advertised list cannot overwrite the
    // size in use.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    auto* o = static_cast<Output*>(data);
    o->modeWidth = width;
    o->modeHeight = height;
}
// The done events are not waited for: roundtrip decides when the answers are in. Every listener
// slot is still filled because libwayland calls each one.
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; }
// A null name becomes empty, which makes logicalOutput fall back to the xdg-output name.
void outputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name ? name : ""; }
void outputDescription(void*, wl_output*, const char*) {}
// The order must follow the protocol's event order, since libwayland calls the listener's slots by
// event index.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputDescription};

void xdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    // Only the position event marks the output as logical; a size event without a position leaves
    // the logical rectangle unused.
    o->logical = true;
    o->logicalX = x;
    o->logicalY = y;
}
void xdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
}
void xdgDone(void*, zxdg_output_v1*) {}
void xdgName(void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->xdgName = name ? name : ""; }
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgListener = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

// Binds each wl_output at version 4 at most, whose six events are the ones kOutputListener covers.
// Only the first xdg-output manager is bound, at version 3 at most; other globals are ignored.
void announced(void* data, wl_registry* registry, uint32_t global, const char* interface, uint32_t version) {
    auto* listing = static_cast<Listing*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto o = std::make_unique<Output>();
        o->global = global;
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, global, &wl_output_interface, std::min<uint32_t>(version, 4)));
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        listing->outputs.push_back(std::move(o));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !listing->manager) {
        listing->manager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, global, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
    }
}
// Removals are ignored: the listing lives for one short connection.
void removed(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {announced, removed};

// Sets the bool that roundtrip passes as user data, which ends its wait loop.
void synced(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {synced};

// wl_display_roundtrip with a time limit; false when the compositor did not
// answer in time or the connection broke.
bool roundtrip(wl_display* display) {
    // A sync callback fires only after the compositor has sent the events of every earlier
    // request, so waiting for it plays the role of wl_display_roundtrip under a deadline.
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    if (!callback) return false;
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    bool ok = true;
    while (!done && ok) {
        // prepare_read fails while events are already queued; those are dispatched first, and the
        // sync callback may be among them.
        if (wl_display_prepare_read(display) != 0) {
            ok = wl_display_dispatch_pending(display) >= 0;
            continue;
        }
        // EAGAIN means the socket buffer is full and the rest is sent on the next pass. Any other
        // failure must cancel the prepared read before leaving.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        // Recomputed on each pass so that dispatching cannot stretch the deadline: with 3200 ms
        // already spent, poll waits at most 1800 ms more.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        // Once the deadline has passed, poll is skipped and the pass counts as a timeout.
        const int ready = left.count() > 0 ? poll(&fd, 1, int(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            // Only an interrupted poll keeps the loop going; a timeout or any other poll error
            // ends it with false.
            ok = ready < 0 && errno == EINTR;
            continue;
        }
        // Reading queues the events and dispatching runs their listeners, which is where synced
        // sets done.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) ok = false;
    }
    if (!done) ok = false;
    // Destroyed on every path, timeouts included, so a late answer cannot write to the local done
    // after the function returns.
    wl_callback_destroy(callback);
    return ok;
}

LogicalOutput logicalOutput(const Output& o) {
    LogicalOutput out;
    // The wl_output name wins; the xdg-output name is the fallback when the compositor sent none.
    out.name = !o.name.empty() ? o.name : o.xdgName;
    // The mode is the panel's own size; a turned output shows it turned.
    const bool turned = o.transform & 1;
    out.deviceWidth = turned ? o.modeHeight : o.modeWidth;
    out.deviceHeight = turned ? o.modeWidth : o.modeHeight;
    // Floored at 1 so the division and multiplication below never use zero or a negative factor.
    const int32_t scale = std::max(o.scale, 1);
    if (o.logical) {
        out.x = o.logicalX;
        out.y = o.logicalY;
        out.width = o.logicalWidth;
        out.height = o.logicalHeight;
    } else {
        // Without xdg-output the compositor's space is taken as logical.
        out.x = o.x;
        out.y = o.y;
        out.width = out.deviceWidth / scale;
        out.height = out.deviceHeight / scale;
    }
    // A 1280x720 logical size at scale 2 gives a 2560x1440 device size.
    if (out.deviceWidth <= 0 || out.deviceHeight <= 0) {
        // No current mode (a virtual output): the logical size times the scale.
        out.deviceWidth = out.width * scale;
        out.deviceHeight = out.height * scale;
    }
    return out;
}

}  // namespace

// Connects to the compositor named by the environment, lists its globals in the first roundtrip,
// then asks each output for its xdg-output once a manager exists. All proxies are freed before the
// result is returned; error receives the reason whenever the list is empty.
MonitorList enumerateWaylandMonitors(std::string* error) {
    // Stores the reason when the caller passed a place for it, and returns an empty list.
    const auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return MonitorList{};
    };
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return fail(std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno));
    Listing listing;
    bool answered = false;
    // When no registry can be had, answered stays false and the call fails after the cleanup.
    if ((listing.registry = wl_display_get_registry(display))) {
        wl_registry_add_listener(listing.registry, &kRegistryListener, &listing);
        answered = roundtrip(display);
        if (answered && listing.manager)
            for (auto& o : listing.outputs) {
                o->xdg = zxdg_output_manager_v1_get_xdg_output(listing.manager, o->output);
                zxdg_output_v1_add_listener(o->xdg, &kXdgListener, o.get());
            }
        // The outputs' own events, then the xdg-output ones.
        answered = answered && roundtrip(display) && roundtrip(display);
    }
    std::vector<LogicalOutput> outputs;
    // Runs on every path, answered or not, so each proxy is freed before the disconnect. Outputs
    // without a positive logical and device size are dropped.
    for (auto& o : listing.outputs) {
        const LogicalOutput out = logicalOutput(*o);
        if (out.width > 0 && out.height > 0 && out.deviceWidth > 0 && out.deviceHeight > 0) outputs.push_back(out);
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        if (o->output) {
            // wl_output_release, which exists from version 3, also tells the compositor; older
            // bindings only free the client's proxy.
            if (wl_output_get_version(o->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(o->output);
            else
                wl_output_destroy(o->output);
        }
    }
    // The manager goes after the xdg-outputs it made, and the registry last before the disconnect.
    if (listing.manager) zxdg_output_manager_v1_destroy(listing.manager);
    if (listing.registry) wl_registry_destroy(listing.registry);
    wl_display_disconnect(display);
    if (!answered) return fail("the Wayland compositor did not answer");
    if (outputs.empty()) return fail("the Wayland compositor reports no output");
    return placeInDevicePixels(outputs);
}

}  // namespace orbiscape
