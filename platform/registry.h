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

namespace orbiscape {

enum class RegistryType { String, Dword, Qword };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string text;     // String
    uint64_t number = 0;  // Dword (low 32 bits) or Qword

    static RegistryValue string(std::string value);
    static RegistryValue dword(uint32_t value);
    static RegistryValue qword(uint64_t value);
    bool operator==(const RegistryValue&) const = default;
};

// One key with its values in the order they were first written. Key paths and
// value names compare without regard to ASCII case; the stored spelling is kept.
struct RegistryKeyData {
    std::string path;
    std::vector<std::pair<std::string, RegistryValue>> values;

    const RegistryValue* find(const std::string& name) const;
    void set(const std::string& name, RegistryValue value);
};

// The whole store as read from the file.
struct RegistryData {
    std::vector<RegistryKeyData> keys;

    const RegistryKeyData* findKey(const std::string& path) const;
    // Finds the key, creating it and its parents when missing.
    RegistryKeyData& createKey(const std::string& path);
};

// Text form of the store, and back. parseRegistry never fails: lines it cannot
// read are skipped and described in *problem (the first one), so a damaged
// file still yields every value that can be read.
std::string formatRegistry(const RegistryData& data);
RegistryData parseRegistry(const std::string& text, std::string* problem);

// True when a key path or value name can be stored (no control characters,
// no brackets in key paths, no '=' in names, not empty).
bool isValidKeyPath(const std::string& path);
bool isValidValueName(const std::string& name);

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

// An open key, used the way programs use registry keys: open or create, query,
// set, close. Queries answer from the contents read at open; sets are kept and
// written together, in one read-modify-write, by close() (or the destructor).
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
