/*
 * Keeps typed entries in a map and converts them to and from a JSON file. The constructor loads
 * the file once; after that the setters, getters and deletes work on memory alone, and changes
 * reach the disk only through Flush. Load and Flush share the type tags and the float text
 * helpers, so a change to the format has to be made on both sides. Loading is all or nothing: one
 * bad entry leaves the store empty with mLoadError set.
 */
#include "engine/storage/SettingsStore.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/storage/Files.h"

namespace engine {

namespace {

// These tags are part of the file format: renaming one makes Load refuse files written before.
constexpr const char* kStringTag = "string";
constexpr const char* kIntTag = "int";
constexpr const char* kFloatTag = "float";

// Uses the JSON library's own check: dump() throws type_error on invalid UTF-8. Catching it here
// rejects the bad entry when it is set, rather than making a later Flush fail.
void RequireUtf8(std::string_view text, const char* what) {
    try {
        (void)nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::type_error&) {
        throw std::invalid_argument(std::string("settings store: ") + what + " is not valid UTF-8");
    }
}

// to_chars without a precision gives the shortest text that from_chars reads back as the same
// float, so 0.1f becomes "0.1". Text also carries infinities and NaN, which JSON numbers cannot
// express.
std::string FloatText(float value) {
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool ParseFloat(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    // The whole text must be consumed: "1.5x" parses as 1.5 but stops at the "x", so it is
    // refused.
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : mFile(std::move(file)) {
    Load();
}

void SettingsStore::Load() {
    std::error_code error;
    // The error_code separates a file that is not there, which is a normal first start, from one
    // whose state cannot be determined, which is reported.
    const bool present = std::filesystem::exists(mFile, error);
    if (error) {
        mLoadError = "settings store: cannot load " + mFile.string() + ": " + error.message();
        return;
    }
    if (!present) {
        return;
    }
    // Filled apart from mEntries and moved over only at the end, so a failure halfway leaves no
    // partial set of entries behind.
    std::map<std::string, Value, std::less<>> entries;
    try {
        const nlohmann::json root = nlohmann::json::parse(ReadFileText(mFile));
        if (!root.is_object()) {
            throw std::runtime_error("the top level is not an object");
        }
        for (const auto& [key, entry] : root.items()) {
            if (!entry.is_object() || entry.size() != 1) {
                throw std::runtime_error("entry \"" + key + "\" is not an object with one typed value");
            }
            const auto only = entry.begin();
            const std::string& tag = only.key();
            const nlohmann::json& value = only.value();
            if (tag == kStringTag && value.is_string()) {
                // A number outside the 32-bit range, such as 3000000000, matches no branch here
                // and ends in the throw below.
                entries.emplace(key, value.get<std::string>());
            } else if (tag == kIntTag && value.is_number_integer() &&
                       value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                       value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
                entries.emplace(key, static_cast<std::int32_t>(value.get<std::int64_t>()));
            } else if (float number = 0.0f; tag == kFloatTag && value.is_string() &&
                                            ParseFloat(value.get_ref<const std::string&>(), number)) {
                entries.emplace(key, number);
            } else {
                throw std::runtime_error("entry \"" + key + "\" has no valid string, int or float value");
            }
        }
    } catch (const std::exception& error) {
        // Collects parse errors, read failures and the format errors thrown above, so a damaged
        // file does not stop construction.
        mLoadError = "settings store: cannot load " + mFile.string() + ": " + error.what();
        return;
    }
    mEntries = std::move(entries);
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
    // Both checks come before the map is touched, so a refused call leaves the old entry in place.
    RequireUtf8(key, "key");
    RequireUtf8(value, "text");
    mEntries.insert_or_assign(std::string(key), Value(std::string(value)));
}

void SettingsStore::SetInt(std::string_view key, std::int32_t value) {
    RequireUtf8(key, "key");
    // Replaces an entry of any type: after SetInt on a key that held text, GetString returns its
    // default.
    mEntries.insert_or_assign(std::string(key), Value(value));
}

void SettingsStore::SetFloat(std::string_view key, float value) {
    RequireUtf8(key, "key");
    mEntries.insert_or_assign(std::string(key), Value(value));
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto found = mEntries.find(key);
    if (found != mEntries.end()) {
        // get_if gives null when the entry holds another type, which then falls through to the
        // default.
        if (const std::string* value = std::get_if<std::string>(&found->second)) {
            return *value;
        }
    }
    return std::string(defaultValue);
}

std::int32_t SettingsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    const auto found = mEntries.find(key);
    if (found != mEntries.end()) {
        if (const std::int32_t* value = std::get_if<std::int32_t>(&found->second)) {
            return *value;
        }
    }
    return defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    const auto found = mEntries.find(key);
    if (found != mEntries.end()) {
        if (const float* value = std::get_if<float>(&found->second)) {
            return *value;
        }
    }
    return defaultValue;
}

// Ignores the type, so it can be true for a key where a getter still returns its default.
bool SettingsStore::Has(std::string_view key) const {
    return mEntries.find(key) != mEntries.end();
}

void SettingsStore::Delete(std::string_view key) {
    const auto found = mEntries.find(key);
    if (found != mEntries.end()) {
        mEntries.erase(found);
    }
}

// Clears memory only; the file keeps its entries until the next Flush.
void SettingsStore::DeleteAll() {
    mEntries.clear();
}

void SettingsStore::Flush() const {
    // Starts as an object rather than null, so an empty store writes {} and Load accepts it again.
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : mEntries) {
        if (const std::string* text = std::get_if<std::string>(&value)) {
            root[key] = {{kStringTag, *text}};
        } else if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) {
            root[key] = {{kIntTag, *number}};
        } else {
            root[key] = {{kFloatTag, FloatText(std::get<float>(value))}};
        }
    }
    // A bare file name has no parent path, so there is no folder to create.
    if (mFile.has_parent_path()) {
        std::filesystem::create_directories(mFile.parent_path());
    }
    WriteFileTextAtomic(mFile, root.dump(2) + "\n", Bom::With, 0600);
}

}  // namespace engine
