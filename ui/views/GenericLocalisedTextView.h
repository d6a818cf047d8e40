#pragma once

#include <memory>
#include <string>

#include "engine/scene/Object.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// An animated view that shows one localised text; prompts and notices use it.
class GenericLocalisedTextView : public UIAnimatedView {
    KILN_REFLECT(GenericLocalisedTextView)

public:
    GenericLocalisedTextView() = default;
    GenericLocalisedTextView(const GenericLocalisedTextView& other) : UIAnimatedView(other), _text(other._text) {}
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<GenericLocalisedTextView>(*this);
    }

    engine::Ref<LocalisedText> _text;

    // Gives the text a string id, to be looked up at the next localisation.
    void SetStringId(const std::string& stringId) {
        if (!_text) return;
        _text->SetStringId(stringId);
        _text->SetIsLocalised(false);
    }
};

}  // namespace kiln
