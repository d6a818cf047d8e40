#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "frontend/options/OptionsServices.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/RecyclingScrollRect.h"

namespace kiln {

// One entry of the language list: a button showing the language's own name.
class LanguageButtonWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(LanguageButtonWidget)

public:
    LanguageButtonWidget() = default;
    // Handlers are the copy's own: they are made when it wakes.
    LanguageButtonWidget(const LanguageButtonWidget& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LanguageButtonWidget>(*this);
    }

    engine::Ref<PlayablesButton> _button;
    engine::Ref<LocalisedText> _languageNameText;
    std::function<void(int)> OnLanguageSelected;
    std::string DefaultButtonState = "Default";
    std::string AttentionButtonState = "Selected";

    void Setup(int cellIndex, const std::string& languageName, bool isActive);
    int CellIndex() const { return mCellIndex; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int mCellIndex = 0;
    int mClickListener = 0;
};

class LanguageDialogView : public UIAnimatedView {
    KILN_REFLECT(LanguageDialogView)

public:
    LanguageDialogView() = default;
    LanguageDialogView(const LanguageDialogView& other)
        : UIAnimatedView(other), ScrollRect(other.ScrollRect), CloseButton(other.CloseButton) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LanguageDialogView>(*this); }

    std::function<void(int)> OnLanguageSelected;
    engine::Ref<RecyclingScrollRect> ScrollRect;
    engine::Ref<PlayablesButton> CloseButton;

    void RefreshCell(engine::RectTransform& cellTransform, int cellIndex, const std::string& languageName,
                     bool isSelected);

protected:
    // Every pooled cell's widget raises the view's OnLanguageSelected.
    void OnLoadComplete() override;
};

class LanguageDialogController;

class LanguageDialogTransition : public UITransitionToProperties<LanguageDialogController> {
    KILN_REFLECT(LanguageDialogTransition)
};

// Lists "follow the device" and every language of the localisation tables
// under its own name; a choice switches the whole interface at once and is
// stored in the device settings.
class LanguageDialogController : public UIViewControllerOf<LanguageDialogView>,
                                 public IRecyclingScrollRectDataProvider {
    KILN_REFLECT(LanguageDialogController)

public:
    struct Language {
        std::string Id;
        std::string DisplayName;
    };

    // Closing goes back unless the asset says otherwise.
    LanguageDialogController();

    std::string DefaultLanguageId = "Default";
    std::string DefaultLanguageStringId = "LABEL_DEFAULT";
    OptionsServices Services;

    const std::vector<Language>& AvailableLanguages() const { return mAvailableLanguages; }
    int SelectedLanguageIndex() const { return mSelectedLanguageIndex; }

    int CellCount() const override { return static_cast<int>(mAvailableLanguages.size()); }
    void CellChanged(engine::RectTransform& cellTransform, int cellIndex) override;
    void OnLanguageSelected(int cellIndex);
    void OnCloseButtonPressed();

    // The culture's own name: a neutral culture's, else its parent's. Throws
    // std::invalid_argument for a code the culture tables do not know.
    static std::string DisplayNameFor(const std::string& cultureCode);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    std::string DefaultLabel() const;

    std::vector<Language> mAvailableLanguages;
    int mSelectedLanguageIndex = 0;
    int mCloseListener = 0;
};

}  // namespace kiln
