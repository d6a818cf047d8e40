/*
 * Lets the player arrange the touch buttons, starting from a preset or a saved custom layout, and
 * stores the result. In the view, Awake binds four containers, Setup loads the saved layout into
 * the custom scheme, and ApplyPreset copies the chosen scheme onto the containers. Refresh then
 * watches for overlaps and for dragging. The controller calls Setup in Prepare, connects the
 * buttons in Attach, and on Apply writes the generated layout to the menu state, provided the last
 * Refresh found no overlap.
 */
#include "race/ui/ControlSchemeDesigner.h"

#include <array>
#include <cmath>

#include "core/scene/RectTransformUtils.h"
#include "ui/dialogs/GenericDialogs.h"

namespace kiln {

KILN_VALUE_FIELD_TABLE(ControlSchemeDesignerView::ControlSchemePreset, nullptr, KILN_FIELD(StringId),
                       KILN_FIELD(ShowAccelerator), KILN_FIELD(Left), KILN_FIELD(Right), KILN_FIELD(Brake),
                       KILN_FIELD(Accelerator))
KILN_FIELD_TABLE(ControlSchemeDesignerView, UIAnimatedView, KILN_FIELD(ApplyButton), KILN_FIELD(CancelButton),
                 KILN_FIELD(_leftContainer), KILN_FIELD(_rightContainer), KILN_FIELD(_brakeContainer),
                 KILN_FIELD(_acceleratorContainer), KILN_FIELD(_acceleratorToggle), KILN_FIELD(_optionsWidget),
                 KILN_FIELD(_presets), KILN_FIELD(_customControlScheme), KILN_FIELD(DefaultButtonState),
                 KILN_FIELD(LockedButtonState), KILN_FIELD(AlertButtonState))
KILN_FIELD_TABLE(ControlSchemeDesignerController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_dialogueTransition))

namespace {

// Reads the resolved size, since sizeDelta depends on the anchors.
engine::Vector2 Size(const engine::RectTransform& rect) { return {rect.rect().width, rect.rect().height}; }
engine::Vector2 LocalXY(const engine::RectTransform& rect) { return {rect.localPosition().x, rect.localPosition().y}; }

// These values index mContainers, so the arrays of rectangles in Awake, ApplyPreset and
// GenerateControlScheme must list the buttons in this order.
enum Slot { kLeft = 0, kRight = 1, kBrake = 2, kAccelerator = 3 };

}  // namespace

// The bound containers, the string id list and the error flag are left out. A copy needs its own
// Awake to fill the first two and to connect the option callback to itself.
ControlSchemeDesignerView::ControlSchemeDesignerView(const ControlSchemeDesignerView& other)
    : UIAnimatedView(other),
      ApplyButton(other.ApplyButton),
      CancelButton(other.CancelButton),
      _leftContainer(other._leftContainer),
      _rightContainer(other._rightContainer),
      _brakeContainer(other._brakeContainer),
      _acceleratorContainer(other._acceleratorContainer),
      _acceleratorToggle(other._acceleratorToggle),
      _optionsWidget(other._optionsWidget),
      _presets(other._presets),
      _customControlScheme(other._customControlScheme),
      DefaultButtonState(other.DefaultButtonState),
      LockedButtonState(other.LockedButtonState),
      AlertButtonState(other.AlertButtonState) {}

void ControlSchemeDesignerView::Awake() {
    UIAnimatedView::Awake();
    // The new index is ignored because ApplyPreset asks for the current choice itself. The
    // callback holds this view, so the widget must not call it after the view is gone.
    if (_optionsWidget) _optionsWidget->OnOptionChanged = [this](int) { ApplyPreset(); };
    const std::array<engine::Ref<engine::RectTransform>*, 4> rects = {&_leftContainer, &_rightContainer,
                                                                      &_brakeContainer, &_acceleratorContainer};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        Container& container = mContainers[i];
        container.Rect = *rects[i];
        // An unassigned container keeps its place with a null Rect, which the later loops skip, so
        // the slot numbers still match.
        if (!container.Rect) continue;
        container.Button = container.Rect->gameObject()->GetComponentInChildren<PlayablesButton>(true);
        container.Panel = container.Rect->gameObject()->GetComponentInChildren<DraggablePanel>(true);
    }
    mControlStringIds.assign(_presets.size() + 1, std::string());
}

