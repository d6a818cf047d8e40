/*
 * Keeps a list of option texts with a current index, and turns button clicks into steps through
 * the list. A click runs CycleForward or CycleBackward: Cycle moves the index, PlayStep starts the
 * slide, and the new text reaches the label when the timeline marker calls ShowOption. The index
 * is therefore ahead of the label while a slide plays. Setup stores the ids with blank texts, so
 * the label stays blank until Localise has filled them.
 */
#include "ui/widgets/OptionsWidget.h"

#include <algorithm>

namespace kiln {

KILN_FIELD_TABLE(OptionsWidget, engine::Reflected, KILN_FIELD(_allowWrapAround), KILN_FIELD(_playablesController),
                 KILN_FIELD(_label), KILN_FIELD(_previousButton), KILN_FIELD(_nextButton),
                 KILN_FIELD(BackButtonAnimation), KILN_FIELD(ForwardButtonAnimation),
                 KILN_FIELD(TextUpdateAnimationName))

OptionsWidget::OptionsWidget(const OptionsWidget& other)
    : engine::Component(other),
      ILocalisationComponent(other),
      engine::Reflected(other),
      _allowWrapAround(other._allowWrapAround),
      _playablesController(other._playablesController),
      _label(other._label),
      _previousButton(other._previousButton),
      _nextButton(other._nextButton),
      BackButtonAnimation(other.BackButtonAnimation),
      ForwardButtonAnimation(other.ForwardButtonAnimation),
      TextUpdateAnimationName(other.TextUpdateAnimationName),
      mOptions(other.mOptions),
      mIndex(other.mIndex) {}

void OptionsWidget::Awake() {
    // The label shows texts the widget looked up; a localisation pass must not replace them.
    if (LocalisedText* label = _label.Get()) label->ScriptedText = true;
}

void OptionsWidget::OnEnable() { Listen(true); }
void OptionsWidget::OnDisable() { Listen(false); }

// Adds or removes the click and timeline handlers as one set. The mListening guard makes a
// repeated call do nothing: a second enable would otherwise overwrite the stored ids, and the
// first click handlers could no longer be removed.
void OptionsWidget::Listen(bool listen) {
    if (listen == mListening) return;
    mListening = listen;
    if (PlayablesButton* previous = _previousButton.Get()) {
        if (listen) {
            mPreviousListener = previous->onClick.AddListener([this] { CycleBackward(); });
        } else {
            previous->onClick.RemoveListener(mPreviousListener);
        }
    }
    if (PlayablesButton* next = _nextButton.Get()) {
        if (listen) {
            mNextListener = next->onClick.AddListener([this] { CycleForward(); });
        } else {
            next->onClick.RemoveListener(mNextListener);
        }
    }
    if (PlayablesController* playables = _playablesController.Get()) {
        const EventHandlerDelegate<TimelineEventMarker> handler(this, &OptionsWidget::OnTimelineEvent);
        if (listen) {
            playables->AddListener<TimelineEventMarker>(handler);
        } else {
            playables->RemoveListener<TimelineEventMarker>(handler);
        }
    }
}

void OptionsWidget::Setup(std::vector<std::string> stringIds, int initialIndex) {
    mIndex = initialIndex;
    mOptions.clear();
    for (std::string& id : stringIds) mOptions.push_back({std::move(id), std::string()});
    mIsLocalised = false;
    // A zero step brings initialIndex into range and, when wrapping is off, sets the state of the
    // buttons.
    Cycle(0);
}

void OptionsWidget::Cycle(int direction) {
    // The index still names the option being left. Showing it first completes a step whose slide
    // was cut short, so the right text slides out.
    ShowOption(mIndex);
    const int count = Count();
    const int target = mIndex + direction;
    if (!_allowWrapAround) {
        // With three options, a step forward from 2 gives target 3, which is clamped back to 2,
        // and the next button goes inactive. The empty list is handled apart because clamp needs
        // an upper bound that is not below the lower one.
        mIndex = count == 0 ? 0 : std::clamp(target, 0, count - 1);
        if (PlayablesButton* previous = _previousButton.Get()) previous->SetInteractable(mIndex > 0);
        if (PlayablesButton* next = _nextButton.Get()) next->SetInteractable(mIndex < count - 1);
    } else if (target < 0) {
        // Stepping back from 0 in a list of three gives -1, which wraps to 2.
        mIndex = count - 1;
    } else if (target > count - 1) {
        mIndex = 0;
    } else {
        mIndex = target;
    }
}

void OptionsWidget::CycleForward() {
    Cycle(+1);
    PlayStep(ForwardButtonAnimation);
    if (OnOptionChanged) OnOptionChanged(mIndex);
}

void OptionsWidget::CycleBackward() {
    Cycle(-1);
    PlayStep(BackButtonAnimation);
    if (OnOptionChanged) OnOptionChanged(mIndex);
}

void OptionsWidget::CycleToIndex(int index) {
    mIndex = index;
    Cycle(0);
    PlayStep(ForwardButtonAnimation);
}

void OptionsWidget::PlayStep(const std::string& segment) {
    PlayablesController* playables = _playablesController.Get();
    if (playables == nullptr || !playables->TryPlay(segment)) ShowOption(mIndex);
}

void OptionsWidget::OnTimelineEvent(const TimelineEventMarker& marker) {
    if (marker.Name == TextUpdateAnimationName) ShowOption(mIndex);
}

void OptionsWidget::ShowOption(int index) {
    LocalisedText* label = _label.Get();
    if (label == nullptr) return;
    // An index outside the list (an empty list) shows nothing.
    const bool inRange = index >= 0 && index < Count();
    label->SetLocalisedText(inRange ? mOptions[static_cast<std::size_t>(index)].LocalisedText : std::string());
}

void OptionsWidget::Localise(LocalisationData& localisationData) {
    for (LocalisationOption& option : mOptions) option.LocalisedText = localisationData.GetLocalisedText(option.StringId, true);
    // The label may still hold a blank or a text from an earlier pass.
    ShowOption(mIndex);
}

}  // namespace kiln
