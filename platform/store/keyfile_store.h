// A key file that several processes share: the settings file
// ($XDG_CONFIG_HOME/orbiscape/orbiscape.conf) or the program's own state
// ($XDG_STATE_HOME/orbiscape/state). Every change is a read-modify-write
// under an advisory lock that replaces the file atomically; a file that is a
// symbolic link is followed and its target replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/store/keyfile.h"

namespace orbiscape {

class KeyFileStore {
public:
    explicit KeyFileStore(std::filesystem::path file);

    // $XDG_CONFIG_HOME/orbiscape/orbiscape.conf (~/.config when unset).
    static std::filesystem::path settingsFile();
    // $XDG_STATE_HOME/orbiscape (~/.local/state when unset): the folder of
    // everything the program records for itself.
    static std::filesystem::path stateFolder();
    // The state file in it.
    static std::filesystem::path stateFile();
    static KeyFileStore settings() { return KeyFileStore(settingsFile()); }
    static KeyFileStore state() { return KeyFileStore(stateFile()); }

    const std::filesystem::path& file() const { return file_; }

    // The file as it is now; a missing file is an empty one. A damaged file
    // logs one warning naming it and yields what can be read. Nothing when the
    // file is there but cannot be read (no permission, not a regular file, too
    // large, a read error); *error then names the file and the reason.
    [[nodiscard]] std::optional<KeyFile> tryRead(std::string* error = nullptr) const;
    // Whether tryRead would give the file, damage unreported (the read that
    // follows reports it).
    [[nodiscard]] bool readable(std::string* error = nullptr) const;
    // The same, with an unreadable file logged and taken as an empty one.
    KeyFile read() const;

    // Applies change to the current contents under an exclusive lock and
    // replaces the file in one write; change returns false to write nothing.
    // Returns false (and logs) when the file could not be replaced, or when
    // the present file cannot be read (its values would be lost); the
    // previous file is then left as it was. A new file starts with header.
    [[nodiscard]] bool update(const std::function<bool(KeyFile&)>& change, const std::string& header = {}) const;

private:
    std::optional<KeyFile> readUnlocked(const std::filesystem::path& file, std::string* error,
                                        bool reportDamage = true) const;

    std::filesystem::path file_;
};

}  // namespace orbiscape
