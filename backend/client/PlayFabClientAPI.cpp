/*
 * Turns typed PlayFab calls into JSON requests and their replies into typed results or errors. A
 * service call names a path, an access level and a result type, and goes through Send, which
 * builds body and headers and hands them to the transport. The reply reaches State::Complete,
 * which decodes it, stores the credentials of a log-in and reports to one of the two callbacks.
 * Credentials live in a shared State that pending replies hold only weakly, so destroying the
 * client silences them. Session calls need a finished log-in or a ResumeSession first.
 */
#include "backend/client/PlayFabClientAPI.h"

#include "engine/network/HttpRequest.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace backend {

// Everything a late reply needs, kept apart from the client object so that a reply can check
// whether it still exists. The transport is owned here and goes away with it.
struct PlayFabClientAPI::State {
    State(engine::MainThreadDispatcher& dispatcher, std::unique_ptr<IPlayFabTransport> transport, std::string titleId)
        : Dispatcher(dispatcher), Transport(std::move(transport)), TitleId(std::move(titleId)) {}

    void Complete(const std::string& path, Access access, Decoder decode, const PlayFabTransportReply& reply,
                  const std::function<void(std::shared_ptr<const PlayFabResultCommon>)>& onSuccess,
                  const ErrorCallback& onFailure, const std::any& customData);

    // Held by reference, so the dispatcher must outlive the client.
    engine::MainThreadDispatcher& Dispatcher;
    std::unique_ptr<IPlayFabTransport> Transport;
    std::string TitleId;
    std::string PlayFabId;
    // Empty means signed out: both IsClientLoggedIn and the check in Send go by this field alone.
    std::string SessionTicket;
    // Written together with the player id and the ticket, so the three always describe the same
    // log-in.
    EntityKey Entity;
};

