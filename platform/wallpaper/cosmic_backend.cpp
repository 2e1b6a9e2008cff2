// COSMIC: cosmic-bg reads its own configuration (one RON value per file under
// ~/.config/cosmic/com.system76.CosmicBackground/v1/) and follows changes to
// it; each output gets an entry of its own.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/atomic_file.h"
#include "platform/os/xdg_paths.h"
#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// A RON string literal; control characters are refused.
std::optional<std::string> ronString(const std::string& text) {
    // Wraps the text in double quotes and puts a backslash before each quote or backslash, so a"b
    // becomes "a\"b". Iterating as unsigned char lets UTF-8 bytes of 0x80 and up pass unchanged.
    std::string out = "\"";
    for (unsigned char c : text) {
        // Any byte below 0x20, or DEL, refuses the whole text; write() turns the resulting nullopt
        // into a failure.
        if (c < 0x20 || c == 0x7f) return std::nullopt;
        if (c == '"' || c == '\\') out += '\\';
        out += char(c);
    }
    return out + "\"";
}

// One background entry: an image for an output ("all" for every output), or black.
std::optional<std::string> entry(const std::string& output, const std::string& file, const char* scaling) {
    const auto name = ronString(output);
    const auto path = ronString(file);
    if (!name || !path) return std::nullopt;
    // An empty file gives a black colour source, so the no-picture case still writes a complete
    // entry.
    const std::string source = file.empty() ? "Color(Single((0.0, 0.0, 0.0)))" : "Path(" + *path + ")";
    // scaling goes in unquoted because RON writes it as an enum variant name, such as Zoom or
    // Stretch.
    return "(\n    output: " + *name + ",\n    source: " + source +
           ",\n    filter_by_theme: false,\n    rotation_frequency: 3600,\n    filter_method: Lanczos,\n"
           "    scaling_mode: " +
           scaling + ",\n    sampling_method: Alphanumeric,\n)";
}

class CosmicBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "COSMIC (cosmic-bg)"; }
    bool placesPerOutput() const override { return true; }

    // Writes the per-output entries first (when every output can be named), then the all entry,
    // the backgrounds list and the same-on-all switch. It stops at the first failed write, and
    // files already written stay as they are.
    bool apply(const WallpaperRequest& request) override {
        const std::filesystem::path dir =
            std::filesystem::path(xdgConfigHome()) / "cosmic" / "com.system76.CosmicBackground" / "v1";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            fail("cannot create " + dir.string() + ": " + ec.message());
            return false;
        }
        const bool none = request.mode == WallpaperMode::NoPicture || request.file.empty();
        // Each output name becomes part of the file name output.<name>, so an empty name or one
        // with a slash drops back to a single picture on every output.
        bool named = !none && !request.outputs.empty();
        for (const auto& o : request.outputs) named = named && !o.name.empty() && o.name.find('/') == std::string::npos;
        std::string backgrounds = "[";
        if (named) {
            for (const auto& o : request.outputs) {
                // Per-output entries always use Zoom, whatever the request's mode.
                if (!write(dir / ("output." + o.name), entry(o.name, o.file, "Zoom"))) return false;
                // The dereference relies on entry() having succeeded for this name, which required
                // ronString(o.name) to hold a value. Two outputs DP-1 and HDMI-A-1 give ["DP-1",
                // "HDMI-A-1"]; with no named outputs the list stays [].
                backgrounds += (backgrounds.size() > 1 ? ", " : "") + *ronString(o.name);
            }
        }
        backgrounds += "]";
        const char* scaling = request.mode == WallpaperMode::Stretch ? "Stretch" : "Zoom";
        const OutputPicture* primary = primaryPicture(request);
        // Empty, and so black, when there is no picture; otherwise the primary output's picture if
        // primaryPicture gives one, else the request's single file.
        const std::string all = none ? "" : primary ? primary->file : request.file;
        // The per-output entries first: cosmic-bg rereads them when the list
        // and the same-on-all switch change.
        return write(dir / "all", entry("all", all, scaling)) && write(dir / "backgrounds", backgrounds) &&
               write(dir / "same-on-all", std::string(named ? "false" : "true"));
    }

private:
    // A missing text means entry() refused a control character; otherwise the file is replaced
    // atomically, and any error goes to fail().
    bool write(const std::filesystem::path& path, const std::optional<std::string>& text) {
        if (!text) {
            fail("a path or output name holds a control character");
            return false;
        }
        std::string error;
        if (writeFileAtomically(path.string(), text->data(), text->size(), &error)) return true;
        fail("cannot write " + path.string() + ": " + error);
        return false;
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeCosmicBackend(Limit limit) { return std::make_unique<CosmicBackend>(limit); }

}  // namespace orbiscape::wallpaper