void ControlSchemeDesignerView::SetAnchorAndPivot(engine::RectTransform& rect) {
    // Size and position are read before the pivot and anchors change, because those changes alter
    // what the rectangle reports.
    const engine::Vector2 size = Size(rect);
    const engine::Vector2 local = LocalXY(rect);
    rect.SetPivot({0.0f, 0.0f});
    rect.SetAnchorMin({0.5f, 0.5f});
    rect.SetAnchorMax({0.5f, 0.5f});
    rect.SetSizeDelta(size);
    // The pivot is zero by now, so the last term adds nothing. A size of 200 by 100 at local (50,
    // 20) gives (-50, -30), the lower-left corner of a rectangle that had a centred pivot.
    rect.SetAnchoredPosition(local - size * 0.5f + engine::Vector2(size.x * rect.pivot().x, size.y * rect.pivot().y));
}

void ControlSchemeDesignerView::CopyRect(const engine::RectTransform& source, engine::RectTransform& container) {
    const engine::Vector2 size = Size(source);
    const engine::Vector2 sourcePivot = source.pivot();
    const engine::Vector2 pivot = container.pivot();
    // Steps back from the source's pivot to its lower-left corner, then forward to the container's
    // pivot. A 200 by 100 source at (0, 0) with a centred pivot puts a container with a zero pivot
    // at (-100, -50).
    container.SetAnchoredPosition(LocalXY(source) - (engine::Vector2(size.x * sourcePivot.x, size.y * sourcePivot.y) -
                                                     engine::Vector2(size.x * pivot.x, size.y * pivot.y)));
    container.SetSizeDelta(size);
}

void ControlSchemeDesignerView::Setup(const std::optional<UserTouchInputControlScheme>& userControlScheme,
                                      int activeControlSchemeIndex) {
    const int presetCount = static_cast<int>(_presets.size());
    // With no presets at all every saved index means the custom slot.
    const int initial = activeControlSchemeIndex < 0 || presetCount == 0
                            ? CustomIndex()
                            : std::min(activeControlSchemeIndex, presetCount - 1);
    // The extra entry is for the custom scheme, whose id is written after those of the presets.
    mControlStringIds.assign(_presets.size() + 1, std::string());
    for (int i = 0; i < presetCount; ++i) mControlStringIds[static_cast<std::size_t>(i)] = _presets[static_cast<std::size_t>(i)].StringId;
    mControlStringIds[static_cast<std::size_t>(CustomIndex())] = _customControlScheme.StringId;
    if (_optionsWidget) _optionsWidget->Setup(mControlStringIds, initial);
    for (Container& container : mContainers) {
        if (container.Rect) SetAnchorAndPivot(*container.Rect);
    }
    if (userControlScheme) {
        // The saved flag is the opposite of the toggle: automatic acceleration means no
        // accelerator button.
        _customControlScheme.ShowAccelerator = !userControlScheme->AutoAccelerate;
        const std::array<std::pair<engine::Ref<engine::RectTransform>*, const UserTouchInputControlScheme::Rect*>, 4> slots = {
            std::pair{&_customControlScheme.Left, &userControlScheme->Left},
            std::pair{&_customControlScheme.Right, &userControlScheme->Right},
            std::pair{&_customControlScheme.Brake, &userControlScheme->Brake},
            std::pair{&_customControlScheme.Accelerator, &userControlScheme->Accelerator}};
        // The saved rectangles go into the custom scheme, not straight onto the containers, so the
        // player can switch to a preset and back without losing them.
        for (const auto& [target, saved] : slots) {
            if (!*target) continue;
            engine::RectTransform& rect = **target;
            // Must come before the saved values are set: it overwrites position and size, and it
            // gives the lower-left pivot that GenerateControlScheme saved them with.
            SetAnchorAndPivot(rect);
            rect.SetAnchoredPosition({saved->x, saved->y});
            rect.SetSizeDelta({saved->width, saved->height});
        }
    }
    // Comes last because it reads both the option chosen above and the custom rectangles just
    // filled.
    ApplyPreset();
}

