#include "platform/os/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/xdg_paths.h"

namespace orbiscape {

namespace {

// Why path is not a folder private to this user; empty when it is.
std::string notPrivate(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (st.st_uid != getuid()) return path + " belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + " can be written by others";
    return {};
}

// Makes path (and its parents) and keeps it to this user. A folder of ours
// with loose permissions is tightened; anyone else's is refused as it is.
std::string makePrivate(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) mkdir(path.substr(0, slash).c_str(), 0700);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return path + ": " + std::strerror(errno);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) chmod(path.c_str(), 0700);
    return notPrivate(path);
}

std::string cacheHome() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return cache;
    return homeDir() + "/.cache";
}

}  // namespace

std::string runtimeDir(std::string* problem) {
    std::string why;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        why = notPrivate(xdg);
        if (why.empty()) return xdg;
    }
    // Without a session folder, a private one in /tmp. Anyone can make that
    // name first: someone else's folder is refused rather than trusted, and
    // one in the user's own cache folder stands in.
    const std::string shared = "/tmp/orbiscape-" + std::to_string(getuid());
    const std::string sharedWhy = makePrivate(shared);
    if (sharedWhy.empty()) return shared;
    const std::string own = cacheHome() + "/orbiscape-runtime";
    std::string ownWhy = makePrivate(own);
    if (ownWhy.empty()) return own;
    if (problem) {
        *problem = "no private runtime folder: ";
        if (!why.empty()) *problem += why + "; ";
        *problem += sharedWhy + "; " + ownWhy;
    }
    return {};
}

std::string shortRuntimeDir(std::string* problem) {
    const std::string shared = "/tmp/orbiscape-" + std::to_string(getuid());
    const std::string why = makePrivate(shared);
    if (why.empty()) return shared;
    if (problem) *problem = why;
    return {};
}

}  // namespace orbiscape
