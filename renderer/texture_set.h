// The day, night, cloud and mask textures of one engine, with the record they
// were loaded for: reloads only what changed and binds them to fixed units.
// Used only on the thread that has the engine's context current.
#pragma once

#include <GL/glew.h>

#include <future>
#include <string>
#include <vector>

#include "renderer/render_params.h"
#include "renderer/texture_loader.h"

namespace orbiscape {

struct TextureSet {
    TextureSet() = default;
    TextureSet(const TextureSet&) = delete;
    TextureSet& operator=(const TextureSet&) = delete;

    GLuint day = 0;
    GLuint night = 0;
    GLuint clouds = 0;
    GLuint mask = 0;
    RenderParams loadedFor;  // all image names empty, cloud factor 90 at first

    // How a texture was decoded: `reduction` times smaller than its file
    // (1 = full size), so a larger picture can ask for a finer one.
    struct Scale {
        int reduction = 1;
        int fileWidth = 0;
    };
    Scale dayScale, nightScale, cloudScale, maskScale;

    // Decodes started before the frame's context and programs are made, so
    // that both go on at once; updateTextures takes them up.
    struct Decoded {
        Image image;
        Scale scale;
    };
    struct Pending {
        std::string path;
        int needed;
        std::future<Decoded> decoded;
    };
    std::vector<Pending> pending;
};

// Starts decoding, on threads of their own, the files updateTextures will
// load for the record (no GL needed); drops what an earlier call started.
void startTextureDecodes(TextureSet& set, const RenderParams& current);

// Texture width the record's picture needs to show about one texel per picture
// pixel (nine tenths at least, the eye does not tell them apart) where the image
// is shown largest: the middle of the globe, or the flat map. 0 asks for the
// full size (mipmapped textures, which are sampled at every scale).
int neededTextureWidth(const RenderParams& params);

// The set and the surface program's sampler locations (-1: not in the program).
struct TextureSamplers {
    TextureSet* textures = nullptr;
    GLint day = -1;
    GLint night = -1;
    GLint clouds = -1;
    GLint mask = -1;
};

// Fixed texture units.
inline constexpr int kDayUnit = 0;
inline constexpr int kNightUnit = 1;
inline constexpr int kCloudUnit = 2;
inline constexpr int kMaskUnit = 3;

// Brings the textures up to date for the record: day, night (unless simple
// shadows), clouds (when the cloud factor is positive; a failure there does not
// stop the frame) and mask. False when the frame must not be drawn; nothing is
// then recorded, so the next frame tries again. The files are decoded side by
// side before the uploads.
bool updateTextures(TextureSet& set, const RenderParams& current);

// Binds day, night (unless simple shadows), clouds (cloud factor > 0) and mask
// to their units and sets the samplers; leaves unit 3 active.
void bindTextures(const TextureSamplers& samplers, const RenderParams& current);

// Deletes every texture of the set (context current).
void releaseTextures(TextureSet& set);

}  // namespace orbiscape
