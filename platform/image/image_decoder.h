// Decodes JPEG files with libjpeg-turbo (optionally 2, 4 or 8 times smaller,
// in the decoder itself), PNG files with libpng and plain BMP files, straight
// into the layout the texture upload takes: 8-bit BGRA, or one grey channel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/image.h"
#include "platform/image/image_header.h"

namespace orbiscape {

// Decodes a JPEG file `reduction` (1, 2, 4 or 8) times smaller on each side;
// grey files to one channel when `grey`, else to BGRA with opaque alpha. Empty
// when the file cannot be read, is damaged anywhere, or is not width x height.
Image decodeJpegFile(const std::string& path, int reduction, bool grey, int width, int height);

// Decodes a PNG file of 8-bit samples to BGRA (alpha as stored) or, when
// `grey` and the file has no alpha, to one grey channel. Empty on any failure
// or when the file is not width x height; 16-bit files are left to the caller
// (`sixteenBit` set).
Image decodePngFile(const std::string& path, bool grey, int width, int height, bool* sixteenBit = nullptr);

// Decodes a PNG file of 16-bit samples by keeping the high byte of each (no
// gamma applied), to the same layouts as decodePngFile. Empty on any failure.
Image decodeDeepPngFile(const std::string& path, bool grey, int width, int height);

// Decodes a BMP file of 24- or 32-bit uncompressed rows (either order) to BGRA
// with opaque alpha: the fourth byte of a 32-bit pixel is unused in such a
// file. Empty on any failure or when the file is not width x height.
Image decodeBmpFile(const std::string& path, int width, int height);

// Any image file the header rule accepts (JPEG, PNG, BMP), within the given
// limits, whole, as BGRA. Empty when it is refused or cannot be decoded.
Image decodeImageFile(const std::string& path, std::int64_t maxWidth = kMaxImageWidth,
                      std::int64_t maxHeight = kMaxImageHeight);

}  // namespace orbiscape
