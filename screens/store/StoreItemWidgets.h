/*
 * Declares a basic store slot and a richer one for timed offers, both built as cloneable
 * components whose references are filled from outside. A screen sets OnClick once, then calls
 * Setup for the common part and SetupVisualCustomisationItem for the rest each time the slot's
 * offer changes. The item id and state kept by the base link a later press to the offer last
 * shown.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/time/DateTime.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ImageWidgets.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/TimeText.h"

namespace kiln {

// A pressable store slot: a name or cost text, a value and a state. Presses
// reach OnClick only while the slot is in state Default.
class StoreItemWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(StoreItemWidget)

public:
    // Setup stores any of these, but Attention and Active have no button state of their own in
    // SetButtonState.
    enum class StoreItemState { Default = 0, Attention = 1, Active = 2, Unavailable = 3, Locked = 4 };

    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* LockedButtonState = "Locked";
    static constexpr const char* UnavailableButtonState = "Unavailable";

    StoreItemWidget() = default;
    // Written out by hand so that the click listener id is not copied along with the other
    // members.
    StoreItemWidget(const StoreItemWidget& other);
    // Each class overrides this with its own type. Without the override in the derived widget, a
    // clone would be cut down to the base.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<StoreItemWidget>(*this); }

    // May be empty, in which case presses are dropped. It is copied with the widget, so a clone
    // calls the same target until it is replaced.
    std::function<void(const std::string& itemId)> OnClick;
    engine::Ref<PlayablesButton> _button;
    engine::Ref<LocalisedText> _currencyCostText;
    engine::Ref<LocalisedText> _itemValueText;

    const std::string& ItemId() const { return mItemId; }
    StoreItemState ItemState() const { return mItemState; }
    PlayablesButton* Button() const { return _button.Get(); }

    // Can be called again at any time to reuse the slot, and overwrites the previous id and state.
    virtual void Setup(const std::string& itemId, const std::string& localisedCostText, std::int32_t itemValue,
                       StoreItemState itemState);
    static void SetButtonState(PlayablesButton& button, StoreItemState itemState);
    // The button's listener.
    void OnButtonClicked();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string mItemId;
    StoreItemState mItemState = StoreItemState::Default;
    // Id returned by the button's AddListener, with 0 standing for not registered.
    int mClickListener = 0;
};

// A store slot for a car or a customisation item: full price, category,
// exclusivity, the time left of the offer, its thumbnail, and a wide form
// for cars.
class VisualCustomisationStoreItemWidget : public StoreItemWidget {
    KILN_REFLECT(VisualCustomisationStoreItemWidget)

public:
    VisualCustomisationStoreItemWidget() = default;
    // The default is enough here because it runs the base copy constructor, which already leaves
    // the listener id out.
    VisualCustomisationStoreItemWidget(const VisualCustomisationStoreItemWidget& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<VisualCustomisationStoreItemWidget>(*this);
    }

    engine::Ref<engine::LayoutElement> _layoutElement;
    engine::Ref<LocalisedText> _originalCostText;
    engine::Ref<LocalisedText> _categoryText;
    engine::Ref<engine::GameObject> _exclusivityGroup;
    engine::Ref<LocalisedText> _exclusivityText;
    engine::Ref<CountdownTimerText> _timerText;
    engine::Ref<ImageLoadingWidget> _imageLoadingWidget;
    // Factor applied to the default width when a slot is laid out wide.
    float WideScale = 2.0f;

    float DefaultWidth() const { return mDefaultWidth; }

    void SetupVisualCustomisationItem(std::int32_t fullPrice, const std::string& categoryStringId,
                                      const std::string& exclusivityText, const engine::DateTime& expiresDateTimeUTC,
                                      std::shared_ptr<const engine::Texture> texture, bool wide);
    void OnImageLoadComplete(std::shared_ptr<const engine::Texture> itemTexture);

protected:
    void Awake() override;

private:
    // Stays 0 until Awake has read the layout element, so a layout applied earlier would give the
    // slot no preferred width.
    float mDefaultWidth = 0.0f;
};

}  // namespace kiln
