#include "support/stub_programs.h"

#include <sys/stat.h>

#include <fstream>

namespace orbiscape::test {

namespace {
// Single-quoted for sh: the temporary paths hold no quote, but be exact anyway.
std::string shQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

StubPrograms::StubPrograms() : record_((dir_.path() / ".calls").string()) {}

void StubPrograms::addScript(const std::string& name, const std::string& shellBody) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream out(path, std::ios::trunc);
    // Each call: a NUL-terminated "\x01CALL" marker, then each word NUL-terminated.
    out << "#!/bin/sh\n"
        << "{ printf '\\001CALL\\000%s\\000' " << shQuote(name)
        << "; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; } >> " << shQuote(record_) << "\n"
        << shellBody << "\n";
    out.close();
    chmod(path.c_str(), 0755);
}

void StubPrograms::add(const std::string& name, int status, const std::string& output) {
    std::string body;
    if (!output.empty()) {
        const std::string outFile = (dir_.path() / ("." + name + ".out")).string();
        std::ofstream(outFile, std::ios::trunc) << output;
        body += "while IFS= read -r line || [ -n \"$line\" ]; do printf '%s\\n' \"$line\"; done < " + shQuote(outFile) +
                "\n";
    }
    body += "exit " + std::to_string(status);
    addScript(name, body);
}

std::vector<std::vector<std::string>> StubPrograms::calls() const {
    std::vector<std::vector<std::string>> result;
    const std::string data = readFile(record_);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\0', pos);
        if (end == std::string::npos) break;
        std::string word = data.substr(pos, end - pos);
        pos = end + 1;
        if (word == "\001CALL")
            result.emplace_back();
        else if (!result.empty())
            result.back().push_back(word);
    }
    return result;
}

}  // namespace orbiscape::test
