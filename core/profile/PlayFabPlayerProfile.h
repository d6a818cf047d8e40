#pragma once

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabClientModels.h"
#include "backend/client/PlayFabError.h"
#include "core/app/ApplicationServices.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// The signed-in player's profile and account record as the back end returns
// them: display name, player id, tags and login identities. Both come from
// one combined player-information read queued on the data connection;
// callers that ask while a read runs wait for it. The display name and the
// contact e-mail are changed directly through the client library.
//
// Main thread only. Replies that arrive after Clear, or after the profile is
// gone, are dropped: a late read never brings back a logged-out player.
class PlayFabPlayerProfile : public IPlayerProfile {
public:
    enum class ProfileNameError : int {
        None = 0,
        NameMatchesExisting = 1,
        NameValidation = 2,
        PendingSetName = 3,
        PlayFabError = 4,
    };

    using RefreshCallback = std::function<void(bool success)>;
    // The error is set only with PlayFabError.
    using SetDisplayNameCallback =
        std::function<void(ProfileNameError error, const std::optional<backend::PlayFabError>& playFabError)>;

    // Counted in UTF-16 code units, as the service counts them.
    static constexpr int DisplayNameMinLength = 3;
    static constexpr int DisplayNameMaxLength = 25;

    // The client is the one the direct changes go through; it must outlive
    // the profile. The read goes through the data connection.
    PlayFabPlayerProfile(backend::PlayFabClientAPI& client,
                         std::shared_ptr<PlayFabDataDatabaseConnection> databaseConnection);
    ~PlayFabPlayerProfile() override;
    PlayFabPlayerProfile(const PlayFabPlayerProfile&) = delete;
    PlayFabPlayerProfile& operator=(const PlayFabPlayerProfile&) = delete;

    // ---- Set before Initialize (the editor's fields) ----
    std::shared_ptr<PlayFabDataDatabaseConnection> _databaseConnection;
    backend::PlayerProfileViewConstraints _profileConstraints;

    // Builds the combined-info request from the fields above.
    void Initialize() override;

    // Queues the callback (may be empty) and starts a read unless one runs.
    void Refresh(RefreshCallback onComplete = nullptr);
    // Forgets Profile and Account and drops the waiting callbacks uncalled;
    // the answer of a read still out is ignored.
    void Clear() override;

    // True when some tag of Profile ends with the text.
    bool HasTag(const std::string& tag) const;
    bool HasLoginIdentity(backend::LoginIdentityProvider provider) const;

    void SetDisplayName(const std::string& newDisplayName, SetDisplayNameCallback onComplete = nullptr);
    void AddOrUpdateContactEmail(const std::string& email,
                                 std::function<void(const std::shared_ptr<const backend::AddOrUpdateContactEmailResult>&)>
                                     onSuccess,
                                 std::function<void(const backend::PlayFabError&)> onFailure);

    // From the last successful refresh; none before one.
    const std::optional<backend::PlayerProfileModel>& Profile() const { return mProfile; }
    const std::optional<backend::UserAccountInfo>& Account() const { return mAccount; }
    bool Refreshing() const { return mRefreshing; }

    // The profile's player id; empty without a profile.
    std::string Id() const;
    // The display name, or the player id when it is empty.
    std::string DisplayName() const;
    std::optional<std::string> CustomId() const;
    std::optional<std::string> AccountEmail() const;
    bool IsValid() const { return mProfile.has_value() && mAccount.has_value(); }

private:
    void OnRefreshComplete(bool success, const PlayFabDataDatabaseConnection::ResultRecord& result,
                           std::uint64_t generation);
    void OnSetDisplayNameSuccess();
    void OnSetDisplayNameError(const backend::PlayFabError& error);

    backend::PlayFabClientAPI& mClient;
    // The combined-info read's record, shared by the request of every refresh.
    std::shared_ptr<backend::GetPlayerCombinedInfoRequest> mCombinedInfoRequestData;
    std::vector<RefreshCallback> mQueuedRefreshCallbacks;
    SetDisplayNameCallback mPendingSetDisplayNameCallback;
    bool mSetDisplayNamePending = false;
    std::optional<backend::PlayerProfileModel> mProfile;
    std::optional<backend::UserAccountInfo> mAccount;
    bool mRefreshing = false;
    // Raised by Clear; a read answers only the generation that sent it.
    std::uint64_t mGeneration = 0;
    // Callbacks handed out hold it weakly.
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

KILN_ENUM(PlayFabPlayerProfile::ProfileNameError, None, NameMatchesExisting, NameValidation, PendingSetName,
          PlayFabError)

// The tag test for any profile of the service (for example the profiles
// that come with leaderboard entries).
class ProfileExtensions {
public:
    ProfileExtensions() = delete;
    // True when some tag value of the profile ends with the text; a profile
    // without a tag list has no tags.
    static bool HasTag(const backend::PlayerProfileModel& profile, const std::string& tag);
};

}  // namespace kiln
