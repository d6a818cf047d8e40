/*
 * Declares the results panel and the controller that fills it. The view keeps what it shows in
 * plain public fields, written by Setup, beside three segment players that run its animation
 * states. The controller passes its data through the static SetupView just before the screen comes
 * in, so Data has to be set by then.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "screens/postrace/PostRaceViews.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"

namespace kiln {

// The first panel after a run: track, time, delta to the best it was
// compared against, the badges and the state of the result.
class ResultsDisplayView : public UIView {
    KILN_REFLECT(ResultsDisplayView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ResultsDisplayView>(*this); }

    // Plays the expired state for a run without a time, else the active one.
    SegmentPlayer _contentPlayableController;
    SegmentPlayer _resultPlayablesController;
    // Started in the same branch of Setup as the result player, so a new outcome needs a state for
    // both.
    SegmentPlayer _previousResultPlayablesController;

    std::string ActiveAnimationState = "State_Active";
    std::string ExpiredAnimationState = "State_ExpiredNoTimeSet";
    std::string FinishAnimationState = "State_Finish";
    std::string NewWRAnimationState = "State_NewWR";
    std::string NewPBAnimationState = "States_NewPB";
    std::string HiddenAnimationState = "State_Hidden";
    std::string OldPBBlueAnimationState = "State_OldPBBlue";
    std::string OldPBGreyAnimationState = "State_OldPBGrey";
    std::string DidNotQualifyAnimationState = "State_DidNotQualify";
    std::string OldWRAnimationState = "State_OldWR";
    // Setup copies one of these two ids into HeaderStringId; the id is stored, not its text.
    std::string ExpiredStringId = "HEADER_LAP_ENDED";
    std::string RunCompleteStringId = "HEADER_FINISH_RUN_ENDED";

    // What the view shows.
    std::string HeaderStringId;
    std::string TrackName;
    std::string RegionIconPath;
    std::int32_t Difficulty = -1;
    // Stays -1 until a run with a time is set up.
    std::int32_t FinishTime = -1;
    bool DeltaShown = false;
    std::int32_t DeltaTime = 0;
    bool DeltaFaster = false;  // the positive (faster) colour, else the negative one
    BadgeState ResultBadge;
    // The earlier best, or the qualifying time when the run was slower than that.
    std::int32_t PreviousTime = -1;
    BadgeState PreviousBadge;

    void Setup(const std::string& regionIcon, RaceType raceType, std::int32_t difficulty,
               const std::string& trackNameString, std::int32_t finishTime, std::int32_t finishSkillRating,
               std::int32_t rank, std::int32_t pbComparisonTime, std::int32_t pbComparisonSkillRating,
               std::int32_t pbRank, std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
               std::int32_t legendTime);

    // Fewer than three medal times give no medal.
    static Medal MedalForTrackTime(std::int32_t time, const std::vector<std::int32_t>& medalTimes,
                                   std::int32_t qualifyingTime);

private:
    // Setup calls this with a comparison time of at least 1; a negative time would slip under the
    // medal limits.
    void SetPreviousBadge(std::int32_t time, std::int32_t rating, std::int32_t rank, RaceType raceType,
                          const std::vector<std::int32_t>& medalTimes, std::int32_t qualifyingTime, bool showOnlyMedal);
};

class ResultsDisplayController : public UIViewControllerOf<ResultsDisplayView> {
    KILN_REFLECT(ResultsDisplayController)

public:
    // Holds pointers that may be null; SetupView checks the title and menu before reading them.
    PostRaceData Data;

    // The gathering of the run's figures into the view.
    static void SetupView(ResultsDisplayView& view, const PostRaceData& data);

protected:
    void OnBeforeTransitionIn() override;
};

}  // namespace kiln
