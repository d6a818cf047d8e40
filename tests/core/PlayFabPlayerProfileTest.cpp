// The player profile against the local service: one combined read shared by
// waiting callers, the display-name rules, tags, login identities, and
// answers that come after a log-out.

#include "core/profile/PlayFabPlayerProfile.h"

#include "PlayerServicesFixture.h"

#include <gtest/gtest.h>

namespace kiln::testing {
namespace {

using NameError = PlayFabPlayerProfile::ProfileNameError;

// Refreshes wait for the connection's pass, while name and email changes are answered without one;
// the helpers follow that difference. Profile is held by pointer so that a test can destroy it
// while a read is out.
class PlayerProfileTest : public PlayerServicesTest {
protected:
    PlayerProfileTest() {
        Profile = std::make_unique<PlayFabPlayerProfile>(Client, Connection);
        Profile->_profileConstraints.ShowDisplayName = true;
        Profile->_profileConstraints.ShowTags = true;
        Profile->Initialize();
    }

    bool RefreshNow() {
        // The optional tells no answer yet from a refresh that failed. If none comes, the
        // expectation has already failed the test and false is returned.
        std::optional<bool> outcome;
        Profile->Refresh([&outcome](bool success) { outcome = success; });
        Pass();
        EXPECT_TRUE(Until([&] { return outcome.has_value(); }));
        return outcome.value_or(false);
    }

    struct NameOutcome {
        // Error stays empty until the callback runs; success is NameError::None, not an empty
        // value. PlayFabError is filled when the service or a simulated failure refused the
        // change, and stays empty for a name that breaks the rules.
        std::optional<NameError> Error;
        std::optional<backend::PlayFabError> PlayFabError;
    };
    // Starts a change; the callback's answer lands in the outcome.
    PlayFabPlayerProfile::SetDisplayNameCallback Into(NameOutcome& outcome) {
        return [&outcome](NameError error, const std::optional<backend::PlayFabError>& playFabError) {
            outcome.Error = error;
            outcome.PlayFabError = playFabError;
        };
    }
    NameOutcome SetNameAndWait(const std::string& name) {
        NameOutcome outcome;
        Profile->SetDisplayName(name, Into(outcome));
        EXPECT_TRUE(Until([&] { return outcome.Error.has_value(); }));
        return outcome;
    }

