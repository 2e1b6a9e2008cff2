/*
 * Maps settings and a month to image paths. The constructor builds the fixed name lists, FillIn
 * sets the two folders, and each path method joins a folder with a chosen name, so until FillIn
 * runs, paths begin with a bare "/". UtcMonth gives the month that DayImagePath takes.
 */
#include "settings/image_catalog.h"

#include <cstdio>
#include <filesystem>

#include "platform/os/xdg_paths.h"

namespace orbiscape {

namespace {

const char kMaskName[] = "bathy_mask.4096x2048.jpg";
const char kBlackName[] = "black.bmp";
const char kCloudsName[] = "clouds.jpg";
const char kWallpaperName[] = "current.bmp";
const char kNoImage[] = "0";

std::string monthlyName(const char* prefix, int month) {
    char name[64];
    // month is 0-based while the name carries 01..12: "world.topo" with month 0 gives
    // "world.topo.200401.3x8192x4096.jpg".
    std::snprintf(name, sizeof name, "%s.2004%02d.3x8192x4096.jpg", prefix, month + 1);
    return name;
}

std::string join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

}  // namespace

ImageCatalog::ImageCatalog() {
    for (int m = 0; m < 12; ++m) {
        TopoImages.push_back(monthlyName("world.topo", m));
        BathyImages.push_back(monthlyName("world.topo.bathy", m));
    }
    DayImages = TopoImages;
    DayImages.insert(DayImages.end(), BathyImages.begin(), BathyImages.end());
    NightImages = {"land_lights_8192.jpg", "land_ocean_ice_lights_8192.jpg", "nightearth_8192.jpg"};
}

std::string ImageCatalog::DefaultDataFolder() { return join(xdgDataHome(), "Orbiscape"); }

void ImageCatalog::FillIn(const AppSettings& settings, bool createDataFolder) {
    DataFolder = DefaultDataFolder();
    if (createDataFolder) {
        std::error_code ec;
        // The error_code overload keeps a failure from throwing.
        std::filesystem::create_directories(DataFolder, ec);
    }
    ImagesFolder = settings.Images;
}

std::string ImageCatalog::DayImagePath(int selection, int month) const {
    // A month outside 0..11 cannot come from a calendar; keep the index valid.
    month = ((month % 12) + 12) % 12;
    // After wrapping, -1 gives 11 and 13 gives 1. DayImages[0] is the fallback for any selection
    // not handled below.
    const std::string* name = &DayImages[0];
    if (selection == -1)
        name = &TopoImages[month];
    else if (selection == -2)
        name = &BathyImages[month];
    else if (selection >= 0 && selection < static_cast<int>(DayImages.size()))
        name = &DayImages[selection];
    return join(ImagesFolder, *name);
}

std::string ImageCatalog::NightImagePath(int index) const {
    if (index < 0 || index >= static_cast<int>(NightImages.size())) return kNoImage;
    return join(ImagesFolder, NightImages[index]);
}

std::string ImageCatalog::CloudImagePath(bool clouds) const {
    if (!clouds) return kNoImage;
    const std::string downloaded = join(DataFolder, kCloudsName);
    std::error_code ec;
    // A downloaded picture wins over the sample. With the error_code overload, a filesystem error
    // counts as no file.
    if (std::filesystem::is_regular_file(downloaded, ec)) return downloaded;
    const std::string sample = join(ImagesFolder, kCloudsName);
    // The emptiness test keeps an unset Images from probing "/clouds.jpg" at the filesystem root.
    if (!ImagesFolder.empty() && std::filesystem::is_regular_file(sample, ec)) return sample;
    return downloaded;
}

std::string ImageCatalog::MaskPath() const { return join(ImagesFolder, kMaskName); }

std::string ImageCatalog::BlackImagePath() const { return join(ImagesFolder, kBlackName); }

std::string ImageCatalog::CurrentWallpaperPath() const { return join(DataFolder, kWallpaperName); }

int UtcMonth(std::time_t when) {
    std::tm utc{};
    // gmtime_r writes into utc instead of a shared static buffer.
    gmtime_r(&when, &utc);
    return utc.tm_mon;
}

int CurrentUtcMonth() { return UtcMonth(std::time(nullptr)); }

}  // namespace orbiscape
