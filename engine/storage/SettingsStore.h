#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// The key-value settings store: text, int and float entries kept in memory
// and written to one file by Flush. Reading an entry as a type other than the
// one it was stored as gives the default, as reading a missing key does.
//
// The file is a JSON object of key to {"string": text}, {"int": number} or
// {"float": shortest round-trip text}, in key order. A file that cannot be
// read or parsed is reported through LoadError() and the store starts empty;
// the file stays as it is until the next Flush. The file is written owner-only
// (0600) because entries can hold login ids. Main thread only.
class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    const std::filesystem::path& File() const { return mFile; }

    // Why the file could not be loaded, or empty when it loaded or did not
    // exist yet.
    const std::string& LoadError() const { return mLoadError; }

    // Keys and texts must be valid UTF-8 (std::invalid_argument otherwise), so
    // that every entry can be written back.
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, std::int32_t value);
    void SetFloat(std::string_view key, float value);

    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;

    bool Has(std::string_view key) const;
    void Delete(std::string_view key);
    void DeleteAll();

    // Writes every entry to the file, replacing it atomically, and creates its
    // folder when missing. Throws std::filesystem::filesystem_error on failure;
    // the entries in memory stay as they are.
    void Flush() const;

private:
    using Value = std::variant<std::string, std::int32_t, float>;

    void Load();

    std::filesystem::path mFile;
    std::map<std::string, Value, std::less<>> mEntries;
    std::string mLoadError;
};

}  // namespace engine
