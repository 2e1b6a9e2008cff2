// The text form of the settings and state files: groups of `Key=value` lines,
// as in desktop files and KDE's rc files. Lines the program does not know
// (comments, other keys) are kept as they are when a file is written back.
#pragma once

#include <string>
#include <vector>

namespace orbiscape {

struct KeyFile {
    // A line of a group: a value (key not empty) or a line kept as written.
    struct Line {
        std::string key;
        std::string value;
        std::string raw;
    };
    struct Group {
        std::string name;  // empty: the lines before the first group
        std::vector<Line> lines;
    };
    std::vector<Group> groups;

    // The value of a key (keys compare without regard to ASCII case), or null.
    const std::string* value(const std::string& group, const std::string& key) const;
    // Sets a value, adding the group and the key when missing. False for a
    // group or key name that cannot be written (see isValidKeyName).
    bool set(const std::string& group, const std::string& key, const std::string& value);
    // Removes a key; true when it was there.
    bool remove(const std::string& group, const std::string& key);
};

// parseKeyFile never fails: lines it cannot read are kept as they are and the
// first one is described in *problem, so a damaged file still yields every
// value that can be read.
KeyFile parseKeyFile(const std::string& text, std::string* problem = nullptr);
std::string formatKeyFile(const KeyFile& file);

// A group or key name that reads back as written: not empty, no control
// characters, no '=' or brackets, no space at either end, not a comment.
bool isValidKeyName(const std::string& name);

}  // namespace orbiscape
