// Temporary files that a killed process of ours left behind: the whole-file
// writes and downloads make ".NAME.XXXXXX" and ".NAME.part-XXXXXX" beside
// the file they replace, and a kill before the rename leaves them there.
#pragma once

#include <chrono>
#include <string>

namespace orbiscape {

// A name of that form (the X's as mkstemp makes them).
bool isTemporaryFileName(const std::string& name);

// Removes from folder the regular files of this user with such names that
// have not changed for maxAge (younger ones may still be being written).
// Returns how many went; each is logged.
int removeStaleTemporaryFiles(const std::string& folder, std::chrono::seconds maxAge);

}  // namespace orbiscape
