/*
 * Writes fake command-line programs as sh scripts into a temporary folder. Each script first
 * appends its name and arguments, NUL-separated, to one shared record file, then runs its body.
 * add makes a script that prints fixed text and exits with a status. addStatefulDesktopTools makes
 * gsettings and xfconf-query keep values as files under $STUB_STORE. calls parses the record back
 * into one word list per call, the program's name first.
 */
#include "support/stub_programs.h"

#include <sys/stat.h>

#include <fstream>

namespace orbiscape::test {

namespace {
// Single-quoted for sh: the temporary paths hold no quote, but be exact anyway.
std::string shQuote(const std::string& s) {
    std::string out = "'";
    // Each quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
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
    // The execute bits let the script be run by its path.
    chmod(path.c_str(), 0755);
}

void StubPrograms::add(const std::string& name, int status, const std::string& output) {
    std::string body;
    if (!output.empty()) {
        const std::string outFile = (dir_.path() / ("." + name + ".out")).string();
        std::ofstream(outFile, std::ios::trunc) << output;
        // The output goes through a file read line by line, so a last line without a newline is
        // still printed, and every printed line ends in one.
        body += "while IFS= read -r line || [ -n \"$line\" ]; do printf '%s\\n' \"$line\"; done < " + shQuote(outFile) +
                "\n";
    }
    // The status is the script's exit code, and an empty output prints nothing.
    body += "exit " + std::to_string(status);
    addScript(name, body);
}

void StubPrograms::addStatefulDesktopTools() {
    // gsettings get|set|reset SCHEMA KEY [VALUE]
    addScript("gsettings",
              "f=\"$STUB_STORE/$2.$3\"\n"
              "case \"$1\" in\n"
              "get) if [ -f \"$f\" ]; then cat \"$f\"; else echo \"''\"; fi ;;\n"
              "set) printf '%s\\n' \"$4\" > \"$f\" ;;\n"
              "reset) rm -f \"$f\" ;;\n"
              "*) exit 1 ;;\n"
              "esac\n");
    // xfconf-query -c CHANNEL (-l | -p PROPERTY [-n -t TYPE] [-s VALUE | -r])
    addScript("xfconf-query",
              "shift 2\n"
              "if [ \"$1\" = -l ]; then for f in \"$STUB_STORE\"/xfce%*; do [ -f \"$f\" ] || continue;"
              " basename \"$f\" | sed 's/^xfce//; s/%/\\//g'; done; exit 0; fi\n"
              "p=\"$STUB_STORE/xfce$(printf '%s' \"$2\" | sed 's/\\//%/g')\"; shift 2\n"
              "[ \"$1\" = -n ] && shift 3\n"
              "case \"$1\" in\n"
              "-s) printf '%s\\n' \"$2\" > \"$p\" ;;\n"
              "-r) rm -f \"$p\" ;;\n"
              "'') [ -f \"$p\" ] && cat \"$p\" || exit 1 ;;\n"
              "esac\n");
}

std::vector<std::vector<std::string>> StubPrograms::calls() const {
    std::vector<std::vector<std::string>> result;
    const std::string data = readFile(record_);
    size_t pos = 0;
    while (pos < data.size()) {
        // A trailing word without its NUL is left out, and words before the first marker are
        // dropped. For example, \001CALL\0git\0-v\0 gives one call {"git", "-v"}.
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
