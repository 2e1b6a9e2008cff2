// Appcast feeds (RSS with sparkle version attributes): the newest release they
// announce, and how two version texts compare.
#pragma once

#include <optional>
#include <string>

namespace orbiscape {

struct AppcastRelease {
    std::string version;  // e.g. "1.2.0"
    std::string title;
    std::string url;  // release notes or download page
};

// What a release may carry into a comparison and a notice: a longer version
// or title is cut to this many characters, a longer address dropped.
inline constexpr int kMaxVersionLength = 64;
inline constexpr int kMaxTitleLength = 200;
inline constexpr int kMaxReleaseUrlLength = 2048;

// The release with the highest version, or nothing when the text is not an
// appcast or announces no version.
std::optional<AppcastRelease> newestRelease(const std::string& xml);

// Compares dotted versions number by number ("1.10" > "1.9"; a missing part is
// 0; a non-numeric suffix sorts before the plain number: "2.0-beta" < "2.0").
int compareVersions(const std::string& a, const std::string& b);

}  // namespace orbiscape
