// The Earth surface program's texts for one variant (flat map, sphere, sphere
// with atmosphere, simple shadows, sun glint): earth.vert and earth.frag with the
// variant's define lines after their #version line.
#pragma once

#include <string>

namespace orbiscape {

struct EarthVariant {
    bool spherical = false;
    bool atmosphere = false;     // only meaningful on the sphere
    bool simpleShadows = false;  // no night image: the night side is the darkened day
    bool sunReflection = false;  // sphere with a water mask
};

std::string earthVertexSource(const EarthVariant& variant);
std::string earthFragmentSource(const EarthVariant& variant);

}  // namespace orbiscape
