#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/TitleData.h"
#include "screens/postrace/PostRaceViews.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"

namespace kiln {

enum class FlagDirection : int { Forwards = 0, Backwards = 1 };

// The medal line's decisions for one run: which flags show, where they
// point, the colour and ends of the delta bar. Times in ms (-1 = none).
struct MedalLineFigures {
    std::int32_t Fastest = 0;
    bool RecordMode = false;
    bool RecordFlagShown = false;
    std::int32_t RecordTime = -1;
    bool GhostFlagShown = false;
    FlagDirection GhostDirection = FlagDirection::Forwards;
    bool PersonalBestFlagShown = false;
    FlagDirection PersonalBestDirection = FlagDirection::Forwards;
    bool RunFlagShown = false;
    std::int32_t RunPreviousTime = -1;
    FlagDirection RunDirection = FlagDirection::Forwards;
    bool DeltaSuccess = false;
    std::int32_t DeltaStart = -1;
    std::int32_t DeltaEnd = -1;
    std::array<bool, 3> MedalEarned{false, false, false};  // indexed by Medal

    // C = comparison time, R = run time; recordTime is the legend time, or C
    // when C is faster than it.
    static MedalLineFigures Compute(std::int32_t personalBest, std::int32_t comparisonTime, std::int32_t runTime,
                                    bool wasPBRun, std::int32_t ghostTime, std::int32_t recordTime,
                                    std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes);
};

// The horizontal edges the medal line lays its times out between.
struct MedalLineLayout {
    float QualifyCapRight = 0.0f;
    float BronzeLeft = 0.0f, BronzeRight = 0.0f;
    float SilverLeft = 0.0f, SilverRight = 0.0f;
    float GoldLeft = 0.0f, GoldRight = 0.0f;
    float TrackLegendsCapLeft = 0.0f;
};

float MedalLineXOffsetForTime(std::int32_t time, std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
                              std::int32_t fastest, const MedalLineLayout& layout);

// 0..1 along the line's scroll view.
float ProgressionScrollPositionForTime(std::int32_t targetTime, bool hasClaimed,
                                       const std::vector<std::int32_t>& medalTimes, std::int32_t fastest);

// The top-rated players of a track (its ranked ghosts rated 90 or more) with
// the player's own time among them, for the skill-rating line's rank panels.
class RankedPlayerList {
public:
    static constexpr int RankedGhostsLimit = 5;

    struct PlayerMetadata {
        std::int32_t Time = 0;
        std::int32_t ServerRank = 0;
        std::int32_t SkillRating = 0;
        std::string DisplayName;
        std::string Id;
    };

    const std::vector<PlayerMetadata>& Players() const { return mPlayers; }

    void SyncToRankedGhosts(const TitleData::Track& track);
    void AddTime(std::int32_t time, std::int32_t skillRating, const std::string& playerId,
                 const std::string& displayName);
    void ClearAndAddPlayerTime(const TitleData::Track& track, const std::string& playerId,
                               const std::string& displayName, std::int32_t time, std::int32_t skillRating) {
        SyncToRankedGhosts(track);
        AddTime(time, skillRating, playerId, displayName);
    }
    // -1 below rating 90, or when no entry is slower (or equal, with
    // matchOnTime) or belongs to playerId.
    std::int32_t CalculateRank(std::int32_t time, std::int32_t skillRating, const std::string& playerId,
                               bool matchOnTime) const;

private:
    std::vector<PlayerMetadata> mPlayers;
};

// One panel of the skill-rating line: a top-rated player's rank, a rating
// bucket or the qualifying time, with its reward in the current daily event.
struct SkillRatingSegment {
    bool RankSegment = false;
    int PanelIndex = 0;
    std::int32_t PersonalBest = -1;
    std::int32_t Time = -1;
    std::int32_t Rating = -1;
    std::string CurrencyId;
    std::int32_t RewardAmount = 0;
    std::string AlternateCurrencyStringId;
    std::int32_t AlternateRewardValue = 0;
    bool IsPlayerSegment = false;
    bool Shown() const { return Time > 0; }
};

struct SkillRatingLineInputs {
    std::int32_t PersonalBest = -1;
    std::string PlayerId;
    std::vector<std::int32_t> Percentiles;  // the track's skill-rating times, fastest first
    std::int32_t QualifyingTime = 0;
    std::string CurrencyStringId;
    std::string RankCurrencyStringId;
    std::vector<std::int32_t> RankRewards;
    std::vector<std::int32_t> RewardTiers;
};

// The rank panels (one per rank reward) then the rating panels (legend,
// every tenth rating, qualifying); only the first panel the personal best
// reaches is the player's.
std::vector<SkillRatingSegment> BuildSkillRatingSegments(const SkillRatingLineInputs& inputs,
                                                         const RankedPlayerList& rankedPlayers);

class PostRaceProgressionLineView : public UIView {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<PostRaceProgressionLineView>(*this);
    }
    MedalLineLayout Layout;
    MedalLineFigures Figures;
    std::array<std::string, 3> MedalStates;  // "State_Earned", "State_Unearned", "State_Challenge"
    std::int32_t QualifyTime = 0;
    float RunFlagX = 0.0f;
    float PersonalBestFlagX = 0.0f;
    float PersonalBestBarWidth = 0.0f;
    float DeltaBarX = 0.0f;
    float DeltaBarWidth = 0.0f;

    void Setup(std::int32_t personalBestTime, std::int32_t pbComparisonTime, std::int32_t currentRunTime,
               bool wasPBRun, std::int32_t ghostTime, std::int32_t worldRecordTime, std::int32_t qualifyingTime,
               const std::vector<std::int32_t>& medalTimes);
    void AddMedalChallenge(Medal medal);

private:
    std::vector<std::int32_t> mMedalTimes;
};

class PostRaceProgressionLineController : public UIViewControllerOf<PostRaceProgressionLineView> {
public:
    PostRaceData Data;

protected:
    void OnBeforeTransitionIn() override;
};

}  // namespace kiln
