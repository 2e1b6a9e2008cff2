/*
 * Finds and deletes the temporary files left beside their targets when a whole-file write or a
 * download dies before its rename. isTemporaryFileName() decides from the name alone.
 * removeStaleTemporaryFiles() also requires a regular file owned by this user that is older than
 * maxAge before it unlinks it.
 */
#include "platform/os/stale_temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/os/log.h"

namespace orbiscape {

constexpr Log kLog{"files"};

namespace {

bool isTemplateCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool isTemporaryFileName(const std::string& name) {
    // "." fails here. ".." fails below because its last dot sits at index 1.
    if (name.size() < 2 || name[0] != '.') return false;
    // This never yields npos, since index 0 is already a dot.
    const size_t dot = name.rfind('.');
    if (dot <= 1) return false;  // no name between the leading dot and the suffix
    std::string suffix = name.substr(dot + 1);
    // For example, ".notes.part-Ab12Cd" becomes "Ab12Cd" and ".notes.Ab12Cd" stays "Ab12Cd". Both
    // pass the six-character check, but ".Ab12Cd" was already refused because its only dot is at
    // index 0.
    if (suffix.rfind("part-", 0) == 0) suffix.erase(0, 5);
    if (suffix.size() != 6) return false;
    for (char c : suffix)
        if (!isTemplateCharacter(c)) return false;
    return true;
}

int removeStaleTemporaryFiles(const std::string& folder, std::chrono::seconds maxAge) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened counts as nothing removed.
    if (!dir) return 0;
    const int dirFd = dirfd(dir);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryFileName(name)) continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a symbolic link report as itself, so S_ISREG below rejects it
        // and its target is never touched.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != getuid()) continue;
        // A file whose mtime lies in the future gives a negative age, so it is kept.
        if (now - st.st_mtime < maxAge.count()) continue;
        if (unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++removed;
            kLog.info("Removed a temporary file left behind: %s/%s", folder.c_str(), name.c_str());
        }
    }
    closedir(dir);
    return removed;
}

}  // namespace orbiscape
