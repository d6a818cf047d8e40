#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "data/PlayerData.h"
#include "engine/routines/Routine.h"

namespace kiln {

class ITutorialSteps;
class MenuState;
class OwedTrackResults;
class PlayFabPlayerSession;
class TitleData;
class VehicleCustomisationData;

// The server side of a claim: the two game functions and the refresh.
class IResultBackEnd {
public:
    virtual ~IResultBackEnd() = default;
    virtual void SubmitTrackResult(const std::string& trackId, std::int32_t finishTime, const std::string& deviceId,
                                   PlayerData::RetryCallback onComplete) = 0;
    virtual void EvaluateChallenges(const std::vector<std::string>& ids, std::function<void(bool)> onComplete) = 0;
    virtual void Refresh(const std::vector<std::string>& keys, std::function<void(bool)> onComplete) = 0;
};

// The player data's own functions.
class PlayerDataResultBackEnd final : public IResultBackEnd {
public:
    explicit PlayerDataResultBackEnd(PlayerData& playerData) : mPlayerData(playerData) {}
    void SubmitTrackResult(const std::string& trackId, std::int32_t finishTime, const std::string& deviceId,
                           PlayerData::RetryCallback onComplete) override {
        mPlayerData.SubmitTrackResult(trackId, finishTime, deviceId, std::move(onComplete));
    }
    void EvaluateChallenges(const std::vector<std::string>& ids, std::function<void(bool)> onComplete) override {
        mPlayerData.EvaluateChallenges(ids, std::move(onComplete));
    }
    void Refresh(const std::vector<std::string>& keys, std::function<void(bool)> onComplete) override {
        mPlayerData.Refresh(keys, std::move(onComplete));
    }

private:
    PlayerData& mPlayerData;
};

// The session's heartbeat as the claim reads it.
class IClaimHeartbeat {
public:
    virtual ~IClaimHeartbeat() = default;
    virtual bool Expired() const = 0;
    virtual engine::Routine Send() = 0;
    virtual bool Valid() const = 0;
};

// Over the signed-in session, its expiry read on the server clock.
class SessionClaimHeartbeat final : public IClaimHeartbeat {
public:
    explicit SessionClaimHeartbeat(PlayFabPlayerSession& session) : mSession(session) {}
    bool Expired() const override;
    engine::Routine Send() override;
    bool Valid() const override;

private:
    PlayFabPlayerSession& mSession;
};

// What the claim works on; set by whoever places the post-race screens.
struct ClaimServices {
    PlayerData* Player = nullptr;
    TitleData* Title = nullptr;
    MenuState* Menu = nullptr;
    const VehicleCustomisationData* Customisation = nullptr;  // optional
    IResultBackEnd* BackEnd = nullptr;
    IClaimHeartbeat* Heartbeat = nullptr;  // none: the session is taken as valid
    ITutorialSteps* TutorialSteps = nullptr;  // optional
    OwedTrackResults* Owed = nullptr;  // optional: the device's record of unaccepted times
    std::function<bool()> PendingPlayerDataWrite;  // optional: the resolver's background write
    std::string DeviceId;
};

// The step that makes a finished run count: which time and which completed
// challenges must be sent, the sending, the refresh after it, the result
// status and the retry rules. The run's track and time are taken at set-up,
// so a retry sends what the snapshot shows even after the session restarted.
class ResultClaim {
public:
    enum class ResultStatus : int {
        Pending = 0,
        RefreshPending = 1,
        Failed = 2,
        RefreshFailed = 3,
        NoResult = 4,
        Complete = 5,
    };

    ResultClaim();
    ~ResultClaim();
    ResultClaim(const ResultClaim&) = delete;
    ResultClaim& operator=(const ResultClaim&) = delete;

    ClaimServices Services;
    std::vector<std::string> RefreshKeys;
    std::function<void()> OnResultChanged;
    // Starts the claim routine; a second start replaces the running one.
    std::function<void(engine::Routine)> StartRoutine;

    // The claim set-up; true when something must be sent (the routine started).
    bool SetUp();
    void Retry();

    ResultStatus Result() const { return mResult; }
    bool HasRewardsToShow() const { return mHasRewardsToShow; }
    bool SyncTrackTime() const { return mSyncTrackTime; }
    bool SyncChallenges() const { return mSyncChallenges; }
    const std::vector<std::string>& ChallengeClaimIds() const { return mChallengeClaimIds; }
    const std::string& TrackId() const { return mTrackId; }
    std::int32_t FinishTime() const { return mFinishTime; }
    RaceType SessionRaceType() const { return mRaceType; }

    // The submission rule of a run.
    static bool ShouldSubmitTime(RaceType raceType, const std::string& trackId, std::int32_t finishTime,
                                 std::int32_t qualifyingTime, std::int32_t storedTime);

    // Completion handlers, public for the back end's answers.
    void OnSubmitComplete(std::optional<PlayerData::RetryResult> result);
    void OnEvaluateComplete(bool success);
    void OnRefreshComplete(bool success);

private:
    void SetResult(ResultStatus status);
    void OnFailed();
    void StartClaim();
    void SendRefresh();
    engine::Routine ClaimRoutine();

    ResultStatus mResult = ResultStatus::NoResult;
    bool mHasRewardsToShow = false;
    std::optional<PlayerData::RetryResult> mSubmitTrackResult;
    std::optional<bool> mClaimChallengesResult;
    std::vector<std::string> mChallengeClaimIds;
    bool mSyncChallenges = false;
    bool mSyncTrackTime = false;
    std::string mTrackId;
    std::int32_t mFinishTime = -1;
    RaceType mRaceType = RaceType::Campaign;
    // Answers of an earlier claim are dropped by their generation.
    std::uint64_t mGeneration = 0;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

std::string ToString(ResultClaim::ResultStatus status);

}  // namespace kiln
