/*
 * Joins title data, player data, menu state, store and localisation into the state the game shows:
 * the filtered schedule, track results, lock states, challenges and texts. Initialise subscribes
 * to the sources and resolves once; after that each callback repeats the steps its event calls
 * for. Title data is resolved alone first and then together with the player data, because the
 * joint steps look up title records. Results are written in place into the databases and the menu
 * state. Replies to asynchronous work arrive through stored callbacks guarded by mLifeToken, so
 * they do nothing once the resolver is gone.
 */
#include "data/DatabaseResolver.h"

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/Challenge.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/TitleData.h"
#include "engine/scene/Component.h"
#include "vehicles/VehicleCustomisationData.h"

#include <algorithm>
#include <utility>

namespace kiln {

namespace {

bool Holds(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What the challenges' track choice reads of the player data.
class PlayerProgress final : public IChallengePlayerProgress {
public:
    explicit PlayerProgress(const PlayerData& playerData) : mPlayerData(playerData) {}

    std::int32_t CampaignTrackResultCount() const override {
        return static_cast<std::int32_t>(std::count_if(
            mPlayerData.TrackResults().begin(), mPlayerData.TrackResults().end(),
            [](const auto& entry) { return entry.second->RaceType() == RaceType::Campaign; }));
    }
    bool HasTierResult(const std::string& tierId) const override {
        return mPlayerData.TierResults().contains(tierId);
    }
    // A tier without a result counts as locked.
    bool IsTierUnlocked(const std::string& tierId) const override {
        const auto found = mPlayerData.TierResults().find(tierId);
        return found != mPlayerData.TierResults().end() && found->second->Unlocked();
    }
    bool IsTrackLocked(const std::string& tierId, std::int32_t trackIndex) const override {
        const auto found = mPlayerData.TierResults().find(tierId);
        // An unknown tier or an index outside its lock states reads as locked; the range test must
        // come before the element access below.
        if (found == mPlayerData.TierResults().end() || trackIndex < 0 ||
            trackIndex >= found->second->TrackCount()) {
            return true;
        }
        return found->second->LockStates[static_cast<std::size_t>(trackIndex)];
    }

private:
    // Held by reference, so this adapter must not outlive the player data; ResolveChallenges
    // builds one on the stack for a single pass.
    const PlayerData& mPlayerData;
};

}  // namespace

// The token holds a plain pointer to this object and is shared out only as weak pointers. It dies
// with the resolver, after which a late callback fails to lock it and returns.
DatabaseResolver::DatabaseResolver() : mLifeToken(std::make_shared<DatabaseResolver*>(this)) {}

DatabaseResolver::~DatabaseResolver() {
    // Before Initialise nothing was started or subscribed, so there is nothing to undo.
    if (!mInitialised) {
        return;
    }
    Stop(mVisualCustomisationRoutine);
    Stop(mChallengeRoutine);
    Stop(mPlayerDataWriteRoutine);
    Stop(mPlayerDataRefreshRoutine);
    Stop(mLimitedSeriesRoutine);
    // The databases are asked for again instead of being remembered, since the session that owns
    // them may have ended; a null result means there is nothing left to unsubscribe from.
    if (PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr) {
        playerData->Unsubscribe(*this);
    }
    if (TitleData* titleData = mSources.Title ? mSources.Title() : nullptr) {
        titleData->Unsubscribe(*this);
    }
    if (mSources.Store != nullptr) {
        mSources.Store->Unsubscribe(this);
    }
    if (mSources.Localisation != nullptr) {
        mSources.Localisation->Unsubscribe(*this);
    }
    if (mSources.Application != nullptr) {
        mSources.Application->Unsubscribe(this);
    }
}

std::unique_ptr<DatabaseResolver> DatabaseResolver::CreateInstance(KilnApplication& application,
                                                                   LocalisationData* localisation) {
    // Without a session neither database can be reached, so the caller gets null and must check
    // for it.
    const std::shared_ptr<PlayFabPlayerSession> session = application.PlayerSession();
    if (!session) {
        Logger::LogError("DatabaseResolver needs a signed-in session.");
        return nullptr;
    }
    Sources sources;
    sources.RoutineHost = &application;
    // The getters hold the session weakly, so the resolver does not keep it alive. The pointer
    // they return is not protected by the lock, which ends with the call, so it should be used at
    // once and not stored. Menu and Store below are instead fetched once and kept as plain
    // pointers.
    const std::weak_ptr<PlayFabPlayerSession> weak = session;
    sources.Title = [weak]() -> TitleData* {
        const auto s = weak.lock();
        return s ? s->GetDatabase<TitleData>() : nullptr;
    };
    sources.Player = [weak]() -> PlayerData* {
        const auto s = weak.lock();
        return s ? s->GetDatabase<PlayerData>() : nullptr;
    };
    sources.Menu = session->GetSerializable<MenuState>();
    // A localisation passed in takes precedence over the one registered with the application.
    sources.Localisation = localisation != nullptr ? localisation : application.GetSerializable<LocalisationData>();
    sources.Store = session->StoreManager();
    sources.Catalogue = application.GetDatabase<VehicleCustomisationData>();
    sources.Application = &application;
    sources.PlayerId = session->Id();
    sources.DeviceId = application.DeviceId().value_or(std::string());
    // Captures the application by reference, so the application must outlive the resolver.
    sources.SendEvent = [&application](const std::string& name, const engine::Json& body) {
        application.SendEvent(name, body);
    };
    std::unique_ptr<DatabaseResolver> resolver = CreateInstance(std::move(sources));
    // Registers under the key only when it is free, so an earlier resolver stays the registered
    // one. The returned unique_ptr owns the object; the registry is handed a plain pointer.
    if (!application.HasObject(std::string(RegistryKey))) {
        application.AddObject(std::string(RegistryKey), resolver.get());
    }
    return resolver;
}

// Builds a resolver from ready-made sources, without needing an application or session; a source
// left null just switches off the steps that use it.
std::unique_ptr<DatabaseResolver> DatabaseResolver::CreateInstance(Sources sources) {
    auto resolver = std::make_unique<DatabaseResolver>();
    resolver->SetName(std::string(RegistryKey));
    resolver->Initialise(std::move(sources));
    return resolver;
}

// Runs once per resolver, after construction. The order matters: the sources are stored first
// because all later steps read them, the callbacks are set before any routine can start work that
// needs them, and the routines start last, when the first resolution is done.
void DatabaseResolver::Initialise(Sources sources) {
    mSources = std::move(sources);
    mInitialised = true;
    if (mSources.Application != nullptr) {
        mSources.Application->Subscribe(this);
    }
    const std::weak_ptr<DatabaseResolver*> life = mLifeToken;
    // Each of these four callbacks clears its pending flag and stores the outcome beside it, so a
    // result is meaningful only once the matching flag is false. The weak token is copied into
    // each callback so that none of them touches a destroyed resolver.
    mWriteDone = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->mPlayerDataWritePending = false;
            (*self)->mPlayerDataWriteSuccess = success;
        }
    };
    mRefreshDone = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->mPlayerDataRefreshPending = false;
            (*self)->mPlayerDataRefreshSuccess = success;
        }
    };
    mSyncDone = [life](std::optional<PlayerData::RetryResult> result) {
        if (const auto self = life.lock()) {
            (*self)->mSyncVisualCustomisationPending = false;
            (*self)->mSyncVisualCustomisationResult = std::move(result);
        }
    };
    mEvaluationDone = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->mEvaluateChallengesPending = false;
            (*self)->mEvaluateChallengesSuccess = success;
        }
    };
    mChallengesRateLimitSeconds = FunctionsRateLimitSecondsMin;
    if (mSources.Store != nullptr) {
        mSources.Store->Subscribe(this);
    }
    TitleData* titleData = mSources.Title ? mSources.Title() : nullptr;
    PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr;
    if (titleData != nullptr) {
        titleData->Subscribe(*this);
    }
    if (playerData != nullptr) {
        playerData->Subscribe(*this);
    }
    // Data that was loaded before the subscription is resolved here without waiting for a refresh.
    // The joint step needs both databases; if one is missing now, the refresh event of either one
    // runs it later, once both exist. The nullopt selects all player data keys.
    if (titleData != nullptr) {
        ResolveTitleData(*titleData);
        if (playerData != nullptr) {
            ResolveTitleAndPlayerData(*titleData, *playerData, std::nullopt);
        }
    }
    ResolveStoreManager(mSources.Store);
    if (mSources.Localisation != nullptr) {
        mSources.Localisation->Subscribe(*this);
    }
    mChallengeRoutine = Start(ChallengeEvaluationRoutine());
    mLimitedSeriesRoutine = Start(LimitedSeriesWatcherRoutine());
}

