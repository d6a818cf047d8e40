/*
 * Hashes text by folding its UTF-16 units alternately into two lanes.
 */
#include "engine/text/StringHash.h"

#include "engine/text/Utf8.h"

namespace engine {

std::int32_t StringHash(std::string_view utf8) {
    std::uint32_t h1 = 5381;
    std::uint32_t h2 = 5381;
    std::size_t position = 0;
    bool ended = false;
    ForEachUtf16Unit(utf8, [&](char16_t unit) {
        // The iteration cannot be stopped from inside the callback, so the flag makes it ignore
        // whatever follows the first NUL.
        if (ended || unit == u'\0') {
            ended = true;
            return;
        }
        if (position % 2 == 0) {
            h1 = (h1 * 33u) ^ unit;
        } else {
            h2 = (h2 * 33u) ^ unit;
        }
        ++position;
    });
    return static_cast<std::int32_t>(h1 + h2 * 1566083941u);
}

}  // namespace engine
