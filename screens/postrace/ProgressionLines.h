#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/TitleData.h"
#include "screens/events/RatingWidgets.h"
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

// One flag on a line (this run, the best it was compared with, the record,
// the raced ghost) as it shows.
struct ProgressionLineFlag {
    std::string HiddenAnimationState = "State_Hidden";
    std::string DefaultAnimationState = "State_Default";
    std::string TrackLegendAnimationState = "State_TrackLegend";
    std::string DirectionStateForwards = "Forwards";
    std::string DirectionStateBackwards = "Backwards";

    SegmentPlayer _playable;
    SegmentPlayer _directionPlayable;
    std::int32_t Time = -1;
    bool DeltaShown = false;
    std::int32_t DeltaTime = 0;
    std::string DriverName;
    bool SkillRatingShown = false;
    BadgeState SkillRating;
    FlagDirection Direction = FlagDirection::Forwards;
    float X = 0.0f;

    bool Shown() const { return _playable.Current != HiddenAnimationState && !_playable.Current.empty(); }
    void Setup(std::int32_t time, std::int32_t previousTime, std::int32_t trackSkillRating, std::int32_t rank,
               FlagDirection direction, const std::string& name);
    void Hide() { _playable.Play(HiddenAnimationState); }
};

// Which way the ghost's flag points: backwards in the faster half between
// gold and the fastest time.
FlagDirection GhostFlagDirection(std::int32_t ghostTime, std::int32_t fastest, std::int32_t goldTime);

class PostRaceProgressionLineView : public UIView {
    KILN_REFLECT(PostRaceProgressionLineView)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<PostRaceProgressionLineView>(*this);
    }
    // The edges of the notches; authored.
    MedalLineLayout Layout;
    float _trackLegendsExpandRatio = 0.5f;
    float ContentWidth = 1200.0f;

    MedalLineFigures Figures;
    std::array<std::string, 3> MedalStates;  // "State_Earned", "State_Unearned", "State_Challenge"
    std::int32_t QualifyTime = 0;
    ProgressionLineFlag CurrentRunFlag;
    ProgressionLineFlag PersonalBestFlag;
    ProgressionLineFlag WorldRecordFlag;
    ProgressionLineFlag GhostFlag;
    float TrackLegendsMinWidth = 0.0f;
    float PersonalBestBarWidth = 0.0f;
    float DeltaBarX = 0.0f;
    float DeltaBarWidth = 0.0f;

    void Setup(std::int32_t personalBestTime, std::int32_t pbComparisonTime, std::int32_t pbComparisonTimeSkillRating,
               std::int32_t currentRunTime, std::int32_t currentRunTrackSkillRating, bool wasPBRun,
               std::int32_t ghostTime, std::int32_t ghostSkillRating, const std::string& ghostName,
               std::int32_t worldRecordTime, const std::string& worldRecordName, std::int32_t qualifyingTime,
               const std::vector<std::int32_t>& medalTimes);
    void AddMedalChallenge(Medal medal);
    float GetXOffsetForTime(std::int32_t time) const;

private:
    // The layout is plain data here, so the flags are placed at once.
    void Reposition(bool recordMode, std::int32_t comparisonTime, std::int32_t deltaStart, std::int32_t deltaEnd);
    std::vector<std::int32_t> mMedalTimes;
};

// The raced ghost as a line shows it: none when the race has no ghost.
struct LineGhost {
    std::int32_t Time = -1;
    std::string Id;
    std::string Name;
};
// The race's first replay target with a ghost.
std::optional<LineGhost> FirstReplayGhost(GhostRecorder* recorder);

class PostRaceProgressionLineController : public UIViewControllerOf<PostRaceProgressionLineView> {
    KILN_REFLECT(PostRaceProgressionLineController)

public:
    PostRaceData Data;

    static void SetupView(PostRaceProgressionLineView& view, const PostRaceData& data);

protected:
    void OnBeforeTransitionIn() override;
};