engine::RoutineHandle DatabaseResolver::Start(engine::Routine routine) {
    // Without a host the routine is dropped unstarted and the empty handle is one that Stop
    // accepts.
    if (mSources.RoutineHost == nullptr) {
        return {};
    }
    return mSources.RoutineHost->StartRoutine(std::move(routine));
}

void DatabaseResolver::Stop(engine::RoutineHandle& handle) {
    if (mSources.RoutineHost != nullptr && handle.IsRunning()) {
        mSources.RoutineHost->StopRoutine(handle);
    }
    // Clearing the handle makes a second Stop on it do nothing.
    handle = {};
}

std::string DatabaseResolver::Localise(const std::string& stringId) const {
    // Without localisation the string id itself is shown, so a text is not silently blank.
    return mSources.Localisation != nullptr ? mSources.Localisation->GetLocalisedText(stringId, true) : stringId;
}

// ---- Dispatch ----

void DatabaseResolver::OnDatabaseRefresh(Database& database) {
    if (auto* titleData = dynamic_cast<TitleData*>(&database)) {
        // New title data can change the outcome for all player keys, so the joint step runs in
        // full. A player data refresh below limits it to the keys applied last.
        ResolveTitleData(*titleData);
        if (PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr) {
            ResolveTitleAndPlayerData(*titleData, *playerData, std::nullopt);
        }
    } else if (auto* playerData = dynamic_cast<PlayerData*>(&database)) {
        if (TitleData* title = mSources.Title ? mSources.Title() : nullptr) {
            ResolveTitleAndPlayerData(*title, *playerData, playerData->LastAppliedBindings());
        }
    }
}

