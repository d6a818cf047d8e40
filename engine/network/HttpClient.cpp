/*
 * Runs HTTP requests on one worker thread through libcurl's multi interface. Send queues a
 * transfer under mMutex and wakes the worker; RunTransfers takes the queue, configures each
 * transfer and drives them together. Finish turns the outcome into a response and posts a job to
 * the dispatcher, which publishes the response on the shared operation and then calls the
 * callback. Requests still queued or running when the client is destroyed are dropped without a
 * callback.
 */
#include "engine/network/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

void InitialiseCurlOnce() {
    static std::once_flag once;
    // When the lambda throws, the flag stays unset, so the next client tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("HttpClient: curl_global_init failed");
        }
    });
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks gives an empty string; without this test, the substr below would
    // throw.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Failures of taking the body in; everything else curl reports means no
// usable answer arrived.
bool IsDataError(CURLcode code) {
    return code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_OUT_OF_MEMORY ||
           code == CURLE_FILESIZE_EXCEEDED;
}

}  // namespace

// All that one request needs while it runs. It lives behind a unique_ptr and must not change
// address, because curl keeps pointers to the object and to its ErrorBuffer. Ownership passes from
// mIncoming to the worker's map, and only the operation is shared with the caller.
struct HttpClient::Transfer {
    std::shared_ptr<HttpOperation> Operation;
    Completion OnComplete;
    CURL* Easy = nullptr;
    curl_slist* HeaderList = nullptr;
    HttpResponse Response;
    std::string StatusLine;
    // Tells an oversized reply from other failed writes, since curl reports the same error for
    // both.
    bool TooLarge = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle must be out of the multi handle by now; RunTransfers removes it before
        // dropping the transfer.
        curl_slist_free_all(HeaderList);
        if (Easy != nullptr) {
            curl_easy_cleanup(Easy);
        }
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t cap = transfer->Operation->Request().MaxResponseBytes();
        // A cap of 0 means no limit. The min keeps the unsigned subtraction from wrapping. With a
        // cap of 100 and 90 bytes held, a chunk of 10 fits and one of 11 is refused.
        if (cap != 0 && size * count > cap - std::min(cap, transfer->Response.Body.size())) {
            transfer->TooLarge = true;
            return 0;  // curl reports a write error
        }
        // An exception must not travel through curl's C code, so running out of memory becomes a
        // short count.
        try {
            transfer->Response.Body.insert(transfer->Response.Body.end(), data, data + size * count);
        } catch (const std::bad_alloc&) {
            return 0;  // curl reports a write error
        }
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        // The data is not null-terminated, so the length must come from curl's arguments.
        const std::string_view line(data, size * count);
        try {
            if (line.rfind("HTTP/", 0) == 0) {
                // A new response begins (after a 100 Continue, say): only the last one counts.
                transfer->StatusLine = Trim(line);
                transfer->Response.Headers.clear();
            } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
                // Splits at the first colon only, so "A: b:c" keeps "b:c" as its value. Lines
                // without a colon, such as the blank one that ends the headers, are skipped.
                transfer->Response.Headers.push_back(
                    HttpHeader{Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return size * count;
    }

    // Gives false when curl refuses an option; the error buffer says why.
    bool Configure() {
        // Redirects are not followed, so a 3xx answer reaches Finish as a protocol error. NOSIGNAL
        // matters because curl runs off the main thread, where signal-based time-outs are unsafe.
        const HttpRequest& request = Operation->Request();
        bool ok = true;
        // Once false, ok stays false, though the later options are still set.
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorBuffer));
        set(curl_easy_setopt(Easy, CURLOPT_URL, request.Url().c_str()));
        set(curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(Easy, CURLOPT_TIMEOUT, static_cast<long>(request.TimeoutSeconds())));
        set(curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody));
        set(curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this));
        set(curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader));
        set(curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this));

        // curl does not copy POSTFIELDS, so these bytes must outlive the transfer; the operation
        // holds the request until Finish. The size is passed separately so the body may contain
        // zero bytes, and an empty body passes "" because a null pointer would make curl ask a
        // read callback for data.
        const std::vector<std::uint8_t>& body = request.Body();
        switch (request.Method()) {
            case HttpMethod::Get:
                set(curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L));
                break;
            // PUT takes the same body path as POST; only the method word sent differs.
            case HttpMethod::Put:
                set(curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, "PUT"));
                [[fallthrough]];
            case HttpMethod::Post:
                set(curl_easy_setopt(Easy, CURLOPT_POST, 1L));
                set(curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
                set(curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data())));
                break;
        }

        auto append = [this, &ok](const std::string& line) {
            // curl copies the line, so temporaries are fine. On failure it returns null and the
            // old list is intact, so HeaderList is kept for the destructor to free.
            curl_slist* next = curl_slist_append(HeaderList, line.c_str());
            if (next == nullptr) {
                ok = false;
            } else {
                HeaderList = next;
            }
        };
        for (const HttpHeader& header : request.Headers()) {
            // "Name:" would make curl drop the header; "Name;" sends it empty.
            append(header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value);
        }
        // No waiting for "100 Continue" before a body, and no form content
        // type claimed for bytes the caller did not describe.
        append("Expect:");
        if (request.Method() != HttpMethod::Get && !request.FindHeader("Content-Type")) {
            append("Content-Type:");
        }
        set(curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, HeaderList));
        return ok;
    }
};

