#include "renderer/shaders/earth_shader_source.h"

#include "renderer/shaders/shader_texts.h"

namespace orbiscape {
namespace {

// The define lines shared by both stages, in their fixed order.
std::string variantDefines(const EarthVariant& variant) {
    std::string lines;
    if (variant.spherical) {
        if (variant.atmosphere) lines += "#define ATMOSPHERE 1\n";
    } else {
        lines += "#define FLAT 1\n";
    }
    if (variant.spherical && variant.sunReflection) lines += "#define SUNREFLECTION 1\n";
    return lines;
}

// `text` with `head` after its first line, the #version line (the build
// refuses a stage that does not start with one).
std::string afterVersionLine(const char* text, const std::string& head) {
    std::string source(text);
    source.insert(source.find('\n') + 1, head);
    return source;
}

}  // namespace

std::string earthVertexSource(const EarthVariant& variant) {
    return afterVersionLine(shader_text::kEarthVert, variantDefines(variant));
}

std::string earthFragmentSource(const EarthVariant& variant) {
    std::string head = "#define u_simpleShadows ";
    head += variant.simpleShadows ? "true" : "false";
    head += "\n";
    return afterVersionLine(shader_text::kEarthFrag, head + variantDefines(variant));
}

}  // namespace orbiscape
