// Reads an image file and uploads it as a 2-D texture. Decoding is split from
// the upload so several files can be decoded side by side while only the GL
// thread touches GL.
#pragma once

#include <GL/glew.h>

#include <string>

#include "platform/image/image.h"
#include "platform/image/image_header.h"

namespace orbiscape {

enum class TextureFormat {
    Compressed,  // the driver's generic compressed RGB (plain RGB where it compresses in software)
    Plain,       // uncompressed RGB
    RedOnly,     // uncompressed, keeping only red (as luminance): for the water mask,
                 // whose red channel alone is sampled, in a quarter of the memory
};

// Largest image accepted whatever the driver allows: bigger headers are
// refused before any pixel memory is taken.
inline constexpr int kMaxTextureWidth = static_cast<int>(kMaxImageWidth);
inline constexpr int kMaxTextureHeight = static_cast<int>(kMaxImageHeight);

// Decodes a file to 8-bit BGRA (opaque unless the file holds alpha), or to one
// grey channel when the file holds grey levels only (sampled the same, in a
// quarter of the memory). Empty when the file is missing, not a JPEG,
// PNG or BMP, cut short, or announces more than maxSide pixels on a side (or
// more than kMaxTextureWidth x kMaxTextureHeight). Thread-safe, no GL.
Image decodeTextureImage(const std::string& path, int maxSide);

// Smallest width a texture is ever reduced to.
inline constexpr int kMinReducedTextureWidth = 1024;

// Like decodeTextureImage, but a JPEG file may be decoded 2, 4 or 8 times
// smaller (the decoder's own scaling, fast and smooth) as long as the result
// stays at least neededWidth and kMinReducedTextureWidth wide; neededWidth 0
// keeps the full size. Stores the factor used (1 = full size) and the file's
// width.
Image decodeTextureImage(const std::string& path, int maxSide, int neededWidth, int* reduction, int* fileWidth);

// The driver's GL_MAX_TEXTURE_SIZE (context current).
int maxTextureSide();

// True when the driver renders on the CPU (llvmpipe, softpipe, swrast), where
// a compressed upload means compressing in software, which costs more than the
// rest of a frame.
bool softwareRenderer();

// The internal format a choice stands for on the current driver, for images
// of 4 (BGRA), 3 (BGR) or 1 (grey) channels.
GLenum textureInternalFormat(TextureFormat format, int channels = 3);

// Uploads BGRA, BGR or grey pixels as a new texture with the given internal format; linear
// filters, or trilinear with a generated mipmap chain. Leaves it unbound.
bool uploadTexture(ConstImageView image, GLenum internalFormat, bool mipmaps, GLuint& name);

// Decodes and uploads; logs "Could not load texture from %s!" when the file
// gives no image.
bool loadTexture(TextureFormat format, const std::string& path, GLuint& name, bool mipmaps);

}  // namespace orbiscape
