#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/ui/Selectable.h"

namespace engine {

// A single-line text entry. The platform's keyboard is not here: the text is
// set by whoever types (a test, a scripted run) and read by the screen.
class InputField : public Selectable {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<InputField>(*this); }

    const std::string& text() const { return mText; }
    void SetText(std::string_view text) { mText = text; }

private:
    std::string mText;
};

}  // namespace engine
