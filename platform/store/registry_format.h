// The settings file of earlier versions (`registry`): typed values (string,
// 32-bit, 64-bit) under key paths such as "SOFTWARE\Orbiscape". Read once, to
// import it into the settings file; never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

// The whole store as read from the file.
struct RegistryData {
    std::vector<RegistryKeyData> keys;

    const RegistryKeyData* findKey(const std::string& path) const;
};

// parseRegistry never fails: lines it cannot read are skipped and described
// in *problem (the first one), so a damaged file still yields every value
// that can be read.
RegistryData parseRegistry(const std::string& text, std::string* problem);

// True when a key path or value name can be stored (no control characters,
// no brackets in key paths, no '=' in names, not empty).
bool isValidKeyPath(const std::string& path);
bool isValidValueName(const std::string& name);

// Key paths and value names compare without regard to ASCII case.
bool sameRegistryName(const std::string& a, const std::string& b);

}  // namespace orbiscape
