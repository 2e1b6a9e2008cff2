#include "renderer/texture_set.h"

#include <future>
#include <vector>

namespace orbiscape {

namespace {

struct Load {
    GLuint* name;
    const std::string* path;
    TextureFormat format;
    bool mipmaps;
    bool required;  // a failure refuses the frame
    std::future<cv::Mat> decoded;
};

void deleteTexture(GLuint& name) {
    if (name != 0) glDeleteTextures(1, &name);
    name = 0;
}

}  // namespace

bool updateTextures(TextureSet& set, const RenderParams& current) {
    const RenderParams& loaded = set.loadedFor;
    const bool mipmaps = current.mipmaps != 0;
    std::vector<Load> loads;
    if (current.day != loaded.day) {
        loads.push_back({&set.day, &current.day, TextureFormat::Compressed, mipmaps, true, {}});
    }
    if (!current.simpleShadows && current.night != loaded.night) {
        loads.push_back({&set.night, &current.night, TextureFormat::Compressed, mipmaps, true, {}});
    }
    if (current.cloudfactor > 0) {
        const bool same = loaded.cloudfactor != 0 && current.clouds == loaded.clouds &&
                          current.cloudsTime == loaded.cloudsTime;
        if (!same) loads.push_back({&set.clouds, &current.clouds, TextureFormat::Compressed, mipmaps, false, {}});
    }
    if (current.mask != loaded.mask) {
        loads.push_back({&set.mask, &current.mask, TextureFormat::RedOnly, false, true, {}});
    }

    // Decoding dominates a cold frame: decode every file at once, then upload
    // in order on this thread.
    const int maxSide = maxTextureSide();
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const std::string path = *loads[i].path;
        const auto policy = i + 1 < loads.size() ? std::launch::async : std::launch::deferred;
        loads[i].decoded = std::async(policy, [path, maxSide] { return decodeTextureImage(path, maxSide); });
    }
    for (Load& load : loads) {
        deleteTexture(*load.name);
        const cv::Mat image = load.decoded.get();
        bool ok = false;
        if (image.empty()) {
            set.log("Could not load texture from %s!", load.path->c_str());
        } else {
            ok = uploadTexture(image, textureInternalFormat(load.format, image.channels()), load.mipmaps, set.log,
                               *load.name);
        }
        // Futures still pending finish in their destructors; their images are dropped.
        if (!ok && load.required) return false;
    }
    set.loadedFor = current;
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