    std::unique_ptr<PlayFabPlayerProfile> Profile;
};

TEST_F(PlayerProfileTest, CallersWaitingForOneRefreshShareOneCombinedRead) {
    std::vector<std::string> heard;
    Profile->Refresh([&heard](bool success) { heard.push_back(std::string("first ") + (success ? "ok" : "failed")); });
    Profile->Refresh([&heard](bool success) { heard.push_back(std::string("second ") + (success ? "ok" : "failed")); });
    Profile->Refresh();  // no callback
    // True from the first call on, before the pass has sent anything.
    EXPECT_TRUE(Profile->Refreshing());
    Pass();
    ASSERT_TRUE(Until([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"first ok", "second ok"}));
    EXPECT_FALSE(Profile->Refreshing());

    const auto calls = Recorder.CallsOf("GetPlayerCombinedInfo");
    ASSERT_EQ(calls.size(), 1u);
    const engine::Json& parameters = calls[0].Body.at("InfoRequestParameters");
    EXPECT_TRUE(parameters.at("GetPlayerProfile").get<bool>());
    EXPECT_TRUE(parameters.at("GetUserAccountInfo").get<bool>());
    EXPECT_TRUE(parameters.at("ProfileConstraints").at("ShowTags").get<bool>());

    ASSERT_TRUE(Profile->IsValid());
    EXPECT_EQ(Profile->Id(), PlayerId);
    // A new account has no display name: the player id stands in.
    EXPECT_EQ(Profile->DisplayName(), PlayerId);
    EXPECT_EQ(Profile->CustomId(), std::optional<std::string>("player-services-test"));
    EXPECT_EQ(Profile->AccountEmail(), std::nullopt);
}

// A failed refresh is a matter for its callers: the callback hears false, but the data from the
// earlier read stays valid. The fault lasts for one request.
TEST_F(PlayerProfileTest, AFailedRefreshKeepsTheLoadedProfileAndReportsFalse) {
    ASSERT_TRUE(RefreshNow());
    backend::InjectedFault fault;
    fault.HttpStatus = 503;
    fault.Times = 1;
    Service.InjectFault("GetPlayerCombinedInfo", fault);
    EXPECT_FALSE(RefreshNow());
    EXPECT_TRUE(Profile->IsValid());
    EXPECT_EQ(Profile->Id(), PlayerId);
}

TEST_F(PlayerProfileTest, ClearForgetsTheProfileAndIgnoresTheReadStillOut) {
    ASSERT_TRUE(RefreshNow());
    bool called = false;
    Profile->Refresh([&called](bool) { called = true; });
    Pass();
    // Proves that the second read is really out before Clear; otherwise the test could pass
    // without any late answer.
    ASSERT_EQ(Recorder.Count("GetPlayerCombinedInfo"), 2);
    // Clear drops the waiting callbacks without calling them, not even with false, and ends
    // Refreshing at once although the request is still under way.
    Profile->Clear();
    EXPECT_FALSE(Profile->IsValid());
    EXPECT_FALSE(Profile->Refreshing());
    Settle();
    // The answer for the logged-out player does not bring the profile back.
    EXPECT_FALSE(called);
    EXPECT_FALSE(Profile->IsValid());

    EXPECT_TRUE(RefreshNow());
    EXPECT_TRUE(Profile->IsValid());
}

// Two reads overlap here. The first is sent, then Clear forgets it, and the second waits for its
// pass while the first is answered. An answer has to be matched to its own refresh, or the new
// caller would get data read before the log-out.
TEST_F(PlayerProfileTest, ARefreshAfterClearIsAnsweredByItsOwnReadOnly) {
    Profile->Refresh();
    Pass();
    Profile->Clear();
    std::vector<std::string> namesHeard;
    Profile->Refresh([&](bool success) {
        EXPECT_TRUE(success);
        namesHeard.push_back(Profile->DisplayName());
    });
    // The read from before Clear comes back first...
    ASSERT_TRUE(Until([&] { return Connection->ActiveRequests().empty(); }));
    EXPECT_TRUE(namesHeard.empty());
    EXPECT_FALSE(Profile->IsValid());
    // ...and only the new read answers the new caller.
    Sql("UPDATE accounts SET display_name = ?2 WHERE player_id = ?1", {PlayerId, "Renamed"});
    Pass();
    ASSERT_TRUE(Until([&] { return !namesHeard.empty(); }));
    Settle();
    EXPECT_EQ(namesHeard, std::vector<std::string>{"Renamed"});
}

TEST_F(PlayerProfileTest, AProfileDestroyedWithAReadOutIsNotTouchedByItsAnswer) {
    bool called = false;
    Profile->Refresh([&called](bool) { called = true; });
    Pass();
    // The callback goes with the profile: the answer comes during the settle, finds no profile and
    // calls nobody.
    Profile.reset();
    Settle();
    EXPECT_FALSE(called);
}

// A name must have 3 to 25 UTF-16 code units. Thus 25 letters pass and 26 fail, 13 smiles fail
// with 13 * 2 = 26, and one letter with one smile passes with 1 + 2 = 3 though it shows only two
// characters. Bytes are not the measure: the smile takes four.
TEST_F(PlayerProfileTest, DisplayNameRulesAreCheckedBeforeAnythingIsSent) {
    ASSERT_TRUE(RefreshNow());
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 code units
    std::string thirteenSmiles;
    for (int i = 0; i < 13; ++i) {
        thirteenSmiles += smile;
    }
    struct Case {
        std::string Name;
        NameError Expected;
    };
    const std::vector<Case> cases = {
        {PlayerId, NameError::NameMatchesExisting},  // the shown name is the id
        {"", NameError::NameValidation},
        {"ab", NameError::NameValidation},
        {std::string(26, 'x'), NameError::NameValidation},
        {thirteenSmiles, NameError::NameValidation},  // 13 characters, 26 code units
        {"abc", NameError::None},
        {std::string(25, 'y'), NameError::None},
        {"a" + smile, NameError::None},  // 3 code units
    };
    int sent = 0;
    for (const Case& c : cases) {
        const NameOutcome outcome = SetNameAndWait(c.Name);
        EXPECT_EQ(outcome.Error, c.Expected) << c.Name;
        EXPECT_FALSE(outcome.PlayFabError.has_value()) << c.Name;
        sent += c.Expected == NameError::None ? 1 : 0;
        EXPECT_EQ(Recorder.Count("UpdateUserTitleDisplayName"), sent) << c.Name;
    }
    const auto calls = Recorder.CallsOf("UpdateUserTitleDisplayName");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Body.at("DisplayName"), "abc");
    // A change does not touch the stored profile until the next refresh.
    EXPECT_EQ(Profile->DisplayName(), PlayerId);
    // The check for an existing name compares with the loaded profile, so only after this refresh
    // does the last name sent, the letter and smile, count as the shown one.
    ASSERT_TRUE(RefreshNow());
    EXPECT_EQ(Profile->DisplayName(), "a" + smile);
    EXPECT_EQ(SetNameAndWait("a" + smile).Error, NameError::NameMatchesExisting);
}

TEST_F(PlayerProfileTest, OneNameChangeAtATime) {
    ASSERT_TRUE(RefreshNow());
    NameOutcome first;
    NameOutcome second;
    // The first change is pending from the call itself. The second is answered inside its own call
    // and is neither queued nor sent, so a caller has to try again once the first is over.
    Profile->SetDisplayName("Speedy", Into(first));
    Profile->SetDisplayName("Zoomer", Into(second));
    EXPECT_EQ(second.Error, NameError::PendingSetName);  // at once
    EXPECT_FALSE(first.Error.has_value());
    ASSERT_TRUE(Until([&] { return first.Error.has_value(); }));
    EXPECT_EQ(first.Error, NameError::None);
    EXPECT_EQ(Recorder.Count("UpdateUserTitleDisplayName"), 1);
    // The pending change is over: the next goes out.
    EXPECT_EQ(SetNameAndWait("Zoomer").Error, NameError::None);
}

TEST_F(PlayerProfileTest, ARefusedNameReportsTheServiceError) {
    ASSERT_TRUE(RefreshNow());
    backend::InjectedFault fault;
    fault.HttpStatus = 400;
    fault.Error = backend::PlayFabErrorCode::ProfaneDisplayName;
    fault.Times = 1;
    Service.InjectFault("UpdateUserTitleDisplayName", fault);
    // NameError::PlayFabError only says that the service refused; the reason is in the second
    // argument of the callback, here the profane name. The pending mark must also be cleared on
    // this path, or each later change would be refused.
    const NameOutcome refused = SetNameAndWait("Rude");
    EXPECT_EQ(refused.Error, NameError::PlayFabError);
    ASSERT_TRUE(refused.PlayFabError.has_value());
    EXPECT_EQ(refused.PlayFabError->Error, backend::PlayFabErrorCode::ProfaneDisplayName);
    EXPECT_TRUE(Logged(engine::LogType::Error, "ProfaneDisplayName - HTTP: Bad Request"));
    // The failed change no longer counts as pending.
    EXPECT_EQ(SetNameAndWait("Polite").Error, NameError::None);
}

TEST_F(PlayerProfileTest, SimulatedFailuresAndAMissingProfileNeverReachTheService) {
    NameOutcome noProfile;
    // Without a loaded profile the change is answered inside the call with NameValidation, the
    // same value as for a bad name, and one exception goes to the log.
    Profile->SetDisplayName("Speedy", Into(noProfile));
    EXPECT_EQ(noProfile.Error, NameError::NameValidation);
    EXPECT_EQ(Log.Count(engine::LogType::Exception), 1);

    ASSERT_TRUE(RefreshNow());
    // Set after the refresh, so that a loaded profile is there and only the simulation stands in
    // the way. The name change and the email change then both fail inside the call, before
    // anything is sent.
    PlayFabErrorHelper::SimulateFailure = true;
    NameOutcome simulated;
    Profile->SetDisplayName("Speedy", Into(simulated));
    EXPECT_EQ(simulated.Error, NameError::PlayFabError);
    ASSERT_TRUE(simulated.PlayFabError.has_value());
    EXPECT_EQ(simulated.PlayFabError->ErrorMessage, "Simulating Failures");

    std::optional<backend::PlayFabError> emailError;
    Profile->AddOrUpdateContactEmail("racer@example.com", nullptr,
                                     [&emailError](const backend::PlayFabError& error) { emailError = error; });
    ASSERT_TRUE(emailError.has_value());
    EXPECT_EQ(emailError->ErrorMessage, "Simulating Failures");
    Settle();
    EXPECT_EQ(Recorder.Count("UpdateUserTitleDisplayName"), 0);
    EXPECT_EQ(Recorder.Count("AddOrUpdateContactEmail"), 0);
}

// Needs no loaded profile and no pass, and starts no refresh of the profile either.
TEST_F(PlayerProfileTest, ContactEmailIsSentDirectly) {
    bool done = false;
    Profile->AddOrUpdateContactEmail(
        "racer@example.com", [&done](const std::shared_ptr<const backend::AddOrUpdateContactEmailResult>&) { done = true; },
        [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
    ASSERT_TRUE(Until([&] { return done; }));
    const auto calls = Recorder.CallsOf("AddOrUpdateContactEmail");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Body.at("EmailAddress"), "racer@example.com");
    EXPECT_EQ(Recorder.Count("GetPlayerCombinedInfo"), 0);
}

// A tag matches when it ends with the asked text. So NameUnderReview is found behind the title
// prefix, while Banned at the start of Banned.title or inside xBannedx is not. The text need not
// be a whole part of the tag: .title matches Banned.title.
TEST_F(PlayerProfileTest, TagsMatchByTheirEnd) {
    backend::PlayerProfileModel profile;
    EXPECT_FALSE(ProfileExtensions::HasTag(profile, "Banned"));  // no tag list
    profile.Tags.emplace();
    for (const char* value : {"title.K1LN.NameUnderReview", "Banned.title", "xBannedx"}) {
        backend::TagModel tag;
        tag.TagValue = value;
        profile.Tags->push_back(tag);
    }
    EXPECT_TRUE(ProfileExtensions::HasTag(profile, "NameUnderReview"));
    EXPECT_TRUE(ProfileExtensions::HasTag(profile, "title.K1LN.NameUnderReview"));
    EXPECT_FALSE(ProfileExtensions::HasTag(profile, "Banned"));  // only at the start or in the middle
    EXPECT_FALSE(ProfileExtensions::HasTag(profile, "K1LN"));
    EXPECT_TRUE(ProfileExtensions::HasTag(profile, ".title"));

    EXPECT_FALSE(Profile->HasTag("NameUnderReview"));  // nothing loaded
    // The row reaches the profile only with the next refresh, which asks for tags because the
    // fixture set ShowTags.
    Sql("INSERT INTO player_tags(player_id, tag) VALUES(?1, ?2)", {PlayerId, "title.K1LN.NameUnderReview"});
    ASSERT_TRUE(RefreshNow());
    EXPECT_TRUE(Profile->HasTag("NameUnderReview"));
    EXPECT_FALSE(Profile->HasTag("Banned"));
}

TEST_F(PlayerProfileTest, LoginIdentities) {
    ASSERT_TRUE(RefreshNow());
    EXPECT_FALSE(Profile->HasLoginIdentity(backend::LoginIdentityProvider::PlayFab));
    EXPECT_FALSE(Profile->HasLoginIdentity(backend::LoginIdentityProvider::Facebook));
    // This account does have a custom id. False means here that the provider is not supported,
    // which only the log line shows, so the answer must not be read as proof that the login is
    // missing.
    EXPECT_FALSE(Profile->HasLoginIdentity(backend::LoginIdentityProvider::Custom));
    EXPECT_TRUE(Logged(engine::LogType::Error, "No support yet added for Provider: Custom"));

    backend::AddUsernamePasswordRequest add;
    add.Email = "racer@example.com";
    add.Password = "correct horse battery";
    add.Username = "racer";
    bool added = false;
    // The user name is added through the client, not the profile, so the PlayFab identity and the
    // email appear only after another refresh.
    Client.AddUsernamePassword(
        add, [&added](const std::shared_ptr<const backend::AddUsernamePasswordResult>&) { added = true; },
        [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
    ASSERT_TRUE(Until([&] { return added; }));
    ASSERT_TRUE(RefreshNow());
    EXPECT_TRUE(Profile->HasLoginIdentity(backend::LoginIdentityProvider::PlayFab));
    EXPECT_EQ(Profile->AccountEmail(), std::optional<std::string>("racer@example.com"));
}

}  // namespace
}  // namespace kiln::testing
