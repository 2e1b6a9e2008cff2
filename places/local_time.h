// Local times of places, from the system's time-zone database, for the
// instant a picture shows; and the ready list of the world clock.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "places/place_choice.h"

namespace orbiscape {

// "09:41": the wall-clock time in the IANA zone `zone` at the UTC instant
// `utc` (daylight saving and half-hour zones as the database has them);
// empty when the zone is unknown.
std::string localTimeText(const std::string& zone, const std::tm& utc);

// About a dozen of the world's largest cities across the time zones.
const std::vector<PlaceChoice>& worldClockPlaces();

}  // namespace orbiscape
