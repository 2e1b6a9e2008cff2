// orbiscape-imageprep: writes the images folder from the unpacked npm packages.
//   orbiscape-imageprep --source DIR --out DIR
//   orbiscape-imageprep --list       (the names it writes, one a line)
//   orbiscape-imageprep --version    (changes whenever the outputs change)
#include <cstdio>
#include <string>
#include <vector>

#include "tools/imageprep/imagery.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: orbiscape-imageprep --source DIR --out DIR | --list | --version\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orbiscape::imageprep;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--list") {
        for (const std::string& name : outputNames()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("%s\n", kConverterVersion);
        return 0;
    }
    std::string source;
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--source" && i + 1 < args.size()) {
            source = args[++i];
        } else if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else {
            return usage();
        }
    }
    if (source.empty() || out.empty()) return usage();
    std::string error;
    if (!convertAll(source, out, error)) {
        std::fprintf(stderr, "orbiscape-imageprep: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
