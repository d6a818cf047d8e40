/*
 * Answers read requests from a JSON object fetched by HTTP, with one GET serving the requests that
 * queue up behind it. ProcessReadRequests starts a GET if none is out and queues the request;
 * OnReadRequestCompleted parses the reply or sends again, and CompletePending answers the queue.
 * mActiveRequest tells whether a GET is out, and the two pending lists run in parallel, one
 * generation per request. Writes are refused.
 */
#include "core/storage/PlayFabJsonHTTPDatabaseConnection.h"

#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "core/network/WWWUtils.h"
#include "core/records/PlayFabSerializationHelper.h"
#include "core/records/StorageError.h"
#include "engine/util/TypeName.h"
#include "engine/network/Url.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

namespace kiln {

KILN_FIELD_TABLE(PlayFabJsonHTTPDatabaseConnection, PlayFabJsonDatabaseConnection,
    KILN_SAVED_FIELD(_url),
    KILN_SAVED_FIELD(_retryAttempts),
    KILN_SAVED_FIELD(_timeoutSeconds),
    KILN_SAVED_FIELD(_useDevelopmentURL),
    KILN_SAVED_FIELD(_developmentURL))

namespace {

// The ticket is a credential: only over TLS, or to this machine.
bool MayReceiveCredentials(const std::string& url) {
    // An address that cannot be parsed gives no host and so gets no credentials.
    const std::optional<engine::UrlHost> host = engine::ParseHttpUrlHost(url);
    return host.has_value() && (host->Scheme == "https" || engine::IsLoopbackHost(host->Host));
}

}  // namespace

PlayFabJsonHTTPDatabaseConnection::PlayFabJsonHTTPDatabaseConnection(engine::HttpClient& client,
                                                                     CredentialsSource credentials)
    : mClient(client), mCredentials(std::move(credentials)),
      mLifeToken(std::make_shared<PlayFabJsonHTTPDatabaseConnection*>(this)) {
    // Built once and reused for each GET, retries included. It captures the token and not this, so
    // lock() fails once the connection, which owns the token, is destroyed.
    mReadRequestCompletedDelegate = [life = std::weak_ptr(mLifeToken)](const engine::HttpOperation& operation) {
        if (const std::shared_ptr<PlayFabJsonHTTPDatabaseConnection*> self = life.lock()) {
            (*self)->OnReadRequestCompleted(operation);
        }
    };
}

std::string_view PlayFabJsonHTTPDatabaseConnection::RunNotSupportedMessage() const {
    return "Json Database is a test connection for locally debugging data.";
}

void PlayFabJsonHTTPDatabaseConnection::ProcessReadRequests(const DatabaseRequestList& requests) {
    if (PlayFabErrorHelper::SimulateFailure) {
        // Nothing goes out: every read fails at once.
        for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
            PlayFabErrorHelper::Log(PlayFabErrorHelper::SimulatedFailureError());
            request->Complete(false);
        }
        return;
    }
    for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
        auto read = std::dynamic_pointer_cast<ReadRequest>(request);
        if (read == nullptr) {
            RefuseRequest(*request, engine::TypeName(typeid(ReadRequest)));
            continue;
        }
        try {
            // Sent before queueing, so a GET that cannot be started fails this request alone and
            // leaves nothing behind in the queue. Later requests of the batch find mActiveRequest
            // set and join the same GET. The retry count starts afresh here and not in
            // SendReadRequest, because retries go through that method too.
            if (mActiveRequest == nullptr) {
                mActiveRetries = 0;
                SendReadRequest();
            }
            // The generation is noted now so that CompletePending can tell whether the owner has
            // since given the request up. The two pushes belong together, as the lists are matched
            // by index.
            mPendingGenerations.push_back(read->Generation());
            mPendingReadRequests.push_back(std::move(read));
        } catch (const std::exception& e) {
            Logger::LogException(e);
            request->Complete(false);
        }
    }
}

void PlayFabJsonHTTPDatabaseConnection::SendReadRequest() {
    const std::string& url = _useDevelopmentURL ? _developmentURL : _url;
    std::vector<engine::HttpHeader> headers;
    if (MayReceiveCredentials(url)) {
        const Credentials credentials = mCredentials ? mCredentials() : Credentials{};
        headers = {{"Ticket", credentials.SessionTicket}, {"TitleId", credentials.TitleId}};
    } else {
        Logger::LogWarning("Ticket and TitleId withheld from " + url + ": only https or loopback addresses get them.");
    }
    mActiveRequest = mClient.Send(WWWUtils::GetFile(url, _timeoutSeconds, headers), mReadRequestCompletedDelegate);
}

void PlayFabJsonHTTPDatabaseConnection::OnReadRequestCompleted(const engine::HttpOperation& operation) {
    if (!operation.IsDone()) {
        return;
    }
    // Cleared before the completions run, so a read started from one of them sends a new GET
    // instead of joining a finished one.
    mActiveRequest = nullptr;
    const engine::HttpResponse& response = operation.Response();
    if (response.Result == engine::HttpResult::Success) {
        Logger::Log(engine::Format(engine::CultureInfo::InvariantCulture(), "Received {0} bytes from {1}.",
                                   response.Body.size(), operation.Request().Url()));
        // Emptied first, so keys of an earlier reply cannot answer this one. A reply that does not
        // deserialize fails the queue without a retry, since retries are for failed GETs.
        mResultsContainer.clear();
        CompletePending(PlayFabSerializationHelper::Deserialize(response.Text(), mResultsContainer));
        return;
    }
    WWWUtils::LogError(operation);
    // Only an HTTP status can rule a retry out; other failures are retried while attempts remain.
    // With _retryAttempts at 2, up to three GETs go out: the first and two repeats.
    const bool refusedStatus =
        response.Result == engine::HttpResult::ProtocolError && !WWWUtils::CanRetryHttpCode(response.StatusCode);
    if (mActiveRetries < _retryAttempts && !refusedStatus) {
        ++mActiveRetries;
        try {
            SendReadRequest();
            return;
        } catch (const std::exception& e) {
            Logger::LogException(e);
        }
    }
    CompletePending(false);
}

void PlayFabJsonHTTPDatabaseConnection::CompletePending(bool success) {
    // Taken out first: a completion may lead to new requests, which go
    // through the queue to the next pass.
    std::vector<std::shared_ptr<ReadRequest>> pending;
    pending.swap(mPendingReadRequests);
    std::vector<std::uint64_t> generations;
    generations.swap(mPendingGenerations);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::shared_ptr<ReadRequest>& request = pending[i];
        if (request->Generation() != generations[i]) {
            continue;  // abandoned by its owner while the reply was on its way
        }
        // Each request starts from the shared outcome and may still fail alone: a missing key ends
        // its own lookup and leaves its neighbours untouched.
        bool found = success;
        if (success) {
            try {
                for (const std::string& key : request->Data) {
                    const auto text = mResultsContainer.find(key);
                    if (text == mResultsContainer.end()) {
                        throw StorageError("No matching Key for " + key);
                    }
                    request->Result.insert_or_assign(key, text->second);
                }
            } catch (const std::exception& e) {
                Logger::LogException(e);
                found = false;
            }
        }
        request->Complete(found);
    }
}

void PlayFabJsonHTTPDatabaseConnection::ProcessWriteRequests(const DatabaseRequestList& requests) {
    for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
        RefuseRequest(*request, engine::TypeName(typeid(WriteRequest)));
    }
}

}  // namespace kiln