void DatabaseResolver::OnCatalogRefreshed(const std::string&, PlayFabStoreManager& storeManager) {
    ResolveStoreManager(&storeManager);
}

void DatabaseResolver::OnStoreRefreshed(const std::string& storeId, PlayFabStoreManager& storeManager) {
    // Other stores have no part in visual customisation, so their refreshes are ignored.
    if (storeId == Globals::StoreId_VisualCustomisation) {
        ResolveStoreManager(&storeManager);
    }
}

void DatabaseResolver::OnApplicationEvent(ApplicationEvent applicationEvent) {
    if (mSources.Menu == nullptr) {
        return;
    }
    // Both events need a summary, so one is made here if the saved menu state has none.
    if (!mSources.Menu->GameSummary) {
        mSources.Menu->GameSummary.emplace();
    }
    if (applicationEvent == ApplicationEvent::Pause) {
        if (mSources.SendEvent) {
            mSources.SendEvent(Event_PlayerSessionSummary, mSources.Menu->GameSummary->GenerateMessageBody());
        }
    } else if (applicationEvent == ApplicationEvent::Resume) {
        // The session begins before the summary is compared with the player data's cached one, so
        // the comparison sees the summary as BeginSession left it.
        mSources.Menu->GameSummary->BeginSession();
        if (PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr) {
            ResolveGameSummary(*playerData);
        }
    }
}