const HttpResponse& HttpOperation::Response() const {
    // mResponse is filled by the dispatched job, so reading it earlier would race with that write.
    if (!IsDone()) {
        throw std::logic_error("HttpOperation::Response: the request to " + mRequest.Url() + " is still in progress");
    }
    return mResponse;
}

HttpClient::HttpClient(MainThreadDispatcher& dispatcher) : mDispatcher(dispatcher) {
    InitialiseCurlOnce();
    mMulti = curl_multi_init();
    if (mMulti == nullptr) {
        throw std::runtime_error("HttpClient: curl_multi_init failed");
    }
    // Started last, since the worker uses mMulti at once.
    mThread = std::thread([this] { RunTransfers(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    // Cuts the worker's poll short so that it sees mStopping. The join must precede the cleanup
    // because the worker uses mMulti until it returns.
    curl_multi_wakeup(mMulti);
    mThread.join();
    curl_multi_cleanup(mMulti);
}

std::shared_ptr<const HttpOperation> HttpClient::Send(HttpRequest request, Completion onComplete) {
    if (request.Method() == HttpMethod::Get && !request.Body().empty()) {
        throw std::invalid_argument("HttpClient::Send: a GET carries no body");
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->Operation = std::make_shared<HttpOperation>(std::move(request));
    transfer->OnComplete = std::move(onComplete);
    // Taken before the transfer is queued: after that the worker may finish and destroy it at any
    // moment.
    std::shared_ptr<const HttpOperation> operation = transfer->Operation;
    {
        std::lock_guard lock(mMutex);
        mIncoming.push_back(std::move(transfer));
    }
    // A wake-up sent while the worker is not polling makes its next poll return at once, so a new
    // request does not wait out the time-out.
    curl_multi_wakeup(mMulti);
    return operation;
}

void HttpClient::RunTransfers() {
    // Keyed by easy handle, because that is how curl names a finished transfer.
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(mMutex);
            if (mStopping) {
                break;
            }
            // Swapping keeps the lock short; setting up the transfers then does not block Send.
            incoming.swap(mIncoming);
        }
        for (std::unique_ptr<Transfer>& transfer : incoming) {
            transfer->Easy = curl_easy_init();
            if (transfer->Easy == nullptr) {
                // A transfer that cannot start still goes through Finish, so its caller gets a
                // ConnectionError instead of waiting forever.
                Finish(*transfer, CURLE_FAILED_INIT);
                continue;
            }
            if (!transfer->Configure()) {
                Finish(*transfer, CURLE_FAILED_INIT);
                continue;
            }
            if (curl_multi_add_handle(mMulti, transfer->Easy) != CURLM_OK) {
                Finish(*transfer, CURLE_FAILED_INIT);
                continue;
            }
            CURL* easy = transfer->Easy;
            active.emplace(easy, std::move(transfer));
        }

        int running = 0;
        curl_multi_perform(mMulti, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            // Copied out first, because removing the handle invalidates the message.
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(mMulti, easy);
            auto it = active.find(easy);
            if (it != active.end()) {
                // Finish must come before erase: it reads the status from the easy handle, which
                // erase destroys.
                Finish(*it->second, code);
                active.erase(it);
            }
        }
        // Sleeps until a socket is ready, a time-out is due or Send wakes it.
        curl_multi_poll(mMulti, nullptr, 0, 1000, nullptr);
    }
    // Detaches the handles before the map destroys them.
    for (auto& [easy, transfer] : active) {
        curl_multi_remove_handle(mMulti, easy);
    }
}

void HttpClient::Finish(Transfer& transfer, int curlCode) {
    HttpResponse& response = transfer.Response;
    const auto code = static_cast<CURLcode>(curlCode);
    // Stays 0 when no response arrived or no handle could be made.
    long status = 0;
    if (transfer.Easy != nullptr) {
        curl_easy_getinfo(transfer.Easy, CURLINFO_RESPONSE_CODE, &status);
    }
    response.StatusCode = static_cast<int>(status);
    if (code == CURLE_OK) {
        if (status >= 200 && status < 300) {
            response.Result = HttpResult::Success;
        } else {
            response.Result = HttpResult::ProtocolError;
            // The error is the server's status line, such as "HTTP/1.1 404 Not Found", or "HTTP
            // 404" when none was stored.
            response.Error = transfer.StatusLine.empty() ? "HTTP " + std::to_string(status) : transfer.StatusLine;
        }
    } else {
        response.Result = IsDataError(code) ? HttpResult::DataProcessingError : HttpResult::ConnectionError;
        // The buffer holds the more specific text but may be empty, so the general text for the
        // code stands in.
        response.Error = transfer.ErrorBuffer[0] != '\0' ? std::string(transfer.ErrorBuffer) : curl_easy_strerror(code);
        if (transfer.TooLarge) {
            response.Result = HttpResult::DataProcessingError;
            response.Error = "the reply is larger than " +
                             std::to_string(transfer.Operation->Request().MaxResponseBytes()) + " bytes";
        }
    }

    // The moves come last because the size message above still reads the request through
    // transfer.Operation. The job's shared pointer keeps the operation alive even if the caller
    // has dropped it.
    mDispatcher.Post([operation = std::move(transfer.Operation), onComplete = std::move(transfer.OnComplete),
                      result = std::move(response)]() mutable {
        operation->mResponse = std::move(result);
        // Must follow the write of mResponse: the release order lets a thread that reads mDone
        // with acquire see the complete response.
        operation->mDone.store(true, std::memory_order_release);
        if (onComplete) {
            onComplete(*operation);
        }
    });
}

}  // namespace engine
