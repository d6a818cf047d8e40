/*
 * Turns the stringised enumerator list of KILN_ENUM into pairs of name and number and finds them
 * again by linear search. FromList passes the text and the numbers to SplitNames, which pairs them
 * by position, and the constructor stores the result.
 */
#include "engine/fields/EnumInfo.h"

#include <stdexcept>

namespace engine {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNames(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ignoreCase ? FoldAscii(a[i]) != FoldAscii(b[i]) : a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "Outer::Inner" is known by its own name, as every type is here.
std::string_view ShortName(std::string_view name) {
    // Cutting at the last "::" reduces "A::B::C" to "C"; the trim then drops the blanks that
    // follow a comma in the list.
    const auto colons = name.rfind("::");
    return Trim(colons == std::string_view::npos ? name : name.substr(colons + 2));
}

}  // namespace

EnumInfo::EnumInfo(std::string_view typeName, std::vector<EnumEntry> entries)
    : mTypeName(ShortName(typeName)), mEntries(std::move(entries)) {}

std::vector<EnumEntry> EnumInfo::SplitNames(std::string_view names, const std::vector<std::int64_t>& values) {
    std::vector<EnumEntry> entries;
    std::size_t start = 0;
    // With "A, B" (size 4) the pieces start at 0 and 2, then start becomes 5 and the loop ends.
    while (start <= names.size()) {
        const auto comma = names.find(',', start);
        const auto end = comma == std::string_view::npos ? names.size() : comma;
        const std::string_view name = ShortName(names.substr(start, end - start));
        // A trailing comma leaves an empty last piece, which takes no value.
        if (!name.empty()) {
            if (entries.size() == values.size()) {
                throw std::logic_error("KILN_ENUM: more names than values");
            }
            // The number of entries so far is the index of the value that belongs to this name.
            entries.push_back(EnumEntry{std::string(name), values[entries.size()]});
        }
        start = end + 1;
    }
    if (entries.size() != values.size()) {
        throw std::logic_error("KILN_ENUM: fewer names than values");
    }
    return entries;
}

const EnumEntry* EnumInfo::FindName(std::string_view name, bool ignoreCase) const {
    for (const EnumEntry& entry : mEntries) {
        if (EqualNames(entry.Name, name, ignoreCase)) {
            return &entry;
        }
    }
    return nullptr;
}

// When two enumerators share a number, the one listed first is returned.
const EnumEntry* EnumInfo::FindValue(std::int64_t value) const {
    for (const EnumEntry& entry : mEntries) {
        if (entry.Value == value) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace engine