void ControlSchemeDesignerView::ApplyPreset() {
    const ControlSchemePreset& preset =
        EditingCustom() ? _customControlScheme : _presets[static_cast<std::size_t>(PresetIndex())];
    if (_acceleratorToggle) _acceleratorToggle->SetInitialState(preset.ShowAccelerator);
    const std::array<const engine::Ref<engine::RectTransform>*, 4> sources = {&preset.Left, &preset.Right, &preset.Brake,
                                                                              &preset.Accelerator};
    for (std::size_t i = 0; i < mContainers.size(); ++i) {
        // A scheme without a rectangle for this button leaves the container where it was.
        if (mContainers[i].Rect && *sources[i]) CopyRect(**sources[i], *mContainers[i].Rect);
    }
}

UserTouchInputControlScheme ControlSchemeDesignerView::GenerateControlScheme() {
    UserTouchInputControlScheme layout;
    // Without a toggle the layout is saved as accelerating automatically.
    layout.AutoAccelerate = !(_acceleratorToggle && _acceleratorToggle->Toggled());
    std::array<UserTouchInputControlScheme::Rect*, 4> targets = {&layout.Left, &layout.Right, &layout.Brake,
                                                                 &layout.Accelerator};
    for (std::size_t i = 0; i < mContainers.size(); ++i) {
        if (!mContainers[i].Rect) continue;
        engine::RectTransform& rect = *mContainers[i].Rect;
        // Puts the pivot at the lower-left corner before the position is read, so the saved
        // numbers mean the same as those Setup restores.
        RectTransformUtils::SetPivot(rect, {0.0f, 0.0f});
        *targets[i] = {rect.anchoredPosition().x, rect.anchoredPosition().y, rect.sizeDelta().x, rect.sizeDelta().y};
    }
    return layout;
}

engine::Rect ControlSchemeDesignerView::FlooredScreenRect(const engine::RectTransform& rect) {
    std::array<engine::Vector3, 4> corners;
    rect.GetWorldCorners(corners);
    // Position and size are floored separately: edges at 10.6 and 20.4 give a start of 10 and a
    // width of 9, so the right edge becomes 19. Slight contact between buttons can therefore go
    // unreported.
    return {std::floor(corners[0].x), std::floor(corners[0].y), std::floor(corners[2].x - corners[0].x),
            std::floor(corners[2].y - corners[0].y)};
}

bool ControlSchemeDesignerView::Overlaps(const engine::RectTransform& a, const engine::RectTransform& b) {
    const engine::Rect ra = FlooredScreenRect(a);
    const engine::Rect rb = FlooredScreenRect(b);
    // The comparisons are strict, so a button ending at 100 and another starting at 100 do not
    // overlap.
    return ra.XMin() < rb.XMax() && rb.XMin() < ra.XMax() && ra.YMin() < rb.YMax() && rb.YMin() < ra.YMax();
}

void ControlSchemeDesignerView::SetButtonState(PlayablesButton* button, const std::string& state) {
    // Setting the state only on a change lets Refresh call this repeatedly without applying the
    // same state again.
    if (button != nullptr && button->ActiveState() != state) button->SetActiveState(state);
}

