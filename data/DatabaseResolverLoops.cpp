// The resolver's five background routines: player-data writes and refreshes,
// the customisation sync, the challenge checks and the daily-race watcher.

#include "core/log/Logger.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/TitleData.h"

#include <algorithm>

namespace kiln {

// Adds the names to the shared queue, then makes sure the routine runs. If it already does, the
// names wait for its next pass, so two writes never overlap. Duplicates are kept.
void DatabaseResolver::QueueSilentPlayerDataWrite(const std::vector<std::string>& playerDataWriteKeys) {
    mQueuedPlayerDataWriteBindings.insert(mQueuedPlayerDataWriteBindings.end(), playerDataWriteKeys.begin(),
                                          playerDataWriteKeys.end());
    QueueSilentPlayerDataWrite();
}

// Starts the routine only when none is running. With an empty queue, the new routine ends at its
// first loop test without writing.
void DatabaseResolver::QueueSilentPlayerDataWrite() {
    if (!mPlayerDataWriteRoutine.IsRunning()) {
        mPlayerDataWriteRoutine = Start(PlayerDataWriteRoutine());
    }
}

// Works as the write queue does, with its own queue and routine, so a refresh and a write may be
// under way at once.
void DatabaseResolver::QueuePlayerDataRefresh(const std::vector<std::string>& playerDataKeys) {
    mQueuedPlayerDataRefreshBindings.insert(mQueuedPlayerDataRefreshBindings.end(), playerDataKeys.begin(),
                                            playerDataKeys.end());
    if (!mPlayerDataRefreshRoutine.IsRunning()) {
        mPlayerDataRefreshRoutine = Start(PlayerDataRefreshRoutine());
    }
}

void DatabaseResolver::QueuePlayerDataRefresh(const std::string& playerDataKey) {
    QueuePlayerDataRefresh(std::vector<std::string>{playerDataKey});
}

// A flag stands in for a queue here: several calls during one sync lead to a single further pass.
void DatabaseResolver::SyncVisualCustomisationState() {
    mVisualCustomisationStateDirty = true;
    if (!mVisualCustomisationRoutine.IsRunning()) {
        mVisualCustomisationRoutine = Start(VisualCustomisationSyncRoutine());
    }
}

namespace {

// Names that have failed `attempts` passes in a row are dropped once they
// reach the limit; names queued meanwhile start their own count.
void Requeue(std::vector<std::string>& queue, const std::vector<std::string>& failed, std::int32_t attempts,
             std::int32_t maximum, const char* what) {
    // The caller counts the attempts. With a limit of 5, failures 1 to 4 put the names back and
    // the fifth logs them and drops them.
    if (attempts >= maximum) {
        std::string names;
        for (const std::string& name : failed) {
            names += (names.empty() ? "" : ", ") + name;
        }
        Logger::LogError(std::string("Background player data ") + what + " of " + names + " failed " +
                         std::to_string(attempts) + " times; giving up.");
        return;
    }
    // Failed names go behind those queued during the attempt, and the next pass sends both as one
    // batch.
    queue.insert(queue.end(), failed.begin(), failed.end());
}

}  // namespace

// Each pass takes the whole queue as one batch, waits for the answer, puts the names back on
// failure and then pauses. The routine ends when the queue is empty after a pause.
engine::Routine DatabaseResolver::PlayerDataWriteRoutine() {
    std::int32_t failures = 0;
    while (!mQueuedPlayerDataWriteBindings.empty()) {
        // Read again on each pass, since the player data may be replaced during the waits. Without
        // it the queued names are dropped and the routine ends.
        PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr;
        if (playerData == nullptr) {
            mQueuedPlayerDataWriteBindings.clear();
            break;
        }
        mPendingPlayerDataWriteBindings.insert(mPendingPlayerDataWriteBindings.end(),
                                               mQueuedPlayerDataWriteBindings.begin(),
                                               mQueuedPlayerDataWriteBindings.end());
        // Emptied before the write starts, so names that arrive during the wait gather for the
        // next pass and don't mix with this batch.
        mQueuedPlayerDataWriteBindings.clear();
        // Both flags are set before the call: an answer given within Write itself would otherwise
        // be overwritten and the loop below would never end.
        mPlayerDataWriteSuccess = false;
        mPlayerDataWritePending = true;
        playerData->Write(mPendingPlayerDataWriteBindings, mWriteDone);
        while (mPlayerDataWritePending) {
            co_await engine::WaitForNextFrame{};
        }
        if (mPlayerDataWriteSuccess) {
            failures = 0;
        } else {
            ++failures;
            Requeue(mQueuedPlayerDataWriteBindings, mPendingPlayerDataWriteBindings, failures,
                    PlayerDataMaximumAttempts, "write");
        }
        // Cleared only after Requeue has read it; left filled, this batch would be sent again with
        // the next.
        mPendingPlayerDataWriteBindings.clear();
        // The pause follows successes too, so names queued during it go out together.
        // PendingPlayerDataWrite stays true until it is over.
        co_await engine::WaitForSeconds{PlayerDataWriteRetryWaitSeconds};
    }
}

// The same cycle as the write routine, with its own flags, count and pause. The challenge routine
// waits for this one to finish, so its length also delays that loop.
engine::Routine DatabaseResolver::PlayerDataRefreshRoutine() {
    std::int32_t failures = 0;
    while (!mQueuedPlayerDataRefreshBindings.empty()) {
        PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr;
        if (playerData == nullptr) {
            mQueuedPlayerDataRefreshBindings.clear();
            break;
        }
        mPendingPlayerDataRefreshBindings.insert(mPendingPlayerDataRefreshBindings.end(),
                                                 mQueuedPlayerDataRefreshBindings.begin(),
                                                 mQueuedPlayerDataRefreshBindings.end());
        // Names queued while the refresh is under way land in the emptied queue and keep the loop
        // going for another pass.
        mQueuedPlayerDataRefreshBindings.clear();
        mPlayerDataRefreshSuccess = false;
        mPlayerDataRefreshPending = true;
        playerData->Refresh(mPendingPlayerDataRefreshBindings, mRefreshDone);
        while (mPlayerDataRefreshPending) {
            co_await engine::WaitForNextFrame{};
        }
        if (mPlayerDataRefreshSuccess) {
            failures = 0;
        } else {
            // The count covers passes in a row, not single names; a success sets it back to 0.
            ++failures;
            Requeue(mQueuedPlayerDataRefreshBindings, mPendingPlayerDataRefreshBindings, failures,
                    PlayerDataMaximumAttempts, "refresh");
        }
        mPendingPlayerDataRefreshBindings.clear();
        co_await engine::WaitForSeconds{PlayerDataRefreshRetryWaitSeconds};
    }
}

engine::Routine DatabaseResolver::VisualCustomisationSyncRoutine() {
    PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr;
    while (playerData != nullptr && mVisualCustomisationStateDirty) {
        // Cleared before the call, so a change made while the sync is running sets it again and
        // brings another pass.
        mVisualCustomisationStateDirty = false;
        mSyncVisualCustomisationPending = true;
        mSyncVisualCustomisationResult.reset();
        playerData->SyncVisualCustomisation(mSyncDone);
        while (mSyncVisualCustomisationPending) {
            co_await engine::WaitForNextFrame{};
        }
        // A missing result is treated like one that asks for a retry: the state is marked dirty
        // again and tried after the pause. Any other result ends the loop unless a new change came
        // in.
        if (!mSyncVisualCustomisationResult || mSyncVisualCustomisationResult->Retry) {
            mVisualCustomisationStateDirty = true;
            co_await engine::WaitForSeconds{VisualCustomisationSyncRetryWaitSeconds};
        }
    }
}

// Runs until stopped. A pass either evaluates the challenges and pauses briefly, or finds them
// current and sleeps until the next check.
engine::Routine DatabaseResolver::ChallengeEvaluationRoutine() {
    for (;;) {
        mResolveChallengesImmediately = false;
        const TitleData* titleData = mSources.Title ? mSources.Title() : nullptr;
        PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr;
        // The frame wait is needed: without it, this endless loop would spin and never hand
        // control back while data is missing.
        if (titleData == nullptr || playerData == nullptr) {
            co_await engine::WaitForNextFrame{};
            continue;
        }
        const auto& collection = playerData->Challenges();
        const std::int32_t wantedVersion = titleData->Parameters() ? titleData->Parameters()->ChallengesVersion : 0;
        // Current means a collection with reward sets, not due for refresh and of the version the
        // title data asks for, which is 0 when there are no parameters.
        const bool current = collection && !collection->RewardSets.empty() && !collection->NeedsRefresh() &&
                             collection->Version == wantedVersion;
        if (!current) {
            mEvaluateChallengesSuccess = false;
            mEvaluateChallengesPending = true;
            playerData->EvaluateChallenges(std::nullopt, mEvaluationDone);
            while (mEvaluateChallengesPending) {
                co_await engine::WaitForNextFrame{};
            }
            // Success resets the pause to the minimum and each failure adds the minimum again, up
            // to the maximum. With 2 and 30, failures in a row from 2 give 4, 6, 8 and so on up to
            // 30.
            mChallengesRateLimitSeconds =
                mEvaluateChallengesSuccess
                    ? FunctionsRateLimitSecondsMin
                    : std::min(mChallengesRateLimitSeconds + FunctionsRateLimitSecondsMin, FunctionsRateLimitSecondsMax);
            // Fixed before the refresh below, so the time the refresh takes counts towards the
            // pause.
            const engine::DateTime pauseEnd =
                TitleData::UTCServerTime() + engine::TimeSpan::FromSeconds(mChallengesRateLimitSeconds);
            if (mEvaluateChallengesSuccess) {
                // The next pass judges the collection afresh, so the refresh has to finish first.
                // The wait covers the whole refresh routine, including names queued by others and
                // its closing pause.
                QueuePlayerDataRefresh(std::string(Globals::PlayerDataKey_Challenges));
                while (PendingPlayerDataRefresh()) {
                    co_await engine::WaitForNextFrame{};
                }
            }
            while (TitleData::UTCServerTime() < pauseEnd && !mResolveChallengesImmediately) {
                co_await engine::WaitForNextFrame{};
            }
            continue;
        }
        // Both player data pointers may change meanwhile: read again each time.
        const PlayerData* now = mSources.Player ? mSources.Player() : nullptr;
        double untilReset = 0.0;
        if (now != nullptr && now->Challenges()) {
            untilReset = now->Challenges()->TimeUntilReset().TotalSeconds();
        }
        // Sleeps until the reset or for the update rate, whichever is shorter: with a rate of 300,
        // a reset in 120 seconds gives 120 and one in 1000 gives 300. Setting
        // mResolveChallengesImmediately cuts the sleep short.
        const engine::DateTime nextCheck =
            TitleData::UTCServerTime() +
            engine::TimeSpan::FromSeconds(std::min(untilReset, static_cast<double>(ChallengesUpdateRateSeconds)));
        while (TitleData::UTCServerTime() < nextCheck && !mResolveChallengesImmediately) {
            co_await engine::WaitForNextFrame{};
        }
    }
}

// Polls the current race and queues a refresh of the player's details when its track changes.
// While no race is current the last track is kept, so the same track coming back isn't a change.
engine::Routine DatabaseResolver::LimitedSeriesWatcherRoutine() {
    std::string lastTrackId;
    for (;;) {
        const TitleData* titleData = mSources.Title ? mSources.Title() : nullptr;
        const TitleData::DailyRaceScheduleItem* current =
            titleData != nullptr ? titleData->CurrentDailyRaceScheduleItem() : nullptr;
        if (current != nullptr && current->TrackId() != lastTrackId) {
            // The first track seen is only remembered, since there is no earlier one to have
            // changed from.
            const bool firstSighting = lastTrackId.empty();
            lastTrackId = current->TrackId();
            if (!firstSighting) {
                QueuePlayerDataRefresh(std::string(Globals::PlayerDataKey_Details));
            }
        }
        // The interval counts frames, not time: 90 frames last 1.5 seconds at 60 frames per second
        // and 3 seconds at 30.
        for (std::int32_t frame = 0; frame < LimitedSeriesWatcherPollIntervalFrames; ++frame) {
            co_await engine::WaitForNextFrame{};
        }
    }
}

}  // namespace kiln
