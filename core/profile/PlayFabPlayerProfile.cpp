/*
 * Keeps the account and profile from the last successful read and answers questions from them
 * without a new request. Initialize prepares the read parameters, Refresh queues a read, and
 * OnRefreshComplete stores the result and runs the waiting callbacks. Clear empties this state and
 * raises a generation number, by which replies to earlier reads are recognised and dropped.
 * Display name changes run beside this, one at a time, and end in OnSetDisplayNameSuccess or
 * OnSetDisplayNameError. Both kinds of reply check that the object still exists before they use
 * it.
 */
#include "core/profile/PlayFabPlayerProfile.h"

#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "engine/text/Utf8.h"
#include "engine/util/TypeName.h"

#include <stdexcept>
#include <utility>

namespace kiln {

namespace {

// Falls back to the number for a value that has no entry in the enum table, so the log line still
// identifies it.
std::string ProviderName(backend::LoginIdentityProvider provider) {
    const engine::EnumInfo& info = KilnEnumInfo(static_cast<backend::LoginIdentityProvider*>(nullptr));
    const engine::EnumEntry* entry = info.FindValue(static_cast<std::int64_t>(provider));
    return entry != nullptr ? entry->Name : std::to_string(static_cast<int>(provider));
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap for a suffix
    // longer than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Tags match by their ending: asking for "vip" accepts a stored value "a.b.vip". An empty tag
// matches as soon as the profile has one tag.
bool ProfileExtensions::HasTag(const backend::PlayerProfileModel& profile, const std::string& tag) {
    if (!profile.Tags.has_value()) {
        return false;
    }
    for (const backend::TagModel& model : *profile.Tags) {
        if (EndsWith(model.TagValue, tag)) {
            return true;
        }
    }
    return false;
}

PlayFabPlayerProfile::PlayFabPlayerProfile(backend::PlayFabClientAPI& client,
                                           std::shared_ptr<PlayFabDataDatabaseConnection> databaseConnection)
    : _databaseConnection(std::move(databaseConnection)), mClient(client) {}

PlayFabPlayerProfile::~PlayFabPlayerProfile() = default;

// Has to run before the first Refresh, which throws while the request data is null. Later reads
// reuse the same data object.
void PlayFabPlayerProfile::Initialize() {
    auto data = std::make_shared<backend::GetPlayerCombinedInfoRequest>();
    data->InfoRequestParameters.GetPlayerProfile = true;
    data->InfoRequestParameters.GetUserAccountInfo = true;
    data->InfoRequestParameters.ProfileConstraints = _profileConstraints;
    mCombinedInfoRequestData = std::move(data);
}

// Callers that arrive while a read is out do not start another; their callbacks join the queue and
// get that read's outcome. Calling without a callback is allowed.
void PlayFabPlayerProfile::Refresh(RefreshCallback onComplete) {
    if (mCombinedInfoRequestData == nullptr || _databaseConnection == nullptr) {
        throw std::logic_error("PlayFabPlayerProfile: Refresh before Initialize or without a data connection");
    }
    if (onComplete) {
        mQueuedRefreshCallbacks.push_back(std::move(onComplete));
    }
    if (mRefreshing) {
        return;
    }
    mRefreshing = true;
    // A request of its own per read: one still out from before Clear keeps
    // its own completion, which then finds an old generation.
    auto request = std::make_shared<PlayFabDataDatabaseConnection::CombinedPlayerInfoRequest>();
    request->Data = mCombinedInfoRequestData;
    const std::weak_ptr<bool> life = mLife;
    const std::uint64_t generation = mGeneration;
    // The request is captured as a plain pointer, because a shared one stored in its own
    // OnComplete would keep the request alive for ever. The life test must come before any use of
    // this, as the reply may arrive after the object has gone.
    request->OnComplete = [this, life, generation, answered = request.get()](bool success) {
        if (!life.expired()) {
            OnRefreshComplete(success, answered->Result, generation);
        }
    };
    _databaseConnection->QueueReadRequest(std::move(request));
}

void PlayFabPlayerProfile::OnRefreshComplete(bool success, const PlayFabDataDatabaseConnection::ResultRecord& result,
                                             std::uint64_t generation) {
    // A read sent at generation 0 and answered after one Clear finds 1 here and stops. Clear has
    // already dropped its callbacks, and touching mRefreshing now could disturb a newer read.
    if (generation != mGeneration) {
        // Sent before Clear: it belongs to a session that has ended.
        return;
    }
    // A failed read leaves the earlier account and profile in place; the callbacks still run and
    // receive false.
    if (success) {
        if (result == nullptr) {
            Logger::LogError("Invalid result data.");
        } else if (const auto* combined = dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(result.get())) {
            if (combined->InfoResultPayload.has_value()) {
                mAccount = combined->InfoResultPayload->AccountInfo;
                mProfile = combined->InfoResultPayload->PlayerProfile;
            } else {
                // A result without a payload empties both, so nothing from an earlier read is
                // taken for current data.
                mAccount.reset();
                mProfile.reset();
            }
        } else {
            Logger::LogError("Mismatched request data type " + engine::TypeName(typeid(*result)) + ".");
        }
    }
    // A callback may refresh again: that starts a new read for later callers.
    std::vector<RefreshCallback> callbacks;
    callbacks.swap(mQueuedRefreshCallbacks);
    // The flag is lowered and the queue emptied before the loop. Otherwise a Refresh made inside a
    // callback would return early, and would add to the very list being walked.
    mRefreshing = false;
    for (const RefreshCallback& callback : callbacks) {
        callback(success);
    }
}

void PlayFabPlayerProfile::Clear() {
    mProfile.reset();
    mAccount.reset();
    // Lets the next Refresh send a read at once, without waiting for the one still out.
    mRefreshing = false;
    mQueuedRefreshCallbacks.clear();
    ++mGeneration;
}

bool PlayFabPlayerProfile::HasTag(const std::string& tag) const {
    return mProfile.has_value() && ProfileExtensions::HasTag(*mProfile, tag);
}

// A PlayFab login counts only when both a user name and a private email are present; for Facebook
// the linked info is enough. Other providers log an error and give false.
bool PlayFabPlayerProfile::HasLoginIdentity(backend::LoginIdentityProvider provider) const {
    switch (provider) {
        case backend::LoginIdentityProvider::PlayFab:
            return mAccount.has_value() && !mAccount->Username.empty() && mAccount->PrivateInfo.has_value() &&
                   !mAccount->PrivateInfo->Email.empty();
        case backend::LoginIdentityProvider::Facebook:
            return mAccount.has_value() && mAccount->FacebookInfo.has_value();
        default:
            Logger::LogError("No support yet added for Provider: " + ProviderName(provider));
            return false;
    }
}

std::string PlayFabPlayerProfile::Id() const { return mProfile.has_value() ? mProfile->PlayerId : std::string(); }

// A player without a display name is shown by player id; the result is empty only if no profile is
// loaded or the id is empty too.
std::string PlayFabPlayerProfile::DisplayName() const {
    if (!mProfile.has_value()) {
        return {};
    }
    return mProfile->DisplayName.empty() ? mProfile->PlayerId : mProfile->DisplayName;
}

// No value means the account or its custom id record is absent, which differs from a record
// holding an empty id.
std::optional<std::string> PlayFabPlayerProfile::CustomId() const {
    if (!mAccount.has_value() || !mAccount->CustomIdInfo.has_value()) {
        return std::nullopt;
    }
    return mAccount->CustomIdInfo->CustomId;
}

std::optional<std::string> PlayFabPlayerProfile::AccountEmail() const {
    if (!mAccount.has_value() || !mAccount->PrivateInfo.has_value()) {
        return std::nullopt;
    }
    return mAccount->PrivateInfo->Email;
}

// Checks run from local to remote: same name, length, a change already pending, simulated failure,
// and only then the request. Each early exit answers the callback before this method returns,
// while a sent request answers from one of the two handlers.
void PlayFabPlayerProfile::SetDisplayName(const std::string& newDisplayName, SetDisplayNameCallback onComplete) {
    auto answer = [&onComplete](ProfileNameError error, const std::optional<backend::PlayFabError>& playFabError) {
        if (onComplete) {
            onComplete(error, playFabError);
        }
    };
    try {
        // Thrown into the catch below, so the caller sees NameValidation and not an exception.
        if (!mProfile.has_value()) {
            throw std::logic_error("PlayFabPlayerProfile: no profile loaded to change the display name of");
        }
        // DisplayName falls back to the player id, so a nameless player who enters that id is also
        // told that the name matches.
        if (newDisplayName == DisplayName()) {
            answer(ProfileNameError::NameMatchesExisting, std::nullopt);
            return;
        }
        // Length is counted in UTF-16 units, not bytes: "é" counts as 1 though it takes two bytes
        // in UTF-8, and an emoji beyond the basic plane counts as 2. Both limits are themselves
        // allowed.
        const std::size_t length = engine::Utf16Length(newDisplayName);
        if (length < static_cast<std::size_t>(DisplayNameMinLength) ||
            length > static_cast<std::size_t>(DisplayNameMaxLength)) {
            answer(ProfileNameError::NameValidation, std::nullopt);
            return;
        }
        if (mSetDisplayNamePending) {
            answer(ProfileNameError::PendingSetName, std::nullopt);
            return;
        }
        if (PlayFabErrorHelper::SimulateFailure) {
            answer(ProfileNameError::PlayFabError, PlayFabErrorHelper::SimulatedFailureError());
            return;
        }
        backend::UpdateUserTitleDisplayNameRequest request;
        request.DisplayName = newDisplayName;
        const std::weak_ptr<bool> life = mLife;
        mClient.UpdateUserTitleDisplayName(
            request,
            [this, life](const std::shared_ptr<const backend::UpdateUserTitleDisplayNameResult>&) {
                if (!life.expired()) {
                    OnSetDisplayNameSuccess();
                }
            },
            [this, life](const backend::PlayFabError& error) {
                if (!life.expired()) {
                    OnSetDisplayNameError(error);
                }
            });
        mSetDisplayNamePending = true;
        // Moved only after the client call has returned; if that call throws, the catch can still
        // answer through onComplete.
        mPendingSetDisplayNameCallback = std::move(onComplete);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        answer(ProfileNameError::NameValidation, std::nullopt);
    }
}

void PlayFabPlayerProfile::OnSetDisplayNameSuccess() {
    mSetDisplayNamePending = false;
    // The stored callback is taken out before it runs, so it may call SetDisplayName again and
    // have its new callback kept.
    SetDisplayNameCallback callback = std::exchange(mPendingSetDisplayNameCallback, nullptr);
    if (callback) {
        callback(ProfileNameError::None, std::nullopt);
    }
}

void PlayFabPlayerProfile::OnSetDisplayNameError(const backend::PlayFabError& error) {
    PlayFabErrorHelper::Log(error);
    mSetDisplayNamePending = false;
    SetDisplayNameCallback callback = std::exchange(mPendingSetDisplayNameCallback, nullptr);
    if (callback) {
        callback(ProfileNameError::PlayFabError, error);
    }
}

// The address is passed on unchecked and no state is kept here. Unlike the display name handlers,
// these callbacks go straight to the client without a life test, so whatever they capture must
// outlast the request.
void PlayFabPlayerProfile::AddOrUpdateContactEmail(
    const std::string& email,
    std::function<void(const std::shared_ptr<const backend::AddOrUpdateContactEmailResult>&)> onSuccess,
    std::function<void(const backend::PlayFabError&)> onFailure) {
    // A simulated failure answers before this method returns and sends nothing.
    if (PlayFabErrorHelper::SimulateFailure) {
        if (onFailure) {
            onFailure(PlayFabErrorHelper::SimulatedFailureError());
        }
        return;
    }
    backend::AddOrUpdateContactEmailRequest request;
    request.EmailAddress = email;
    mClient.AddOrUpdateContactEmail(request, std::move(onSuccess), std::move(onFailure));
}

}  // namespace kiln
