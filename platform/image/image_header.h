// Reads the pixel size an image file announces, without decoding it, and tells
// whether the file is whole (a cut-off JPEG still decodes, half grey). Lets the
// texture loader refuse forged or oversized files before it allocates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbiscape {

enum class ImageFormat { Unknown, Jpeg, Png, Bmp };

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int channels = 0;       // 1 for grey-level files; 0 when the header does not say
    bool complete = false;  // the file ends as its format requires
};

// The largest picture the renderer takes, whatever the driver allows.
inline constexpr std::int64_t kMaxImageWidth = 16384;
inline constexpr std::int64_t kMaxImageHeight = 8192;

// The one rule for image files that come from outside (the texture loader and
// the cloud download alike): a whole JPEG, PNG or BMP (24 or 32 bits per
// pixel, uncompressed: what the decoder reads) of at most
// kMaxImageWidth x kMaxImageHeight. Decided from the header alone, so a
// refused file never costs pixel memory. A picture we composed ourselves may
// be larger than any texture: its reader passes its own limits.
bool isAcceptableImage(const ImageHeader& header, std::int64_t maxWidth = kMaxImageWidth,
                       std::int64_t maxHeight = kMaxImageHeight);

// Format Unknown when the file cannot be read or is none of JPEG, PNG, BMP, or
// when its header is damaged.
ImageHeader readImageHeader(const std::string& path);
// The same for a file already read into memory.
ImageHeader readImageHeaderFromBytes(std::string_view bytes);

}  // namespace orbiscape
