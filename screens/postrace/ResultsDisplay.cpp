/*
 * Turns the figures of a run into the state of the results panel. Before the screen comes in, the
 * controller gathers session, track and region data, works out ratings and ranks, and hands them
 * to the view's Setup in one call. Setup deals first with a run that has no time, then fills the
 * delta and the result badge, and last picks an outcome: a campaign best under the legend time, a
 * plain finish or a new best. Each outcome plays one state on the result player and one on the
 * previous-result player, so the two stay matched.
 */
#include "screens/postrace/ResultsDisplay.h"

#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/TitleData.h"

namespace kiln {

KILN_FIELD_TABLE(ResultsDisplayView, UIView, KILN_FIELD(ExpiredStringId), KILN_FIELD(RunCompleteStringId))
KILN_FIELD_TABLE(ResultsDisplayController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))

const char* MedalName(Medal medal) {
    // RewardSplash.cpp builds string ids from these names (Gold becomes MEDAL_GOLD), so changing a
    // name here changes the id looked up there.
    switch (medal) {
        case Medal::Bronze: return "Bronze";
        case Medal::Silver: return "Silver";
        case Medal::Gold: return "Gold";
        case Medal::None: break;
    }
    return "None";
}

std::string PostRaceText(const PostRaceData& data, const std::string& stringId) {
    return data.Localisation != nullptr ? data.Localisation->GetLocalisedText(stringId, true) : stringId;
}

// Works from bronze to gold and stops at the first limit the run misses. The comparisons are
// strict, so matching a medal time earns it. With bronze 60, silver 55, gold 50 and a positive
// qualifying time, 52 passes bronze and silver, misses gold and returns Silver; 50 returns Gold.
// The qualifying time matters here just by being above zero.
Medal ResultsDisplayView::MedalForTrackTime(std::int32_t time, const std::vector<std::int32_t>& medalTimes,
                                            std::int32_t qualifyingTime) {
    // The gold step reads the third time; a shorter list has no medal to give.
    if (medalTimes.size() < 3) return Medal::None;
    const std::int32_t bronze = medalTimes[static_cast<std::size_t>(Medal::Bronze)];
    const std::int32_t silver = medalTimes[static_cast<std::size_t>(Medal::Silver)];
    const std::int32_t gold = medalTimes[static_cast<std::size_t>(Medal::Gold)];
    if (qualifyingTime > 0 && time > bronze) return Medal::None;
    if (bronze > 0 && time > silver) return Medal::Bronze;
    if (silver > 0 && time > gold) return Medal::Silver;
    return gold > 0 ? Medal::Gold : Medal::None;
}

// The badge is replaced whole, so its Shown flag is saved first and put back. With showOnlyMedal
// the flag follows the medal instead.
void ResultsDisplayView::SetPreviousBadge(std::int32_t time, std::int32_t rating, std::int32_t rank, RaceType raceType,
                                          const std::vector<std::int32_t>& medalTimes, std::int32_t qualifyingTime,
                                          bool showOnlyMedal) {
    PreviousTime = time;
    const bool shown = PreviousBadge.Shown;
    PreviousBadge = BadgeState{MedalForTrackTime(time, medalTimes, qualifyingTime), rating, rank,
                               raceType == RaceType::Daily, shown};
    if (showOnlyMedal) PreviousBadge.Shown = PreviousBadge.Medal != Medal::None;
}

