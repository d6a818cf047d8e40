#include "screens/postrace/ProgressionLines.h"

#include <algorithm>
#include <limits>

#include "data/Challenge.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/TitleData.h"

namespace kiln {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

float InverseLerp(float a, float b, float value) {
    if (a == b) return 0.0f;
    return std::clamp((value - a) / (b - a), 0.0f, 1.0f);
}

std::int32_t MedalTime(const std::vector<std::int32_t>& medalTimes, Medal medal) {
    const auto index = static_cast<std::size_t>(medal);
    return index < medalTimes.size() ? medalTimes[index] : 0;
}

}  // namespace

MedalLineFigures MedalLineFigures::Compute(std::int32_t personalBest, std::int32_t comparisonTime, std::int32_t runTime,
                                           bool wasPBRun, std::int32_t ghostTime, std::int32_t recordTime,
                                           std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes) {
    MedalLineFigures f;
    const std::int32_t c = comparisonTime;
    const std::int32_t r = runTime;
    const std::int32_t q = qualifyingTime;
    const std::int32_t g = MedalTime(medalTimes, Medal::Gold);
    f.Fastest = personalBest > 0 ? std::min(personalBest, recordTime) : recordTime;
    for (std::size_t m = 0; m < 3; ++m) {
        const std::int32_t time = MedalTime(medalTimes, static_cast<Medal>(m));
        f.MedalEarned[m] = !(personalBest <= 0 || time < personalBest);
    }
    if (c > 0 && c <= g) {
        f.RecordMode = true;
    } else {
        f.RecordMode = r > 0 && r <= g;
    }
    f.RecordFlagShown = f.RecordMode && recordTime > 0 && recordTime < g;
    f.RecordTime = f.RecordFlagShown ? recordTime : -1;
    f.GhostFlagShown = ghostTime > 0 && f.RecordMode && ghostTime < g;
    if (f.GhostFlagShown) {
        const std::int32_t half = f.Fastest + static_cast<std::int32_t>(static_cast<float>(g - f.Fastest) * 0.5f);
        f.GhostDirection = ghostTime <= half ? FlagDirection::Backwards : FlagDirection::Forwards;
    }
    f.PersonalBestDirection = (c <= 0 || (r >= 0 && r < c)) ? FlagDirection::Backwards : FlagDirection::Forwards;
    f.PersonalBestFlagShown = c > 0;
    f.RunFlagShown = !(r <= 0 || r > q);
    if (f.RunFlagShown) {
        f.RunPreviousTime = c < 0 ? q : c;
        f.RunDirection = f.PersonalBestDirection == FlagDirection::Backwards ? FlagDirection::Forwards
                                                                             : FlagDirection::Backwards;
    }
    f.DeltaSuccess = c < 0 || (r <= c && r > 0 && wasPBRun);
    if (r > 0 && r < q) {
        const std::int32_t b = c < 0 ? q : c;
        f.DeltaStart = f.DeltaSuccess ? b : r;
        f.DeltaEnd = f.DeltaSuccess ? r : b;
    }
    return f;
}

float MedalLineXOffsetForTime(std::int32_t time, std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
                              std::int32_t fastest, const MedalLineLayout& layout) {
    const auto t = static_cast<float>(time);
    const auto bronze = static_cast<float>(MedalTime(medalTimes, Medal::Bronze));
    const auto silver = static_cast<float>(MedalTime(medalTimes, Medal::Silver));
    const auto gold = static_cast<float>(MedalTime(medalTimes, Medal::Gold));
    const auto q = static_cast<float>(qualifyingTime);
    if (time <= 0 || t > q) return 0.0f;
    if (t > bronze) return Lerp(layout.QualifyCapRight, layout.BronzeLeft, InverseLerp(q, bronze, t));
    if (t > silver) return Lerp(layout.BronzeRight, layout.SilverLeft, InverseLerp(bronze, silver, t));
    if (t > gold) return Lerp(layout.SilverRight, layout.GoldLeft, InverseLerp(silver, gold, t));
    return Lerp(layout.GoldRight, layout.TrackLegendsCapLeft, InverseLerp(gold, static_cast<float>(fastest), t));
}

