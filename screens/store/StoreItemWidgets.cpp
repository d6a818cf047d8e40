/*
 * Fills store slots with text, prices, state and artwork, and turns button presses into a callback
 * carrying the slot's item id. Setup handles what every slot has, and the derived widget adds the
 * offer details in a second call. The stored state decides whether a press is passed on, while the
 * button's look is set separately. Awake must run before a layout is applied, because it hooks up
 * the button and measures the normal width.
 */
#include "screens/store/StoreItemWidgets.h"

namespace kiln {

// Leaves mClickListener at 0, since the listener belongs to the widget that registered it. The
// copy registers its own in Awake.
StoreItemWidget::StoreItemWidget(const StoreItemWidget& other)
    : engine::Component(other),
      OnClick(other.OnClick),
      _button(other._button),
      _currencyCostText(other._currencyCostText),
      _itemValueText(other._itemValueText),
      mItemId(other.mItemId),
      mItemState(other.mItemState) {}

void StoreItemWidget::Awake() {
    if (PlayablesButton* button = _button.Get()) mClickListener = button->onClick.AddListener([this] { OnButtonClicked(); });
}

void StoreItemWidget::OnDestroy() {
    // An id of 0 means nothing was registered, so there is nothing to remove. The listener
    // captures this and must not outlive the widget.
    if (PlayablesButton* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
    mClickListener = 0;
}

void StoreItemWidget::OnButtonClicked() {
    if (mItemState == StoreItemState::Default && OnClick) OnClick(mItemId);
}

void StoreItemWidget::Setup(const std::string& itemId, const std::string& localisedCostText, std::int32_t itemValue,
                            StoreItemState itemState) {
    mItemId = itemId;
    // Stored even when the button is missing or disabled, because OnButtonClicked judges a press
    // by this value and not by the button's look.
    mItemState = itemState;
    if (LocalisedText* value = _itemValueText.Get()) {
        value->SetParameter(static_cast<float>(itemValue), 0);
        value->SetLocalisedText();
    }
    if (LocalisedText* cost = _currencyCostText.Get()) cost->SetLocalisedText(localisedCostText);
    if (PlayablesButton* button = _button.Get(); button != nullptr && button->enabled()) SetButtonState(*button, itemState);
}

void StoreItemWidget::SetButtonState(PlayablesButton& button, StoreItemState itemState) {
    switch (itemState) {
    case StoreItemState::Locked: button.SetActiveState(LockedButtonState); break;
    case StoreItemState::Unavailable: button.SetActiveState(UnavailableButtonState); break;
    case StoreItemState::Default: button.SetActiveState(DefaultButtonState); break;
    // The button keeps whichever state it had before.
    case StoreItemState::Attention:
    case StoreItemState::Active: break;  // shown by their own animation, not a button state
    }
}

void VisualCustomisationStoreItemWidget::Awake() {
    StoreItemWidget::Awake();
    // Taken before any layout changes preferredWidth, so it stays the base for both forms.
    if (engine::LayoutElement* layout = _layoutElement.Get()) mDefaultWidth = layout->preferredWidth;
}

void VisualCustomisationStoreItemWidget::SetupVisualCustomisationItem(std::int32_t fullPrice,
                                                                      const std::string& categoryStringId,
                                                                      const std::string& exclusivityText,
                                                                      const engine::DateTime& expiresDateTimeUTC,
                                                                      std::shared_ptr<const engine::Texture> texture,
                                                                      bool wide) {
    if (LocalisedText* original = _originalCostText.Get()) {
        original->SetParameter(static_cast<float>(fullPrice), 0);
        original->SetLocalisedText();
    }
    if (LocalisedText* category = _categoryText.Get()) category->SetStringId(categoryStringId);
    if (CountdownTimerText* timer = _timerText.Get()) timer->SetTargetDateTimeUTC(expiresDateTimeUTC);
    if (ImageLoadingWidget* image = _imageLoadingWidget.Get()) image->Setup(std::move(texture));
    if (engine::LayoutElement* layout = _layoutElement.Get()) {
        // Worked out from the stored width, never the current one, so repeated layouts don't
        // compound. With a default of 300 and a scale of 2, wide gives 600 every time and narrow
        // returns to 300.
        layout->preferredWidth = wide ? mDefaultWidth * WideScale : mDefaultWidth;
    }
    if (engine::GameObject* group = _exclusivityGroup.Get()) {
        // An empty text hides the whole group, so the old wording can stay in the hidden label.
        group->SetActive(!exclusivityText.empty());
        if (LocalisedText* text = _exclusivityText.Get(); text != nullptr && !exclusivityText.empty()) {
            text->SetLocalisedText(exclusivityText);
        }
    }
}

// Replaces just the picture once a late load ends. Prices, state and timer stay as the last layout
// set them.
void VisualCustomisationStoreItemWidget::OnImageLoadComplete(std::shared_ptr<const engine::Texture> itemTexture) {
    if (ImageLoadingWidget* image = _imageLoadingWidget.Get()) image->Setup(std::move(itemTexture));
}

}  // namespace kiln
