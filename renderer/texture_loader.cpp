#include "renderer/texture_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/image/image_decoder.h"
#include "platform/image/image_header.h"
#include "platform/os/log.h"

namespace orbiscape {

namespace {

constexpr Log kLog{"render"};

// The largest of 8, 4, 2 that divides both sides and keeps the width at least
// `floor`; 1 when none does.
int reductionFor(std::int64_t width, std::int64_t height, std::int64_t floor) {
    for (int r : {8, 4, 2})
        if (width % r == 0 && height % r == 0 && width / r >= floor) return r;
    return 1;
}

}  // namespace

Image decodeTextureImage(const std::string& path, int maxSide) {
    return decodeTextureImage(path, maxSide, 0, nullptr, nullptr);
}

Image decodeTextureImage(const std::string& path, int maxSide, int neededWidth, int* reduction, int* fileWidth) {
    if (reduction) *reduction = 1;
    if (fileWidth) *fileWidth = 0;
    const ImageHeader header = readImageHeader(path);
    if (!isAcceptableImage(header) || header.width > maxSide || header.height > maxSide) return {};
    // Other formats would be decoded whole and then resized: no gain.
    const int r =
        neededWidth > 0 && header.format == ImageFormat::Jpeg
            ? reductionFor(header.width, header.height, std::max<std::int64_t>(neededWidth, kMinReducedTextureWidth))
            : 1;
    const bool grey = header.channels == 1;
    const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
    Image image;
    bool sixteenBit = false;
    if (header.format == ImageFormat::Jpeg)
        image = decodeJpegFile(path, r, grey, w, h);
    else if (header.format == ImageFormat::Png)
        image = decodePngFile(path, grey, w, h, &sixteenBit);
    else if (header.format == ImageFormat::Bmp)
        image = decodeBmpFile(path, w, h);
    if (sixteenBit) image = decodeDeepPngFile(path, grey, w, h);
    // The decoder must agree with the header we checked.
    if (image.empty() || image.width() != w / r || image.height() != h / r) return {};
    if (reduction) *reduction = r;
    if (fileWidth) *fileWidth = w;
    return image;
}

int maxTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : 2048;  // the least any GL 2 driver offers
}

bool softwareRenderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
           std::strstr(renderer, "Software Rasterizer") || std::strstr(renderer, "swrast");
}

GLenum textureInternalFormat(TextureFormat format, int channels) {
    // Luminance is filled from the red component of colour pixels, and a grey
    // luminance texture samples as (L, L, L) like the same picture in RGB.
    const bool grey = channels == 1;
    if (format == TextureFormat::RedOnly) return GL_LUMINANCE8;
    if (format == TextureFormat::Compressed && !softwareRenderer()) {
        return grey ? GL_COMPRESSED_LUMINANCE : GL_COMPRESSED_RGB;
    }
    // Four-byte pixels are stored as they come (BGRA is the software
    // rasteriser's own layout); three would be widened texel by texel.
    return grey ? GL_LUMINANCE8 : channels == 4 ? GL_RGBA8 : GL_RGB8;
}

bool uploadTexture(ConstImageView source, GLenum internalFormat, bool mipmaps, GLuint& name) {
    name = 0;
    // A luminance texture of a colour image keeps its red channel: taken here,
    // a quarter of the bytes reach the driver.
    Image red;
    if (internalFormat == GL_LUMINANCE8 && source.channels() >= 3) red = extractChannel(source, 2);
    const ConstImageView image = red.empty() ? source : red.view();
    glGenTextures(1, &name);
    if (name == 0) {
        kLog.error("Could not generate a new OpenGL texture object!");
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_FASTEST);

    // Rows are channels x width bytes back to back (or the matrix's own step): the
    // unpack alignment must match, or rows of odd widths come out sheared.
    const std::size_t step = image.stride();
    const std::size_t pixelBytes = std::size_t(image.channels());
    GLint oldAlignment = 4;
    GLint oldRowLength = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &oldRowLength);
    const GLint alignment = step % 8 == 0 ? 8 : step % 4 == 0 ? 4 : step % 2 == 0 ? 2 : 1;
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    const std::size_t packed = ((image.width() * pixelBytes + alignment - 1) / alignment) * alignment;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, step == packed ? 0 : static_cast<GLint>(step / pixelBytes));

    // Drivers without glGenerateMipmap (GL 2.1 without framebuffer objects)
    // build the chain during the upload instead.
    const bool chainOnUpload = mipmaps && glGenerateMipmap == nullptr;
    if (chainOnUpload) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    const GLenum layout = image.channels() == 1 ? GL_LUMINANCE : image.channels() == 4 ? GL_BGRA : GL_BGR;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), image.width(), image.height(), 0, layout,
                 GL_UNSIGNED_BYTE, image.data());

    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, oldRowLength);
    if (mipmaps && !chainOnUpload) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool loadTexture(TextureFormat format, const std::string& path, GLuint& name, bool mipmaps) {
    const Image image = decodeTextureImage(path, maxTextureSide());
    if (image.empty()) {
        kLog.error("Could not load texture from %s!", path.c_str());
        return false;
    }
    return uploadTexture(image, textureInternalFormat(format, image.channels()), mipmaps, name);
}

}  // namespace orbiscape
