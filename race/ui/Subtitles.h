#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesMarkers.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class LocalisationData;

// A header and one line of a scripted explanation.
class SubtitlesView : public UIAnimatedView {
public:
    SubtitlesView() = default;
    SubtitlesView(const SubtitlesView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SubtitlesView>(*this); }

    // May be absent: then any key or touch advances once the line's animation ended.
    engine::Ref<engine::Button> ContinueButton;
    engine::Ref<LocalisedText> _headerText;  // may be absent
    engine::Ref<LocalisedText> _subtitleText;
    std::string NextAnimation = "Next";

    void Setup(const std::string& stringId, const std::string& headerStringId);
    // The new line's id; the text changes when the animation reaches its update event.
    void ShowNext(const std::string& stringId);
};

// Steps through a header and a sequence of localised lines, then takes its
// configured transition.
class SubtitlesController : public UIViewControllerOf<SubtitlesView> {
public:

    std::string HeaderStringId;
    std::vector<std::string> StringIds;
    std::string _headerStringId;
    std::vector<std::string> _sequenceStringIds;
    UITransitionProperties _transition;
    std::string UpdateStringsAnimationEvent = "Update";
    LocalisationData* Localisation = nullptr;

    int SequenceIndex() const { return mSequenceIndex; }
    // The controller's steps, on the view shown; the hooks below call them.
    void Prepare(SubtitlesView* view);
    void Attach(SubtitlesView* view);
    void Detach(SubtitlesView* view);
    void Tick(SubtitlesView* view);
    void Next(SubtitlesView* view);
    void OnAnimationEvent(const TimelineEventMarker& marker);
    // How many times the view was localised at the update event.
    int UpdatesLocalised() const { return mUpdatesLocalised; }
    // The transition after the last line is taken through this; by default
    // the controller's own Transition.
    std::function<void(const UITransitionProperties&)> TakeTransition;

protected:
    void OnBeforeTransitionIn() override { Prepare(View()); }
    void OnTransitionInComplete() override { Attach(View()); }
    void OnUpdate() override { Tick(View()); }
    void OnBeforeTransitionOut() override { Detach(View()); }
    void OnTransitionOutComplete() override { StringIds.clear(); }

private:
    void Localise(SubtitlesView* view);

    int mSequenceIndex = 0;
    int mContinueListener = -1;
    bool mEventsRegistered = false;
    engine::Ref<SubtitlesView> mEventView;
    int mUpdatesLocalised = 0;
};

}  // namespace kiln
