// Image files written whole and atomically: the 32-bit BMP of the wallpaper
// (BGRA, bottom row first, 54-byte header) and PNG / JPEG by extension.
#pragma once

#include <string>

#include "platform/image/image.h"

namespace orbiscape {

// Writes an 8-bit BGRA image as a 32-bit BMP. False on any failure, leaving
// the old file in place.
bool writeBitmapFile(const std::string& path, ConstImageView bgra, std::string* error = nullptr);

// Writes an 8-bit BGRA image in the format its extension names: .bmp (as
// above), .png (with alpha), .jpg / .jpeg (without). False on any failure.
bool writeImageFile(const std::string& path, ConstImageView bgra, std::string* error = nullptr);

// True when the extension names a format writeImageFile knows.
bool isSupportedImageFile(const std::string& path);

}  // namespace orbiscape
