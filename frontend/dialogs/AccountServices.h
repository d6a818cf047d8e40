#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/client/PlayFabClientModels.h"
#include "backend/client/PlayFabError.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/session/PlayFabAuthenticationHelper.h"
#include "data/PlayerData.h"
#include "data/ProfanityData.h"

namespace engine {
class SettingsStore;
}

namespace kiln {

class ApplicationState;
class TitleData;
class KilnApplication;

// The account rules the dialogs check before anything is sent.
namespace AccountInput {
// Not empty, no control character, and an "@" (nothing more is checked).
bool IsValidEmail(std::string_view email);
// 6 to 100 UTF-16 units, both included.
bool IsValidPasswordLength(std::string_view password);
bool HasControlCharacter(std::string_view text);
}  // namespace AccountInput

// A new random (version 4) UUID in its 36-character lower-case form, from the
// system's random source: it becomes a log-in credential.
std::string NewRandomUuid();

// What the account dialogs ask of the back end and of the device. The
// application form below is the game's; tests script their own.
class IAccountServices {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(const backend::PlayFabError& error)>;
    using LoginFailed =
        std::function<void(AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error)>;
    using Completed = std::function<void(bool success)>;

    virtual ~IAccountServices() = default;

    // ---- Account ----
    virtual void LoginWithEmail(const std::string& email, const std::string& password, Done onSuccess,
                                LoginFailed onFailure) = 0;
    virtual void SendAccountRecoveryEmail(const std::string& email, Done onSuccess, Failed onFailure) = 0;
    virtual void AddUsernamePassword(const std::string& email, const std::string& password,
                                     const std::string& username, Done onSuccess, Failed onFailure) = 0;
    // Forced; nobody waits for the answer.
    virtual void LinkCustomId(const std::string& customId) = 0;
    virtual std::string PlayerId() const = 0;

    // ---- Profile ----
    virtual void RefreshProfile(Completed onComplete) = 0;
    // A user name and an e-mail on the account.
    virtual bool HasLoginIdentity() const = 0;
    virtual std::optional<std::string> ProfileCustomId() const = 0;
    // The profile's name, or its player id when it has none.
    virtual std::string DisplayName() const = 0;
    virtual bool HasTag(std::string_view tag) const = 0;
    virtual void SetDisplayName(const std::string& name, PlayFabPlayerProfile::SetDisplayNameCallback onComplete) = 0;
    virtual void AddOrUpdateContactEmail(const std::string& email, Done onSuccess, Failed onFailure) = 0;
    // The service's report on another player; the answer is the number of
    // reports the player may still send.
    virtual void ReportPlayer(const std::string& reporteeId, const std::string& comment,
                              std::function<void(std::int32_t submissionsRemaining)> onSuccess, Failed onFailure) = 0;

    // ---- Player data ----
    virtual void RefreshPlayerData(const std::vector<std::string>& keys, Completed onComplete) = 0;
    virtual std::optional<std::string> ContactEmail() const = 0;
    virtual bool HasCompletedTutorial(PlayerData::Tutorials tutorial) const = 0;
    virtual void UpdateDisplayNameModeration(bool requiresModeration, Completed onComplete) = 0;
    virtual ProfanityData::ProfanityMatch RateText(std::string_view text) const = 0;

