// A folder of the shipped images cut down to a small size, so the program
// tests load their textures quickly; made once per test process.
#pragma once

#include <string>

namespace orbiscape::test {

// The folder: this month's day image, the first night image, the water mask
// (each 512 x 256) and the star table, under their usual names.
const std::string& smallImagesFolder();

}  // namespace orbiscape::test
