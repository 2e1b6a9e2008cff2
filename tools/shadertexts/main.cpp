// orbiscape-shader-texts: writes every GLSL text the programs hand the GL
// driver, as compiled, into a folder, for scripts/check-shaders.sh.
//   orbiscape-shader-texts DIR
// A program's two stages share a base name (earth-sphere-atmosphere.vert and
// .frag); the Earth program is written once per variant.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "renderer/shaders/earth_shader_source.h"
#include "renderer/shaders/shader_texts.h"

namespace {

namespace fs = std::filesystem;

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "orbiscape-shader-texts: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// The variant's name from what tells its texts apart (the flat map ignores
// the atmosphere and the mask).
std::string variantName(const orbiscape::EarthVariant& v) {
    std::string name = v.spherical ? "earth-sphere" : "earth-flat";
    if (v.spherical && v.atmosphere) name += "-atmosphere";
    if (v.spherical && v.sunReflection) name += "-reflection";
    if (v.simpleShadows) name += "-simple-shadows";
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbiscape-shader-texts DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "orbiscape-shader-texts: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    for (const auto& file : orbiscape::shader_text::kFiles) {
        if (file.name.starts_with("earth.")) continue;  // written per variant below
        ok = writeText(dir / std::string(file.name), file.text) && ok;
    }
    std::set<std::string> written;
    for (int bits = 0; bits < 16; ++bits) {
        const orbiscape::EarthVariant variant{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        const std::string name = variantName(variant);
        if (!written.insert(name).second) continue;
        ok = writeText(dir / (name + ".vert"), orbiscape::earthVertexSource(variant)) && ok;
        ok = writeText(dir / (name + ".frag"), orbiscape::earthFragmentSource(variant)) && ok;
    }
    return ok ? 0 : 1;
}
