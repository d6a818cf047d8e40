#pragma once

#include "backend/client/PlayFabClientModels.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/containers/OrderedMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiln {

// One row of a leaderboard: the service's entry and the name that may be
// shown for it. Rows are pooled by the screens and rebound with Set.
class LeaderboardResult {
public:
    static constexpr std::string_view PlayerSafeNameString = "Player-{0}";

    LeaderboardResult() = default;
    virtual ~LeaderboardResult() = default;

    // Binds an entry. A non-empty displayName is shown as it is; otherwise
    // the profile's name, unless the name is banned, under review (shown to
    // friends only) or empty, when "Player-" and the first 5 characters of
    // the player id are shown.
    void Set(const backend::PlayerLeaderboardEntry& playerLeaderboardEntry, const std::string& displayName,
             bool isFriend);
    // Forgets the entry; the shown name becomes empty.
    virtual void Unset();

    const std::string& DisplayNameSafe() const { return mDisplayNameSafe; }
    // Pass-throughs of the bound entry (empty or 0 when none is bound).
    const std::string& Id() const;
    const std::string& DisplayName() const;
    std::int32_t Position() const { return mEntry ? mEntry->Position : 0; }  // 0-based
    std::int32_t StatValue() const { return mEntry ? mEntry->StatValue : 0; }
    // The entry itself; none when unbound.
    const std::optional<backend::PlayerLeaderboardEntry>& PlatformResult() const { return mEntry; }

private:
    std::optional<backend::PlayerLeaderboardEntry> mEntry;
    std::string mDisplayNameSafe;
};

// A row of the experience leaderboard with what the row and the player
// details show of another player, derived on demand from the track
// statistics in the entry's profile and the title data.
class XPLeaderboardResult : public LeaderboardResult {
public:
    using TierResultMap = engine::OrderedMap<std::string, PlayerData::TierResult>;

    // Also clears Processed, Score, AverageSkillRating and both tallies.
    void Unset() override;
    // A cleared tier result for every tier of the title; a result once made
    // keeps its sizes.
    void Reset(const TitleData& titleData);
    // Derives everything from the bound entry; the screens call it the first
    // time a row is shown.
    void ProcessResults(const TitleData& titleData);

    std::int32_t Score() const { return mScore; }  // the player's level
    float AverageSkillRating() const { return mAverageSkillRating; }
    // Indexed by Medal: medals won per kind, each track at its best medal.
    const std::array<std::int32_t, 3>& MedalTally() const { return mMedalTally; }
    // Tracks with at least Bronze, at least Silver, Gold.
    const std::array<std::int32_t, 3>& CombinedMedalTally() const { return mCombinedMedalTally; }
    const TierResultMap& TierResults() const { return mTierResults; }
    bool Processed() const { return mProcessed; }

    // Belongs to the screen: the row is shown expanded.
    bool IsExpanded = false;

private:
    std::int32_t mScore = 0;
    float mAverageSkillRating = 0.0f;
    std::array<std::int32_t, 3> mMedalTally{0, 0, 0};
    std::array<std::int32_t, 3> mCombinedMedalTally{0, 0, 0};
    TierResultMap mTierResults;
    bool mProcessed = false;
};

}  // namespace kiln
