// The back end goes away in the middle of a session and comes back: the
// session goes on where it was, the race result is taken once and the
// player's figures are those of a session without the outage.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/PlayFabInProcessTransport.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

// From the first result submission on, the next CallsDown calls get no
// answer and never reach the service, as with a stopped service.
class OutageEndpoint final : public backend::IPlayFabEndpoint {
public:
    OutageEndpoint(backend::IPlayFabEndpoint& next, int callsDown) : mNext(next), mCallsDown(callsDown) {}
    void HandleCall(const backend::PlayFabCall& call, Reply reply) override {
        const bool submission = call.Body.find("\"SubmitTrackResult\"") != std::string::npos;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (submission) mOutageStarted = true;
            if (mOutageStarted && mCallsDown > 0) {
                --mCallsDown;
                ++mRefused;
                reply(std::nullopt);
                return;
            }
            if (submission) ++mSubmissionsReached;
        }
        mNext.HandleCall(call, std::move(reply));
    }
    int SubmissionsReached() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSubmissionsReached;
    }
    int Refused() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRefused;
    }

private:
    backend::IPlayFabEndpoint& mNext;
    std::mutex mMutex;
    int mCallsDown;
    bool mOutageStarted = false;
    int mSubmissionsReached = 0;
    int mRefused = 0;
};

constexpr const char* RaceWithARetriedClaim =
    "GameModeSelect CampaignButton\n"
    "RegionSelect Region0Tier0\n"
    "TrackSelect Track0\n"
    "CampaignTrackInfo RaceButton\n"
    "PreRace RaceButton\n"
    "ResultsDisplay ContinueButton\n"
    // The first claim meets the stopped service; the second finds it back.
    "RewardSummary ClaimButton\n"
    "RewardSummary ClaimButton\n"
    "ProgressionLine EndSessionButton\n"
    "TrackSelect Home\n"
    "GameModeSelect Back\n";

struct Session {
    MenuLaunch Launch;
    int SubmissionsReached = 0;
    int Refused = 0;
};

Session Play(const std::filesystem::path& folder, const std::string& script, int callsDown) {
    std::optional<OutageEndpoint> outage;
    MenuLaunchSettings settings;
    settings.Between = [&](backend::IPlayFabEndpoint& service) -> backend::IPlayFabEndpoint& {
        outage.emplace(service, callsDown);
        return *outage;
    };
    Session session;
    session.Launch = LaunchMenu(folder, script, settings);
    session.SubmissionsReached = outage->SubmissionsReached();
    session.Refused = outage->Refused();
    return session;
}

std::string BackToMenuLine(const MenuLaunch& launch) {
    const std::size_t at = FindLine(launch.Lines, "race: back to the menu: ");
    return at == std::string::npos ? std::string() : launch.Lines[at];
}

TEST(SessionOutageTest, TheSessionGoesOnWhenTheBackEndComesBackAndTheResultIsTakenOnce) {
    // The same session without an outage, for the figures it must end on.
    engine::TemporaryFolder calmFolder;
    ASSERT_TRUE(LaunchMenu(calmFolder.Path(), NewPlayerScript).Passed);
    const Session calm = Play(calmFolder.Path(),
                              "GameModeSelect CampaignButton\nRegionSelect Region0Tier0\nTrackSelect Track0\n"
                              "CampaignTrackInfo RaceButton\nPreRace RaceButton\nResultsDisplay ContinueButton\n"
                              "RewardSummary ClaimButton\nProgressionLine EndSessionButton\nTrackSelect Home\nGameModeSelect Back\n",
                              0);
    ASSERT_TRUE(calm.Launch.Passed) << calm.Launch.Failure;
    const std::string expected = BackToMenuLine(calm.Launch);
    ASSERT_NE(expected.find("result Complete"), std::string::npos) << expected;

    engine::TemporaryFolder folder;
    ASSERT_TRUE(LaunchMenu(folder.Path(), NewPlayerScript).Passed);
    // Down for the submission sent after the race and the one of the first claim.
    const Session stormy = Play(folder.Path(), RaceWithARetriedClaim, 2);
    const std::string shown = ::testing::PrintToString(stormy.Launch.Lines);
    ASSERT_TRUE(stormy.Launch.Passed) << stormy.Launch.Failure << "\n" << shown;
    EXPECT_EQ(stormy.Refused, 2);
    EXPECT_EQ(stormy.SubmissionsReached, 1) << shown;
    EXPECT_EQ(BackToMenuLine(stormy.Launch), expected) << shown;

    // Nothing is owed on the next start, and nothing is sent again.
    const Session next = Play(folder.Path(), "TrackSelect? Home\nGameModeSelect Back\n", 0);
    ASSERT_TRUE(next.Launch.Passed) << next.Launch.Failure;
    EXPECT_EQ(next.SubmissionsReached, 0) << ::testing::PrintToString(next.Launch.Lines);
}

}  // namespace
}  // namespace kiln::test
