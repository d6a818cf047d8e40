/*
 * Stands in for the account backend in tests. A request adds a line to `calls` and, if it takes
 * callbacks, moves them into a slot; nothing is answered until the test invokes that slot. The
 * queries read plain fields which the test sets itself. Requests don't change those fields, so a
 * test that wants a request to show its effect sets the field before giving the answer.
 */
#pragma once

// Account services that record each request and hold its answer until the
// test gives it.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/dialogs/AccountServices.h"

namespace kiln::test {

class FakeAccountServices : public IAccountServices {
public:
    // "Login a@b.c", "Recovery a@b.c", "AddUsernamePassword a@b.c p1", "RefreshProfile",
    // "RefreshPlayerData UserReadOnlyData-Details", "LinkCustomId <id>", "SetDisplayName n",
    // "Moderation true", "ContactEmail a@b.c", "Report p2 DriverName: x", "StoreCustomId <id>",
    // "PreferredAuthenticator 1"
    std::vector<std::string> calls;

    // The answer of the request made last of each kind.
    Done loginSuccess;
    // Login has its own pair of slots, so a login still waiting isn't overwritten by a recovery or
    // contact e-mail request.
    LoginFailed loginFailure;
    Done doneSuccess;  // recovery, add user name, contact e-mail
    // ReportPlayer puts its failure here too, while its success goes to reportSuccess. A report
    // therefore replaces the failure callback of an earlier recovery, but not its success
    // callback.
    Failed doneFailure;
    // ResetCountryCode and RefreshTitleData use this slot as well. When two such requests follow
    // each other, only the second can still be answered.
    Completed completed;  // profile and player-data refreshes, moderation
    PlayFabPlayerProfile::SetDisplayNameCallback nameAnswer;
    // Empty until ReportPlayer has been called, and calling an empty std::function throws, so the
    // request must come first.
    std::function<void(std::int32_t)> reportSuccess;

    // LinkCustomId only records its call; this stays false until the test sets it.
    bool linked = false;
    std::optional<std::string> profileCustomId;
    std::optional<std::string> contactEmail;
    std::string displayName = "Driver";
    std::set<std::string> tags;
    std::set<PlayerData::Tutorials> completedTutorials;
    // Keyed by the whole text, matched exactly. A text without an entry rates as None.
    std::map<std::string, ProfanityData::ProfanityMatch> ratings;

    // Makes an error for a test to pass to a failure callback. Only the code and the HTTP status
    // are filled in.
    static backend::PlayFabError Error(backend::PlayFabErrorCode code, int httpCode = 400) {
        backend::PlayFabError error;
        error.Error = code;
        error.HttpCode = httpCode;
        return error;
    }