float ProgressionScrollPositionForTime(std::int32_t targetTime, bool hasClaimed,
                                       const std::vector<std::int32_t>& medalTimes, std::int32_t fastest) {
    if (targetTime < 0) return 0.0f;
    const std::int32_t gold = MedalTime(medalTimes, Medal::Gold);
    if (targetTime > gold) return targetTime > MedalTime(medalTimes, Medal::Silver) ? 0.0f : 1.0f;
    if (!hasClaimed) return 1.0f;
    return Lerp(0.9f, 1.0f, InverseLerp(static_cast<float>(gold), static_cast<float>(fastest), static_cast<float>(targetTime)));
}

void RankedPlayerList::SyncToRankedGhosts(const TitleData::Track& track) {
    mPlayers.clear();
    for (int rank = 0; rank < RankedGhostsLimit; ++rank) {
        const TitleData::GhostMetadata* ghost = track.GetRankedGhost(rank);
        if (ghost == nullptr || ghost->TrackSkillRating() < Globals::Top10SkillRating) continue;
        mPlayers.push_back({ghost->Time(), ghost->Rank(), ghost->TrackSkillRating(), ghost->Name(), ghost->Id()});
    }
}

void RankedPlayerList::AddTime(std::int32_t time, std::int32_t skillRating, const std::string& playerId,
                               const std::string& displayName) {
    constexpr std::int32_t unranked = std::numeric_limits<std::int32_t>::max();
    if (skillRating >= Globals::Top10SkillRating) {
        const auto own = std::find_if(mPlayers.begin(), mPlayers.end(),
                                      [&](const PlayerMetadata& entry) { return entry.Id == playerId; });
        if (own == mPlayers.end()) {
            mPlayers.push_back({time, unranked, skillRating, displayName, playerId});
        } else {
            const bool same = own->Time == time;
            *own = {time, same ? own->ServerRank : unranked, same ? own->SkillRating : skillRating, displayName, own->Id};
        }
    }
    std::stable_sort(mPlayers.begin(), mPlayers.end(), [](const PlayerMetadata& a, const PlayerMetadata& b) {
        return a.Time != b.Time ? a.Time < b.Time : a.ServerRank < b.ServerRank;
    });
}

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

