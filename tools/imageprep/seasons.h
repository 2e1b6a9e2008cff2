// The Earth of each month: one detailed late-winter picture given the broad
// colour (snow, vegetation) of every month from a few coarser real pictures.
#pragma once

#include <opencv2/core.hpp>

namespace orbiscape::imageprep {

// Every picture is equirectangular (north at the top, longitude -180 at the
// left), 8-bit BGR unless said otherwise.
struct SeasonSources {
    cv::Mat winter;     // the detailed picture, northern late winter; every month keeps its detail and size
    cv::Mat may;        // the same mosaic in May (any size)
    cv::Mat snowFree;   // a map without seasonal snow, in a palette of its own (any size)
    cv::Mat water;      // 8-bit grey on the winter picture's grid, 255 where water
    cv::Mat elevation;  // 8-bit grey, kMetresPerElevationLevel a level (any size)
};

inline constexpr double kMetresPerElevationLevel = 25.0;

// Weights of the three real months and of winter snow where none was seen,
// for one hemisphere in one month.
struct SeasonMix {
    float winter, may, snowFree, addedSnow;
};

// month 1..12; southern = the southern hemisphere's mix.
SeasonMix seasonMix(int month, bool southern);

class SeasonalDay {
public:
    explicit SeasonalDay(const SeasonSources& sources);

    // The picture of month 1..12, the winter picture's size. Water keeps the
    // winter picture's colour. The same sources give the same pixels.
    cv::Mat month(int month) const;
    // Whether month is the winter picture's own, everywhere: its picture is
    // the winter picture unchanged.
    static bool isWinterItself(int month);

private:
    // Full size: the winter picture, land (8-bit, 255 on land, soft at the
    // coast), how much each pixel is snow (8-bit), and the relief of the
    // snow-free map in the mosaic's palette (16-bit, around zero) that shows
    // where snow melts.
    cv::Mat winter_, land_, snow_, freeRelief_;
    cv::Mat winterSnow_;  // 8-bit: snow of a southern winter, by height and latitude
    // On the coarse grid (float): the winter picture, May, the snow-free
    // summer in the mosaic's palette, and water.
    cv::Mat lowWinter_, lowMay_, lowSummer_, lowWater_;
    cv::Vec3f snowColour_;
};

}  // namespace orbiscape::imageprep