    void LoginWithEmail(const std::string& email, const std::string&, Done onSuccess, LoginFailed onFailure) override {
        // The password parameter is unnamed and left out of the line, so a test can't check it
        // through `calls`.
        calls.push_back("Login " + email);
        loginSuccess = std::move(onSuccess);
        loginFailure = std::move(onFailure);
    }
    void SendAccountRecoveryEmail(const std::string& email, Done onSuccess, Failed onFailure) override {
        calls.push_back("Recovery " + email);
        doneSuccess = std::move(onSuccess);
        doneFailure = std::move(onFailure);
    }
    void AddUsernamePassword(const std::string& email, const std::string&, const std::string& username,
                             Done onSuccess, Failed onFailure) override {
        // Logs the e-mail and then the user name, although the password stands between them in the
        // parameters.
        calls.push_back("AddUsernamePassword " + email + " " + username);
        doneSuccess = std::move(onSuccess);
        doneFailure = std::move(onFailure);
    }
    void LinkCustomId(const std::string& customId) override { calls.push_back("LinkCustomId " + customId); }
    std::string PlayerId() const override { return "P1"; }
    void RefreshProfile(Completed onComplete) override {
        calls.push_back("RefreshProfile");
        completed = std::move(onComplete);
    }
    bool HasLoginIdentity() const override { return linked; }
    std::optional<std::string> ProfileCustomId() const override { return profileCustomId; }
    std::string DisplayName() const override { return displayName; }
    // As the profile matches: a tag value ending with the given one.
    bool HasTag(std::string_view tag) const override {
        for (const std::string& value : tags) {
            // The size check comes first because the subtraction is unsigned and would wrap for a
            // tag longer than the value. For the value "title.Beta" and the tag "Beta" it compares
            // 4 characters from position 6, which match. An empty tag matches as soon as there is
            // one value.
            if (value.size() >= tag.size() && value.compare(value.size() - tag.size(), tag.size(), tag) == 0) return true;
        }
        return false;
    }
    void SetDisplayName(const std::string& name, PlayFabPlayerProfile::SetDisplayNameCallback onComplete) override {
        // Records the wish only; DisplayName() goes on returning the old name until the test
        // changes displayName.
        calls.push_back("SetDisplayName " + name);
        nameAnswer = std::move(onComplete);
    }
    void AddOrUpdateContactEmail(const std::string& email, Done onSuccess, Failed onFailure) override {
        calls.push_back("ContactEmail " + email);
        doneSuccess = std::move(onSuccess);
        doneFailure = std::move(onFailure);
    }
    void ReportPlayer(const std::string& reporteeId, const std::string& comment,
                      std::function<void(std::int32_t)> onSuccess, Failed onFailure) override {
        calls.push_back("Report " + reporteeId + " " + comment);
        reportSuccess = std::move(onSuccess);
        doneFailure = std::move(onFailure);
    }
    void RefreshPlayerData(const std::vector<std::string>& keys, Completed onComplete) override {
        std::string line = "RefreshPlayerData";
        // Keys are joined in the order given: {"A", "B"} logs "RefreshPlayerData A B", and an
        // empty list logs the bare name.
        for (const std::string& key : keys) line += " " + key;
        calls.push_back(line);
        completed = std::move(onComplete);
    }
    std::optional<std::string> ContactEmail() const override { return contactEmail; }
    bool HasCompletedTutorial(PlayerData::Tutorials tutorial) const override {
        return completedTutorials.contains(tutorial);
    }
    void UpdateDisplayNameModeration(bool requiresModeration, Completed onComplete) override {
        calls.push_back(std::string("Moderation ") + (requiresModeration ? "true" : "false"));
        completed = std::move(onComplete);
    }
    ProfanityData::ProfanityMatch RateText(std::string_view text) const override {
        // The map is searched by std::string, so the view is copied into one first.
        auto found = ratings.find(std::string(text));
        return found != ratings.end() ? found->second : ProfanityData::ProfanityMatch::None;
    }
    std::optional<std::string> countryCode;
    Standing standing;
    std::int32_t totalTracks = 0;
    std::int32_t boardSize = 0;
    // The answer is optional, so a test can pass std::nullopt as well as a list, and an empty list
    // is a third case.
    std::function<void(const std::optional<std::vector<backend::PlayerLeaderboardEntry>>&)> boardAnswer;

    std::optional<std::string> CountryCode() const override { return countryCode; }
    void ResetCountryCode(Completed onComplete) override {
        // countryCode keeps its value; a test that expects it to be gone clears it before calling
        // `completed`.
        calls.push_back("ResetCountryCode");
        completed = std::move(onComplete);
    }
    void RefreshTitleData(const std::vector<std::string>& keys, Completed onComplete) override {
        std::string line = "RefreshTitleData";
        for (const std::string& key : keys) line += " " + key;
        calls.push_back(line);
        completed = std::move(onComplete);
    }
    Standing PlayerStanding() const override { return standing; }
    std::int32_t TotalCampaignTracks() const override { return totalTracks; }
    std::int32_t XPLeaderboardSize() const override { return boardSize; }
    // Whole division, so 99 points are level 0, 100 are level 1 and 250 are level 2.
    std::int32_t LevelForPoints(std::int32_t points) const override { return points / 100; }
    // Falls by one for each rank: rank 1 rates 99, rank 100 rates 0, and ranks beyond that go
    // negative. Each rank thus has a rating of its own to check against.
    float LeagueRating(std::int32_t rank) const override { return static_cast<float>(100 - rank); }
    void GetXPLeaderboardAroundPlayer(
        std::function<void(const std::optional<std::vector<backend::PlayerLeaderboardEntry>>&)> onComplete) override {
        // The logged name is shorter than the method's, so tests have to look for
        // "XPAroundPlayer".
        calls.push_back("XPAroundPlayer");
        boardAnswer = std::move(onComplete);
    }

    void StoreCustomId(const std::string& customId) override { calls.push_back("StoreCustomId " + customId); }
    void SetPreferredAuthenticator(std::int32_t authenticator) override {
        // Logged as a number, so a test compares with the authenticator's integer value.
        calls.push_back("PreferredAuthenticator " + std::to_string(authenticator));
    }
};

}  // namespace kiln::test
