/*
 * Builds the rankings list of the selected track's event: ranked players on top, then one panel
 * per band of skill ratings, then the qualifying time. The controller merges the player's own
 * result into the board's ghosts, sorts them, and hands each row to the view, which sets the
 * widgets and orders some of them among their siblings. The player appears once, either in a
 * ranked row or in the separate player panel. The scroll position is saved on the way out and
 * given back to the view on the next entry, where a negative value means centring on the player
 * instead.
 */
#include "screens/events/DailyRaceRankings.h"

#include <algorithm>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "ui/widgets/ScrollUtils.h"

namespace kiln {

// ---------------------------------------------------------------------------
// The view

float DailyRaceTrackInfoView::ScrollPosition() const {
    const engine::ScrollRect* scroll = _scrollRect.Get();
    return scroll != nullptr ? scroll->verticalNormalizedPosition() : -1.0f;
}

void DailyRaceTrackInfoView::Setup(engine::DateTime endDate, std::int32_t playerCount, float scrollStartPosition) {
    if (CountdownTimerText* timer = _timeTrialEndsInTimerText.Get()) timer->SetTargetDateTimeUTC(endDate);
    if (LocalisedText* text = _totalPlayersText.Get()) {
        // The thousands are cut by integer division, so a count of 2750 under the cap shows as 2.
        // At or below the threshold the text gets a fixed 1, not the real count.
        if (playerCount > OneThousandPlayers) {
            const std::int32_t count = std::min(playerCount, PlayerCountMax - 1);
            text->SetStringId(NumberThousandStringId);
            text->SetParameter(static_cast<float>(count / 1000), 0);
        } else {
            text->SetStringId(LessThanNumberStringId);
            text->SetParameter(1.0f, 0);
        }
    }
    // The texts above are set in either case; only the scroll routines need an active object.
    if (!gameObject()->activeInHierarchy()) return;
    if (scrollStartPosition >= 0.0f) {
        StartManagedCoroutine("ScrollToTarget", ScrollToTarget(this, scrollStartPosition));
    } else {
        StartManagedCoroutine("FocusPlayerPanel", FocusPlayerPanel(this));
    }
}

engine::Routine DailyRaceTrackInfoView::ScrollToTarget(DailyRaceTrackInfoView* self, float scrollStartPosition) {
    // Set at once so the first frame does not show another position, and again after the frame
    // ends in case filling the rows has moved the list meanwhile. The reference is resolved anew
    // after the wait instead of keeping the old pointer.
    if (engine::ScrollRect* scroll = self->_scrollRect.Get()) scroll->SetVerticalNormalizedPosition(scrollStartPosition);
    co_await engine::WaitForEndOfFrame{};
    if (engine::ScrollRect* scroll = self->_scrollRect.Get()) scroll->SetVerticalNormalizedPosition(scrollStartPosition);
}

engine::Routine DailyRaceTrackInfoView::FocusPlayerPanel(DailyRaceTrackInfoView* self) {
    // Waits until the rows have been filled and ordered, since the target's place in the list
    // decides where to scroll.
    co_await engine::WaitForEndOfFrame{};
    const SkillRatingStackerPanel* target = nullptr;
    // A blanked player panel has time -1 and fails this test, which sends the search to the ranked
    // rows. With neither found, the list stays where it is.
    if (const SkillRatingStackerPanel* player = self->_playerPanel.Get(); player != nullptr && player->Time > 0) {
        target = player;
    } else {
        for (const auto& row : self->_recordPanels) {
            if (row && row->PlayerOwned) {
                target = row.Get();
                break;
            }
        }
    }
    engine::ScrollRect* scroll = self->_scrollRect.Get();
    if (target == nullptr || scroll == nullptr) co_return;
    if (const auto* rect = dynamic_cast<const engine::RectTransform*>(target->transform())) {
        ScrollUtils::ScrollToCeneter(*scroll, *rect, ScrollUtils::Axis::Vertical);
    }
}

void DailyRaceTrackInfoView::AddRankingPanel(std::int32_t rank, std::int32_t personalBestTime,
                                             std::int32_t skillRating, std::int32_t time,
                                             const std::string& currencyStringId, std::int32_t rewardValue,
                                             const std::string& alternateCurrencyStringId,
                                             std::int32_t alternateRewardValue, const std::string& displayName,
                                             bool playerOwned) {
    // Rank rewards can outnumber the rows of the view; the surplus ranks are dropped silently,
    // unlike in AddPanel, which logs.
    if (rank < 0 || static_cast<std::size_t>(rank) >= _recordPanels.size()) return;
    SkillRatingStackerPanel* row = _recordPanels[static_cast<std::size_t>(rank)].Get();
    if (row == nullptr) return;
    row->Setup(personalBestTime, skillRating, rank, time, currencyStringId, rewardValue, alternateCurrencyStringId,
               alternateRewardValue, displayName, playerOwned);
    // Puts the row at its place in the list whatever order the widgets had before.
    row->transform()->SetSiblingIndex(rank);
}

void DailyRaceTrackInfoView::AddPlayerPanel(std::int32_t panelIndex, std::int32_t personalBestTime,
                                            std::int32_t skillRating, std::int32_t time,
                                            const std::string& currencyStringId, std::int32_t rewardValue) {
    SkillRatingStackerPanel* row = _playerPanel.Get();
    if (row == nullptr) return;
    row->Setup(personalBestTime, skillRating, -1, time, currencyStringId, rewardValue, std::string(), 0, std::string(),
               false);
    // Counts from the end of the ranked rows: with 10 record panels, panelIndex 2 gives sibling
    // index 11. A change in the number of record panels therefore shifts this panel too.
    row->transform()->SetSiblingIndex(panelIndex + static_cast<int>(_recordPanels.size()) - 1);
}

void DailyRaceTrackInfoView::AddPanel(std::int32_t panelIndex, std::int32_t personalBestTime,
                                      std::int32_t skillRating, std::int32_t time,
                                      const std::string& currencyStringId, std::int32_t rewardValue,
                                      const std::string& alternateCurrencyStringId,
                                      std::int32_t alternateRewardValue) {
    if (panelIndex < 0 || static_cast<std::size_t>(panelIndex) >= _panels.size()) {
        Logger::LogError("Panel Index {0} exceeds available panels.", {panelIndex});
        return;
    }
    if (SkillRatingStackerPanel* row = _panels[static_cast<std::size_t>(panelIndex)].Get()) {
        row->Setup(personalBestTime, skillRating, -1, time, currencyStringId, rewardValue, alternateCurrencyStringId,
                   alternateRewardValue, std::string(), false);
    }
}

// ---------------------------------------------------------------------------
// The controller

void DailyRaceTrackInfoController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    DailyRaceTrackInfoView* view = View();
    if (view == nullptr || sources.Menu == nullptr || sources.Title == nullptr) return;
    const std::string trackId = sources.Menu->SelectionState.SelectedTrack;
    bool raceLoaded = false;
    // The callback, when set, replaces the lookup of the race's object in the application.
    if (RaceLoaded) {
        raceLoaded = RaceLoaded();
    } else if (KilnApplication* application = Application()) {
        raceLoaded = application->GetObject("RaceComponents") != nullptr;
    }
    // A saved position is reused only for the same track while a race is loaded; otherwise -1
    // makes the view centre on the player. The comparison has to come before mTrackId is
    // overwritten.
    if (trackId != mTrackId || !raceLoaded) mLastScrollPosition = -1.0f;
    mTrackId = trackId;

