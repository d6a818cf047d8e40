/*
 * Lets the player pick the interface language from a scrolling list whose cells are reused for
 * different rows. The controller rebuilds the list before each entry and serves as the scroll
 * area's data provider, so a cell gets its content through CellChanged and the view's RefreshCell.
 * A click travels the other way, from the widget to the view's handler and on to the controller,
 * which stores the choice, switches the language and redraws the cells. Row 0 stands for the
 * device's language and is stored as no language at all.
 */
#include "frontend/options/LanguageDialog.h"

#include <stdexcept>

#include "core/app/PlatformUtils.h"
#include "core/log/Logger.h"
#include "data/ApplicationState.h"
#include "data/LocalisationData.h"
#include "engine/text/CultureInfo.h"
#include "ui/controllers/IUIScreenManager.h"

namespace kiln {

KILN_FIELD_TABLE(LanguageButtonWidget, engine::Reflected, KILN_FIELD(_button), KILN_FIELD(_languageNameText),
                 KILN_FIELD(DefaultButtonState), KILN_FIELD(AttentionButtonState))
KILN_FIELD_TABLE(LanguageDialogView, UIAnimatedView, KILN_FIELD(ScrollRect), KILN_FIELD(CloseButton))
KILN_FIELD_TABLE(LanguageDialogTransition, UITransitionProperties)
KILN_FIELD_TABLE(LanguageDialogController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(DefaultLanguageId), KILN_FIELD(DefaultLanguageStringId))

// ---------------------------------------------------------------------------
// The list entry

LanguageButtonWidget::LanguageButtonWidget(const LanguageButtonWidget& other)
    : engine::Component(other),
      engine::Reflected(other),
      _button(other._button),
      _languageNameText(other._languageNameText),
      DefaultButtonState(other.DefaultButtonState),
      AttentionButtonState(other.AttentionButtonState),
      mCellIndex(other.mCellIndex) {}

void LanguageButtonWidget::Awake() {
    // The name is shown as given; a localisation pass must not replace it.
    if (LocalisedText* text = _languageNameText.Get()) text->ScriptedText = true;
    if (PlayablesButton* button = _button.Get()) {
        // The index is read when the click happens, not when the handler is made, so a reused cell
        // reports the row it shows at that moment.
        mClickListener = button->onClick.AddListener([this] {
            if (OnLanguageSelected) OnLanguageSelected(mCellIndex);
        });
    }
}

void LanguageButtonWidget::OnDestroy() {
    if (PlayablesButton* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
}

void LanguageButtonWidget::Setup(int cellIndex, const std::string& languageName, bool isActive) {
    mCellIndex = cellIndex;
    // Both states are set explicitly, since a reused cell may still carry the highlight of its
    // former row.
    if (PlayablesButton* button = _button.Get()) button->SetActiveState(isActive ? AttentionButtonState : DefaultButtonState);
    if (LocalisedText* text = _languageNameText.Get()) text->SetLocalisedText(languageName);
}

// ---------------------------------------------------------------------------
// The view

void LanguageDialogView::OnLoadComplete() {
    UIAnimatedView::OnLoadComplete();
    RecyclingScrollRect* scroll = ScrollRect.Get();
    if (scroll == nullptr) return;
    for (engine::RectTransform* cell : scroll->Children()) {
        if (cell == nullptr) continue;
        LanguageButtonWidget* widget = cell->gameObject()->GetComponent<LanguageButtonWidget>();
        if (widget != nullptr && !widget->OnLanguageSelected) {
            // The cell's handler looks up the view's handler at each click. The controller can
            // therefore set or clear that one handler without visiting the cells, and a click
            // while it is empty does nothing.
            widget->OnLanguageSelected = [this](int index) {
                if (OnLanguageSelected) OnLanguageSelected(index);
            };
        }
    }
}

void LanguageDialogView::RefreshCell(engine::RectTransform& cellTransform, int cellIndex,
                                     const std::string& languageName, bool isSelected) {
    LanguageButtonWidget* widget = cellTransform.gameObject()->GetComponent<LanguageButtonWidget>();
    if (widget == nullptr) return;
    // A cell made after loading gets its handler here.
    if (!widget->OnLanguageSelected) {
        widget->OnLanguageSelected = [this](int index) {
            if (OnLanguageSelected) OnLanguageSelected(index);
        };
    }
    // The handler is in place before this point, so a cell made late answers clicks as soon as it
    // shows a row.
    widget->Setup(cellIndex, languageName, isSelected);
}

// ---------------------------------------------------------------------------
// The controller

LanguageDialogController::LanguageDialogController() {
    _backHandler = BackHandlerType::Transition;
    _backTransition.TransitionType = UITransitionType::Back;
}

std::string LanguageDialogController::DisplayNameFor(const std::string& cultureCode) {
    if (cultureCode.empty()) throw std::invalid_argument("A language needs a culture code.");
    const engine::CultureInfo& culture = engine::CultureInfo::GetCultureInfo(cultureCode);
    // For "de" this returns its own name, "Deutsch". For "de-DE" the parent "de" is used and the
    // result is the same, without the country. A culture whose parent has an empty name has no
    // language above it and keeps its own name.
    if (culture.IsNeutralCulture()) return std::string(culture.NativeName);
    const engine::CultureInfo& parent = culture.Parent();
    return std::string(parent.Name.empty() ? culture.NativeName : parent.NativeName);
}

std::string LanguageDialogController::DefaultLabel() const {
    const LocalisationData* localisation = Services.Localisation;
    // The label is in the language current at the time of the call, so it has to be fetched again
    // after a switch.
    return localisation != nullptr ? localisation->GetLocalisedText(DefaultLanguageStringId, true)
                                   : DefaultLanguageStringId;
}

void LanguageDialogController::OnBeforeTransitionIn() {
    mAvailableLanguages.clear();
    // The default entry goes in first, because OnLanguageSelected treats index 0 as the device's
    // language. It also stays highlighted when no language is stored or the stored one is not in
    // the list.
    mAvailableLanguages.push_back({DefaultLanguageId, DefaultLabel()});
    mSelectedLanguageIndex = 0;
    const ApplicationState* settings = Services.Settings(Application());
    if (LocalisationData* localisation = Services.Localisation) {
        for (const std::string& code : localisation->Languages()) {
            try {
                std::string name = DisplayNameFor(code);
                // Highlighted only once it is listed, so a left-out code cannot move the highlight.
                if (settings != nullptr && settings->Language == code) {
                    // The size before the entry is added is the index it will get: with the
                    // default and one language listed, the next is row 2.
                    mSelectedLanguageIndex = static_cast<int>(mAvailableLanguages.size());
                }
                mAvailableLanguages.push_back({code, std::move(name)});
            } catch (const std::exception& exception) {
                // A code that yields no name is logged and left out, and the remaining languages
                // are still listed.
                Logger::LogException(exception);
            }
        }
    }
    LanguageDialogView* view = View();
    if (view == nullptr) return;
    // The provider is handed over once the list is complete, since the row count and the cell
    // contents come from it.
    if (RecyclingScrollRect* scroll = view->ScrollRect.Get()) scroll->SetDataProvider(this);
    if (Services.Localisation != nullptr) Services.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void LanguageDialogController::OnTransitionInComplete() {
    LanguageDialogView* view = View();
    if (view == nullptr) return;
    // Choices are accepted only after the entry transition has ended; OnBeforeTransitionOut clears
    // the handler again.
    view->OnLanguageSelected = [this](int index) { OnLanguageSelected(index); };
    if (PlayablesButton* close = view->CloseButton.Get()) {
        mCloseListener = close->onClick.AddListener([this] { OnCloseButtonPressed(); });
    }
}

void LanguageDialogController::OnBeforeTransitionOut() {
    LanguageDialogView* view = View();
    if (view == nullptr) return;
    view->OnLanguageSelected = nullptr;
    if (PlayablesButton* close = view->CloseButton.Get(); close != nullptr && mCloseListener != 0) {
        close->onClick.RemoveListener(mCloseListener);
        mCloseListener = 0;
    }
}

void LanguageDialogController::CellChanged(engine::RectTransform& cellTransform, int cellIndex) {
    LanguageDialogView* view = View();
    // Rows outside the current list are ignored, which also keeps the cast to an unsigned index
    // valid.
    if (view == nullptr || cellIndex < 0 || cellIndex >= CellCount()) return;
    view->RefreshCell(cellTransform, cellIndex, mAvailableLanguages[static_cast<std::size_t>(cellIndex)].DisplayName,
                      cellIndex == mSelectedLanguageIndex);
}

void LanguageDialogController::OnLanguageSelected(int cellIndex) {
    if (cellIndex < 0 || cellIndex >= CellCount()) return;
    mSelectedLanguageIndex = cellIndex;
    ApplicationState* settings = Services.Settings(Application());
    std::optional<std::string> stored;
    // The value stays empty for row 0, so DefaultLanguageId never reaches the settings. Later rows
    // store their culture code.
    if (cellIndex > 0) stored = mAvailableLanguages[static_cast<std::size_t>(cellIndex)].Id;
    if (settings != nullptr) settings->Language = stored;
    if (LocalisationData* localisation = Services.Localisation) {
        // With no stored choice the device's locale is used, or an empty string when the device
        // reports none.
        const std::string culture = stored ? *stored : PlatformUtils::GetDeviceLocale().value_or(std::string());
        localisation->SetLanguage(culture);
        // Row 0 has to be renamed after SetLanguage, or it would keep its label from the previous
        // language.
        mAvailableLanguages.front().DisplayName = DefaultLabel();
        if (ScreenManager() != nullptr && ScreenManager()->RootViewTransform() != nullptr) {
            // The whole interface is redone from the root, including the screens behind this
            // dialog. The names in the list are scripted texts and are left to the cell refresh
            // below.
            localisation->LocaliseTransformHeirarchy(*ScreenManager()->RootViewTransform(), true);
        }
    }
    if (settings != nullptr) settings->Serialize();
    if (LanguageDialogView* view = View()) {
        // Runs last, so that the visible cells pick up both the moved highlight and the new label
        // of row 0.
        if (RecyclingScrollRect* scroll = view->ScrollRect.Get()) scroll->RefreshVisibleCells();
    }
}

void LanguageDialogController::OnCloseButtonPressed() { TransitionBack(); }

}  // namespace kiln
