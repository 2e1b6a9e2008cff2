// How the settings reach the renderer: the one mapping of settings, image
// catalog and instant to a render record, shared by the wallpaper composer
// and `orbiscape render`.
#pragma once

#include <cstdint>
#include <ctime>

#include "places/place_choice.h"
#include "places/place_marks.h"
#include "renderer/render_params.h"
#include "settings/image_catalog.h"

namespace orbiscape {

// Fills the fields the settings decide; every other field (the canvas among
// them) is left as the caller set it. Fields is AppSettings or any snapshot
// with the same field names (the composer's job record).
template <typename Fields>
void FillRenderParams(RenderParams& params, const Fields& settings, const ImageCatalog& catalog, const std::tm& utc) {
    params.date = utc;
    // Any other number (the settings check refuses it) centres on the time zone.
    params.center = centerFromCode(settings.CenterOn).value_or(Center{Centering::TimeZone});
    params.bars = settings.Crop == 0;
    params.cloudfactor = settings.CloudFactor;
    params.projection = settings.Spherical != 0 ? Projection::Globe : Projection::Flat;
    params.antialias = true;
    params.nightDarken = settings.NightShadow;
    params.centerLatitude = static_cast<double>(settings.SphericalLatitude);
    params.atmosphere = true;
    params.clouds = catalog.CloudImagePath(settings.Clouds != 0);
    params.day = catalog.DayImagePath(settings.DaytimeImage, utc.tm_mon);
    params.night = catalog.NightImagePath(settings.NighttimeImage);
    params.mask = catalog.MaskPath();
    // Size and Sun brightness are read as unsigned before scaling.
    params.sphereScale = static_cast<double>(static_cast<std::uint32_t>(settings.SphereSize)) / 100.0;
    params.sphereOffsetX = settings.SphereOffsetX / 1000.0;
    params.sphereOffsetY = settings.SphereOffsetY / 1000.0;
    params.sunBrightness = static_cast<double>(static_cast<std::uint32_t>(settings.SunBrightness)) / 10.0;
    params.angleOfView = settings.AngleOfView / 100.0;
    // Centred on home: its meridian, and on the globe its latitude too.
    if (settings.CenterOn == kCenterHome) {
        if (auto home = parsePlaceChoiceText(settings.Home)) {
            params.center = Center::at(home->longitude);
            params.centerLatitude = home->latitude;
        }
    }
    params.overlay = placeOverlay(settings.Home, settings.ShowHomeMarker != 0, settings.Markers,
                                  settings.ShowLocalTimes != 0, settings.WorldClock != 0);
}

}  // namespace orbiscape
