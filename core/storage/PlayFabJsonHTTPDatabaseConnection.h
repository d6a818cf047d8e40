#pragma once

#include "core/storage/PlayFabJsonDatabaseConnection.h"
#include "engine/network/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiln {

// A read-only JSON database fetched whole by HTTP GET, for debugging data
// locally. Every read request queued while a GET is out waits for its reply;
// failed GETs are retried up to _retryAttempts times unless the status says
// retrying is pointless. The GET carries the headers "Ticket" (the signed-in
// player's session ticket) and "TitleId" only to an https address or to a
// loopback one, so the ticket never crosses a network in the clear.
class PlayFabJsonHTTPDatabaseConnection final : public PlayFabJsonDatabaseConnection {
    KILN_REFLECT(PlayFabJsonHTTPDatabaseConnection)

public:
    struct Credentials {
        std::string SessionTicket;
        std::string TitleId;
    };
    // Asked at every GET: the client library's session ticket and title id.
    using CredentialsSource = std::function<Credentials()>;

    // The client and the source must outlive the connection.
    PlayFabJsonHTTPDatabaseConnection(engine::HttpClient& client, CredentialsSource credentials);

    void SendReadRequest();
    void OnReadRequestCompleted(const engine::HttpOperation& operation);

    bool RequestInFlight() const { return mActiveRequest != nullptr; }

protected:
    void ProcessReadRequests(const DatabaseRequestList& requests) override;
    void ProcessWriteRequests(const DatabaseRequestList& requests) override;
    std::string_view RunNotSupportedMessage() const override;

private:
    // Completes every waiting request with `success`, answering each from
    // the last reply when it succeeded.
    void CompletePending(bool success);

    std::string _url;
    std::int32_t _retryAttempts = 0;
    std::int32_t _timeoutSeconds = 5;
    bool _useDevelopmentURL = false;
    std::string _developmentURL;

    engine::HttpClient& mClient;
    CredentialsSource mCredentials;
    std::vector<std::shared_ptr<ReadRequest>> mPendingReadRequests;
    std::vector<std::uint64_t> mPendingGenerations;  // of each pending request when it was taken
    engine::HttpClient::Completion mReadRequestCompletedDelegate;
    std::shared_ptr<const engine::HttpOperation> mActiveRequest;
    engine::OrderedMap<std::string, std::string> mResultsContainer;
    std::int32_t mActiveRetries = 0;
    // The web request's completion holds this weakly: a reply that arrives
    // after the connection is gone reaches nothing.
    std::shared_ptr<PlayFabJsonHTTPDatabaseConnection*> mLifeToken;
};

}  // namespace kiln
