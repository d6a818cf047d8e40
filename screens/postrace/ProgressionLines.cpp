/*
 * Turns one finished run into what the two post-race progression lines show: which flags stand
 * where, which way they point, what the delta bar spans and which reward panels appear. For each
 * line a controller gathers figures from the race session, the track and the raced ghost and hands
 * them to its view, which sets up its flags first and places them last, since placing reads the
 * times stored in the flags. The medal line spaces times between authored notch edges, while the
 * skill-rating line builds panels for ranked players and rating buckets and spaces times between
 * those panels. Both take their flag and delta decisions from the same medal-line computation.
 * Times are whole milliseconds, and zero or a negative value mostly stands for no time.
 */
#include "screens/postrace/ProgressionLines.h"

#include <algorithm>
#include <limits>

#include "data/Challenge.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/LocalisationData.h"
#include "data/TitleData.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostRecorder.h"

namespace kiln {

KILN_FIELD_TABLE(PostRaceProgressionLineView, UIView, KILN_FIELD(_trackLegendsExpandRatio))
KILN_FIELD_TABLE(PostRaceSkillRatingProgressionLineView, UIView, KILN_FIELD(_timelineSegments), KILN_FIELD(_rankSegments),
                 KILN_FIELD(_segmentWidth))
KILN_FIELD_TABLE(PostRaceProgressionLineController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(PostRaceSkillRatingProgressionLineController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))

namespace {

// Clamping t keeps the result between a and b, so a time beyond a segment's end stops at that end.
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// The ends may run downwards, as they do for times where faster is smaller: from 90000 to 80000, a
// value of 85000 gives -5000 / -10000 = 0.5. Equal ends return 0 instead of dividing by zero.
float InverseLerp(float a, float b, float value) {
    if (a == b) return 0.0f;
    return std::clamp((value - a) / (b - a), 0.0f, 1.0f);
}

// A medal without an entry reads as 0. A gold time of 0 keeps record mode off in the figures
// below, because no positive time is at or under it.
std::int32_t MedalTime(const std::vector<std::int32_t>& medalTimes, Medal medal) {
    const auto index = static_cast<std::size_t>(medal);
    return index < medalTimes.size() ? medalTimes[index] : 0;
}

}  // namespace

// Works in dependency order: the fastest time and record mode come first, as the record and ghost
// flags build on them, and the personal-best direction comes before the run direction, which is
// its opposite.
MedalLineFigures MedalLineFigures::Compute(std::int32_t personalBest, std::int32_t comparisonTime, std::int32_t runTime,
                                           bool wasPBRun, std::int32_t ghostTime, std::int32_t recordTime,
                                           std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes) {
    MedalLineFigures f;
    const std::int32_t c = comparisonTime;
    const std::int32_t r = runTime;
    const std::int32_t q = qualifyingTime;
    const std::int32_t g = MedalTime(medalTimes, Medal::Gold);
    // Without a personal best the record alone is the fast end of the line; otherwise the quicker
    // of the two is.
    f.Fastest = personalBest > 0 ? std::min(personalBest, recordTime) : recordTime;
    for (std::size_t m = 0; m < 3; ++m) {
        const std::int32_t time = MedalTime(medalTimes, static_cast<Medal>(m));
        // A time equal to the medal time earns the medal. With medal times 65000, 62000 and 60000,
        // a best of 61000 earns the first two but not gold.
        f.MedalEarned[m] = !(personalBest <= 0 || time < personalBest);
    }
    // Record mode needs gold or better from the comparison time or, failing that, from this run.
    // Either one is enough, so a slow run after a gold best still keeps the mode on.
    if (c > 0 && c <= g) {
        f.RecordMode = true;
    } else {
        f.RecordMode = r > 0 && r <= g;
    }
    // The record must be strictly faster than gold; a record equal to gold would fall on the gold
    // notch itself and gets no flag.
    f.RecordFlagShown = f.RecordMode && recordTime > 0 && recordTime < g;
    f.RecordTime = f.RecordFlagShown ? recordTime : -1;
    f.GhostFlagShown = ghostTime > 0 && f.RecordMode && ghostTime < g;
    if (f.GhostFlagShown) {
        // Midpoint between gold and the fastest time. With a fastest of 50000 and gold at 60000 it
        // is 55000, so a ghost at 54000 points backwards and one at 56000 forwards.
        const std::int32_t half = f.Fastest + static_cast<std::int32_t>(static_cast<float>(g - f.Fastest) * 0.5f);
        f.GhostDirection = ghostTime <= half ? FlagDirection::Backwards : FlagDirection::Forwards;
    }
    // The old best points backwards when the run beat it or when there is no old best. A run time
    // of 0 also passes the r >= 0 test, although the run flag itself needs a time above 0.
    f.PersonalBestDirection = (c <= 0 || (r >= 0 && r < c)) ? FlagDirection::Backwards : FlagDirection::Forwards;
    f.PersonalBestFlagShown = c > 0;
    // A run slower than the qualifying time gets no flag, while one exactly on it does.
    f.RunFlagShown = !(r <= 0 || r > q);
    if (f.RunFlagShown) {
        // Without an earlier best the qualifying time is the one to beat, so a first run of 85000
        // against a qualifying 90000 is shown as 5000 faster.
        f.RunPreviousTime = c < 0 ? q : c;
        f.RunDirection = f.PersonalBestDirection == FlagDirection::Backwards ? FlagDirection::Forwards
                                                                             : FlagDirection::Backwards;
    }
    f.DeltaSuccess = c < 0 || (r <= c && r > 0 && wasPBRun);
    // A run exactly on the qualifying time leaves both ends at -1, which later gives a bar of no
    // width. A new best of 68000 over 70000 runs from 70000 to 68000, and a failed 72000 runs from
    // 72000 to 70000, so both begin at the slower time.
    if (r > 0 && r < q) {
        const std::int32_t b = c < 0 ? q : c;
        f.DeltaStart = f.DeltaSuccess ? b : r;
        f.DeltaEnd = f.DeltaSuccess ? r : b;
    }
    return f;
}

// Picks the stretch between two notches that holds the time and interpolates inside it. The tests
// are strict, so a time equal to a medal time belongs to the next stretch and stands on the far
// edge of that medal's notch. With bronze at 80000 and silver at 70000, a time of 75000 lies
// halfway from BronzeRight to SilverLeft.
float MedalLineXOffsetForTime(std::int32_t time, std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
                              std::int32_t fastest, const MedalLineLayout& layout) {
    const auto t = static_cast<float>(time);
    const auto bronze = static_cast<float>(MedalTime(medalTimes, Medal::Bronze));
    const auto silver = static_cast<float>(MedalTime(medalTimes, Medal::Silver));
    const auto gold = static_cast<float>(MedalTime(medalTimes, Medal::Gold));
    const auto q = static_cast<float>(qualifyingTime);
    // No time, or one that missed qualifying, stands at the very start of the line.
    if (time <= 0 || t > q) return 0.0f;
    if (t > bronze) return Lerp(layout.QualifyCapRight, layout.BronzeLeft, InverseLerp(q, bronze, t));
    if (t > silver) return Lerp(layout.BronzeRight, layout.SilverLeft, InverseLerp(bronze, silver, t));
    if (t > gold) return Lerp(layout.SilverRight, layout.GoldLeft, InverseLerp(silver, gold, t));
    // Times faster than the fastest are held at the cap. If the fastest time is not below gold,
    // every time in this branch stands at GoldRight.
    return Lerp(layout.GoldRight, layout.TrackLegendsCapLeft, InverseLerp(gold, static_cast<float>(fastest), t));
}

// Slower than silver scrolls to the start, and between silver and gold to the end. From gold on,
// an unclaimed line also goes to the end, while a claimed one uses the last tenth: with gold at
// 60000 and a fastest of 50000, 55000 gives 0.95. Only a negative time counts as none here, unlike
// in the offset function.
float ProgressionScrollPositionForTime(std::int32_t targetTime, bool hasClaimed,
                                       const std::vector<std::int32_t>& medalTimes, std::int32_t fastest) {
    if (targetTime < 0) return 0.0f;
    const std::int32_t gold = MedalTime(medalTimes, Medal::Gold);
    if (targetTime > gold) return targetTime > MedalTime(medalTimes, Medal::Silver) ? 0.0f : 1.0f;
    if (!hasClaimed) return 1.0f;
    return Lerp(0.9f, 1.0f, InverseLerp(static_cast<float>(gold), static_cast<float>(fastest), static_cast<float>(targetTime)));
}

// Skipped ghosts leave no gap, so a position in the list can be lower than the server rank. The
// list keeps the track's rank order until AddTime sorts it.
void RankedPlayerList::SyncToRankedGhosts(const TitleData::Track& track) {
    mPlayers.clear();
    for (int rank = 0; rank < RankedGhostsLimit; ++rank) {
        const TitleData::GhostMetadata* ghost = track.GetRankedGhost(rank);
        if (ghost == nullptr || ghost->TrackSkillRating() < Globals::Top10SkillRating) continue;
        mPlayers.push_back({ghost->Time(), ghost->Rank(), ghost->TrackSkillRating(), ghost->Name(), ghost->Id()});
    }
}

// Puts the player's time in and restores the order by time. A time rated below the top-ten
// threshold is not added, but an entry the player already has from the ranked ghosts then stays as
// it was.
void RankedPlayerList::AddTime(std::int32_t time, std::int32_t skillRating, const std::string& playerId,
                               const std::string& displayName) {
    // The largest value puts an unranked time behind ranked ones that are equally fast: with
    // ranked ghosts at 50000 and 51000, a new 51000 lands at position 2.
    constexpr std::int32_t unranked = std::numeric_limits<std::int32_t>::max();
    if (skillRating >= Globals::Top10SkillRating) {
        const auto own = std::find_if(mPlayers.begin(), mPlayers.end(),
                                      [&](const PlayerMetadata& entry) { return entry.Id == playerId; });
        if (own == mPlayers.end()) {
            mPlayers.push_back({time, unranked, skillRating, displayName, playerId});
        } else {
            // The entry is replaced even when the new time is slower, so that the list can be
            // rebuilt around an older best. An unchanged time keeps the rank and rating from the
            // server; a changed one has no server rank yet.
            const bool same = own->Time == time;
            *own = {time, same ? own->ServerRank : unranked, same ? own->SkillRating : skillRating, displayName, own->Id};
        }
    }
    std::stable_sort(mPlayers.begin(), mPlayers.end(), [](const PlayerMetadata& a, const PlayerMetadata& b) {
        return a.Time != b.Time ? a.Time < b.Time : a.ServerRank < b.ServerRank;
    });
}

// Expects the list sorted by AddTime, since it takes the first entry that fits. In a list of
// 50000, 51000 and 52000, a time of 51000 gets position 1 with matchOnTime and 2 without it,
// provided no entry matches the id earlier.
std::int32_t RankedPlayerList::CalculateRank(std::int32_t time, std::int32_t skillRating, const std::string& playerId,
                                             bool matchOnTime) const {
    if (skillRating < Globals::Top10SkillRating) return -1;
    for (std::size_t i = 0; i < mPlayers.size(); ++i) {
        const PlayerMetadata& entry = mPlayers[i];
        if (entry.Time > time || (matchOnTime && entry.Time == time) || entry.Id == playerId) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Walks from the fastest panel to the slowest and marks the player's panel through one shared
// flag, so the order of the steps decides which panel gets the mark.
std::vector<SkillRatingSegment> BuildSkillRatingSegments(const SkillRatingLineInputs& in,
                                                         const RankedPlayerList& rankedPlayers) {
    std::vector<SkillRatingSegment> segments;
    const auto& players = rankedPlayers.Players();
    // The tiers rise towards the end of the list as far as the panels are concerned: the last one
    // goes to the rank panels and the legend panel, and the first one to the qualifying panel.
    const std::int32_t topTier = in.RewardTiers.empty() ? 0 : in.RewardTiers.back();
    bool placed = false;
    const auto rankCount = static_cast<int>(in.RankRewards.size());
    for (int i = 0; i < rankCount; ++i) {
        SkillRatingSegment segment;
        segment.RankSegment = true;
        segment.PanelIndex = i;
        // A panel without a player keeps its default time of -1 and is therefore not shown, yet it
        // is still pushed so that its widget gets set up.
        if (i < static_cast<int>(players.size())) {
            const RankedPlayerList::PlayerMetadata& player = players[static_cast<std::size_t>(i)];
            segment.PersonalBest = in.PersonalBest;
            segment.Time = player.Time;
            segment.Rating = player.SkillRating;
            segment.CurrencyId = in.CurrencyStringId;
            segment.RewardAmount = topTier;
            segment.AlternateCurrencyStringId = in.RankCurrencyStringId;
            // Rank rewards are read back to front: with five rewards, panel 0 takes index 4 and
            // panel 4 takes index 0.
            segment.AlternateRewardValue = in.RankRewards[static_cast<std::size_t>(rankCount - 1 - i)];
            segment.IsPlayerSegment = player.Id == in.PlayerId;
            placed = placed || segment.IsPlayerSegment;
        }
        segments.push_back(segment);
    }
    auto rating = [&](int panel, std::int32_t time, std::int32_t skillRating, std::int32_t reward,
                      const std::string& alternate, std::int32_t alternateValue, bool reaches) {
        SkillRatingSegment segment;
        segment.PanelIndex = panel;
        segment.PersonalBest = in.PersonalBest;
        segment.Time = time;
        segment.Rating = skillRating;
        segment.CurrencyId = in.CurrencyStringId;
        segment.RewardAmount = reward;
        segment.AlternateCurrencyStringId = alternate;
        segment.AlternateRewardValue = alternateValue;
        // The mark needs a real personal best and goes only to a panel when no earlier one has it.
        // A player already standing on a rank panel gets no second mark here.
        segment.IsPlayerSegment = in.PersonalBest > 0 && !placed && reaches;
        placed = placed || segment.IsPlayerSegment;
        segments.push_back(segment);
    };
    // With no ranked players the legend panel takes the top place, along with the reward meant for
    // the first rank.
    if (players.empty() && !in.Percentiles.empty()) {
        rating(0, in.Percentiles[0], Globals::TrackLegendSkillRating, topTier, in.RankCurrencyStringId,
               in.RankRewards.empty() ? 0 : in.RankRewards.back(), in.PersonalBest <= in.Percentiles[0]);
    } else {
        // Rank panels take over from the legend panel, or there are no percentiles to fill it.
        // This placeholder has no time, so it stays out of the shown list but still resets the
        // widget at panel 0.
        SkillRatingSegment empty;
        empty.RewardAmount = -1;
        empty.AlternateRewardValue = -1;
        segments.push_back(empty);
    }
    // Counts panels, not percentiles: k is both the widget index and the step down through the
    // reward tiers. Index 0 belongs to the legend panel.
    int k = 1;
    const auto tiers = static_cast<int>(in.RewardTiers.size());
    for (std::size_t c = 1; c < in.Percentiles.size(); ++c) {
        if (c % static_cast<std::size_t>(Globals::DailyRaceSkillRatingBucketSize) != 0) continue;
        // With four tiers, panels 1 to 4 take tier indexes 3, 2, 1 and 0; the clamp gives further
        // panels the lowest tier.
        const std::int32_t reward =
            tiers == 0 ? 0 : in.RewardTiers[static_cast<std::size_t>(std::clamp(tiers - k, 0, tiers - 1))];
        rating(k, in.Percentiles[c], Globals::TrackLegendSkillRating - static_cast<std::int32_t>(c), reward, "", 0,
               in.PersonalBest <= in.Percentiles[c]);
        ++k;
    }
    // Closes the line, at the widget index after the last bucket. Without percentiles it is not
    // marked as the player's.
    rating(k, in.QualifyingTime, 0, tiers == 0 ? 0 : in.RewardTiers[0], "", 0,
           !in.Percentiles.empty() && in.PersonalBest >= in.Percentiles.back());
    return segments;
}

// ---- Flags ----

void ProgressionLineFlag::Setup(std::int32_t time, std::int32_t previousTime, std::int32_t trackSkillRating,
                                std::int32_t rank, FlagDirection direction, const std::string& name) {
    Time = time;
    // The delta is negative when the run is faster: 68000 after 70000 gives -2000. Callers pass -1
    // as the previous time for flags that show no delta.
    DeltaShown = previousTime > 0;
    if (DeltaShown) DeltaTime = time - previousTime;
    Direction = direction;
    _directionPlayable.Play(direction == FlagDirection::Backwards ? DirectionStateBackwards : DirectionStateForwards);
    // An empty name leaves the earlier one in place.
    if (!name.empty()) DriverName = name;
    SkillRatingShown = trackSkillRating >= 0;
    if (SkillRatingShown) {
        SkillRating = BadgeState{Medal::None, trackSkillRating, rank, true, true};
        // The legend state replaces the default one, hence the early return. Playing either state
        // is also what makes a hidden flag count as shown again, because Shown reads the last
        // segment played.
        if (trackSkillRating >= Globals::TrackLegendSkillRating) {
            _playable.Play(TrackLegendAnimationState);
            return;
        }
    }
    _playable.Play(DefaultAnimationState);
}

// Uses the same midpoint rule as the medal-line figures, but without their conditions for showing
// the ghost; the skill-rating line calls it for any ghost time above 0.
FlagDirection GhostFlagDirection(std::int32_t ghostTime, std::int32_t fastest, std::int32_t goldTime) {
    const std::int32_t half = fastest + static_cast<std::int32_t>(static_cast<float>(goldTime - fastest) * 0.5f);
    return ghostTime <= half ? FlagDirection::Backwards : FlagDirection::Forwards;
}

// Looks at target 0 alone, so a first target without a ghost gives none even if later targets have
// one. The result holds its own copies of the id and name and does not depend on the recorder
// afterwards.
std::optional<LineGhost> FirstReplayGhost(GhostRecorder* recorder) {
    if (recorder == nullptr) return std::nullopt;
    const GhostRecorder::ReplayTarget* target = recorder->GetReplayTarget(0);
    if (target == nullptr || target->Ghost == nullptr) return std::nullopt;
    return LineGhost{target->TargetTime, target->Ghost->Id, target->Name};
}

// ---- Medal line ----

void PostRaceProgressionLineView::Setup(std::int32_t personalBestTime, std::int32_t pbComparisonTime,
                                        std::int32_t pbComparisonTimeSkillRating, std::int32_t currentRunTime,
                                        std::int32_t currentRunTrackSkillRating, bool wasPBRun, std::int32_t ghostTime,
                                        std::int32_t ghostSkillRating, const std::string& ghostName,
                                        std::int32_t worldRecordTime, const std::string& worldRecordName,
                                        std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes) {
    // The medal times, the qualifying time and the figures must be stored before Reposition runs,
    // because GetXOffsetForTime reads all three.
    mMedalTimes = medalTimes;
    QualifyTime = qualifyingTime;
    Figures = MedalLineFigures::Compute(personalBestTime, pbComparisonTime, currentRunTime, wasPBRun, ghostTime,
                                        worldRecordTime, qualifyingTime, medalTimes);
    // Overwrites all three medal states, which is why challenge marks have to be added after this
    // call.
    for (std::size_t m = 0; m < 3; ++m) MedalStates[m] = Figures.MedalEarned[m] ? "State_Earned" : "State_Unearned";
    if (Figures.RecordFlagShown) {
        WorldRecordFlag.Setup(worldRecordTime, -1, Globals::TrackLegendSkillRating, -1, FlagDirection::Forwards,
                              worldRecordName);
    } else {
        WorldRecordFlag.Hide();
    }
    if (Figures.GhostFlagShown) {
        GhostFlag.Setup(ghostTime, -1, ghostSkillRating, -1, Figures.GhostDirection, ghostName);
    } else {
        GhostFlag.Hide();
    }
    if (Figures.PersonalBestFlagShown) {
        PersonalBestFlag.Setup(pbComparisonTime, -1, pbComparisonTimeSkillRating, -1, Figures.PersonalBestDirection, "");
    } else {
        PersonalBestFlag.Hide();
    }
    if (Figures.RunFlagShown) {
        CurrentRunFlag.Setup(currentRunTime, Figures.RunPreviousTime, currentRunTrackSkillRating, -1,
                             Figures.RunDirection, "");
    } else {
        CurrentRunFlag.Hide();
    }
    Reposition(Figures.RecordMode, pbComparisonTime, Figures.DeltaStart, Figures.DeltaEnd);
}

float PostRaceProgressionLineView::GetXOffsetForTime(std::int32_t time) const {
    return MedalLineXOffsetForTime(time, QualifyTime, mMedalTimes, Figures.Fastest, Layout);
}

// Hidden flags are placed too, from whatever time they last held; a flag that was never set up has
// -1 and stands at 0. Delta ends of -1 both map to 0 and give a bar of no width.
void PostRaceProgressionLineView::Reposition(bool recordMode, std::int32_t comparisonTime, std::int32_t deltaStart,
                                             std::int32_t deltaEnd) {
    // The blend factor is only 0 or 1 here: with the default width of 1200 and ratio of 0.5,
    // record mode gives 600 and any other mode 0.
    TrackLegendsMinWidth = Lerp(0.0f, ContentWidth * _trackLegendsExpandRatio, recordMode ? 1.0f : 0.0f);
    for (ProgressionLineFlag* flag : {&CurrentRunFlag, &PersonalBestFlag, &GhostFlag, &WorldRecordFlag}) {
        flag->X = GetXOffsetForTime(flag->Time);
    }
    PersonalBestBarWidth = GetXOffsetForTime(comparisonTime);
    DeltaBarX = GetXOffsetForTime(deltaStart);
    DeltaBarWidth = GetXOffsetForTime(deltaEnd) - DeltaBarX;
}

// Replaces the earned or unearned state, so an open challenge on a medal takes precedence over
// having earned it. None is ignored.
void PostRaceProgressionLineView::AddMedalChallenge(Medal medal) {
    const auto index = static_cast<std::size_t>(medal);
    if (medal != Medal::None && index < MedalStates.size()) MedalStates[index] = "State_Challenge";
}

// Returns without touching the view when the title data, the menu state, the session or its track
// is absent, so the view keeps what it showed before.
void PostRaceProgressionLineController::SetupView(PostRaceProgressionLineView& view, const PostRaceData& data) {
    if (data.Title == nullptr || data.Menu == nullptr || !data.Menu->ActiveRaceSession) return;
    const MenuState::RaceSession& session = *data.Menu->ActiveRaceSession;
    const TitleData::Track* track = data.Title->FindTrack(session.TrackId);
    if (track == nullptr) return;
    const std::int32_t comparison = session.PersonalBestComparisonTime();
    std::int32_t record = track->LegendTime();
    std::string recordName = track->LegendName();
    // A comparison time faster than the legend time becomes the record, shown under the player's
    // own name.
    if (comparison > 0 && comparison < record) {
        record = comparison;
        recordName = data.PlayerDisplayName;
    }
    const std::int32_t gold = track->MedalTimes().size() > 2 ? track->MedalTimes()[2] : 0;
    LineGhost ghost;
    std::int32_t ghostRating = -1;
    // The ghost counts only strictly between the record and gold, and not when it is the player's
    // own. Otherwise the default time of -1 remains and hides the flag.
    if (const std::optional<LineGhost> raced = FirstReplayGhost(data.Ghosts);
        raced && raced->Time > record && raced->Time < gold && raced->Id != data.PlayerId) {
        ghost = *raced;
        ghostRating = track->CalculateTrackSkillRating(ghost.Id, ghost.Time);
    }
    view.Setup(session.PersonalBest, comparison, track->CalculateTrackSkillRating(data.PlayerId, comparison),
               session.LastFinishTime, track->CalculateTrackSkillRating(data.PlayerId, session.LastFinishTime),
               session.WasPBRun, ghost.Time, ghostRating, ghost.Name, record, recordName, track->QualifyingTime(),
               track->MedalTimes());
    // Runs after Setup, which would reset the marks. Only active, uncompleted challenges that can
    // be completed on this track and race type leave one.
    for (const auto& [key, challenge] : data.Menu->Challenges) {
        if (!challenge || !challenge->IsActive() || challenge->Complete() ||
            !challenge->IsChallengeCompleteable(session.TrackId, session.RaceType)) {
            continue;
        }
        view.AddMedalChallenge(Challenge::HighestMedalForMission(challenge->Function()));
    }
}

// Data has to be filled in before the transition starts. Localisation follows the setup so that it
// covers the view in its final state.
void PostRaceProgressionLineController::OnBeforeTransitionIn() {
    if (PostRaceProgressionLineView* view = View()) {
        SetupView(*view, Data);
        if (Data.Localisation != nullptr) Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

// ---- Skill-rating line ----

void PostRaceSkillRatingProgressionLineView::PrepareSegments() {
    mActiveTimelineSegments.clear();
    mActiveRankSegmentCount = 0;
}

// The widget is set up even for a segment that is not shown, so that it does not keep an earlier
// run's values. Only shown segments enter the list that flags are placed on.
void PostRaceSkillRatingProgressionLineView::Add(const SkillRatingSegment& segment, std::int32_t rank,
                                                 SkillRatingTimelineWidget* widget) {
    if (widget != nullptr) {
        widget->Setup(segment.PersonalBest, segment.Time, segment.Rating, rank, segment.CurrencyId,
                      segment.RewardAmount, segment.AlternateCurrencyStringId, segment.AlternateRewardValue,
                      segment.IsPlayerSegment);
    }
    if (!segment.Shown()) return;
    ShownSegment shown;
    shown.Segment = segment;
    shown.Time = SkillRatingTimelineWidget::RoundTimeToCentiseconds(segment.Time);
    shown.Rank = rank;
    mActiveTimelineSegments.push_back(shown);
    if (rank >= 0) ++mActiveRankSegmentCount;
}

// The panel index doubles as the rank, which marks the segment as a rank panel in Add.
void PostRaceSkillRatingProgressionLineView::AddRankSegment(const SkillRatingSegment& segment) {
    const auto index = static_cast<std::size_t>(segment.PanelIndex);
    Add(segment, segment.PanelIndex, index < _rankSegments.size() ? _rankSegments[index].Get() : nullptr);
}

void PostRaceSkillRatingProgressionLineView::AddSegment(const SkillRatingSegment& segment) {
    const auto index = static_cast<std::size_t>(segment.PanelIndex);
    Add(segment, -1, index < _timelineSegments.size() ? _timelineSegments[index].Get() : nullptr);
}

// Expects the segments to have been added already. It sorts and places them before the flags,
// whose positions are read from the panel edges.
void PostRaceSkillRatingProgressionLineView::Setup(
    std::int32_t personalBestTime, std::int32_t pbComparisonTime, std::int32_t pbComparisonTimeSkillRating,
    std::int32_t pbComparisonRank, std::int32_t currentRunTime, std::int32_t currentRunTrackSkillRating,
    std::int32_t runRank, bool wasPBRun, std::int32_t ghostTime, std::int32_t ghostRank, const std::string& ghostName,
    std::int32_t worldRecordTime, std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes) {
    // Rank panels are added first, and the stable sort keeps them ahead of rating panels with an
    // equal time.
    std::stable_sort(mActiveTimelineSegments.begin(), mActiveTimelineSegments.end(),
                     [](const ShownSegment& a, const ShownSegment& b) { return a.Time < b.Time; });
    // Fastest on the right, the qualifying panel on the left.
    const auto count = static_cast<float>(mActiveTimelineSegments.size());
    for (std::size_t i = 0; i < mActiveTimelineSegments.size(); ++i) {
        ShownSegment& shown = mActiveTimelineSegments[i];
        // With four panels of 160, the fastest one spans 480 to 640 and the slowest 0 to 160.
        shown.Left = (count - 1.0f - static_cast<float>(i)) * _segmentWidth;
        shown.Right = shown.Left + _segmentWidth;
    }
    mQualifyingTime = qualifyingTime;
    // The ghost is passed as -1 because this line decides on its flag separately, without asking
    // for record mode.
    const MedalLineFigures figures = MedalLineFigures::Compute(personalBestTime, pbComparisonTime, currentRunTime,
                                                               wasPBRun, -1, worldRecordTime, qualifyingTime, medalTimes);
    if (ghostTime <= 0) {
        GhostFlag.Hide();
    } else {
        const std::int32_t gold = medalTimes.size() > 2 ? medalTimes[2] : 0;
        GhostFlag.Setup(ghostTime, -1, -1, -1, GhostFlagDirection(ghostTime, figures.Fastest, gold), ghostName);
    }
    if (figures.PersonalBestFlagShown) {
        PersonalBestFlag.Setup(pbComparisonTime, -1, pbComparisonTimeSkillRating, pbComparisonRank,
                               figures.PersonalBestDirection, "");
    } else {
        PersonalBestFlag.Hide();
    }
    if (figures.RunFlagShown) {
        CurrentRunFlag.Setup(currentRunTime, figures.RunPreviousTime, currentRunTrackSkillRating, runRank,
                             figures.RunDirection, "");
    } else {
        CurrentRunFlag.Hide();
    }
    DeltaSuccess = figures.DeltaSuccess;
    Reposition(pbComparisonRank, runRank, DeltaSuccess, ghostRank);
}

// A given rank picks its panel directly; -1 searches the rating panels by time. The flag then
// stands between the left edges of that panel and the next faster one: with 80000 at 160 and 70000
// at 320, a time of 75000 gives 240.
float PostRaceSkillRatingProgressionLineView::GetXOffsetForTime(std::int32_t time, std::int32_t rank) const {
    if (mActiveTimelineSegments.empty()) return 0.0f;
    const ShownSegment& last = mActiveTimelineSegments.back();
    if (time <= 0 || time > mQualifyingTime) return last.Left;
    const auto size = static_cast<std::int32_t>(mActiveTimelineSegments.size());
    std::int32_t index = rank;
    if (index == -1) {
        index = size;
        // The search starts past the rank panels, which relies on them filling the front of the
        // sorted list. The max covers the count of -1 from before PrepareSegments.
        for (std::int32_t i = std::max(mActiveRankSegmentCount, 0); i < size; ++i) {
            if (mActiveTimelineSegments[static_cast<std::size_t>(i)].Time >= time) {
                index = i;
                break;
            }
        }
    }
    if (index < 0 || index >= size) return last.Left;
    const ShownSegment& at = mActiveTimelineSegments[static_cast<std::size_t>(index)];
    // The fastest panel has no faster neighbour to interpolate towards, so any time other than its
    // own goes to its right edge.
    if (index == 0) return time == at.Time ? at.Left : at.Right;
    const ShownSegment& faster = mActiveTimelineSegments[static_cast<std::size_t>(index - 1)];
    return Lerp(at.Left, faster.Left,
                InverseLerp(static_cast<float>(at.Time), static_cast<float>(faster.Time), static_cast<float>(time)));
}

// Needs the sorted order from Setup. Unlike the offset search, it looks at the rank panels as
// well.
int PostRaceSkillRatingProgressionLineView::GetScrollTargetForTime(std::int32_t time) const {
    for (std::size_t i = 0; i < mActiveTimelineSegments.size(); ++i) {
        if (mActiveTimelineSegments[i].Time >= time) return static_cast<int>(i);
    }
    return static_cast<int>(mActiveTimelineSegments.size()) - 1;
}

void PostRaceSkillRatingProgressionLineView::Reposition(std::int32_t comparisonRank, std::int32_t runRank, bool success,
                                                        std::int32_t ghostRank) {
    // A rank past the shown rank panels becomes -1 and the flag is placed by time instead: with
    // three panels, ranks 0 to 2 stay and 3 does not.
    auto rankOrNone = [this](std::int32_t rank) { return rank < mActiveRankSegmentCount ? rank : -1; };
    CurrentRunFlag.X = GetXOffsetForTime(CurrentRunFlag.Time, rankOrNone(runRank));
    // The old best stands one rank below a run that took its place.
    if (success && comparisonRank >= 0 && comparisonRank == runRank) ++comparisonRank;
    // The raised rank passes the same check: if both ranks were 1, the old best moves to panel 2
    // when three rank panels are shown, and is placed by time when there are only two.
    PersonalBestFlag.X = GetXOffsetForTime(PersonalBestFlag.Time, rankOrNone(comparisonRank));
    GhostFlag.X = GetXOffsetForTime(GhostFlag.Time, rankOrNone(ghostRank));
    PersonalBestBarWidth = PersonalBestFlag.X;
    // Taking the smaller and larger position keeps the bar's width from going negative, whichever
    // flag is ahead.
    DeltaBarX = std::min(CurrentRunFlag.X, PersonalBestFlag.X);
    DeltaBarWidth = std::max(CurrentRunFlag.X, PersonalBestFlag.X) - DeltaBarX;
    ScrollCentreX = success ? CurrentRunFlag.X : PersonalBestFlag.X;
}

bool SkillRatingLineSetup::Compute(const PostRaceData& data, SkillRatingLineSetup& out) {
    // The reset comes before the checks, so a false return leaves defaults and nothing from an
    // earlier run.
    out = SkillRatingLineSetup{};
    if (data.Title == nullptr || data.Menu == nullptr || !data.Menu->ActiveRaceSession) return false;
    const MenuState::RaceSession& session = *data.Menu->ActiveRaceSession;
    const TitleData::Track* track = data.Title->FindTrack(session.TrackId);
    if (track == nullptr) return false;
    const std::int32_t pb = session.PersonalBest;
    const std::int32_t c = session.PersonalBestComparisonTime();
    const std::int32_t r = session.LastFinishTime;
    auto rating = [&](std::int32_t time) { return track->CalculateTrackSkillRating(data.PlayerId, time); };

    // Without a current daily event the panels carry no rewards.
    const TitleData::DailyRaceScheduleItem* today = data.Title->CurrentDailyRaceScheduleItem();
    SkillRatingLineInputs inputs;
    inputs.PersonalBest = pb;
    inputs.PlayerId = data.PlayerId;
    if (track->TrackSkillRatings()) inputs.Percentiles = *track->TrackSkillRatings();
    inputs.QualifyingTime = track->QualifyingTime();
    if (today != nullptr) {
        inputs.CurrencyStringId = Globals::StringIdForCurrencyId(today->CurrencyId());
        inputs.RankCurrencyStringId = Globals::StringIdForCurrencyId(today->RankCurrencyId());
        inputs.RankRewards = today->RankRewards();
        inputs.RewardTiers = today->RewardTiers();
    }
    RankedPlayerList list;
    list.ClearAndAddPlayerTime(*track, data.PlayerId, data.PlayerDisplayName, pb, rating(pb));
    // Built while the list still holds the current personal best; the rank calculations below
    // rebuild the same list around other times.
    out.Segments = BuildSkillRatingSegments(inputs, list);

    if (const std::optional<LineGhost> raced = FirstReplayGhost(data.Ghosts);
        raced && !track->IsPlayerRanked(0, raced->Time, raced->Id) && raced->Id != data.PlayerId) {
        out.Ghost = *raced;
    }

    // Ranks matter only when the track is the one of today's daily event. Elsewhere they stay -1
    // and the flags are placed by time alone.
    if (track->RaceType() == RaceType::Daily && today != nullptr && today->TrackId() == track->Id()) {
        if (out.Ghost.Time >= 0) {
            list.ClearAndAddPlayerTime(*track, data.PlayerId, data.PlayerDisplayName, pb, rating(pb));
            // Matching on time gives the ghost the place of an entry that is equally fast, not the
            // one behind it.
            out.GhostRank = list.CalculateRank(out.Ghost.Time, rating(out.Ghost.Time), out.Ghost.Id, true);
        }
        if (session.WasPBRun) {
            out.RunRank = today->CalculateRank(track->TrackSkillGhosts(), r, rating(r), data.PlayerId, false);
            // The new run takes the player's place in the list before the old best is ranked. With
            // others at 50000 and 53000, a run of 51000 and an old best of 52000, the old best
            // gets position 2, behind the run, if its rating is high enough.
            list.ClearAndAddPlayerTime(*track, data.PlayerId, data.PlayerDisplayName, r, rating(r));
            out.ComparisonRank = list.CalculateRank(c, rating(c), "", false);
        } else {
            // The best still stands, so the list is built around it: the run is ranked against it,
            // and the best's own rank is simply where the player's entry sits, or -1 if the player
            // is not listed.
            list.ClearAndAddPlayerTime(*track, data.PlayerId, data.PlayerDisplayName, c, rating(c));
            out.RunRank = list.CalculateRank(r, rating(r), "", false);
            const auto& players = list.Players();
            const auto own = std::find_if(players.begin(), players.end(),
                                          [&](const RankedPlayerList::PlayerMetadata& p) { return p.Id == data.PlayerId; });
            out.ComparisonRank = own == players.end() ? -1 : static_cast<std::int32_t>(own - players.begin());
        }
    }

    // Staying one below the legend rating keeps the run and comparison flags in their default
    // state, as a flag changes to the legend state at that rating.
    const std::int32_t cap = Globals::TrackLegendSkillRating - 1;
    out.PersonalBest = pb;
    out.ComparisonTime = c;
    // A personal best below the comparison time sets the rating to -1, which hides the badge on
    // the old best's flag.
    out.ComparisonRating = pb < c ? -1 : std::min(rating(c), cap);
    out.RunTime = r;
    out.RunRating = std::min(rating(r), cap);
    out.WasPBRun = session.WasPBRun;
    out.RecordTime = c > 0 && c < track->LegendTime() ? c : track->LegendTime();
    out.QualifyingTime = track->QualifyingTime();
    out.MedalTimes = track->MedalTimes();
    return true;
}

void PostRaceSkillRatingProgressionLineController::SetupView(PostRaceSkillRatingProgressionLineView& view,
                                                             const PostRaceData& data) {
    SkillRatingLineSetup setup;
    if (!SkillRatingLineSetup::Compute(data, setup)) return;
    // The order is fixed: clear, add every segment, then Setup, which sorts the panels and places
    // the flags on them.
    view.PrepareSegments();
    for (const SkillRatingSegment& segment : setup.Segments) {
        if (segment.RankSegment) {
            view.AddRankSegment(segment);
        } else {
            view.AddSegment(segment);
        }
    }
    view.Setup(setup.PersonalBest, setup.ComparisonTime, setup.ComparisonRating, setup.ComparisonRank, setup.RunTime,
               setup.RunRating, setup.RunRank, setup.WasPBRun, setup.Ghost.Time, setup.GhostRank, setup.Ghost.Name,
               setup.RecordTime, setup.QualifyingTime, setup.MedalTimes);
}

void PostRaceSkillRatingProgressionLineController::OnBeforeTransitionIn() {
    if (PostRaceSkillRatingProgressionLineView* view = View()) {
        SetupView(*view, Data);
        if (Data.Localisation != nullptr) Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

}  // namespace kiln
