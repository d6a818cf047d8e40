/*
 * Turns a finished run into server requests and follows them to a final status. SetUp takes the
 * run from the active session, decides what to send and starts ClaimRoutine, which checks the
 * heartbeat, waits for pending writes, sends the time and the challenges side by side and then
 * refreshes the player data. The answers meet in mResult, which the routine polls and Retry uses
 * to choose where to resume. A changed mGeneration or an expired mAlive makes waiting routines and
 * late callbacks stop.
 */
#include "screens/postrace/ResultClaim.h"

#include "core/session/PlayFabPlayerSession.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/TitleData.h"
#include "race/modes/RaceModeServices.h"
#include "screens/postrace/OwedTrackResults.h"

namespace kiln {

// An expiry equal to the current server time still counts as unexpired.
bool SessionClaimHeartbeat::Expired() const { return mSession.HeartbeatExpireTime() < TitleData::UTCServerTime(); }
engine::Routine SessionClaimHeartbeat::Send() { return mSession.SendHeartbeat(); }
// Reads the latest answer and sends nothing, so an unexpired heartbeat is judged by its earlier
// result.
bool SessionClaimHeartbeat::Valid() const {
    return mSession.LatestHeartbeatResult() == PlayFabPlayerSession::HeartbeatResult::Valid;
}

std::string ToString(ResultClaim::ResultStatus status) {
    switch (status) {
        case ResultClaim::ResultStatus::Pending: return "Pending";
        case ResultClaim::ResultStatus::RefreshPending: return "RefreshPending";
        case ResultClaim::ResultStatus::Failed: return "Failed";
        case ResultClaim::ResultStatus::RefreshFailed: return "RefreshFailed";
        case ResultClaim::ResultStatus::NoResult: return "NoResult";
        case ResultClaim::ResultStatus::Complete: return "Complete";
    }
    return "Unknown";
}

ResultClaim::ResultClaim()
    : RefreshKeys{std::string(Globals::PlayerDataKey_Tracks), std::string(Globals::PlayerDataKey_Rewards),
                  std::string(Globals::PlayerDataKey_Challenges), std::string(Globals::PlayerDataKey_Currency)} {}

ResultClaim::~ResultClaim() { *mAlive = false; }

// A stored time of -1 means there is none yet. With a qualifying time of 60000 and a stored time
// of 52000, a finish of 51500 is sent, while 52000 is not, because a tie is no improvement. With
// nothing stored, 60000 itself is enough.
bool ResultClaim::ShouldSubmitTime(RaceType raceType, const std::string& trackId, std::int32_t finishTime,
                                   std::int32_t qualifyingTime, std::int32_t storedTime) {
    if (raceType != RaceType::Campaign || trackId.empty()) return false;
    return finishTime > 0 && finishTime <= qualifyingTime && (storedTime == -1 || finishTime < storedTime);
}

bool ResultClaim::SetUp() {
    // Raised before anything is reset, so answers still on their way from the previous claim can't
    // write into the new one.
    ++mGeneration;
    mSubmitTrackResult.reset();
    mClaimChallengesResult.reset();
    mChallengeClaimIds.clear();
    mSyncChallenges = false;
    mSyncTrackTime = false;
    mHasRewardsToShow = false;
    mTrackId.clear();
    mFinishTime = -1;
    mRaceType = RaceType::Campaign;
    MenuState* menu = Services.Menu;
    PlayerData* player = Services.Player;
    const TitleData* title = Services.Title;
    if (menu == nullptr || player == nullptr || title == nullptr) {
        SetResult(ResultStatus::NoResult);
        return false;
    }
    if (menu->ActiveRaceSession) {
        mTrackId = menu->ActiveRaceSession->TrackId;
        mRaceType = menu->ActiveRaceSession->RaceType;
        mFinishTime = menu->ActiveRaceSession->LastFinishTime;
    }
    MenuState::UnseenRewardState& unseen = menu->UnseenRewards;
    // Taken before the claim is started, so the snapshot is made from the player data as it stood
    // before this claim's refresh.
    unseen.TakeRewardSnapshot(*title, *player, Services.Customisation, mTrackId, mFinishTime);

    for (const auto& [key, challenge] : menu->Challenges) {
        // Skips challenges already claimed or still below target; reaching the target exactly is
        // enough. The ids go both to the request and to the unseen rewards, so the screen shows
        // what is being claimed.
        if (!challenge || challenge->Claimed() || challenge->CurrentState().CurrentValue < challenge->TargetValue()) {
            continue;
        }
        mChallengeClaimIds.push_back(key);
        unseen.UnseenChallengeIds.push_back(key);
        unseen.UnseenChallengeRewards.push_back(challenge->Reward());
    }
    mSyncChallenges = !mChallengeClaimIds.empty();

    const TitleData::Track* track = mTrackId.empty() ? nullptr : title->FindTrack(mTrackId);
    if (track != nullptr) {
        // A track missing from the title data has no qualifying time, so mSyncTrackTime stays
        // false and its time isn't sent.
        mSyncTrackTime = ShouldSubmitTime(mRaceType, mTrackId, mFinishTime, track->QualifyingTime(),
                                          player->GetTrackFinishTime(mTrackId));
    }

    if (mRaceType == RaceType::Campaign && !mTrackId.empty() && Services.TutorialSteps != nullptr) {
        ITutorialSteps& steps = *Services.TutorialSteps;
        // Needs a time that is going to be submitted and that meets the bronze time; an equal time
        // passes.
        if (!steps.IsComplete(PlayerData::Tutorials::League_Introduction) && mSyncTrackTime && track != nullptr &&
            !track->MedalTimes().empty() && mFinishTime <= track->MedalTimes()[static_cast<std::size_t>(Medal::Bronze)]) {
            steps.Complete(PlayerData::Tutorials::League_Introduction, {});
        }
        if (mSyncChallenges && !steps.IsComplete(PlayerData::Tutorials::Challenges_Unlocked)) {
            int open = 0;
            for (const auto& [key, challenge] : menu->Challenges) {
                // Counts challenges on this one track that are still below target. The step
                // completes only when none are left, so a single unfinished one holds it back even
                // while others are being claimed.
                if (challenge && challenge->CurrentValue() < challenge->TargetValue() &&
                    challenge->CurrentState().TrackId == Globals::USA_Easy_02) {
                    ++open;
                }
            }
            if (open == 0) steps.Complete(PlayerData::Tutorials::Challenges_Unlocked, {});
        }
    }

    // Read after the loop above, so the challenge rewards just added are included.
    mHasRewardsToShow = unseen.AnyUnseenRewards();

    if (mSyncTrackTime && Services.Owed != nullptr) {
        // Written before anything is sent: a kill from here on loses no result.
        Services.Owed->Add({mTrackId, mFinishTime, Services.DeviceId});
    }
    if (mSyncChallenges || mSyncTrackTime) {
        // Must be set before the routine starts, because the routine waits and moves on to the
        // refresh only while the status is Pending.
        SetResult(ResultStatus::Pending);
        StartClaim();
        return true;
    }
    SetResult(ResultStatus::NoResult);
    return false;
}

void ResultClaim::StartClaim() {
    if (StartRoutine) StartRoutine(ClaimRoutine());
}

engine::Routine ResultClaim::ClaimRoutine() {
    // Copies kept in the routine's own frame. After each wait, alive is tested first, so
    // mGeneration isn't read from a destroyed claim.
    const std::uint64_t generation = mGeneration;
    std::weak_ptr<bool> alive = mAlive;
    if (IClaimHeartbeat* heartbeat = Services.Heartbeat) {
        if (heartbeat->Expired()) co_await heartbeat->Send();
        if (alive.expired() || generation != mGeneration) co_return;
        if (!heartbeat->Valid()) {
            OnFailed();
            co_return;
        }
    }
    // Holds the claim back, frame by frame, until the pending write is done.
    while (Services.PendingPlayerDataWrite && Services.PendingPlayerDataWrite()) {
        co_await engine::WaitForNextFrame{};
        if (alive.expired() || generation != mGeneration) co_return;
    }
    IResultBackEnd* backEnd = Services.BackEnd;
    if (backEnd == nullptr) {
        OnFailed();
        co_return;
    }
    auto live = [alive, generation, this] { return !alive.expired() && generation == mGeneration; };
    // On a retry, a time the server has already accepted is not sent again; the same goes for the
    // challenges below.
    if (!mSubmitTrackResult && mSyncTrackTime) {
        backEnd->SubmitTrackResult(mTrackId, mFinishTime, Services.DeviceId,
                                   [this, live](std::optional<PlayerData::RetryResult> result) {
                                       if (live()) OnSubmitComplete(std::move(result));
                                   });
    }
    if (!(mClaimChallengesResult && *mClaimChallengesResult) && mSyncChallenges) {
        backEnd->EvaluateChallenges(mChallengeClaimIds, [this, live](bool success) {
            if (live()) OnEvaluateComplete(success);
        });
    }
    auto outstanding = [this] {
        return (mSyncChallenges && !(mClaimChallengesResult && *mClaimChallengesResult)) ||
               (mSyncTrackTime && !mSubmitTrackResult);
    };
    // Ends when both needed answers are in or when one handler has set Failed. If the time is
    // accepted but the challenges fail, the loop stops, no refresh is sent, and a retry sends the
    // challenges alone.
    while (mResult == ResultStatus::Pending && outstanding()) {
        co_await engine::WaitForNextFrame{};
        if (!live()) co_return;
    }
    if (mResult == ResultStatus::Pending) {
        SetResult(ResultStatus::RefreshPending);
        SendRefresh();
    }
}

void ResultClaim::SendRefresh() {
    // Without a back end this ends as a failed refresh, so the status doesn't hang at
    // RefreshPending.
    if (Services.BackEnd == nullptr) {
        OnRefreshComplete(false);
        return;
    }
    const std::uint64_t generation = mGeneration;
    std::weak_ptr<bool> alive = mAlive;
    Services.BackEnd->Refresh(RefreshKeys, [this, alive, generation](bool success) {
        if (!alive.expired() && generation == mGeneration) OnRefreshComplete(success);
    });
}

void ResultClaim::OnSubmitComplete(std::optional<PlayerData::RetryResult> result) {
    // No answer and an answer that asks for a retry are treated alike: the claim fails and the
    // owed record stays in place.
    if (!result || result->Retry) {
        OnFailed();
        return;
    }
    mSubmitTrackResult = *result;
    // The record is dropped only once the time is accepted, matched by the track and time it was
    // added with.
    if (Services.Owed != nullptr) Services.Owed->Remove(mTrackId, mFinishTime);
}

void ResultClaim::OnEvaluateComplete(bool success) {
    if (!success) {
        OnFailed();
        return;
    }
    mClaimChallengesResult = true;
}

void ResultClaim::OnFailed() { SetResult(ResultStatus::Failed); }

void ResultClaim::OnRefreshComplete(bool success) {
    SetResult(success ? ResultStatus::Complete : ResultStatus::RefreshFailed);
}

void ResultClaim::SetResult(ResultStatus status) {
    // Stored before the callback, so a listener that reads Result() sees the new status.
    mResult = status;
    if (OnResultChanged) OnResultChanged();
}

// A failed claim runs the routine again from the heartbeat check, while a failed refresh repeats
// only the refresh, since the requests were already accepted. In other states the call does
// nothing, so a second press while Pending starts no second routine. The generation is unchanged,
// which keeps the answers already received.
void ResultClaim::Retry() {
    switch (mResult) {
        case ResultStatus::Failed:
            SetResult(ResultStatus::Pending);
            StartClaim();
            break;
        case ResultStatus::RefreshFailed:
            SetResult(ResultStatus::RefreshPending);
            SendRefresh();
            break;
        default:
            break;
    }
}

}  // namespace kiln
