#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/TitleData.h"
#include "engine/routines/Routine.h"
#include "engine/ui/ScrollRect.h"
#include "screens/events/EventScreenSources.h"
#include "screens/events/RatingWidgets.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/TimeText.h"

namespace kiln {

// The ladder of one event: the top ranked players with their rank rewards,
// one row per rating threshold with its time and reward, the player's own
// row placed among them, and the qualifying time last.
class DailyRaceTrackInfoView : public UIView {
    KILN_REFLECT(DailyRaceTrackInfoView)

public:
    static constexpr const char* LessThanNumberStringId = "NUMBER_LESS_THAN_X_THOUSAND";
    static constexpr const char* NumberThousandStringId = "NUMBER_X_THOUSAND";
    static constexpr std::int32_t OneThousandPlayers = 1000;
    static constexpr std::int32_t PlayerCountMax = 1000000;

    DailyRaceTrackInfoView() = default;
    DailyRaceTrackInfoView(const DailyRaceTrackInfoView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DailyRaceTrackInfoView>(*this); }

    engine::Ref<engine::ScrollRect> _scrollRect;
    engine::Ref<CountdownTimerText> _timeTrialEndsInTimerText;
    engine::Ref<LocalisedText> _totalPlayersText;
    std::vector<engine::Ref<SkillRatingStackerPanel>> _panels;        // threshold rows
    std::vector<engine::Ref<SkillRatingStackerPanel>> _recordPanels;  // ranked rows
    engine::Ref<SkillRatingStackerPanel> _playerPanel;

    float ScrollPosition() const;
    void Setup(engine::DateTime endDate, std::int32_t playerCount, float scrollStartPosition);
    void AddRankingPanel(std::int32_t rank, std::int32_t personalBestTime, std::int32_t skillRating, std::int32_t time,
                         const std::string& currencyStringId, std::int32_t rewardValue,
                         const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue,
                         const std::string& displayName, bool playerOwned);
    void AddPlayerPanel(std::int32_t panelIndex, std::int32_t personalBestTime, std::int32_t skillRating,
                        std::int32_t time, const std::string& currencyStringId, std::int32_t rewardValue);
    void AddPanel(std::int32_t panelIndex, std::int32_t personalBestTime, std::int32_t skillRating, std::int32_t time,
                  const std::string& currencyStringId, std::int32_t rewardValue,
                  const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue);

private:
    static engine::Routine ScrollToTarget(DailyRaceTrackInfoView* self, float scrollStartPosition);
    static engine::Routine FocusPlayerPanel(DailyRaceTrackInfoView* self);
};

// The rankings of the selected event track: the track-information child of
// the daily race preview, pre-race and previous-event screens.
class DailyRaceTrackInfoController : public UIViewControllerOf<DailyRaceTrackInfoView, UIViewController> {
public:
    struct PlayerMetadata {
        std::int32_t Time = 0;
        std::int32_t ServerRank = 0;
        std::int32_t SkillRating = 0;
        std::string DisplayName;
        bool IsPlayer = false;
    };

    std::int32_t RankedGhostsLimit = 5;
    EventScreenSources Sources;
    // Whether a race is loaded (the pre-race screen between runs); the scroll
    // position is kept only then. None: asks the application.
    std::function<bool()> RaceLoaded;

    const std::vector<PlayerMetadata>& RankedPlayers() const { return mRankedPlayers; }

protected:
    void OnBeforeTransitionIn() override;
    void OnBeforeTransitionOut() override;

private:
    std::vector<PlayerMetadata> mRankedPlayers;
    float mLastScrollPosition = -1.0f;
    std::string mTrackId;
};

}  // namespace kiln