    // ---- Player details and the account panel ----
    // Each has a harmless answer by default, so a test scripts only what it reads.
    virtual std::optional<std::string> CountryCode() const { return std::nullopt; }
    // The cloud function with no country code.
    virtual void ResetCountryCode(Completed onComplete) {
        if (onComplete) onComplete(false);
    }
    virtual void RefreshTitleData(const std::vector<std::string>& /*keys*/, Completed onComplete) {
        if (onComplete) onComplete(false);
    }
    struct Standing {
        std::int32_t Level = 0;
        std::int32_t Points = 0;
        float AverageSkillRating = 0.0f;
        std::array<std::int32_t, 3> MedalTally{};
    };
    virtual Standing PlayerStanding() const { return {}; }
    virtual std::int32_t TotalCampaignTracks() const { return 0; }
    virtual std::int32_t XPLeaderboardSize() const { return 0; }
    virtual std::int32_t LevelForPoints(std::int32_t /*points*/) const { return 0; }
    // The rating of a rank within the title's league.
    virtual float LeagueRating(std::int32_t /*rank*/) const { return -1.0f; }
    // The "XP" board around the player, one entry; none when it failed.
    virtual void GetXPLeaderboardAroundPlayer(
        std::function<void(const std::optional<std::vector<backend::PlayerLeaderboardEntry>>&)> onComplete) {
        if (onComplete) onComplete(std::nullopt);
    }

    // ---- Device ----
    // The stored custom log-in id (a credential).
    virtual void StoreCustomId(const std::string& customId) = 0;
    virtual void SetPreferredAuthenticator(std::int32_t authenticator) = 0;
};

// The signed-in application's account: its session, client library, device
// settings and settings store. Every pointer may be missing; a call that
// needs a missing one fails with a service-less error (HTTP code 0).
class ApplicationAccountServices final : public IAccountServices {
public:
    ApplicationAccountServices(KilnApplication& application, engine::SettingsStore* settings,
                               ApplicationState* deviceSettings, const ProfanityData* profanity, std::string titleId);

    void LoginWithEmail(const std::string& email, const std::string& password, Done onSuccess,
                        LoginFailed onFailure) override;
    void SendAccountRecoveryEmail(const std::string& email, Done onSuccess, Failed onFailure) override;
    void AddUsernamePassword(const std::string& email, const std::string& password, const std::string& username,
                             Done onSuccess, Failed onFailure) override;
    void LinkCustomId(const std::string& customId) override;
    std::string PlayerId() const override;
    void RefreshProfile(Completed onComplete) override;
    bool HasLoginIdentity() const override;
    std::optional<std::string> ProfileCustomId() const override;
    std::string DisplayName() const override;
    bool HasTag(std::string_view tag) const override;
    void SetDisplayName(const std::string& name, PlayFabPlayerProfile::SetDisplayNameCallback onComplete) override;
    void AddOrUpdateContactEmail(const std::string& email, Done onSuccess, Failed onFailure) override;
    void ReportPlayer(const std::string& reporteeId, const std::string& comment,
                      std::function<void(std::int32_t)> onSuccess, Failed onFailure) override;
    void RefreshPlayerData(const std::vector<std::string>& keys, Completed onComplete) override;
    std::optional<std::string> ContactEmail() const override;
    bool HasCompletedTutorial(PlayerData::Tutorials tutorial) const override;
    void UpdateDisplayNameModeration(bool requiresModeration, Completed onComplete) override;
    ProfanityData::ProfanityMatch RateText(std::string_view text) const override;
    void StoreCustomId(const std::string& customId) override;
    void SetPreferredAuthenticator(std::int32_t authenticator) override;
    std::optional<std::string> CountryCode() const override;
    void ResetCountryCode(Completed onComplete) override;
    void RefreshTitleData(const std::vector<std::string>& keys, Completed onComplete) override;
    Standing PlayerStanding() const override;
    std::int32_t TotalCampaignTracks() const override;
    std::int32_t XPLeaderboardSize() const override;
    std::int32_t LevelForPoints(std::int32_t points) const override;
    float LeagueRating(std::int32_t rank) const override;
    void GetXPLeaderboardAroundPlayer(
        std::function<void(const std::optional<std::vector<backend::PlayerLeaderboardEntry>>&)> onComplete) override;

private:
    TitleData* Title() const;
    PlayFabPlayerProfile* Profile() const;
    PlayerData* Player() const;

    KilnApplication& mApplication;
    engine::SettingsStore* mSettings;
    ApplicationState* mDeviceSettings;
    const ProfanityData* mProfanity;
    std::string mTitleId;
};

}  // namespace kiln