// The skill-rating line: the top-rated players' rank panels, then the rating
// buckets down to the qualifying time, each with its daily-event reward.
class PostRaceSkillRatingProgressionLineView : public UIView {
    KILN_REFLECT(PostRaceSkillRatingProgressionLineView)

public:
    // A shown panel and where it stands: the fastest on the right.
    struct ShownSegment {
        SkillRatingSegment Segment;
        std::int32_t Time = 0;  // rounded to 10 ms
        std::int32_t Rank = -1;
        float Left = 0.0f;
        float Right = 0.0f;
    };

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<PostRaceSkillRatingProgressionLineView>(*this);
    }

    // Authored; a panel index past an array is set up in the figures only.
    std::vector<engine::Ref<SkillRatingTimelineWidget>> _timelineSegments;
    std::vector<engine::Ref<SkillRatingTimelineWidget>> _rankSegments;
    float _segmentWidth = 160.0f;

    ProgressionLineFlag CurrentRunFlag;
    ProgressionLineFlag PersonalBestFlag;
    ProgressionLineFlag GhostFlag;
    bool DeltaSuccess = false;
    float PersonalBestBarWidth = 0.0f;
    float DeltaBarX = 0.0f;
    float DeltaBarWidth = 0.0f;
    float ScrollCentreX = 0.0f;

    const std::vector<ShownSegment>& ActiveTimelineSegments() const { return mActiveTimelineSegments; }
    int ActiveRankSegmentCount() const { return mActiveRankSegmentCount; }

    void PrepareSegments();
    void AddRankSegment(const SkillRatingSegment& segment);
    void AddSegment(const SkillRatingSegment& segment);
    void Setup(std::int32_t personalBestTime, std::int32_t pbComparisonTime, std::int32_t pbComparisonTimeSkillRating,
               std::int32_t pbComparisonRank, std::int32_t currentRunTime, std::int32_t currentRunTrackSkillRating,
               std::int32_t runRank, bool wasPBRun, std::int32_t ghostTime, std::int32_t ghostRank,
               const std::string& ghostName, std::int32_t worldRecordTime, std::int32_t qualifyingTime,
               const std::vector<std::int32_t>& medalTimes);
    float GetXOffsetForTime(std::int32_t time, std::int32_t rank) const;
    // The first shown panel at least as slow as `time`, else the last; -1 with none.
    int GetScrollTargetForTime(std::int32_t time) const;

private:
    void Add(const SkillRatingSegment& segment, std::int32_t rank, SkillRatingTimelineWidget* widget);
    void Reposition(std::int32_t comparisonRank, std::int32_t runRank, bool success, std::int32_t ghostRank);

    std::vector<ShownSegment> mActiveTimelineSegments;
    int mActiveRankSegmentCount = -1;
    std::int32_t mQualifyingTime = 0;
};

// Everything the skill-rating line shows for one run, worked out from the
// session, the track, the current daily event and the raced ghost.
struct SkillRatingLineSetup {
    std::vector<SkillRatingSegment> Segments;
    std::int32_t PersonalBest = -1;
    std::int32_t ComparisonTime = -1;
    std::int32_t ComparisonRating = -1;
    std::int32_t ComparisonRank = -1;
    std::int32_t RunTime = -1;
    std::int32_t RunRating = -1;
    std::int32_t RunRank = -1;
    bool WasPBRun = false;
    LineGhost Ghost;
    std::int32_t GhostRank = -1;
    std::int32_t RecordTime = -1;
    std::int32_t QualifyingTime = 0;
    std::vector<std::int32_t> MedalTimes;

    // False without a session or its track.
    static bool Compute(const PostRaceData& data, SkillRatingLineSetup& out);
};

class PostRaceSkillRatingProgressionLineController
    : public UIViewControllerOf<PostRaceSkillRatingProgressionLineView> {
    KILN_REFLECT(PostRaceSkillRatingProgressionLineController)

public:
    PostRaceData Data;

    static void SetupView(PostRaceSkillRatingProgressionLineView& view, const PostRaceData& data);

protected:
    void OnBeforeTransitionIn() override;
};

}  // namespace kiln
