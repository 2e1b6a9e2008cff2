// The place markers drawn over a picture: a dot per place and its label
// ("Tokyo 09:41" with local times), outlined so that it reads on day and
// night, sized for the monitor, never over another label, and hidden with its
// dot on the far side of the globe.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "renderer/picture_overlay.h"
#include "renderer/render_params.h"
#include "renderer/screen_projection.h"

namespace orbiscape {

struct PlaceMark {
    std::string name;  // the label before the time; empty: a dot alone
    double latitude = 0.0;
    double longitude = 0.0;
    std::string timeZone;  // IANA name; empty: no time shown
    bool home = false;
};

// A mark where it is drawn, in canvas pixels: its dot and, unless it was
// dropped for want of room, its label's box and text.
struct MarkPlacement {
    std::size_t mark = 0;  // index into the overlay's marks
    CanvasPoint dot;
    bool labelled = false;
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0;  // the label's box, its outline included
};

class PlaceOverlay : public PictureOverlay {
public:
    // `marks` in the order of their rank: an earlier mark keeps its label
    // where two would meet.
    PlaceOverlay(std::vector<PlaceMark> marks, bool localTimes);

    void draw(const PictureView& picture, const RenderParams& params) const override;

    // Where every visible mark and label goes on the canvas of `params` for
    // a frame of frameWidth x frameHeight.
    std::vector<MarkPlacement> layout(const RenderParams& params, int frameWidth, int frameHeight) const;

    const std::vector<PlaceMark>& marks() const { return marks_; }

private:
    std::vector<PlaceMark> marks_;
    bool localTimes_;
};

// The label of a mark at the UTC instant `utc`: its name, and its local time
// when asked and known ("Tokyo 09:41").
std::string markLabel(const PlaceMark& mark, const std::tm& utc, bool localTimes);

// Text height in pixels of the labels on a frame of that size: larger
// monitors of the same size on the desk have more pixels to the inch.
int labelPixelSize(int frameWidth, int frameHeight);

}  // namespace orbiscape
