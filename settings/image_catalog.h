// ImageCatalog: where the image files live and which file a day or night
// selection stands for in a given month. The text "0" stands for "no image".
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "settings/app_settings.h"

namespace orbiscape {

struct ImageCatalog {
    std::string DataFolder;                // per-user: what the programs write (clouds.jpg, current.bmp)
    std::string ImagesFolder;              // the shipped images: the `Images` setting
    std::vector<std::string> DayImages;    // 24: TopoImages, then BathyImages
    std::vector<std::string> NightImages;  // 3
    std::vector<std::string> TopoImages;   // 12, January first
    std::vector<std::string> BathyImages;  // 12, January first

    // Builds the four lists; both folders start empty.
    ImageCatalog();

    // Fills in the folders: DataFolder is $XDG_DATA_HOME/Orbiscape, created
    // when createDataFolder is set (a failure is ignored; the screensaver does
    // not create it), and ImagesFolder is the `Images` setting.
    void FillIn(const AppSettings& settings, bool createDataFolder = true);

    // Day selection -1: the month's topographic image; -2: the month's
    // topographic and bathymetric image; 0..23: that entry of DayImages; any
    // other: the first entry. month is 0 (January) to 11.
    std::string DayImagePath(int selection, int month) const;
    // Index 0..2: that night image; anything else: "0".
    std::string NightImagePath(int index) const;
    // With clouds on, the downloaded "clouds.jpg" of DataFolder, or until one
    // has been downloaded the shipped sample of ImagesFolder (while neither
    // exists, the download's path); with clouds off, "0". The one rule for the
    // service, `compose`, `render`, the preview and the screensaver.
    std::string CloudImagePath(bool clouds) const;
    std::string MaskPath() const;
    std::string BlackImagePath() const;
    std::string CurrentWallpaperPath() const;

    // $XDG_DATA_HOME/Orbiscape (~/.local/share/Orbiscape by default).
    static std::string DefaultDataFolder();
};

// The month (0 = January) of an instant in UTC, whatever the local time zone.
int UtcMonth(std::time_t when);
// The month of now, in UTC.
int CurrentUtcMonth();

}  // namespace orbiscape
