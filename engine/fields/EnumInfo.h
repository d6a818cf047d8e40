#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct EnumEntry {
    std::string Name;
    std::int64_t Value = 0;
};

// The names and values of one enumeration, in declaration order.
class EnumInfo {
public:
    EnumInfo(std::string_view typeName, std::vector<EnumEntry> entries);

    // For KILN_ENUM: `names` is the stringised enumerator list.
    template <typename E, std::size_t N>
    static EnumInfo FromList(std::string_view typeName, std::string_view names, const E (&values)[N]) {
        std::vector<std::int64_t> numbers;
        numbers.reserve(N);
        for (E value : values) {
            numbers.push_back(static_cast<std::int64_t>(value));
        }
        return EnumInfo(typeName, SplitNames(names, numbers));
    }

    const std::string& TypeName() const { return mTypeName; }
    const std::vector<EnumEntry>& Entries() const { return mEntries; }

    // The first entry of that name or value, or null. Case is folded for
    // ASCII letters only, the same on every machine.
    const EnumEntry* FindName(std::string_view name, bool ignoreCase) const;
    const EnumEntry* FindValue(std::int64_t value) const;

private:
    static std::vector<EnumEntry> SplitNames(std::string_view names, const std::vector<std::int64_t>& values);

    std::string mTypeName;
    std::vector<EnumEntry> mEntries;
};

}  // namespace engine

// Declares the names of an enumeration for field tables; put it at namespace
// scope in the enumeration's namespace, listing every enumerator by name:
//   KILN_ENUM(HeartbeatResult, Invalid, Valid, DeviceError, VersionError, NotAuthenticated, ConnectionError)
// Each name must be an enumerator of the type (the compiler checks), and the
// values come from the enumeration itself.
#define KILN_ENUM(Enum, ...)                                                      \
    [[maybe_unused]] inline const ::engine::EnumInfo& KilnEnumInfo(Enum*) {       \
        static const ::engine::EnumInfo kilnEnumInfo = [] {                       \
            using enum Enum;                                                      \
            const Enum kilnEnumValues[] = {__VA_ARGS__};                          \
            return ::engine::EnumInfo::FromList(#Enum, #__VA_ARGS__, kilnEnumValues); \
        }();                                                                      \
        return kilnEnumInfo;                                                      \
    }