void ControlSchemeDesignerView::Refresh() {
    // Alerts start empty on every run, so a button moved clear loses its alert at the next
    // Refresh.
    std::array<bool, 4> alert{};
    auto test = [&](int a, int b) {
        if (!mContainers[a].Rect || !mContainers[b].Rect) return;
        // Both buttons of a pair are marked, and a later clear pair never removes a mark.
        if (Overlaps(*mContainers[a].Rect, *mContainers[b].Rect)) alert[a] = alert[b] = true;
    };
    test(kLeft, kRight);
    test(kLeft, kBrake);
    test(kRight, kBrake);
    // A hidden accelerator is left out of the tests, so its position cannot block Apply.
    const bool showAccelerator = _acceleratorToggle && _acceleratorToggle->Toggled();
    if (mContainers[kAccelerator].Rect) {
        engine::GameObject* object = mContainers[kAccelerator].Rect->gameObject();
        if (object->activeSelf() != showAccelerator) object->SetActive(showAccelerator);
    }
    if (showAccelerator) {
        test(kLeft, kAccelerator);
        test(kRight, kAccelerator);
        test(kBrake, kAccelerator);
    }
    mHasError = false;
    for (std::size_t i = 0; i < mContainers.size(); ++i) {
        // A container without a button passes null, which SetButtonState ignores; its overlap
        // still counts as an error.
        SetButtonState(mContainers[i].Button.Get(), alert[i] ? AlertButtonState : DefaultButtonState);
        mHasError = mHasError || alert[i];
    }
    SetButtonState(ApplyButton.Get(), mHasError ? LockedButtonState : DefaultButtonState);
    // Dragging a preset's rectangle makes the layout the custom one, where it stays.
    if (!EditingCustom() && _optionsWidget) {
        for (const Container& container : mContainers) {
            if (container.Panel && container.Panel->IsDragging()) {
                _optionsWidget->CycleToIndex(CustomIndex());
                break;
            }
        }
    }
}

// ---- ControlSchemeDesignerController ----

void ControlSchemeDesignerController::Prepare(ControlSchemeDesignerView* view) {
    if (view == nullptr) return;
    // Gives Setup's reference parameter an empty scheme to bind to when there is no menu state.
    static const std::optional<UserTouchInputControlScheme> none;
    view->Setup(Menu != nullptr ? Menu->CustomControlScheme : none, Menu != nullptr ? Menu->ActiveControlSchemeIndex : 0);
    // Runs after Setup, once the option widget has received its string ids.
    LocaliseView(view, Localisation, Application());
}

void ControlSchemeDesignerController::Attach(ControlSchemeDesignerView* view) {
    // The tutorial dialogue opens even without a view, and TakeTransition, when set, replaces the
    // built-in transition.
    if (ShowTutorial) {
        if (TakeTransition) {
            TakeTransition(_dialogueTransition);
        } else {
            Transition(_dialogueTransition);
        }
    }
    if (view == nullptr) return;
    // The listener keeps a raw pointer to the view, so Detach has to run before the view is
    // destroyed. The returned id is what Detach removes it by.
    if (view->ApplyButton) mApplyListener = view->ApplyButton->onClick.AddListener([this, view] { Apply(view); });
    if (view->CancelButton) mCancelListener = view->CancelButton->onClick.AddListener([this] { Cancel(); });
}

void ControlSchemeDesignerController::Detach(ControlSchemeDesignerView* view) {
    if (view != nullptr && view->ApplyButton && mApplyListener >= 0) view->ApplyButton->onClick.RemoveListener(mApplyListener);
    if (view != nullptr && view->CancelButton && mCancelListener >= 0) {
        view->CancelButton->onClick.RemoveListener(mCancelListener);
    }
    // -1 marks no listener, so a second Detach removes nothing.
    mApplyListener = mCancelListener = -1;
}

void ControlSchemeDesignerController::Back() {
    if (GoBack) {
        GoBack();
    } else {
        TransitionBack();
    }
}

void ControlSchemeDesignerController::Apply(ControlSchemeDesignerView* view) {
    // The error flag is the one from the last Refresh. The test is needed here as well, since the
    // locked look alone does not stop this call.
    if (view == nullptr || view->HasError()) return;
    const UserTouchInputControlScheme layout = view->GenerateControlScheme();
    if (Menu != nullptr) {
        if (view->EditingCustom()) {
            // Setup reads -1 back as the custom scheme.
            Menu->ActiveControlSchemeIndex = -1;
            Menu->CustomControlScheme = layout;
        } else {
            Menu->ActiveControlSchemeIndex = view->PresetIndex();
            // A preset's layout goes to its own field, so the player's custom scheme survives
            // choosing a preset.
            Menu->DefaultControlScheme = layout;
        }
        // Saved once, after index and layout are both set, so that the stored pair agrees.
        Menu->Serialize();
    }
    Back();
}

// The menu state is written only in Apply, so leaving is all that is needed to discard the edits.
void ControlSchemeDesignerController::Cancel() { Back(); }

}  // namespace kiln
