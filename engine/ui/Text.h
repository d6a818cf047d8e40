#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAlignment { Left, Center, Right, Justified };

// A text label. It keeps the last text set, counts every set (so tests can see
// re-renders) and measures with a fixed metric instead of a font: every code
// point is half the font size wide. Rich-text tags are kept as text.
class Text : public Graphic {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }

    const std::string& text() const { return mText; }
    void SetText(std::string_view text);
    // Reads the buffer up to the first NUL or `length` chars, whichever comes first.
    void SetCharArray(const char* buffer, std::size_t length);
    // How many times SetText or SetCharArray ran, equal text or not.
    int setCount() const { return mSetCount; }

    // Set by every text change; the owner clears it after reacting.
    bool contentChanged() const { return mContentChanged; }
    void ClearContentChanged() { mContentChanged = false; }

    float alpha() const { return color().a; }
    void SetAlpha(float alpha);
    TextAlignment alignment() const { return mAlignment; }
    void SetAlignment(TextAlignment alignment) { mAlignment = alignment; }
    float fontSize() const { return mFontSize; }
    void SetFontSize(float size) { mFontSize = size; }

    float preferredWidth() const;
    // One line: the font size.
    float preferredHeight() const { return mFontSize; }

private:
    void Store(std::string_view text);

    std::string mText;
    int mSetCount = 0;
    bool mContentChanged = false;
    TextAlignment mAlignment = TextAlignment::Left;
    float mFontSize = 36.0f;
};

}  // namespace engine