void ResultsDisplayView::Setup(const std::string& regionIcon, RaceType raceType, std::int32_t difficulty,
                               const std::string& trackNameString, std::int32_t finishTime,
                               std::int32_t finishSkillRating, std::int32_t rank, std::int32_t pbComparisonTime,
                               std::int32_t pbComparisonSkillRating, std::int32_t pbRank, std::int32_t qualifyingTime,
                               const std::vector<std::int32_t>& medalTimes, std::int32_t legendTime) {
    RegionIconPath = regionIcon;
    TrackName = trackNameString;
    Difficulty = difficulty;
    // A negative finish time means the run ended without one. The early return leaves the times,
    // delta and badges as they were.
    if (finishTime < 0) {
        HeaderStringId = ExpiredStringId;
        _contentPlayableController.Play(ExpiredAnimationState);
        return;
    }
    HeaderStringId = RunCompleteStringId;
    _contentPlayableController.Play(ActiveAnimationState);
    FinishTime = finishTime;

    // A comparison time below 1 gives no delta. A run of 61000 against 62500 gives -1500, which is
    // faster; an equal time gives 0, which is not.
    DeltaShown = pbComparisonTime >= 1;
    if (DeltaShown) {
        DeltaTime = finishTime - pbComparisonTime;
        DeltaFaster = DeltaTime < 0;
    }

    const Medal medal = MedalForTrackTime(finishTime, medalTimes, qualifyingTime);
    const bool shown = ResultBadge.Shown;
    ResultBadge = BadgeState{medal, finishSkillRating, rank, raceType == RaceType::Daily, shown};
    if (raceType == RaceType::Campaign) ResultBadge.Shown = medal != Medal::None;

    const bool campaign = raceType == RaceType::Campaign;
    // This comes before the qualifying check below, so a run that enters here is not measured
    // against the qualifying time.
    if (campaign && finishTime < legendTime && (pbComparisonTime < 0 || finishTime < pbComparisonTime)) {
        _resultPlayablesController.Play(NewWRAnimationState);
        // Only a negative comparison time gets here: with 0, the run would have needed a time
        // below 0 to enter this branch.
        if (pbComparisonTime < 1) {
            _previousResultPlayablesController.Play(HiddenAnimationState);
        } else {
            // With a legend time of 50000 and a run of 48000, an old best of 49000 was already
            // under it and plays OldWR, while 52000 plays OldPBBlue.
            _previousResultPlayablesController.Play(pbComparisonTime < legendTime ? OldWRAnimationState
                                                                                  : OldPBBlueAnimationState);
            SetPreviousBadge(pbComparisonTime, pbComparisonSkillRating, pbRank, raceType, medalTimes, qualifyingTime,
                             true);
        }
        return;
    }
    // Equalling the old best is a plain finish, and so is beating it with a time over the
    // qualifying time.
    if (finishTime < 1 || finishTime > qualifyingTime || (pbComparisonTime >= 0 && finishTime >= pbComparisonTime)) {
        _resultPlayablesController.Play(FinishAnimationState);
        if (finishTime <= qualifyingTime) {
            _previousResultPlayablesController.Play(HiddenAnimationState);
        } else {
            _previousResultPlayablesController.Play(DidNotQualifyAnimationState);
            // The slot of the previous result shows the time that had to be met, which has no
            // badge.
            PreviousTime = qualifyingTime;
            PreviousBadge.Shown = false;
        }
        return;
    }
    _resultPlayablesController.Play(NewPBAnimationState);
    if (pbComparisonTime < 1) {
        _previousResultPlayablesController.Play(HiddenAnimationState);
    } else {
        _previousResultPlayablesController.Play(OldPBGreyAnimationState);
        SetPreviousBadge(pbComparisonTime, pbComparisonSkillRating, pbRank, raceType, medalTimes, qualifyingTime,
                         campaign);
    }
}

void ResultsDisplayController::SetupView(ResultsDisplayView& view, const PostRaceData& data) {
    // Each missing piece up to the track leaves the view untouched; a missing region just gives an
    // empty icon path.
    if (data.Title == nullptr || data.Menu == nullptr || !data.Menu->ActiveRaceSession) return;
    const MenuState::RaceSession& session = *data.Menu->ActiveRaceSession;
    const TitleData::Track* track = data.Title->FindTrack(session.TrackId);
    if (track == nullptr) return;
    const TitleData::Region* region = data.Title->FindRegion(track->RegionId());
    const std::string icon = region != nullptr ? region->IconImagePath() : std::string();
    const std::int32_t comparison = session.PersonalBestComparisonTime();
    const std::int32_t finishRating = track->CalculateTrackSkillRating(data.PlayerId, session.LastFinishTime);
    const std::int32_t comparisonRating = track->CalculateTrackSkillRating(data.PlayerId, comparison);
    // Both ranks stay -1 unless the track is a daily one and is the track of the current schedule
    // item, which does the ranking.
    std::int32_t rank = -1;
    std::int32_t pbRank = -1;
    if (track->RaceType() == RaceType::Daily) {
        const TitleData::DailyRaceScheduleItem* today = data.Title->CurrentDailyRaceScheduleItem();
        if (today != nullptr && today->TrackId() == track->Id()) {
            rank = today->CalculateRank(track->TrackSkillGhosts(), session.LastFinishTime, finishRating, data.PlayerId,
                                        false);
            pbRank = today->CalculateRank(track->TrackSkillGhosts(), comparison, comparisonRating, data.PlayerId, false);
        }
    }
    view.Setup(icon, session.RaceType, track->TierDifficulty(), track->FullName(), session.LastFinishTime, finishRating,
               rank, comparison, comparisonRating, pbRank, track->QualifyingTime(), track->MedalTimes(),
               track->LegendTime());
}

void ResultsDisplayController::OnBeforeTransitionIn() {
    if (ResultsDisplayView* view = View()) {
        SetupView(*view, Data);
        // This runs even when SetupView returned early, so the panel's texts are localised either
        // way.
        if (Data.Localisation != nullptr) Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

}  // namespace kiln
