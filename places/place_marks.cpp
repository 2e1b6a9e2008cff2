/*
 * Builds the marker overlay from the stored settings texts: home first, then the markers, then the
 * world-clock cities, each made a PlaceMark with its short label. The order counts because
 * PlaceOverlay keeps the first mark of places at the same spot. Unreadable texts add nothing; with
 * no marks the result is null.
 */
#include "places/place_marks.h"

#include <utility>
#include <vector>

#include "places/local_time.h"
#include "places/place_choice.h"
#include "places/place_overlay.h"

namespace orbiscape {

namespace {

PlaceMark markOf(const PlaceChoice& place, bool home) {
    return {place.label(), place.latitude, place.longitude, place.timeZone, home};
}

}  // namespace

std::shared_ptr<const PictureOverlay> placeOverlay(const std::string& home, bool showHome, const std::string& markers,
                                                   bool localTimes, bool worldClock) {
    std::vector<PlaceMark> marks;
    if (showHome && !home.empty())
        if (auto place = parsePlaceChoiceText(home)) marks.push_back(markOf(*place, true));
    // parsePlaceListText is all or nothing: one bad entry drops every marker.
    if (auto list = parsePlaceListText(markers))
        for (const auto& place : *list) marks.push_back(markOf(place, false));
    if (worldClock)
        for (const auto& place : worldClockPlaces()) marks.push_back(markOf(place, false));
    if (marks.empty()) return nullptr;
    return std::make_shared<PlaceOverlay>(std::move(marks), localTimes);
}

}  // namespace orbiscape
