/*
 * Declares the standings screen of the last finished event as a view holding references to its row
 * widgets and a controller that fills them on entry, with the track rankings attached as a child
 * controller. It also declares a helper for the race-again screen, whose static queries read the
 * schedule and whose setup call applies the result to the widgets.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screens/events/DailyRaceRankings.h"
#include "screens/events/EventScreenSources.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/TimerWidgets.h"

namespace kiln {

// The final standings of the last finished event.
class DailyRacePreviousEventView : public UIAnimatedView {
    KILN_REFLECT(DailyRacePreviousEventView)

public:
    // Setup plays one of these two by name, so they have to match the states of the playables
    // controller.
    static constexpr const char* HasTimeAnimationState = "State_HasTime";
    static constexpr const char* NoTimeAnimationState = "State_NoTime";

    DailyRacePreviousEventView() = default;
    DailyRacePreviousEventView(const DailyRacePreviousEventView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<DailyRacePreviousEventView>(*this);
    }

    engine::Ref<engine::Button> ContinueButton;
    engine::Ref<LocalisedText> _dateText;
    // Indexed by zero-based place, best first. Entries may be unset, and the size caps how many
    // places can show.
    std::vector<engine::Ref<SkillRatingStackerPanel>> _rankStackerPanels;
    engine::Ref<SkillRatingStackerPanel> _playerPanel;
    engine::Ref<kiln::PlayablesController> _playablesController;

    // For a place nobody holds, the controller passes -1 for the times and empty strings.
    void AddRankPanel(std::int32_t rank, std::int32_t personalBestTime, std::int32_t skillRatingTime,
                      std::int32_t time, const std::string& currencyStringId, std::int32_t rewardValue,
                      const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue,
                      const std::string& playerName, bool playerOwned);
    void AddPlayerPanel(std::int32_t personalBestTime, std::int32_t skillRatingTime, std::int32_t time,
                        const std::string& currencyStringId, std::int32_t rewardValue, const std::string& playerName);
    void Setup(const std::string& localisedDateText, bool playerCompeted);
};

class DailyRacePreviousEventController
    : public UIViewControllerOf<DailyRacePreviousEventView, UIViewController> {
public:
    engine::Ref<DailyRaceTrackInfoController> _dailyRaceTrackInfoController;
    // How many ghost ranks are looked up: 5 reads ranks 0 to 4. The event's rank rewards set the
    // number of rows, so raising this shows no places beyond that count.
    std::int32_t RankedGhostsLimit = 5;
    EventScreenSources Sources;

    // Meaningful after OnBeforeTransitionIn, which works it out anew on each entry.
    bool PlayerCompeted() const { return mPlayerCompeted; }

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    // Button and listener id are set together and cleared together; the id is 0 while nothing is
    // connected.
    engine::Ref<engine::Button> mContinueButton;
    int mContinueListener = 0;
    bool mPlayerCompeted = false;
};

// The daily race-again screen's event state: the time left on the event
// run on the active race session's track, and the race-again button locked
// once it is over. The race-again screen holds one and asks it.
class DailyRaceAgainState {
public:
    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* LockedButtonState = "Locked";
    static constexpr const char* DailyRace_AnimationState = "State_DailyRace";
    static constexpr const char* DailyRaceEnded_AnimationState = "State_DailyRaceEnded";

    engine::Ref<kiln::PlayablesController> _dailyRacePlayablesController;
    engine::Ref<EventTimerWidget> _eventTimerWidget;
    engine::Ref<PlayablesButton> _raceAgainButton;

    // Zero when no event runs on the track.
    static engine::TimeSpan TimeRemaining(const TitleData& titleData, const std::string& trackId,
                                          engine::DateTime nowUTC);
    // The look is chosen at the moment of the call, so the button locks only when this is called
    // again after the time has run out.
    void SetupDailyRaceState(engine::TimeSpan dailyRaceDurationRemaining);
    // Race again only while an event runs on the track.
    static bool CanRaceAgain(const TitleData& titleData, const std::string& trackId);
};

}  // namespace kiln
