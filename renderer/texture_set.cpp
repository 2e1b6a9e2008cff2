#include "renderer/texture_set.h"
#include "renderer/math_constants.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <vector>

#include "platform/os/log.h"

namespace orbiscape {

namespace {

constexpr Log kLog{"render"};

using Decoded = TextureSet::Decoded;

struct Load {
    GLuint* name;
    TextureSet::Scale* scale;
    const std::string* path;
    TextureFormat format;
    bool mipmaps;
    bool required;  // a failure refuses the frame
    std::future<Decoded> decoded;
};

// A texture decoded smaller than the picture now needs, from a larger file.
bool tooCoarse(const TextureSet::Scale& scale, int needed) {
    if (scale.reduction <= 1) return false;
    return needed == 0 || scale.fileWidth / scale.reduction < needed;
}

void deleteTexture(GLuint& name) {
    if (name != 0) glDeleteTextures(1, &name);
    name = 0;
}

}  // namespace

int neededTextureWidth(const RenderParams& params) {
    if (params.mipmaps) return 0;
    const double w = params.canvasWidth, h = params.canvasHeight;
    if (w <= 0 || h <= 0) return 0;
    double width;
    if (params.projection == Projection::Globe) {
        // The globe's diameter is 81.6 % of the canvas's shorter side times the
        // scale; its middle shows half the image's width across it.
        const double diameter = 0.8165 * std::min(w, h) * params.sphereScale;
        width = kPi * std::max(diameter, 0.0);
    } else {
        // The map's full width across the canvas with bars, else twice its height.
        width = params.bars && w < 2 * h ? w : 2 * h;
    }
    return static_cast<int>(std::min(std::ceil(0.9 * width), 1e9));
}

namespace {

// The textures the record needs that the set does not hold yet.
std::vector<Load> loadsFor(TextureSet& set, const RenderParams& current, int needed) {
    const RenderParams& loaded = set.loadedFor;
    const bool mipmaps = current.mipmaps;
    std::vector<Load> loads;
    if (current.day != loaded.day || tooCoarse(set.dayScale, needed)) {
        loads.push_back({&set.day, &set.dayScale, &current.day, TextureFormat::Compressed, mipmaps, true, {}});
    }
    if (!current.simpleShadows && (current.night != loaded.night || tooCoarse(set.nightScale, needed))) {
        loads.push_back({&set.night, &set.nightScale, &current.night, TextureFormat::Compressed, mipmaps, true, {}});
    }
    if (current.cloudfactor > 0) {
        const bool same = loaded.cloudfactor != 0 && current.clouds == loaded.clouds &&
                          current.cloudsTime == loaded.cloudsTime && !tooCoarse(set.cloudScale, needed);
        if (!same)
            loads.push_back(
                {&set.clouds, &set.cloudScale, &current.clouds, TextureFormat::Compressed, mipmaps, false, {}});
    }
    if (current.mask != loaded.mask || tooCoarse(set.maskScale, needed)) {
        loads.push_back({&set.mask, &set.maskScale, &current.mask, TextureFormat::RedOnly, false, true, {}});
    }
    return loads;
}

std::future<Decoded> decodeLater(const std::string& path, int maxSide, int needed, std::launch policy) {
    return std::async(policy, [path, maxSide, needed] {
        Decoded d;
        d.image = decodeTextureImage(path, maxSide, needed, &d.scale.reduction, &d.scale.fileWidth);
        return d;
    });
}

}  // namespace

void startTextureDecodes(TextureSet& set, const RenderParams& current) {
    set.pending.clear();
    const int needed = neededTextureWidth(current);
    // The driver's own limit is not known before its context: the largest
    // side any driver is given, checked against the real one on upload.
    for (const Load& load : loadsFor(set, current, needed))
        set.pending.push_back(
            {*load.path, needed, decodeLater(*load.path, kMaxTextureWidth, needed, std::launch::async)});
}

bool updateTextures(TextureSet& set, const RenderParams& current) {
    const int needed = neededTextureWidth(current);
    std::vector<Load> loads = loadsFor(set, current, needed);

    // Decoding dominates a cold frame: decode every file at once (unless
    // started ahead), then upload in order on this thread.
    const int maxSide = maxTextureSide();
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const std::string& path = *loads[i].path;
        auto ahead = std::find_if(set.pending.begin(), set.pending.end(), [&](const TextureSet::Pending& p) {
            return p.path == path && p.needed == needed && p.decoded.valid();
        });
        if (ahead != set.pending.end()) {
            loads[i].decoded = std::move(ahead->decoded);
            continue;
        }
        const auto policy = i + 1 < loads.size() ? std::launch::async : std::launch::deferred;
        loads[i].decoded = decodeLater(path, maxSide, needed, policy);
    }
    for (Load& load : loads) {
        deleteTexture(*load.name);
        Decoded decoded = load.decoded.get();
        // Decoded ahead against the largest side any driver takes.
        if (decoded.scale.fileWidth > maxSide || decoded.image.height() * decoded.scale.reduction > maxSide)
            decoded.image = Image();
        const Image& image = decoded.image;
        *load.scale = decoded.scale;
        bool ok = false;
        if (image.empty()) {
            // The frame goes on without clouds: no cloud image downloaded yet
            // is only progress to tell, a broken one a warning.
            std::error_code ec;
            if (load.required)
                kLog.error("Could not load texture from %s!", load.path->c_str());
            else if (std::filesystem::exists(*load.path, ec))
                kLog.warning("Could not load texture from %s!", load.path->c_str());
            else
                kLog.info("No cloud image at %s yet; drawn without clouds", load.path->c_str());
        } else {
            ok = uploadTexture(image, textureInternalFormat(load.format, image.channels()), load.mipmaps, *load.name);
        }
        // Futures still pending finish in their destructors; their images are dropped.
        if (!ok && load.required) return false;
    }
    set.loadedFor = current;
    set.pending.clear();
    return true;
}

void bindTextures(const TextureSamplers& samplers, const RenderParams& current) {
    const TextureSet& set = *samplers.textures;
    glActiveTexture(GL_TEXTURE0 + kDayUnit);
    glBindTexture(GL_TEXTURE_2D, set.day);
    glUniform1i(samplers.day, kDayUnit);
    if (!current.simpleShadows) {
        glActiveTexture(GL_TEXTURE0 + kNightUnit);
        glBindTexture(GL_TEXTURE_2D, set.night);
        glUniform1i(samplers.night, kNightUnit);
    }
    if (current.cloudfactor > 0) {
        glActiveTexture(GL_TEXTURE0 + kCloudUnit);
        glBindTexture(GL_TEXTURE_2D, set.clouds);
        glUniform1i(samplers.clouds, kCloudUnit);
    }
    glActiveTexture(GL_TEXTURE0 + kMaskUnit);
    glBindTexture(GL_TEXTURE_2D, set.mask);
    glUniform1i(samplers.mask, kMaskUnit);
}

void releaseTextures(TextureSet& set) {
    deleteTexture(set.day);
    deleteTexture(set.night);
    deleteTexture(set.clouds);
    deleteTexture(set.mask);
}

}  // namespace orbiscape
