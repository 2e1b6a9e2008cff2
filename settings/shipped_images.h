// Where the shipped images are: the "images" folder beside the program (the
// build tree), else the installed one (<prefix>/share/orbiscape/images).
#pragma once

#include <string>

namespace orbiscape {

// The folder of the running program, without a trailing slash.
std::string executableFolder();

// The shipped images folder; empty when neither exists.
std::string shippedImagesFolder();

// The stored folder when it exists, else the shipped one (else the stored text).
std::string usableImagesFolder(const std::string& stored);

}  // namespace orbiscape