namespace {

// A ticket travels in a header, so it must be one printable ASCII line.
bool IsUsableTicket(const std::string& ticket) {
    // An empty ticket would look the same as being signed out, so it is never accepted as a
    // log-in.
    if (ticket.empty()) {
        return false;
    }
    for (unsigned char c : ticket) {
        // Accepts 0x20 to 0x7e. A line feed (0x0a), which could end the header early, is refused,
        // and so is a byte of a multi-byte UTF-8 character such as 0xc3.
        if (c < 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Works in three steps: sort the reply into a result or an error, take over the credentials if it
// is a log-in, then call back. A decoder must return a record or throw, because the last step
// reads the error whenever there is no result.
void PlayFabClientAPI::State::Complete(const std::string& path, Access access, Decoder decode,
                                       const PlayFabTransportReply& reply,
                                       const std::function<void(std::shared_ptr<const PlayFabResultCommon>)>& onSuccess,
                                       const ErrorCallback& onFailure, const std::any& customData) {
    std::optional<PlayFabError> error;
    std::shared_ptr<PlayFabResultCommon> result;
    // Nothing came back, so there is no status to report. The transport's own text is preferred,
    // and the path is named only when it gave none.
    if (!reply.Answered) {
        error.emplace();
        error->Error = PlayFabErrorCode::ConnectionError;
        error->ErrorMessage = reply.Error.empty() ? "No reply to " + path + "." : reply.Error;
    } else if (!reply.Error.empty()) {
        // An answer arrived but the transport could not use it, so the body is not decoded; the
        // HTTP status is kept in the error.
        error = MalformedReplyError(path, reply.HttpStatus, reply.Error);
    } else {
        // Splits the reply into the service's own error or the data part; only the data goes to
        // the typed decoder.
        PlayFabReply decoded = DecodeReply(path, reply.Body, reply.HttpStatus);
        if (decoded.Error.has_value()) {
            error = std::move(decoded.Error);
        } else {
            // A record that does not fit its type throws. Caught here, it reaches onFailure like
            // other errors and does not escape into the transport's callback.
            try {
                result = decode(decoded.Data);
            } catch (const std::exception& exception) {
                error = MalformedReplyError(path, reply.HttpStatus, exception.what());
            }
        }
    }
    if (result != nullptr && access == Access::LogIn) {
        const auto* login = dynamic_cast<const LoginResult*>(result.get());
        // Checked before anything is stored, so a log-in reply without a player id or with an
        // unusable ticket leaves the earlier credentials untouched.
        if (login == nullptr || login->PlayFabId.empty() || !IsUsableTicket(login->SessionTicket)) {
            error =
                MalformedReplyError(path, reply.HttpStatus, "the log-in result has no player id or no usable ticket");
            // Dropping the result sends this case down the failure branch below, with the error
            // just set.
            result.reset();
        } else {
            // Stored before onSuccess runs, so the callback can already issue calls that need the
            // session.
            PlayFabId = login->PlayFabId;
            SessionTicket = login->SessionTicket;
            Entity = login->Entity;
        }
    }
    if (result != nullptr) {
        // Set while the record can still be changed; the callback receives it as const.
        result->CustomData = customData;
        if (onSuccess) {
            onSuccess(std::move(result));
        }
    } else {
        // The caller's object comes back on failures too, so it can identify the call either way.
        error->CustomData = customData;
        if (onFailure) {
            onFailure(*error);
        }
    }
}

// Takes ownership of the transport. A null one is refused here, since Send uses it without a
// check.
PlayFabClientAPI::PlayFabClientAPI(engine::MainThreadDispatcher& dispatcher,
                                   std::unique_ptr<IPlayFabTransport> transport, std::string titleId) {
    if (transport == nullptr) {
        throw std::invalid_argument("PlayFabClientAPI: no transport");
    }
    mState = std::make_shared<State>(dispatcher, std::move(transport), std::move(titleId));
}

// Releases the State. Replies that arrive later find their weak pointer expired and call neither
// callback.
PlayFabClientAPI::~PlayFabClientAPI() = default;

const std::string& PlayFabClientAPI::TitleId() const { return mState->TitleId; }
// Affects later calls only: Send copies the title id into the headers of each request as it is
// built.
void PlayFabClientAPI::SetTitleId(std::string titleId) { mState->TitleId = std::move(titleId); }
// A local check that asks the service nothing, so a ticket the service no longer accepts still
// counts as logged in.
bool PlayFabClientAPI::IsClientLoggedIn() const { return !mState->SessionTicket.empty(); }
// This and the two accessors below return references into the State, so the text behind them
// changes with the next log-in or ForgetAllCredentials. Copy it to keep it.
const std::string& PlayFabClientAPI::PlayFabId() const { return mState->PlayFabId; }
const std::string& PlayFabClientAPI::SessionTicket() const { return mState->SessionTicket; }
const EntityKey& PlayFabClientAPI::Entity() const { return mState->Entity; }

// Clears local state only and sends nothing. Requests already sent keep the ticket in their
// headers and still report back, and a log-in that is still in flight will sign the client in
// again when it completes.
void PlayFabClientAPI::ForgetAllCredentials() {
    mState->PlayFabId.clear();
    mState->SessionTicket.clear();
    mState->Entity = EntityKey();
}

// Puts back a saved log-in without contacting the service, so a stale ticket shows up only at the
// next call. Unlike a failed log-in reply, bad input throws at the caller.
void PlayFabClientAPI::ResumeSession(const std::string& playFabId, const std::string& sessionTicket,
                                     const EntityKey& entity) {
    // The same rule as for a log-in reply, tested before any field changes. The entity is not
    // checked.
    if (playFabId.empty() || !IsUsableTicket(sessionTicket)) {
        throw std::invalid_argument("PlayFabClientAPI: ResumeSession needs a player id and a usable ticket");
    }
    mState->PlayFabId = playFabId;
    mState->SessionTicket = sessionTicket;
    mState->Entity = entity;
}

// The single way out for service calls. Being off the main thread throws; a missing session or a
// request that cannot be written goes to onFailure; otherwise the call is handed to the transport
// and its reply to Complete.
void PlayFabClientAPI::Send(std::string_view path, Access access, const PlayFabRequestCommon& request, Decoder decode,
                            std::function<void(std::shared_ptr<const PlayFabResultCommon>)> onSuccess,
                            ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    State& state = *mState;
    // An owned copy, because the reply handler outlives this call and a string_view might not stay
    // valid that long.
    const std::string pathText(path);
    // The State has no lock, so this check keeps its use on one thread. It throws because it marks
    // a caller's mistake and not a failed request.
    if (!state.Dispatcher.IsMainThread()) {
        throw std::logic_error("PlayFabClientAPI: " + pathText + " called off the main thread");
    }
    // Pending work must not keep the client alive, so the callbacks get a weak pointer and not
    // mState itself.
    std::weak_ptr<State> weak = mState;
    // Refused before sending: reported like a service error, in a later pump.
    auto refuse = [&](PlayFabErrorCode code, std::string message) {
        PlayFabError error;
        error.Error = code;
        error.ErrorMessage = std::move(message);
        error.CustomData = customData;
        // The posted task copies what it needs, because refuse itself captures references into
        // this function's frame, which is gone by the next pump.
        state.Dispatcher.Post([weak, onFailure, error = std::move(error)] {
            if (!weak.expired() && onFailure) {
                onFailure(error);
            }
        });
    };
    // Log-in and anonymous calls pass without a ticket. A refused call never reaches the
    // transport.
    if (access == Access::Session && state.SessionTicket.empty()) {
        refuse(PlayFabErrorCode::NotAuthenticated, "Must be signed in to call " + pathText + ".");
        return;
    }

    // The call is completed before it is handed over, so an exception while writing body or
    // headers means that nothing was sent.
    PlayFabCall call;
    call.Path = pathText;
    try {
        call.Body = engine::DumpJson(engine::ClientJsonPlugin::ToJson(request));
        // The checked header list of an HTTP request, so that no value can
        // add headers of its own on either transport.
        engine::HttpRequest headers = engine::HttpRequest::Post({}, 0, {});
        for (const auto& [name, value] : extraHeaders) {
            headers.SetRequestHeader(name, value);
        }
        headers.SetRequestHeader(ContentTypeHeader, JsonContentType);
        headers.SetRequestHeader(TitleIdHeader, state.TitleId);
        // The ticket is added for session calls only, so a log-in does not send the one left from
        // an earlier player.
        if (access == Access::Session) {
            headers.SetRequestHeader(AuthorizationHeader, state.SessionTicket);
        }
        call.Headers = headers.Headers();
    } catch (const std::exception& exception) {
        // JsonError from the record (text that is not UTF-8, a value out of
        // its enumeration), invalid_argument from a header.
        refuse(PlayFabErrorCode::InvalidParams,
               "The request to " + pathText + " cannot be written: " + exception.what());
        return;
    }

    // Moving the callbacks is fine from here on, because refuse, which refers to them, is not used
    // again.
    state.Transport->Send(std::move(call), [weak, pathText, access, decode, onSuccess = std::move(onSuccess),
                                            onFailure = std::move(onFailure),
                                            customData = std::move(customData)](PlayFabTransportReply reply) {
        // The lock holds the State for the whole of Complete, so a callback may destroy the client
        // without taking the State away under it.
        if (std::shared_ptr<State> alive = weak.lock()) {
            alive->Complete(pathText, access, decode, reply, onSuccess, onFailure, customData);
        }
    });
}

// Access::LogIn lets the call go out without a session and makes Complete store the player id,
// ticket and entity from the result.
void PlayFabClientAPI::LoginWithAndroidDeviceID(const LoginWithAndroidDeviceIDRequest& request,
                                                ResultCallback<LoginResult> onSuccess, ErrorCallback onFailure,
                                                std::any customData, const ExtraHeaders& extraHeaders) {
    Call<LoginResult>(ClientApiPath("LoginWithAndroidDeviceID"), Access::LogIn, request, std::move(onSuccess),
                      std::move(onFailure), std::move(customData), extraHeaders);
}

// A success replaces whichever player was signed in before; a failure leaves that player's
// credentials in place.
void PlayFabClientAPI::LoginWithIOSDeviceID(const LoginWithIOSDeviceIDRequest& request,
                                            ResultCallback<LoginResult> onSuccess, ErrorCallback onFailure,
                                            std::any customData, const ExtraHeaders& extraHeaders) {
    Call<LoginResult>(ClientApiPath("LoginWithIOSDeviceID"), Access::LogIn, request, std::move(onSuccess),
                      std::move(onFailure), std::move(customData), extraHeaders);
}

// Log-ins are not queued. With two in flight, the reply that completes last decides which player
// is stored.
void PlayFabClientAPI::LoginWithCustomID(const LoginWithCustomIDRequest& request, ResultCallback<LoginResult> onSuccess,
                                         ErrorCallback onFailure, std::any customData,
                                         const ExtraHeaders& extraHeaders) {
    Call<LoginResult>(ClientApiPath("LoginWithCustomID"), Access::LogIn, request, std::move(onSuccess),
                      std::move(onFailure), std::move(customData), extraHeaders);
}

// The service answering without an error is not enough: a result without a player id or a usable
// ticket still ends in onFailure.
void PlayFabClientAPI::LoginWithEmailAddress(const LoginWithEmailAddressRequest& request,
                                             ResultCallback<LoginResult> onSuccess, ErrorCallback onFailure,
                                             std::any customData, const ExtraHeaders& extraHeaders) {
    Call<LoginResult>(ClientApiPath("LoginWithEmailAddress"), Access::LogIn, request, std::move(onSuccess),
                      std::move(onFailure), std::move(customData), extraHeaders);
}

// The one call here with Access::Anonymous: it goes out whether or not a player is signed in,
// carries no ticket from Send and leaves the stored credentials alone.
void PlayFabClientAPI::SendAccountRecoveryEmail(const SendAccountRecoveryEmailRequest& request,
                                                ResultCallback<SendAccountRecoveryEmailResult> onSuccess,
                                                ErrorCallback onFailure, std::any customData,
                                                const ExtraHeaders& extraHeaders) {
    Call<SendAccountRecoveryEmailResult>(ClientApiPath("SendAccountRecoveryEmail"), Access::Anonymous, request,
                                         std::move(onSuccess), std::move(onFailure), std::move(customData),
                                         extraHeaders);
}

// Acts on the player whose ticket is stored. That ticket and the player id stay as they are,
// because only log-in replies write them.
void PlayFabClientAPI::AddUsernamePassword(const AddUsernamePasswordRequest& request,
                                           ResultCallback<AddUsernamePasswordResult> onSuccess, ErrorCallback onFailure,
                                           std::any customData, const ExtraHeaders& extraHeaders) {
    Call<AddUsernamePasswordResult>(ClientApiPath("AddUsernamePassword"), Access::Session, request,
                                    std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
}

// Needs a session, unlike LoginWithCustomID: the account that gets the id is the one signed in,
// not one named by that id.
void PlayFabClientAPI::LinkCustomID(const LinkCustomIDRequest& request, ResultCallback<LinkCustomIDResult> onSuccess,
                                    ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    Call<LinkCustomIDResult>(ClientApiPath("LinkCustomID"), Access::Session, request, std::move(onSuccess),
                             std::move(onFailure), std::move(customData), extraHeaders);
}

// The ticket is tested at the moment of the call, so linking right after sending a first log-in is
// refused; wait for its onSuccess.
void PlayFabClientAPI::LinkAndroidDeviceID(const LinkAndroidDeviceIDRequest& request,
                                           ResultCallback<LinkAndroidDeviceIDResult> onSuccess, ErrorCallback onFailure,
                                           std::any customData, const ExtraHeaders& extraHeaders) {
    Call<LinkAndroidDeviceIDResult>(ClientApiPath("LinkAndroidDeviceID"), Access::Session, request,
                                    std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
}

// Path and result type have to be changed together, since the template argument decides how the
// reply to this path is decoded.
void PlayFabClientAPI::LinkIOSDeviceID(const LinkIOSDeviceIDRequest& request,
                                       ResultCallback<LinkIOSDeviceIDResult> onSuccess, ErrorCallback onFailure,
                                       std::any customData, const ExtraHeaders& extraHeaders) {
    Call<LinkIOSDeviceIDResult>(ClientApiPath("LinkIOSDeviceID"), Access::Session, request, std::move(onSuccess),
                                std::move(onFailure), std::move(customData), extraHeaders);
}

// A success does not sign the client out: the stored ticket stays, and IsClientLoggedIn stays true
// until ForgetAllCredentials.
void PlayFabClientAPI::UnlinkAndroidDeviceID(const UnlinkAndroidDeviceIDRequest& request,
                                             ResultCallback<UnlinkAndroidDeviceIDResult> onSuccess,
                                             ErrorCallback onFailure, std::any customData,
                                             const ExtraHeaders& extraHeaders) {
    Call<UnlinkAndroidDeviceIDResult>(ClientApiPath("UnlinkAndroidDeviceID"), Access::Session, request,
                                      std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
}

// As with the Android call, the current session goes on; what changes is on the service's side
// only.
void PlayFabClientAPI::UnlinkIOSDeviceID(const UnlinkIOSDeviceIDRequest& request,
                                         ResultCallback<UnlinkIOSDeviceIDResult> onSuccess, ErrorCallback onFailure,
                                         std::any customData, const ExtraHeaders& extraHeaders) {
    Call<UnlinkIOSDeviceIDResult>(ClientApiPath("UnlinkIOSDeviceID"), Access::Session, request, std::move(onSuccess),
                                  std::move(onFailure), std::move(customData), extraHeaders);
}

// The State does not remember which id was used to log in, so the request has to carry whatever
// the service needs.
void PlayFabClientAPI::UnlinkCustomID(const UnlinkCustomIDRequest& request,
                                      ResultCallback<UnlinkCustomIDResult> onSuccess, ErrorCallback onFailure,
                                      std::any customData, const ExtraHeaders& extraHeaders) {
    Call<UnlinkCustomIDResult>(ClientApiPath("UnlinkCustomID"), Access::Session, request, std::move(onSuccess),
                               std::move(onFailure), std::move(customData), extraHeaders);
}

// The account goes to onSuccess only. PlayFabId() keeps its value from the log-in, whatever this
// reply holds.
void PlayFabClientAPI::GetAccountInfo(const GetAccountInfoRequest& request,
                                      ResultCallback<GetAccountInfoResult> onSuccess, ErrorCallback onFailure,
                                      std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetAccountInfoResult>(ClientApiPath("GetAccountInfo"), Access::Session, request, std::move(onSuccess),
                               std::move(onFailure), std::move(customData), extraHeaders);
}

// The request is sent as the caller filled it; the stored player id is not put into it.
void PlayFabClientAPI::GetPlayerProfile(const GetPlayerProfileRequest& request,
                                        ResultCallback<GetPlayerProfileResult> onSuccess, ErrorCallback onFailure,
                                        std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetPlayerProfileResult>(ClientApiPath("GetPlayerProfile"), Access::Session, request, std::move(onSuccess),
                                 std::move(onFailure), std::move(customData), extraHeaders);
}

// The reply is decoded as one record, so a single part that does not fit its type turns the whole
// answer into a failure.
void PlayFabClientAPI::GetPlayerCombinedInfo(const GetPlayerCombinedInfoRequest& request,
                                             ResultCallback<GetPlayerCombinedInfoResult> onSuccess,
                                             ErrorCallback onFailure, std::any customData,
                                             const ExtraHeaders& extraHeaders) {
    Call<GetPlayerCombinedInfoResult>(ClientApiPath("GetPlayerCombinedInfo"), Access::Session, request,
                                      std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
}

// A name that is not valid UTF-8 fails as InvalidParams before sending, while one the service
// rejects comes back as the service's own error.
void PlayFabClientAPI::UpdateUserTitleDisplayName(const UpdateUserTitleDisplayNameRequest& request,
                                                  ResultCallback<UpdateUserTitleDisplayNameResult> onSuccess,
                                                  ErrorCallback onFailure, std::any customData,
                                                  const ExtraHeaders& extraHeaders) {
    Call<UpdateUserTitleDisplayNameResult>(ClientApiPath("UpdateUserTitleDisplayName"), Access::Session, request,
                                           std::move(onSuccess), std::move(onFailure), std::move(customData),
                                           extraHeaders);
}

// Refused when signed out, whereas SendAccountRecoveryEmail still goes out then.
void PlayFabClientAPI::AddOrUpdateContactEmail(const AddOrUpdateContactEmailRequest& request,
                                               ResultCallback<AddOrUpdateContactEmailResult> onSuccess,
                                               ErrorCallback onFailure, std::any customData,
                                               const ExtraHeaders& extraHeaders) {
    Call<AddOrUpdateContactEmailResult>(ClientApiPath("AddOrUpdateContactEmail"), Access::Session, request,
                                        std::move(onSuccess), std::move(onFailure), std::move(customData),
                                        extraHeaders);
}

// The record types have "Client" in their names but the path does not; the path is what the
// service goes by.
void PlayFabClientAPI::ReportPlayer(const ReportPlayerClientRequest& request,
                                    ResultCallback<ReportPlayerClientResult> onSuccess, ErrorCallback onFailure,
                                    std::any customData, const ExtraHeaders& extraHeaders) {
    Call<ReportPlayerClientResult>(ClientApiPath("ReportPlayer"), Access::Session, request, std::move(onSuccess),
                                   std::move(onFailure), std::move(customData), extraHeaders);
}

// Title data is not tied to one player, yet the call still needs a session, so it cannot be loaded
// before the log-in.
void PlayFabClientAPI::GetTitleData(const GetTitleDataRequest& request, ResultCallback<GetTitleDataResult> onSuccess,
                                    ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetTitleDataResult>(ClientApiPath("GetTitleData"), Access::Session, request, std::move(onSuccess),
                             std::move(onFailure), std::move(customData), extraHeaders);
}

// The first of four reads that share their request and result types. Only the path picks the data
// set, so a mixed-up path would compile and decode without complaint.
void PlayFabClientAPI::GetUserData(const GetUserDataRequest& request, ResultCallback<GetUserDataResult> onSuccess,
                                   ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetUserDataResult>(ClientApiPath("GetUserData"), Access::Session, request, std::move(onSuccess),
                            std::move(onFailure), std::move(customData), extraHeaders);
}

// This class has no matching update call: the client can read this set but not write it through
// here.
void PlayFabClientAPI::GetUserReadOnlyData(const GetUserDataRequest& request,
                                           ResultCallback<GetUserDataResult> onSuccess, ErrorCallback onFailure,
                                           std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetUserDataResult>(ClientApiPath("GetUserReadOnlyData"), Access::Session, request, std::move(onSuccess),
                            std::move(onFailure), std::move(customData), extraHeaders);
}

// Reads the set that UpdateUserPublisherData writes, not the one behind UpdateUserData.
void PlayFabClientAPI::GetUserPublisherData(const GetUserDataRequest& request,
                                            ResultCallback<GetUserDataResult> onSuccess, ErrorCallback onFailure,
                                            std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetUserDataResult>(ClientApiPath("GetUserPublisherData"), Access::Session, request, std::move(onSuccess),
                            std::move(onFailure), std::move(customData), extraHeaders);
}

// The result type does not show which of the four sets it came from; a handler shared between them
// can tell by the customData it passed.
void PlayFabClientAPI::GetUserPublisherReadOnlyData(const GetUserDataRequest& request,
                                                    ResultCallback<GetUserDataResult> onSuccess,
                                                    ErrorCallback onFailure, std::any customData,
                                                    const ExtraHeaders& extraHeaders) {
    Call<GetUserDataResult>(ClientApiPath("GetUserPublisherReadOnlyData"), Access::Session, request,
                            std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
}

// Nothing is cached here, so a success changes no data held by this class. Read the data again to
// see it as the service now has it.
void PlayFabClientAPI::UpdateUserData(const UpdateUserDataRequest& request,
                                      ResultCallback<UpdateUserDataResult> onSuccess, ErrorCallback onFailure,
                                      std::any customData, const ExtraHeaders& extraHeaders) {
    Call<UpdateUserDataResult>(ClientApiPath("UpdateUserData"), Access::Session, request, std::move(onSuccess),
                               std::move(onFailure), std::move(customData), extraHeaders);
}

// Differs from UpdateUserData by its path alone. Writes are not put in order here, so when one
// must precede another, wait for the first callback.
void PlayFabClientAPI::UpdateUserPublisherData(const UpdateUserDataRequest& request,
                                               ResultCallback<UpdateUserDataResult> onSuccess, ErrorCallback onFailure,
                                               std::any customData, const ExtraHeaders& extraHeaders) {
    Call<UpdateUserDataResult>(ClientApiPath("UpdateUserPublisherData"), Access::Session, request, std::move(onSuccess),
                               std::move(onFailure), std::move(customData), extraHeaders);
}

// Gives the inventory as it was when the service answered. PurchaseItem does not refresh it, so
// ask again after buying.
void PlayFabClientAPI::GetUserInventory(const GetUserInventoryRequest& request,
                                        ResultCallback<GetUserInventoryResult> onSuccess, ErrorCallback onFailure,
                                        std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetUserInventoryResult>(ClientApiPath("GetUserInventory"), Access::Session, request, std::move(onSuccess),
                                 std::move(onFailure), std::move(customData), extraHeaders);
}

// Which statistics are wanted is up to the request; nothing is filtered or added on the way back.
void PlayFabClientAPI::GetPlayerStatistics(const GetPlayerStatisticsRequest& request,
                                           ResultCallback<GetPlayerStatisticsResult> onSuccess, ErrorCallback onFailure,
                                           std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetPlayerStatisticsResult>(ClientApiPath("GetPlayerStatistics"), Access::Session, request,
                                    std::move(onSuccess), std::move(onFailure), std::move(customData), extraHeaders);
}

// Shares its result type with GetFriendLeaderboard, so one handler can serve both boards.
void PlayFabClientAPI::GetLeaderboard(const GetLeaderboardRequest& request,
                                      ResultCallback<GetLeaderboardResult> onSuccess, ErrorCallback onFailure,
                                      std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetLeaderboardResult>(ClientApiPath("GetLeaderboard"), Access::Session, request, std::move(onSuccess),
                               std::move(onFailure), std::move(customData), extraHeaders);
}

// Has its own request type but answers with the plain leaderboard result.
void PlayFabClientAPI::GetFriendLeaderboard(const GetFriendLeaderboardRequest& request,
                                            ResultCallback<GetLeaderboardResult> onSuccess, ErrorCallback onFailure,
                                            std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetLeaderboardResult>(ClientApiPath("GetFriendLeaderboard"), Access::Session, request, std::move(onSuccess),
                               std::move(onFailure), std::move(customData), extraHeaders);
}

// The result is a type of its own, so a handler written for GetLeaderboard does not fit here.
void PlayFabClientAPI::GetLeaderboardAroundPlayer(const GetLeaderboardAroundPlayerRequest& request,
                                                  ResultCallback<GetLeaderboardAroundPlayerResult> onSuccess,
                                                  ErrorCallback onFailure, std::any customData,
                                                  const ExtraHeaders& extraHeaders) {
    Call<GetLeaderboardAroundPlayerResult>(ClientApiPath("GetLeaderboardAroundPlayer"), Access::Session, request,
                                           std::move(onSuccess), std::move(onFailure), std::move(customData),
                                           extraHeaders);
}

// The two around-player calls do not share a result type either, unlike GetLeaderboard and its
// friend version.
void PlayFabClientAPI::GetFriendLeaderboardAroundPlayer(
    const GetFriendLeaderboardAroundPlayerRequest& request,
    ResultCallback<GetFriendLeaderboardAroundPlayerResult> onSuccess, ErrorCallback onFailure, std::any customData,
    const ExtraHeaders& extraHeaders) {
    Call<GetFriendLeaderboardAroundPlayerResult>(ClientApiPath("GetFriendLeaderboardAroundPlayer"), Access::Session,
                                                 request, std::move(onSuccess), std::move(onFailure),
                                                 std::move(customData), extraHeaders);
}

// The catalogue is handed over once and not kept, so the caller has to store what it needs later.
void PlayFabClientAPI::GetCatalogItems(const GetCatalogItemsRequest& request,
                                       ResultCallback<GetCatalogItemsResult> onSuccess, ErrorCallback onFailure,
                                       std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetCatalogItemsResult>(ClientApiPath("GetCatalogItems"), Access::Session, request, std::move(onSuccess),
                                std::move(onFailure), std::move(customData), extraHeaders);
}

// Independent of GetCatalogItems: a caller that needs both must wait for two callbacks, which may
// come in either order.
void PlayFabClientAPI::GetStoreItems(const GetStoreItemsRequest& request, ResultCallback<GetStoreItemsResult> onSuccess,
                                     ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetStoreItemsResult>(ClientApiPath("GetStoreItems"), Access::Session, request, std::move(onSuccess),
                              std::move(onFailure), std::move(customData), extraHeaders);
}

// Not retried here. A ConnectionError says only that no reply came, not that nothing was bought,
// so check the inventory before trying again.
void PlayFabClientAPI::PurchaseItem(const PurchaseItemRequest& request, ResultCallback<PurchaseItemResult> onSuccess,
                                    ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    Call<PurchaseItemResult>(ClientApiPath("PurchaseItem"), Access::Session, request, std::move(onSuccess),
                             std::move(onFailure), std::move(customData), extraHeaders);
}

// Both callbacks may be left empty to send an event and move on; Complete tests them before
// calling, and a failure then goes unnoticed.
void PlayFabClientAPI::WritePlayerEvent(const WriteClientPlayerEventRequest& request,
                                        ResultCallback<WriteEventResponse> onSuccess, ErrorCallback onFailure,
                                        std::any customData, const ExtraHeaders& extraHeaders) {
    Call<WriteEventResponse>(ClientApiPath("WritePlayerEvent"), Access::Session, request, std::move(onSuccess),
                             std::move(onFailure), std::move(customData), extraHeaders);
}

// Needs a session like the other reads, so the service's clock cannot be asked before the log-in.
// The value is already older than the reply's travel time when it arrives.
void PlayFabClientAPI::GetTime(const GetTimeRequest& request, ResultCallback<GetTimeResult> onSuccess,
                               ErrorCallback onFailure, std::any customData, const ExtraHeaders& extraHeaders) {
    Call<GetTimeResult>(ClientApiPath("GetTime"), Access::Session, request, std::move(onSuccess), std::move(onFailure),
                        std::move(customData), extraHeaders);
}
}  // namespace backend
