#pragma once

#include "engine/text/StringHash.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kiln {

// The content hash of a server record: 1, combined by exclusive or with every
// number, enumeration value, flag and array element and with the string hash
// of every non-empty text. An integer hashes to itself; a float by its bits.
// Only compared in memory, to tell whether a record changed.
class ContentHash {
public:
    ContentHash& Add(std::int32_t value) {
        mValue ^= value;
        return *this;
    }
    ContentHash& Add(bool value) { return Add(static_cast<std::int32_t>(value ? 1 : 0)); }
    ContentHash& Add(float value) { return Add(std::bit_cast<std::int32_t>(value)); }
    template <typename E>
        requires std::is_enum_v<E>
    ContentHash& Add(E value) {
        return Add(static_cast<std::int32_t>(value));
    }
    ContentHash& Add(const std::string& text) {
        if (!text.empty()) {
            mValue ^= engine::StringHash(text);
        }
        return *this;
    }
    template <typename T>
    ContentHash& Add(const std::vector<T>& values) {
        for (const T& value : values) {
            Add(value);
        }
        return *this;
    }
    template <typename T>
    ContentHash& Add(const std::optional<T>& value) {
        if (value) {
            Add(*value);
        }
        return *this;
    }

    std::int32_t Value() const { return mValue; }

private:
    std::int32_t mValue = 1;
};

}  // namespace kiln
