// orbiscape render: one picture of the Earth to a file, without a tray or a
// display.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/log.h"
#include "platform/os/program_paths.h"
#include "renderer/bitmap_file.h"
#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "renderer/render_params_text.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "settings/render_mapping.h"
#include "subcommands.h"

namespace orbiscape::app {

namespace {

// The globe is drawn antialiased at twice the size, and 16384 is as wide a
// frame as GL drivers commonly draw: so 8192 a side.
constexpr int kMaxSide = 8192;

constexpr Log kLog{"render"};

void printRenderUsage(FILE* out) {
    std::fprintf(out,
                 "usage: orbiscape render --output FILE [--size WxH] [--time YYYY-MM-DDTHH:MM:SSZ]\n"
                 "                        [--images DIR] [--set FIELD=VALUE]... [-v]\n"
                 "  --output FILE   the picture; PNG, JPEG or BMP (32-bit) by the extension\n"
                 "  --size WxH      picture size in pixels, each side up to 8192 (default 1920x1080)\n"
                 "  --time T        the instant to show, UTC (default now)\n"
                 "  --images DIR    folder of the day, night and mask images\n"
                 "  -v, --verbose   say what was rendered and how long it took; -vv the tracing too\n"
                 "  --set F=V       any render field, after the defaults; fields:\n   ");
    for (const auto& name : renderParamsFieldNames()) std::fprintf(out, " %s", name.c_str());
    std::fprintf(out, "\n");
}

int usageError(const std::string& text) {
    std::fprintf(stderr, "orbiscape render: %s\n", text.c_str());
    return 2;
}

bool parseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    auto side = [](const std::string& s, int& out) {
        if (s.size() > 5) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        out = std::stoi(s);
        return out >= 1 && out <= kMaxSide;
    };
    return side(text.substr(0, x), w) && side(text.substr(x + 1), h);
}

}  // namespace

// The record a render starts from: what the wallpaper composer draws with the
// stored settings at `utc`. The images come from `imagesDir`, else from the
// `Images` setting while that folder exists, else from the shipped folder
// (before the service has ever run, or after the program moved). --set
// overrides it afterwards.
RenderParams buildDefaultRecord(const std::tm& utc, const std::string& imagesDir) {
    AppSettings settings;
    if (!imagesDir.empty())
        settings.Images = imagesDir;
    else
        settings.Images = usableImagesFolder(settings.Images);
    ImageCatalog catalog;
    catalog.FillIn(settings, false);
    RenderParams record;
    FillRenderParams(record, settings, catalog, utc);
    return record;
}

int runRender(const std::vector<std::string>& args) {
    std::string output;
    std::string imagesDir;
    int width = 1920, height = 1080;
    std::tm utc = utcNow();
    std::vector<std::pair<std::string, std::string>> sets;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            printRenderUsage(stdout);
            return 0;
        }
        if (takeVerboseOption(a)) continue;
        const bool takesValue = a == "--output" || a == "--size" || a == "--time" || a == "--set" || a == "--images";
        if (!takesValue) return usageError("unknown option '" + a + "' (try 'orbiscape render --help')");
        if (i + 1 >= args.size()) return usageError(a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--output") {
            if (v.empty()) return usageError("--output needs a file name");
            if (!isSupportedImageFile(v))
                return usageError("unknown picture format of '" + v + "' (use .png, .jpg, .jpeg or .bmp)");
            output = v;
        } else if (a == "--size") {
            if (!parseSize(v, width, height))
                return usageError("bad size '" + v + "' (WxH, each from 1 to " + std::to_string(kMaxSide) + ")");
        } else if (a == "--time") {
            if (!parseUtcTime(v, utc)) return usageError("bad time '" + v + "' (YYYY-MM-DDTHH:MM:SSZ, UTC)");
        } else if (a == "--images") {
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec)) return usageError("no images folder '" + v + "'");
            imagesDir = v;
        } else {
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) return usageError("bad --set '" + v + "' (FIELD=VALUE)");
            sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        }
    }
    if (output.empty()) return usageError("--output FILE is needed (try 'orbiscape render --help')");

    RenderParams record = buildDefaultRecord(utc, imagesDir);
    for (const auto& [field, value] : sets) {
        std::string error;
        if (!setRenderParamsField(record, field, value, &error)) return usageError(error);
    }
    // The renderer keeps an empty name as "no texture"; a globe needs its day.
    if (record.day.empty()) return usageError("day needs an image file (day= is empty)");

    const auto started = std::chrono::steady_clock::now();
    bool rendered = false;
    std::string failure;
    Image picture;
    try {
        picture = Image::forOverwrite(width, height, 4);
        Generator generator;
        rendered = generator.RenderImage(record, picture);
        failure = generator.RenderFailure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbiscape render: %s\n", e.what());
        return 1;
    }
    // A failed engine still answers with a blank frame, the flat map with a
    // map that lacks an image: no file then. Said once the engine has
    // stopped, so it is the last line.
    if (rendered && !failure.empty()) {
        std::fprintf(stderr, "orbiscape render: %s\n", failure.c_str());
        return 1;
    }
    if (!rendered) {
        std::fprintf(stderr, "orbiscape render: could not render the picture (see the log above)\n");
        return 1;
    }
    // The picture as seen over black space: opaque, so viewers do not show a
    // transparent sky in their own background colour.
    setChannel(picture, 3, 255);
    std::string error;
    if (!writeImageFile(output, picture, &error)) {
        std::fprintf(stderr, "orbiscape render: could not write '%s': %s\n", output.c_str(), error.c_str());
        return 1;
    }
    kLog.info("Rendered %dx%d to %s in %.2f s", width, height, output.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}

}  // namespace orbiscape::app
