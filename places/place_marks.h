// The markers a picture gets from the settings' places: home, the chosen
// towns and, when asked, the world clock's cities, in that rank.
#pragma once

#include <memory>
#include <string>

#include "renderer/picture_overlay.h"

namespace orbiscape {

// The overlay for the stored Home and Markers texts; none when nothing is to
// be marked. A stored text that cannot be read marks nothing.
std::shared_ptr<const PictureOverlay> placeOverlay(const std::string& home, bool showHome, const std::string& markers,
                                                   bool localTimes, bool worldClock);

}  // namespace orbiscape
