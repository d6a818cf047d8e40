#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// A picker over a list of labels (string ids), stepped left and right; it
// reports the chosen index.
class OptionsWidget : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<OptionsWidget>(*this); }

    engine::Ref<LocalisedText> _label;
    std::function<void(int)> OnOptionChanged;

    void Setup(std::vector<std::string> labels, int index) {
        mLabels = std::move(labels);
        SetIndex(index, false);
    }
    int Index() const { return mIndex; }
    int Count() const { return static_cast<int>(mLabels.size()); }
    // Clamped to the labels; raises OnOptionChanged only when asked and the index changed.
    void SetIndex(int index, bool raiseEvent) {
        if (mLabels.empty()) {
            mIndex = 0;
            return;
        }
        index = index < 0 ? 0 : (index >= Count() ? Count() - 1 : index);
        const bool changed = index != mIndex;
        mIndex = index;
        if (_label) {
            _label->SetStringId(mLabels[static_cast<std::size_t>(index)]);
            _label->SetIsLocalised(false);
        }
        if (changed && raiseEvent && OnOptionChanged) OnOptionChanged(mIndex);
    }
    void Next() { SetIndex(mIndex + 1 < Count() ? mIndex + 1 : 0, true); }
    void Previous() { SetIndex(mIndex > 0 ? mIndex - 1 : Count() - 1, true); }

private:
    std::vector<std::string> mLabels;
    int mIndex = 0;
};

}  // namespace kiln
