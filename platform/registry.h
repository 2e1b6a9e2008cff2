// The per-user settings store: typed values (string, 32-bit, 64-bit) under key
// paths such as "SOFTWARE\Orbiscape", kept in one human-readable file that
// several processes share. Every change is a read-modify-write under an
// advisory lock that replaces the file atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/registry_format.h"

namespace orbiscape {

// The store file. Cheap to copy; holds only its location and log function.
class Registry {
public:
    explicit Registry(std::filesystem::path file, LogFn log = stderrLog);

    // $XDG_CONFIG_HOME/orbiscape/registry (~/.config when the variable is unset).
    static Registry currentUser(LogFn log = stderrLog);
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }

    // The store as it is now; a missing file is an empty store. A damaged file
    // logs one warning naming it and yields what can be read. Nothing when the
    // file is there but cannot be read (no permission, not a regular file, too
    // large, a read error); *error then names the file and the reason.
    std::optional<RegistryData> tryRead(std::string* error = nullptr) const;
    // The same, with an unreadable file logged and taken as an empty store.
    RegistryData read() const;

    // Applies change to the current contents under an exclusive lock and
    // replaces the file in one write. change returns false to write nothing.
    // Returns false (and logs) when the file could not be replaced, or when
    // the present file cannot be read (its values would be lost); the
    // previous file is then left as it was.
    bool update(const std::function<bool(RegistryData&)>& change);

private:
    std::optional<RegistryData> readUnlocked(std::string* error) const;

    std::filesystem::path file_;
    LogFn log_;
};

// An open key of the store: open or create, query, set, close. Queries answer from the contents read at open; sets are
// kept and written together, in one read-modify-write, by close() (or the destructor).
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens an existing key; the result is not open when the key is missing.
    static RegistryKey open(const std::string& path, const Registry& registry = Registry::currentUser());
    // Opens the key, creating it (and its parents) at close() when missing.
    // Not open only when the path cannot be a key.
    static RegistryKey create(const std::string& path, const Registry& registry = Registry::currentUser());

    bool isOpen() const { return registry_.has_value(); }
    const std::string& path() const { return path_; }

    std::optional<RegistryValue> query(const std::string& name) const;
    // Typed queries: nothing when the value is missing or has another type.
    std::optional<std::string> queryString(const std::string& name) const;
    std::optional<uint32_t> queryDword(const std::string& name) const;
    std::optional<uint64_t> queryQword(const std::string& name) const;

    // Sets are refused (false) on a key that is not open or for a bad name.
    bool set(const std::string& name, RegistryValue value);
    bool setString(const std::string& name, const std::string& value);
    bool setDword(const std::string& name, uint32_t value);
    bool setQword(const std::string& name, uint64_t value);

    // Writes what was set (and creates the key) in one write; true when
    // nothing needed writing or the write succeeded. The key is closed after.
    bool close();

private:
    std::optional<Registry> registry_;
    std::string path_;
    RegistryKeyData snapshot_;
    std::vector<std::pair<std::string, RegistryValue>> pending_;
    bool mustCreate_ = false;
};

}  // namespace orbiscape