void DatabaseResolver::OnLanguageChanged(LocalisationData&) {
    TitleData* titleData = mSources.Title ? mSources.Title() : nullptr;
    if (titleData != nullptr) {
        // Forced, because texts built in the old language are already marked as localised and
        // would otherwise be skipped. The store texts are redone even without title data, while
        // tracks and challenges need it.
        LocaliseTrackData(*titleData, true);
    }
    LocaliseStoreManager(titleData);
    if (titleData != nullptr) {
        LocaliseChallenges(*titleData);
    }
}

void DatabaseResolver::OnUnitSystemChanged(LocalisationData&) {
    // Only the challenge texts are rebuilt for a change of units; track, tier and store texts stay
    // as they are.
    if (TitleData* titleData = mSources.Title ? mSources.Title() : nullptr) {
        LocaliseChallenges(*titleData);
    }
}

// ---- Resolution ----

void DatabaseResolver::ResolveTitleData(TitleData& titleData) {
    // The title's own strings, first for the current language and then for the global key, must be
    // added before LocaliseTrackData looks texts up, or ids that exist only in these tables would
    // not be found. Empty or absent tables are skipped.
    if (mSources.Localisation != nullptr && !titleData.LocalisationStrings().empty()) {
        const auto& tables = titleData.LocalisationStrings();
        const auto language = tables.find(mSources.Localisation->Language());
        if (language != tables.end() && !language->second.empty()) {
            mSources.Localisation->AddLocalisationStrings(language->second);
        }
        const auto global = tables.find(std::string(Globals::GlobalLanguageKey));
        if (global != tables.end() && !global->second.empty()) {
            mSources.Localisation->AddLocalisationStrings(global->second);
        }
    }
    // Unforced, so tiers and tracks that already have texts keep them.
    LocaliseTrackData(titleData, false);
    mResolveChallengesImmediately = true;
}

void DatabaseResolver::ResolveTitleAndPlayerData(TitleData& titleData, PlayerData& playerData,
                                                 const std::optional<std::vector<std::string>>& playerDataBindings) {
    // No list means that all keys are chosen; an empty list chooses none of them.
    const auto chosen = [&playerDataBindings](std::string_view name) {
        return !playerDataBindings || Holds(*playerDataBindings, name);
    };
    if (chosen(Globals::PlayerDataKey_Details)) {
        ResolveSchedules(titleData, playerData);
    }
    // Either key triggers the whole track step, because campaign results rest on the track records
    // while daily results are rebuilt from statistics. The two notifications bracket the changes,
    // and the customisation lock states come after them because they follow from the finished
    // track data.
    if (chosen(Globals::PlayerDataKey_Tracks) || chosen(Globals::PlayerDataKey_Statistics)) {
        playerData.OnBeforeTrackDataResolve();
        ResolveTracks(titleData, playerData);
        playerData.OnTrackDataResolved();
        ResolveVisualCustomisationLockStates(playerData);
    }
    if (chosen(Globals::PlayerDataKey_VisualCustomisationInventory)) {
        ResolveVisualCustomisationOwnershipStates(playerData);
    }
    if (chosen(Globals::PlayerDataKey_Challenges)) {
        ResolveChallenges(titleData, playerData);
    }
    if (chosen(Globals::PlayerDataKey_GameSummary)) {
        ResolveGameSummary(playerData);
    }
    // Runs whichever keys were chosen, and after the track step, so the level reflects points that
    // step may have changed.
    playerData.SetLevel(titleData.LevelForPoints(playerData.Points()));
}