    std::int32_t personalBest = -1;
    std::int32_t rating = -1;
    if (sources.Player != nullptr) {
        if (const PlayerData::TrackResult* result = sources.Player->FindTrackResult(trackId)) {
            personalBest = result->Time();
            rating = result->SkillRating();
        }
    }
    const TitleData::DailyRaceScheduleItem* item = sources.Title->GetDailyRaceScheduleItemForTrack(trackId);
    const TitleData::Track* track = sources.Title->FindTrack(trackId);
    if (item != nullptr && track != nullptr) {
        const std::string& currency = Globals::StringIdForCurrencyId(item->CurrencyId());
        const std::string& rankCurrency = Globals::StringIdForCurrencyId(item->RankCurrencyId());
        const std::vector<std::int32_t>& tiers = item->RewardTiers();
        const std::vector<std::int32_t>& rankRewards = item->RankRewards();
        // Reward tiers are read as running from lowest to highest, so the last one belongs to the
        // ranked rows.
        const std::int32_t topReward = tiers.empty() ? 0 : tiers.back();
        const std::string displayName = sources.Profile != nullptr ? sources.Profile->DisplayName() : std::string();
        view->Setup(item->EndDate(), track->StatisticPlayerCount(), mLastScrollPosition);

        mRankedPlayers.clear();
        for (std::int32_t i = 0; i < RankedGhostsLimit; ++i) {
            const TitleData::GhostMetadata* ghost = track->GetRankedGhost(i);
            // Ghosts below the top rating are left out here, and their gaps close up because the
            // list is appended to.
            if (ghost == nullptr || ghost->TrackSkillRating() < Globals::Top10SkillRating) continue;
            mRankedPlayers.push_back({ghost->Time(), ghost->Rank(), ghost->TrackSkillRating(), ghost->Name(),
                                      !sources.PlayerId.empty() && ghost->Id() == sources.PlayerId});
        }
        // The board can lag behind the player's own data, so a good enough result is merged in. A
        // player not on the board yet gets INT32_MAX as server rank and sorts behind others with
        // an equal time; one whose board time equals the best keeps the server rank.
        if (rating >= Globals::Top10SkillRating) {
            auto own = std::find_if(mRankedPlayers.begin(), mRankedPlayers.end(),
                                    [](const PlayerMetadata& entry) { return entry.IsPlayer; });
            if (own == mRankedPlayers.end()) {
                mRankedPlayers.push_back({personalBest, INT32_MAX, rating, displayName, true});
            } else if (personalBest == own->Time) {
                *own = {personalBest, own->ServerRank, own->SkillRating, displayName, true};
            } else {
                // A newer best than the board's: sorted by the new time, after any equal time.
                *own = {personalBest, INT32_MAX, rating, displayName, true};
            }
        }
        // Fastest first, with ties settled by server rank: times 610 (rank 2), 600 (rank 3) and
        // 610 (rank 1) come out as ranks 3, 1, 2.
        std::stable_sort(mRankedPlayers.begin(), mRankedPlayers.end(), [](const PlayerMetadata& a, const PlayerMetadata& b) {
            return a.Time != b.Time ? a.Time < b.Time : a.ServerRank < b.ServerRank;
        });

        bool playerRanked = false;
        const auto rankCount = static_cast<std::int32_t>(rankRewards.size());
        // There is one row per rank reward, with the rewards read from the back, so of 4 rewards
        // row 0 takes index 3. Players past the last reward get no row here; if the player is
        // among them, playerRanked stays false and the bands below place them.
        for (std::int32_t r = 0; r < rankCount; ++r) {
            if (static_cast<std::size_t>(r) < mRankedPlayers.size()) {
                const PlayerMetadata& entry = mRankedPlayers[static_cast<std::size_t>(r)];
                view->AddRankingPanel(r, personalBest, entry.SkillRating, entry.Time, currency, topReward, rankCurrency,
                                      rankRewards[static_cast<std::size_t>(rankCount - 1 - r)], entry.DisplayName,
                                      entry.IsPlayer);
                playerRanked = playerRanked || entry.IsPlayer;
            } else {
                view->AddRankingPanel(r, -1, -1, -1, std::string(), 0, std::string(), 0, std::string(), false);
            }
        }
        // The time of -1 also tells FocusPlayerPanel to look for the player among the ranked rows.
        if (playerRanked) view->AddPlayerPanel(0, -1, -1, -1, std::string(), 0);

        const std::vector<std::int32_t> ratings = track->TrackSkillRatings().value_or(std::vector<std::int32_t>());
        // Panel 0 shows the legend time as a goal only while nobody is ranked; otherwise it is
        // blanked.
        if (mRankedPlayers.empty() && !ratings.empty()) {
            view->AddPanel(0, personalBest, Globals::TrackLegendSkillRating, ratings[0], currency, topReward,
                           rankCurrency, rankRewards.empty() ? 0 : rankRewards.back());
        } else {
            view->AddPanel(0, -1, -1, -1, std::string(), 0, std::string(), 0);
        }

        // Panel 0 is taken above, so the bands start at 1. Starting placed from playerRanked keeps
        // a ranked player from being shown a second time.
        std::int32_t panel = 1;
        bool placed = playerRanked;
        const auto tierCount = static_cast<std::int32_t>(tiers.size());
        for (std::size_t i = 1; i < ratings.size(); ++i) {
            // Rewards fall band by band: with 5 tiers, panel 1 takes index 4 and panel 5 index 0,
            // and later panels stay at 0. The empty check is needed because the clamp would have
            // an upper bound of -1.
            const std::int32_t reward =
                tiers.empty() ? 0 : tiers[static_cast<std::size_t>(std::clamp(tierCount - panel, 0, tierCount - 1))];
            // Tested at each rating, not just at band ends, so the player is placed before the
            // band's own panel is added and gets that band's reward. If the bucket size were 10, a
            // match at i = 13 would fall in panel 2, which covers 11 to 20. A best below 1 means
            // no time and matches nothing.
            if (!placed && personalBest >= 1 && personalBest <= ratings[i]) {
                view->AddPlayerPanel(panel + 1, personalBest, rating, personalBest, currency, reward);
                placed = true;
            }
            if (i % static_cast<std::size_t>(Globals::DailyRaceSkillRatingBucketSize) == 0) {
                // The index is the distance from the legend rating: if that were 100, i = 20 would
                // show a rating of 80 with its time.
                view->AddPanel(panel, personalBest, Globals::TrackLegendSkillRating - static_cast<std::int32_t>(i),
                               ratings[i], currency, reward, std::string(), 0);
                ++panel;
            }
        }
        const std::int32_t lowestReward = tiers.empty() ? 0 : tiers.front();
        // Reached by a player slower than all the listed ratings, and also by one without a time,
        // whose -1 values are passed on.
        if (!placed) view->AddPlayerPanel(panel, personalBest, rating, personalBest, currency, lowestReward);
        // The closing panel follows the last full band and stands for the qualifying time, with
        // rating 0 and the lowest tier.
        view->AddPanel(panel, personalBest, 0, track->QualifyingTime(), currency, lowestReward, std::string(), 0);
    }
    if (sources.Localisation != nullptr) sources.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void DailyRaceTrackInfoController::OnBeforeTransitionOut() {
    // Without a scroll rect this stores -1, which the next entry treats as no saved position.
    if (const DailyRaceTrackInfoView* view = View()) mLastScrollPosition = view->ScrollPosition();
}

}  // namespace kiln
