/*
 * Answers the account dialogs by passing their questions and requests to the signed-in session,
 * the PlayFab client library or the device's stores. No answer is cached: Profile(), Player() and
 * Title() look the session up afresh, and the methods built on them test the pointer and fall back
 * to an empty, zero or false answer, or to a failed callback. Such a fallback callback runs inside
 * the call, before it returns, while the service may answer later, so a caller must have its own
 * state ready before it asks. The input checks and NewRandomUuid stand apart and need no session.
 */
#include "frontend/dialogs/AccountServices.h"

#include <array>
#include <random>
#include <stdexcept>

#include "backend/client/PlayFabClientAPI.h"
#include "core/app/KilnApplication.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/log/Logger.h"
#include "core/session/PlayFabPlayerSession.h"
#include "core/leaderboards/PlayFabLeaderboardManager.h"
#include "data/ApplicationState.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/storage/SettingsStore.h"
#include "engine/text/Utf8.h"

namespace kiln {

namespace AccountInput {

bool HasControlCharacter(std::string_view text) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Plain char may be signed. Without the cast, the bytes of any non-ASCII letter could be
        // negative, pass the "below 0x20" test and be taken for control characters.
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F, the second control block, are 0xC2 0x80..0x9F.
        if (byte == 0xC2 && index + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[index + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool IsValidEmail(std::string_view email) {
    return !email.empty() && !HasControlCharacter(email) && email.find('@') != std::string_view::npos;
}

bool IsValidPasswordLength(std::string_view password) {
    // Counted in UTF-16 units, not bytes: "é" is two bytes but one unit, and an emoji outside the
    // basic plane is four bytes but two units, so three of those reach the minimum of 6.
    const std::size_t length = engine::Utf16Length(password);
    return length >= 6 && length <= 100;
}

}  // namespace AccountInput

std::string NewRandomUuid() {
    std::random_device source;
    std::array<unsigned char, 16> bytes{};
    // Four words fill the 16 bytes, at index 0, 4, 8 and 12. The inner loop has no bounds test of
    // its own, so the array size must stay a multiple of 4.
    for (std::size_t index = 0; index < bytes.size(); index += 4) {
        const std::uint32_t word = source();
        // Low byte first: the word 0x11223344 gives 44, 33, 22, 11.
        for (std::size_t part = 0; part < 4; ++part) bytes[index + part] = static_cast<unsigned char>(word >> (8 * part));
    }
    // The version goes in the high half of byte 6 and the variant in the top two bits of byte 8;
    // the other bits stay random. For example 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in
    // byte 8, whose first digit is therefore 8, 9, a or b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
        // dashes, the 36 reserved above.
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0F];
    }
    return text;
}

namespace {

// The error for calls that can't reach the service. HttpCode is left at its default of 0, which is
// how UpdateContactEmailDialogController tells it from an answer the service really gave.
backend::PlayFabError NoService() {
    backend::PlayFabError error;
    error.ErrorMessage = "No signed-in session or client library.";
    return error;
}

}  // namespace

// The application is held by reference and the other objects by plain pointer, so they must
// outlive this one. Null pointers are accepted here and tested where they are used.
ApplicationAccountServices::ApplicationAccountServices(KilnApplication& application, engine::SettingsStore* settings,
                                                       ApplicationState* deviceSettings,
                                                       const ProfanityData* profanity, std::string titleId)
    : mApplication(application),
      mSettings(settings),
      mDeviceSettings(deviceSettings),
      mProfanity(profanity),
      mTitleId(std::move(titleId)) {}

// Null while there is no session. The pointer belongs to the session, so use it within the call
// and ask again next time rather than keeping it.
PlayFabPlayerProfile* ApplicationAccountServices::Profile() const {
    const auto& session = mApplication.PlayerSession();
    return session ? session->Profile() : nullptr;
}

PlayerData* ApplicationAccountServices::Player() const {
    const auto& session = mApplication.PlayerSession();
    return session ? session->GetDatabase<PlayerData>() : nullptr;
}

void ApplicationAccountServices::LoginWithEmail(const std::string& email, const std::string& password, Done onSuccess,
                                                LoginFailed onFailure) {
    try {
        // The callbacks are copied, not moved, because the catch block below still needs onFailure
        // if Login throws.
        mApplication.Login(
            email, password, [onSuccess](const std::shared_ptr<PlayFabPlayerSession>&) { if (onSuccess) onSuccess(); },
            onFailure);
    } catch (const std::logic_error& error) {
        // Not started or no client library: a failure the dialog shows, not a crash.
        Logger::LogException(error);
        if (onFailure) onFailure(AuthenticationErrorCode::PlayFabError, NoService());
    }
}

// Looks for the client library but not for a session; the request carries the title id itself.
void ApplicationAccountServices::SendAccountRecoveryEmail(const std::string& email, Done onSuccess, Failed onFailure) {
    if (!PlayFabClientLibrary::IsInstalled()) {
        if (onFailure) onFailure(NoService());
        return;
    }
    backend::SendAccountRecoveryEmailRequest request;
    request.Email = email;
    request.TitleId = mTitleId;
    PlayFabClientLibrary::Client().SendAccountRecoveryEmail(
        request, [onSuccess](const auto&) { if (onSuccess) onSuccess(); }, std::move(onFailure));
}

void ApplicationAccountServices::AddUsernamePassword(const std::string& email, const std::string& password,
                                                     const std::string& username, Done onSuccess, Failed onFailure) {
    PlayFabAuthenticationHelper::AddUsernamePassword(
        email, password, username, [onSuccess](const auto&) { if (onSuccess) onSuccess(); }, std::move(onFailure));
}

void ApplicationAccountServices::LinkCustomId(const std::string& customId) {
    PlayFabAuthenticationHelper::LinkCustomID(customId, true, nullptr, nullptr);
}

std::string ApplicationAccountServices::PlayerId() const {
    const auto& session = mApplication.PlayerSession();
    return session ? session->Id() : std::string();
}

// Without a profile the callback gets false before this method returns. RefreshPlayerData,
// RefreshTitleData, ResetCountryCode and UpdateDisplayNameModeration behave the same way when
// their data is missing.
void ApplicationAccountServices::RefreshProfile(Completed onComplete) {
    if (PlayFabPlayerProfile* profile = Profile()) {
        profile->Refresh(std::move(onComplete));
    } else if (onComplete) {
        onComplete(false);
    }
}

// False also means "no profile yet", so a caller can't tell the two apart from this answer.
bool ApplicationAccountServices::HasLoginIdentity() const {
    const PlayFabPlayerProfile* profile = Profile();
    return profile != nullptr && profile->HasLoginIdentity(backend::LoginIdentityProvider::PlayFab);
}

std::optional<std::string> ApplicationAccountServices::ProfileCustomId() const {
    const PlayFabPlayerProfile* profile = Profile();
    return profile != nullptr ? profile->CustomId() : std::nullopt;
}

std::string ApplicationAccountServices::DisplayName() const {
    const PlayFabPlayerProfile* profile = Profile();
    return profile != nullptr ? profile->DisplayName() : std::string();
}

bool ApplicationAccountServices::HasTag(std::string_view tag) const {
    const PlayFabPlayerProfile* profile = Profile();
    return profile != nullptr && profile->HasTag(std::string(tag));
}

void ApplicationAccountServices::SetDisplayName(const std::string& name,
                                                PlayFabPlayerProfile::SetDisplayNameCallback onComplete) {
    if (PlayFabPlayerProfile* profile = Profile()) {
        profile->SetDisplayName(name, std::move(onComplete));
    } else if (onComplete) {
        onComplete(PlayFabPlayerProfile::ProfileNameError::PlayFabError, NoService());
    }
}

void ApplicationAccountServices::AddOrUpdateContactEmail(const std::string& email, Done onSuccess, Failed onFailure) {
    PlayFabPlayerProfile* profile = Profile();
    if (profile == nullptr) {
        if (onFailure) onFailure(NoService());
        return;
    }
    // Both callbacks are wrapped, so the profile gets callable ones even when the caller passed
    // none.
    profile->AddOrUpdateContactEmail(
        email, [onSuccess](const auto&) { if (onSuccess) onSuccess(); },
        [onFailure](const backend::PlayFabError& error) { if (onFailure) onFailure(error); });
}

void ApplicationAccountServices::ReportPlayer(const std::string& reporteeId, const std::string& comment,
                                              std::function<void(std::int32_t)> onSuccess, Failed onFailure) {
    if (!PlayFabClientLibrary::IsInstalled()) {
        if (onFailure) onFailure(NoService());
        return;
    }
    backend::ReportPlayerClientRequest request;
    request.ReporteeId = reporteeId;
    request.Comment = comment;
    PlayFabClientLibrary::Client().ReportPlayer(
        request,
        [onSuccess](const std::shared_ptr<const backend::ReportPlayerClientResult>& result) {
            // A missing result is reported as 0 submissions left, the same number as a used-up
            // allowance.
            if (onSuccess) onSuccess(result ? result->SubmissionsRemaining : 0);
        },
        std::move(onFailure));
}

void ApplicationAccountServices::RefreshPlayerData(const std::vector<std::string>& keys, Completed onComplete) {
    if (PlayerData* player = Player()) {
        player->Refresh(keys, std::move(onComplete));
    } else if (onComplete) {
        onComplete(false);
    }
}

std::optional<std::string> ApplicationAccountServices::ContactEmail() const {
    const PlayerData* player = Player();
    return player != nullptr ? player->ContactEmail() : std::nullopt;
}

bool ApplicationAccountServices::HasCompletedTutorial(PlayerData::Tutorials tutorial) const {
    const PlayerData* player = Player();
    return player != nullptr && player->HasCompletedTutorial(tutorial);
}

void ApplicationAccountServices::UpdateDisplayNameModeration(bool requiresModeration, Completed onComplete) {
    if (PlayerData* player = Player()) {
        player->UpdateDisplayName(requiresModeration, std::move(onComplete));
    } else if (onComplete) {
        onComplete(false);
    }
}

// With no word data any text rates as None, so SetDisplayNameDialogController treats the name as
// one that needs no moderation.
ProfanityData::ProfanityMatch ApplicationAccountServices::RateText(std::string_view text) const {
    return mProfanity != nullptr ? mProfanity->Test(text) : ProfanityData::ProfanityMatch::None;
}

// Does nothing without a settings store, and the caller isn't told.
void ApplicationAccountServices::StoreCustomId(const std::string& customId) {
    if (mSettings == nullptr) return;
    // The store's file is written owner-only: the id logs the player in.
    mSettings->SetString("CustomId", customId);
    // Flushed at once instead of being left for a later save.
    mSettings->Flush();
}

void ApplicationAccountServices::SetPreferredAuthenticator(std::int32_t authenticator) {
    if (mDeviceSettings == nullptr) return;
    mDeviceSettings->PreferredAuthenticator = authenticator;
    mDeviceSettings->Serialize();
}

TitleData* ApplicationAccountServices::Title() const {
    const auto& session = mApplication.PlayerSession();
    return session ? session->GetDatabase<TitleData>() : nullptr;
}

std::optional<std::string> ApplicationAccountServices::CountryCode() const {
    const PlayerData* player = Player();
    return player != nullptr ? player->CountryCode() : std::nullopt;
}

void ApplicationAccountServices::ResetCountryCode(Completed onComplete) {
    if (PlayerData* player = Player()) {
        // The first argument is the country code; nullopt stands for none.
        player->ResetCountryCode(std::nullopt, std::move(onComplete));
    } else if (onComplete) {
        onComplete(false);
    }
}

void ApplicationAccountServices::RefreshTitleData(const std::vector<std::string>& keys, Completed onComplete) {
    if (TitleData* title = Title()) {
        title->Refresh(keys, std::move(onComplete));
    } else if (onComplete) {
        onComplete(false);
    }
}

// Without player data the default Standing is returned, all zeros, which looks the same as a
// player who has earned nothing.
IAccountServices::Standing ApplicationAccountServices::PlayerStanding() const {
    Standing standing;
    if (const PlayerData* player = Player()) {
        standing.Level = player->Level();
        standing.Points = player->Points();
        standing.AverageSkillRating = player->AverageSkillRating();
        standing.MedalTally = player->MedalTally();
    }
    return standing;
}

// This and the next three read the session's title data. Without it they return the same values as
// the defaults in IAccountServices: 0 for the counts and levels, -1 for the rating.
std::int32_t ApplicationAccountServices::TotalCampaignTracks() const {
    const TitleData* title = Title();
    return title != nullptr ? title->TotalCampaignTracks() : 0;
}

std::int32_t ApplicationAccountServices::XPLeaderboardSize() const {
    const TitleData* title = Title();
    return title != nullptr ? title->XPLeaderboardSize() : 0;
}

std::int32_t ApplicationAccountServices::LevelForPoints(std::int32_t points) const {
    const TitleData* title = Title();
    return title != nullptr ? title->LevelForPoints(points) : 0;
}

float ApplicationAccountServices::LeagueRating(std::int32_t rank) const {
    const TitleData* title = Title();
    // -1 marks a missing rating, so a caller must test for it before showing or comparing the
    // value.
    return title != nullptr ? title->CalculateLeagueRating(rank) : -1.0f;
}

// Asks for the player's own entry on the XP board. The callback gets nullopt both when there is no
// leaderboard manager and when the request failed.
void ApplicationAccountServices::GetXPLeaderboardAroundPlayer(
    std::function<void(const std::optional<std::vector<backend::PlayerLeaderboardEntry>>&)> onComplete) {
    const auto& session = mApplication.PlayerSession();
    PlayFabLeaderboardManager* leaderboards = session ? session->LeaderboardManager() : nullptr;
    if (leaderboards == nullptr) {
        if (onComplete) onComplete(std::nullopt);
        return;
    }
    // PlayerId() can't be empty for want of a session here: the manager came from that session a
    // few lines above.
    leaderboards->GetLeaderboardAroundPlayer(
        std::string(Globals::Statistic_XP), PlayerId(), 1, -1,
        [onComplete](const std::optional<PlayFabLeaderboardManager::Entries>& entries) {
            if (!onComplete) return;
            if (!entries) {
                onComplete(std::nullopt);
                return;
            }
            // Copies the entries into a vector the callback can keep. A request that worked but
            // found no entry gives an empty vector, not nullopt.
            onComplete(std::vector<backend::PlayerLeaderboardEntry>(entries->begin(), entries->end()));
        });
}

}  // namespace kiln