// Thins the title's schedule in place: first entries not meant for the player's country go, then,
// among entries with the same start, those outranked by another. Nothing is added back here, so a
// dropped entry returns only when the schedule itself is filled again.
void DatabaseResolver::ResolveSchedules(TitleData& titleData, const PlayerData& playerData) {
    auto& schedule = titleData.DailyRaceSchedule();
    if (schedule.empty()) {
        return;
    }
    const std::string countryCode = playerData.CountryCode().value_or(std::string());
    // Walks backwards so that an erase shifts only entries already visited.
    for (std::size_t i = schedule.size(); i-- > 0;) {
        if (!schedule[i]->ResolveData(countryCode)) {
            schedule.erase(schedule.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (std::size_t a = schedule.size(); a-- > 0;) {
        if (a >= schedule.size()) {
            continue;
        }
        const TitleData::DailyRaceScheduleItem& entryA = *schedule[a];
        for (std::size_t b = 0; b < schedule.size(); ++b) {
            const TitleData::DailyRaceScheduleItem& entryB = *schedule[b];
            // Only different entries with an identical start compete; overlapping races with
            // different starts are both kept.
            if (entryB.UniqueId() == entryA.UniqueId() || entryA.StartDate() != entryB.StartDate()) {
                continue;
            }
            // With priorities 2 and 3 at the same start, the entry with 2 goes. The loop must end
            // right after the erase, because entryA refers to the item just destroyed.
            if (entryA.Priority() < entryB.Priority()) {
                schedule.erase(schedule.begin() + static_cast<std::ptrdiff_t>(a));
                break;
            }
            // A tie removes neither entry. As the outer loop visits both of them, a lasting tie is
            // logged once from each side.
            if (entryA.Priority() == entryB.Priority()) {
                Logger::LogError("Conflicting events with matching priority. " + entryA.UniqueId() + " & " +
                                 entryB.UniqueId());
            }
        }
    }
}

// Brings the player's results in line with the title's tracks. Campaign tracks get their region
// and tier results, base lock states and recalculated ratings and points; daily tracks get a
// result that mirrors the player's statistic. Tracks of other race types are left alone.
void DatabaseResolver::ResolveTracks(const TitleData& titleData, PlayerData& playerData) {
    const float xpPerMillisecond = titleData.Parameters() ? titleData.Parameters()->XPPerMillisecond : 0.0f;
    auto& trackResults = playerData.MutableTrackResults();
    auto& tierResults = playerData.MutableTierResults();
    auto& regionResults = playerData.MutableRegionResults();
    for (const auto& [trackId, trackPointer] : titleData.Tracks()) {
        const TitleData::Track& track = *trackPointer;
        if (track.RaceType() == RaceType::Campaign) {
            // Indexing the map adds a null entry for a new region, which is filled at once below.
            std::unique_ptr<PlayerData::RegionResult>& region = regionResults[track.RegionId()];
            if (!region) {
                region = std::make_unique<PlayerData::RegionResult>();
            }
            const TitleData::Tier* tier = titleData.FindTier(track.TierId());
            // The first campaign track met in a tier creates its result. Later tracks find it
            // there, so a tier of 5 tracks adds 5 to the region's count once, not once per track.
            if (tier != nullptr && !tierResults.contains(track.TierId())) {
                const auto count = static_cast<std::int32_t>(tier->Tracks().size());
                auto result = std::make_unique<PlayerData::TierResult>(track.RegionId(), count);
                result->MedalLockType = tier->MedalLockType();
                result->MedalLockCount = tier->MedalLockCount();
                region->TrackCount += count;
                tierResults.insert_or_assign(track.TierId(), std::move(result));
            }
            const auto tierResult = tierResults.find(track.TierId());
            // A tier result keeps the size it was made with; a track added to
            // the tier later has no slot in it.
            if (tierResult != tierResults.end() && track.Index() >= 0 &&
                track.Index() < tierResult->second->TrackCount()) {
                // Resets to the base state on each pass: index 0 open, the others locked. Any
                // further unlocking has to be applied after this, so earlier unlocks do not
                // survive the loop by themselves.
                tierResult->second->LockStates[static_cast<std::size_t>(track.Index())] = track.Index() != 0;
            }
            PlayerData::TrackResult* result = playerData.FindTrackResult(trackId);
            if (result == nullptr) {
                continue;
            }
            // A campaign result with no server counterpart is removed; one that has it keeps its
            // time, while its rating and points are recalculated from the current title data.
            if (playerData.HasServerTrackResult(trackId)) {
                const std::int32_t finishTime = result->Time();
                result->ResolveData(track.CalculateTrackSkillRating(mSources.PlayerId, finishTime),
                                    track.PointsForTrackTimeMedals(finishTime, xpPerMillisecond), track.Index(),
                                    track.TierId(), track.TierIndex(), track.RaceType(), track.StatisticName(),
                                    track.StatisticVersion());
            } else {
                trackResults.erase(trackId);
            }
        } else if (track.RaceType() == RaceType::Daily) {
            const std::int32_t statisticTime = playerData.GetTrackTimeStatistic(track.StatisticName());
            // The statistic decides for daily races. With a statistic of 61000 and a stored time
            // of 60500, the stored result is dropped and remade below with 61000; a statistic of
            // zero or less leaves no result at all.
            if (const PlayerData::TrackResult* result = playerData.FindTrackResult(trackId);
                result != nullptr && !(statisticTime > 0 && statisticTime == result->Time())) {
                trackResults.erase(trackId);
            }
            if (statisticTime <= 0) {
                continue;
            }
            // Looked up again because the erase above may have destroyed the result found before.
            PlayerData::TrackResult* result = playerData.FindTrackResult(trackId);
            if (result == nullptr) {
                PlayerData::TrackResultData record;
                record.Medal = Medal::None;
                record.DeviceId = mSources.DeviceId;
                record.StatisticName = track.StatisticName();
                record.StatisticVersion = track.StatisticVersion();
                record.Time = statisticTime;
                auto made = std::make_unique<PlayerData::TrackResult>();
                made->SetData(trackId, statisticTime, record);
                // The plain pointer is taken before ownership moves into the map; moving a
                // unique_ptr does not move the object, so it stays valid.
                result = made.get();
                trackResults.insert_or_assign(trackId, std::move(made));
            }
            // Daily results earn no points here, hence the 0 where campaign results pass their
            // medal points.
            result->ResolveData(track.CalculateTrackSkillRating(mSources.PlayerId, statisticTime), 0, track.Index(),
                                track.TierId(), track.TierIndex(), track.RaceType(), track.StatisticName(),
                                track.StatisticVersion());
        }
    }
}

void DatabaseResolver::ResolveChallenges(const TitleData& titleData, const PlayerData& playerData) {
    if (mSources.Menu == nullptr) {
        return;
    }
    MenuState& menu = *mSources.Menu;
    const std::optional<PlayerData::ChallengeRewardsCollection>& collection = playerData.Challenges();

    // Starts with all held challenges and strikes out those the player's reward sets still name.
    // Collecting the ids first keeps the map unchanged while it is being walked.
    mChallengeIdsToRemove.clear();
    for (const auto& [uniqueId, challenge] : menu.Challenges) {
        mChallengeIdsToRemove.push_back(uniqueId);
    }
    if (collection) {
        for (const PlayerData::ChallengeReward& set : collection->RewardSets) {
            if (!set.UniqueId.empty()) {
                std::erase(mChallengeIdsToRemove, set.UniqueId);
            }
        }
    }
    for (const std::string& id : mChallengeIdsToRemove) {
        // A challenge whose reward the player has not yet seen is kept although its set is gone,
        // so the menu can still show it.
        if (!Holds(menu.UnseenRewards.UnseenChallengeIds, id)) {
            menu.Challenges.erase(id);
        }
    }
    mChallengeIdsToRemove.clear();

    // Comes after the removal, so challenges of a finished period go even when no new sets have
    // arrived.
    if (!collection || collection->RewardSets.empty()) {
        mResolveChallengesImmediately = true;
        return;
    }
    // Seeded only when no source exists yet; later passes continue its sequence. Tracks therefore
    // depend on the order in which new challenges are drawn.
    if (!mRandom) {
        mRandom.emplace(Challenge::RandomSeedForResetTime(collection->ResetTime()));
    }
    const PlayerProgress progress(playerData);
    for (const PlayerData::ChallengeReward& set : collection->RewardSets) {
        if (set.UniqueId.empty()) {
            continue;
        }
        const auto rewardEntry = titleData.ChallengeRewards().find(set.Id);
        if (rewardEntry == titleData.ChallengeRewards().end()) {
            continue;
        }
        const TitleData::ChallengeReward& titleReward = *rewardEntry->second;
        // Only a set without a held challenge draws a track. One restored from the menu state
        // keeps its saved track and progress, and is merely given fresh title data further down.
        if (!menu.Challenges.contains(set.UniqueId)) {
            if (!playerData.HasCompletedTutorial(PlayerData::Tutorials::League_Introduction)) {
                continue;
            }
            // Until challenges are unlocked, only the reward with this override becomes a
            // challenge; the league introduction is required even for that one.
            if (!playerData.HasCompletedTutorial(PlayerData::Tutorials::Challenges_Unlocked) &&
                titleReward.Override() != Globals::USA_Easy_02) {
                continue;
            }
            const TitleData::Challenge* design = titleReward.Challenge();
            if (design == nullptr) {
                // A reward whose design is missing cannot become a challenge.
                continue;
            }
            Challenge::ChallengeState state;
            state.Id = titleReward.Record().ChallengeId;
            state.UniqueId = set.UniqueId;
            // Rebuilt for each new challenge, so the track choice also sees those created earlier
            // in this same loop.
            std::vector<const Challenge*> existing;
            for (const auto& [id, challenge] : menu.Challenges) {
                existing.push_back(challenge.get());
            }
            state.TrackId =
                Challenge::GetTrackIdForChallenge(existing, progress, titleData, *design, *mRandom, titleReward.Override());
            menu.Challenges.insert_or_assign(set.UniqueId, std::make_unique<Challenge>(std::move(state)));
        }
        Challenge& challenge = *menu.Challenges.at(set.UniqueId);
        const TitleData::Track* track = nullptr;
        // An empty track id is valid and belongs to daily-race missions, which pass a null track
        // on. A track id that is set but unknown skips the update, leaving the challenge held with
        // its earlier data.
        if (!challenge.TrackId().empty()) {
            track = titleData.FindTrack(challenge.TrackId());
            if (track == nullptr) {
                Logger::Log("Could not find data to resolve " + challenge.Id());
                continue;
            }
        }
        // Looked up by the challenge's saved id, so a held challenge keeps its kind even if the
        // title's reward now points to another one.
        const auto design = titleData.Challenges().find(challenge.Id());
        if (design == titleData.Challenges().end()) {
            Logger::Log("Could not find data to resolve " + challenge.Id());
            continue;
        }
        challenge.SetData(set.Index, set.Claimed, *design->second, titleReward, track);
        if (mSources.Localisation != nullptr) {
            challenge.SetLocalisationData(*mSources.Localisation, *design->second, track);
        }
    }
}

void DatabaseResolver::ResolveGameSummary(PlayerData& playerData) {
    if (mSources.Menu == nullptr) {
        return;
    }
    MenuState& menu = *mSources.Menu;
    if (!menu.GameSummary) {
        menu.GameSummary.emplace();
    }
    const std::int32_t cached = playerData.CachedGameSummaryIndex();
    // The summary with the higher index wins. With 4 in the menu and 7 in the cache the menu's is
    // restored; with 8 and 7 the cache is updated and a write of just this key is queued; equal
    // indexes change nothing.
    if (menu.GameSummary->Index < cached) {
        playerData.RestoreGameSummaryFromCache(*menu.GameSummary);
    } else if (cached < menu.GameSummary->Index) {
        playerData.UpdateGameSummaryCache(*menu.GameSummary);
        QueueSilentPlayerDataWrite({std::string(Globals::PlayerDataKey_GameSummary)});
    }
}

// ---- Texts ----

void DatabaseResolver::LocaliseTrackData(TitleData& titleData, bool force) {
    for (const auto& [tierId, tierPointer] : titleData.Tiers()) {
        TitleData::Tier& tier = *tierPointer;
        const TitleData::Region* region = titleData.FindRegion(tier.RegionId());
        // A tier without a known region is logged and skipped, keeping whatever texts it had.
        if (region == nullptr) {
            Logger::Log("Could not find data to resolve " + tierId);
            continue;
        }
        if (tier.Localised() && !force) {
            continue;
        }
        // Stays empty when the tier has no medal lock or there is no localisation to build the
        // sentence with.
        std::string lockText;
        if (tier.MedalLockType() != Medal::None && mSources.Localisation != nullptr) {
            // The null pointer only conveys the enum type. One token receives the medal's
            // untranslated enum name and the other its localised label; a value without a name
            // gives the first token an empty text.
            const engine::EnumEntry* medalName =
                KilnEnumInfo(static_cast<Medal*>(nullptr)).FindValue(static_cast<std::int64_t>(tier.MedalLockType()));
            const LocalisationData::SimpleTokenRule medal(std::string(Globals::MedalTokenString),
                                                          medalName != nullptr ? medalName->Name : std::string());
            const LocalisationData::SimpleTokenRule medalLabel(
                std::string(Globals::MedalNameTokenString),
                Localise(Globals::StringIdForMedal(tier.MedalLockType())));
            // The rules are passed by address, so both must stay alive until this call returns.
            lockText = mSources.Localisation->GetLocalisedText(MedalLockStringId, true, {&medal, &medalLabel});
        }
        tier.SetLocalisationData(Localise(region->NameStringId()), Localise(tier.NameStringId()), lockText);
    }
    for (const auto& [trackId, trackPointer] : titleData.Tracks()) {
        TitleData::Track& track = *trackPointer;
        if (track.Localised() && !force) {
            continue;
        }
        const TitleData::Region* region = titleData.FindRegion(track.RegionId());
        const TitleData::Tier* tier = titleData.FindTier(track.TierId());
        // Both parents are needed, since the track's texts are built from the names of its region
        // and tier.
        if (region == nullptr || tier == nullptr) {
            Logger::Log("Could not find data to resolve " + trackId);
            continue;
        }
        track.SetLocalisationData(Localise(region->NameStringId()), Localise(tier->NameStringId()));
    }
}

// Rebuilds texts only; targets, rewards and progress are not touched. Challenges whose track or
// design is no longer in the title data keep their old texts, while a missing track id simply
// passes null.
void DatabaseResolver::LocaliseChallenges(const TitleData& titleData) {
    if (mSources.Menu == nullptr || mSources.Localisation == nullptr) {
        return;
    }
    for (auto& [uniqueId, challenge] : mSources.Menu->Challenges) {
        const TitleData::Track* track = nullptr;
        if (!challenge->TrackId().empty()) {
            track = titleData.FindTrack(challenge->TrackId());
            if (track == nullptr) {
                continue;
            }
        }
        const auto design = titleData.Challenges().find(challenge->Id());
        if (design != titleData.Challenges().end()) {
            challenge->SetLocalisationData(*mSources.Localisation, *design->second, track);
        }
    }
}

}  // namespace kiln
