/*
 * Posts each call to a base address that is checked once, at construction, and turns the outcome
 * of the HTTP transfer into a transport reply. The address check settles scheme, host and trailing
 * slash, so sending only has to append the call's path. Every outcome, including a request that
 * could not be built, reaches the caller through one guarded handler that goes quiet once the
 * transport is destroyed.
 */
#include "backend/client/PlayFabHttpTransport.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace backend {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char may hold.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool IsLoopbackHost(std::string_view host) {
    const std::string lower = Lower(host);
    if (lower == "localhost" || lower == "[::1]") {
        return true;
    }
    // 127.0.0.0/8 written as four decimal parts.
    if (!lower.starts_with("127.")) {
        return false;
    }
    int parts = 1;
    int digits = 0;
    for (char c : lower) {
        if (c == '.') {
            if (digits == 0) {
                return false;
            }
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    // No dot follows the last part, so its digits are checked here: "127.0.0." reaches four parts
    // but ends with digits at 0 and is refused.
    return parts == 4 && digits > 0;
}

[[noreturn]] void Refuse(std::string_view address, std::string_view why) {
    throw std::invalid_argument("PlayFabHttpTransport: base address \"" + std::string(address) + "\" " +
                                std::string(why));
}

std::string CheckedBaseAddress(std::string_view address) {
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7f) {
            Refuse(address, "holds a space, a control or a non-ASCII character");
        }
    }
    const std::string lower = Lower(address);
    std::size_t schemeEnd = 0;
    bool secure = false;
    if (lower.starts_with("https://")) {
        schemeEnd = 8;
        secure = true;
    } else if (lower.starts_with("http://")) {
        schemeEnd = 7;
    } else {
        Refuse(address, "is not an http or https address");
    }
    // The call's path is appended to the base, so after a "?" or "#" it would become part of the
    // query or fragment instead.
    if (address.find_first_of("?#@\\") != std::string_view::npos) {
        Refuse(address, "may hold no query, fragment, user name or backslash");
    }
    const std::size_t pathStart = std::min(address.find('/', schemeEnd), address.size());
    const std::string_view authority = address.substr(schemeEnd, pathStart - schemeEnd);
    std::string_view host = authority;
    // Brackets are handled before the port because an IPv6 host holds colons itself. "[::1]:8080"
    // gives "[::1]", with the brackets kept since IsLoopbackHost compares them too.
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            Refuse(address, "has an unclosed [");
        }
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) {
        Refuse(address, "names no host");
    }
    if (!secure && !IsLoopbackHost(host)) {
        Refuse(address, "is plain http to a host that is not loopback; the session ticket needs https there");
    }
    std::string base(address);
    while (base.size() > pathStart && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

}  // namespace

PlayFabHttpTransport::PlayFabHttpTransport(engine::MainThreadDispatcher& dispatcher, std::string_view baseAddress,
                                           int timeoutSeconds, std::size_t maxReplyBytes)
    : mBaseAddress(CheckedBaseAddress(baseAddress)),
      mTimeoutSeconds(timeoutSeconds),
      mMaxReplyBytes(maxReplyBytes),
      mDispatcher(dispatcher) {
    if (timeoutSeconds < 1) {
        throw std::invalid_argument("PlayFabHttpTransport: the time-out must be at least 1 s");
    }
    if (maxReplyBytes == 0) {
        throw std::invalid_argument("PlayFabHttpTransport: the reply cap must be at least 1 byte");
    }
    // Created only after the checks above, so a refused argument throws before there is an HTTP
    // client.
    mHttp = std::make_unique<engine::HttpClient>(mDispatcher);
}

PlayFabHttpTransport::~PlayFabHttpTransport() = default;

void PlayFabHttpTransport::Send(PlayFabCall call, ReplyHandler onReply) {
    const std::string url = mBaseAddress + call.Path;
    // Completions already posted when the transport goes must not run.
    ReplyHandler guarded = [alive = std::weak_ptr<bool>(mAlive),
                            onReply = std::move(onReply)](PlayFabTransportReply reply) {
        if (!alive.expired()) {
            onReply(std::move(reply));
        }
    };
    try {
        engine::HttpRequest request = engine::HttpRequest::Post(
            url, mTimeoutSeconds, std::vector<std::uint8_t>(call.Body.begin(), call.Body.end()));
        for (const engine::HttpHeader& header : call.Headers) {
            request.SetRequestHeader(header.Name, header.Value);
        }
        request.SetMaxResponseBytes(mMaxReplyBytes);
        // The handler is copied into the callback, not moved, because the catch block below still
        // needs it if a step in the try throws.
        mHttp->Send(std::move(request), [guarded](const engine::HttpOperation& operation) {
            const engine::HttpResponse& response = operation.Response();
            PlayFabTransportReply reply;
            switch (response.Result) {
                case engine::HttpResult::Success:
                // An HTTP error status is still an answer: its body goes on to the client, whose
                // decoding finds the service's error in it.
                case engine::HttpResult::ProtocolError:
                    reply.Answered = true;
                    reply.HttpStatus = response.StatusCode;
                    reply.Body = response.Text();
                    break;
                case engine::HttpResult::DataProcessingError:
                    // A reply came that could not be taken in (too large, say).
                    reply.Answered = true;
                    // Body stays empty and Error says why; Answered remains true, which tells this
                    // case from a lost connection.
                    reply.HttpStatus = response.StatusCode;
                    reply.Error = response.Error;
                    break;
                // Answered stays false and HttpStatus stays 0, the mark of a call without a reply.
                default:
                    reply.Error = response.Error;
                    break;
            }
            guarded(std::move(reply));
        });
    } catch (const std::invalid_argument& error) {
        // Calls are built checked, so this is a defect upstream; the caller
        // still gets its answer in a later pump.
        PlayFabTransportReply reply;
        reply.Error = error.what();
        // Posted, not called directly, because a handler must never run inside Send.
        mDispatcher.Post([guarded, reply = std::move(reply)]() mutable { guarded(std::move(reply)); });
    }
}

}  // namespace backend
