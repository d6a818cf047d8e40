/*
 * Stores a label's text and measures it by counting code points. SetText and SetCharArray meet in
 * Store, which counts each call but flags the content and dirties the mesh just for text that
 * differs.
 */
#include "engine/ui/Text.h"

#include <cstring>
#include <stdexcept>

#include "engine/text/Utf8.h"

namespace engine {

void Text::Store(std::string_view text) {
    if (text != mText) {
        mText.assign(text);
        mContentChanged = true;
        SetVerticesDirty();
    }
    ++mSetCount;
}

void Text::SetText(std::string_view text) { Store(text); }

void Text::SetCharArray(const char* buffer, std::size_t length) {
    if (buffer == nullptr) {
        throw std::invalid_argument("Text: SetCharArray needs a buffer");
    }
    const void* end = std::memchr(buffer, '\0', length);
    // With length 8, "abc" followed by a NUL gives 3 chars.
    Store(std::string_view(buffer, end == nullptr ? length : static_cast<const char*>(end) - buffer));
}

void Text::SetAlpha(float alpha) {
    Color c = color();
    c.a = alpha;
    SetColor(c);
}

float Text::preferredWidth() const {
    // Four code points at size 36 give 4 * 36 * 0.5 = 72.
    return static_cast<float>(CodePointCount(mText)) * mFontSize * 0.5f;
}

}  // namespace engine
