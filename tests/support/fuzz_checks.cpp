/*
 * Holds what fuzz targets and their replays share. storedInputs gathers a target's corpus and
 * regression files in a stable order. runFuzzInput hands each input to a check together with one
 * scratch folder made for the whole process, and aborts with the check's message so the fuzzer
 * keeps that input.
 */
#include "support/fuzz_checks.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

std::vector<fs::path> storedInputs(const fs::path& sourceDir, const std::string& target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = sourceDir / "tests" / "fuzz" / kind / target;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Sorted so that replays run in the same order whatever order the directory listing gives.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// A private folder for the run, removed when the fuzzer exits normally.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbiscape-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int runFuzzInput(const std::string& target, Check check, const std::uint8_t* data, std::size_t size) {
    // Created on the first call and shared by every later input of the process; if mkdtemp fails,
    // path() stays empty and checks receive an empty path.
    static Scratch scratch;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string problem = check(input, scratch.path());
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_%s: %s\n", target.c_str(), problem.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace orbiscape::fuzz