std::vector<SkillRatingSegment> BuildSkillRatingSegments(const SkillRatingLineInputs& in,
                                                         const RankedPlayerList& rankedPlayers) {
    std::vector<SkillRatingSegment> segments;
    const auto& players = rankedPlayers.Players();
    const std::int32_t topTier = in.RewardTiers.empty() ? 0 : in.RewardTiers.back();
    bool placed = false;
    const auto rankCount = static_cast<int>(in.RankRewards.size());
    for (int i = 0; i < rankCount; ++i) {
        SkillRatingSegment segment;
        segment.RankSegment = true;
        segment.PanelIndex = i;
        if (i < static_cast<int>(players.size())) {
            const RankedPlayerList::PlayerMetadata& player = players[static_cast<std::size_t>(i)];
            segment.PersonalBest = in.PersonalBest;
            segment.Time = player.Time;
            segment.Rating = player.SkillRating;
            segment.CurrencyId = in.CurrencyStringId;
            segment.RewardAmount = topTier;
            segment.AlternateCurrencyStringId = in.RankCurrencyStringId;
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
        segment.IsPlayerSegment = in.PersonalBest > 0 && !placed && reaches;
        placed = placed || segment.IsPlayerSegment;
        segments.push_back(segment);
    };
    if (players.empty() && !in.Percentiles.empty()) {
        rating(0, in.Percentiles[0], Globals::TrackLegendSkillRating, topTier, in.RankCurrencyStringId,
               in.RankRewards.empty() ? 0 : in.RankRewards.back(), in.PersonalBest <= in.Percentiles[0]);
    } else {
        SkillRatingSegment empty;
        empty.RewardAmount = -1;
        empty.AlternateRewardValue = -1;
        segments.push_back(empty);
    }
    int k = 1;
    const auto tiers = static_cast<int>(in.RewardTiers.size());
    for (std::size_t c = 1; c < in.Percentiles.size(); ++c) {
        if (c % static_cast<std::size_t>(Globals::DailyRaceSkillRatingBucketSize) != 0) continue;
        const std::int32_t reward =
            tiers == 0 ? 0 : in.RewardTiers[static_cast<std::size_t>(std::clamp(tiers - k, 0, tiers - 1))];
        rating(k, in.Percentiles[c], Globals::TrackLegendSkillRating - static_cast<std::int32_t>(c), reward, "", 0,
               in.PersonalBest <= in.Percentiles[c]);
        ++k;
    }
    rating(k, in.QualifyingTime, 0, tiers == 0 ? 0 : in.RewardTiers[0], "", 0,
           !in.Percentiles.empty() && in.PersonalBest >= in.Percentiles.back());
    return segments;
}

void PostRaceProgressionLineView::Setup(std::int32_t personalBestTime, std::int32_t pbComparisonTime,
                                        std::int32_t currentRunTime, bool wasPBRun, std::int32_t ghostTime,
                                        std::int32_t worldRecordTime, std::int32_t qualifyingTime,
                                        const std::vector<std::int32_t>& medalTimes) {
    mMedalTimes = medalTimes;
    QualifyTime = qualifyingTime;
    Figures = MedalLineFigures::Compute(personalBestTime, pbComparisonTime, currentRunTime, wasPBRun, ghostTime,
                                        worldRecordTime, qualifyingTime, medalTimes);
    for (std::size_t m = 0; m < 3; ++m) MedalStates[m] = Figures.MedalEarned[m] ? "State_Earned" : "State_Unearned";
    auto x = [&](std::int32_t time) {
        return MedalLineXOffsetForTime(time, qualifyingTime, medalTimes, Figures.Fastest, Layout);
    };
    RunFlagX = x(currentRunTime);
    PersonalBestFlagX = x(pbComparisonTime);
    PersonalBestBarWidth = PersonalBestFlagX;
    DeltaBarX = x(Figures.DeltaStart);
    DeltaBarWidth = x(Figures.DeltaEnd) - DeltaBarX;
}

void PostRaceProgressionLineView::AddMedalChallenge(Medal medal) {
    const auto index = static_cast<std::size_t>(medal);
    if (medal != Medal::None && index < MedalStates.size()) MedalStates[index] = "State_Challenge";
}

void PostRaceProgressionLineController::OnBeforeTransitionIn() {
    PostRaceProgressionLineView* view = View();
    if (view == nullptr || Data.Title == nullptr || Data.Menu == nullptr || !Data.Menu->ActiveRaceSession) return;
    const MenuState::RaceSession& session = *Data.Menu->ActiveRaceSession;
    const TitleData::Track* track = Data.Title->FindTrack(session.TrackId);
    if (track == nullptr) return;
    const std::int32_t comparison = session.PersonalBestComparisonTime();
    std::int32_t record = track->LegendTime();
    if (comparison > 0 && comparison < record) record = comparison;
    view->Setup(session.PersonalBest, comparison, session.LastFinishTime, session.WasPBRun, -1, record,
                track->QualifyingTime(), track->MedalTimes());
    for (const auto& [key, challenge] : Data.Menu->Challenges) {
        if (!challenge || !challenge->IsActive() || challenge->Complete() ||
            !challenge->IsChallengeCompleteable(session.TrackId, session.RaceType)) {
            continue;
        }
        view->AddMedalChallenge(Challenge::HighestMedalForMission(challenge->Function()));
    }
}

}  // namespace kiln
