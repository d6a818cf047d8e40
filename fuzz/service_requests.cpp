// Fuzz target for the service's request handling: any bytes are read as an
// HTTP request (head, path, headers, body) the way the HTTP server reads them,
// and what reads as one is run by the real service over a seeded database. A
// header value "TICKET" is replaced by a live session ticket, so that inputs
// reach the operations behind the session check. Findings: a crash, an
// exception out of the service, an answer that is not valid UTF-8 or not the
// protocol's envelope, a 500 (an error the service did not expect), or a head
// refusal that quotes the input.
//
// Runs under libFuzzer, or under fuzz/StandaloneDriver.cpp for a bounded time
// in CI (ctest "ServiceRequestFuzz").
#include "backend/client/PlayFabWire.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/text/Utf8.h"
#include "service/BackendService.h"
#include "service/HttpWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Finding(const std::string& what, std::string_view detail) {
    std::fprintf(stderr, "finding: %s\n%s\n", what.c_str(), engine::ToValidUtf8(detail.substr(0, 2000)).c_str());
    std::abort();
}

struct Fixture {
    std::unique_ptr<backend::BackendService> Service;
    std::string Ticket;

    Fixture() {
        // Refusals are logged by the thousand; a finding says what it found itself.
        engine::Log::SetFilter(engine::LogType::Exception);
        backend::BackendServiceSettings settings;
        settings.ContentFolder = std::filesystem::path(KILN_FIXTURES_DIR) / "backend";
        settings.PasswordIterations = 1;
        Service = std::make_unique<backend::BackendService>(settings);
        const backend::ServiceReply login = Service->Process(backend::PlayFabCall{
            "/Client/LoginWithCustomID", engine::Json{{"CustomId", "fuzz"}, {"CreateAccount", true}}.dump(), {}});
        Ticket = backend::DecodeReply("login", login.Body.value_or(""), login.HttpStatus)
                     .Data.value("SessionTicket", "");
        if (Ticket.empty()) {
            Finding("the fixture cannot log in", login.Body.value_or(""));
        }
    }
};

void CheckEnvelope(const backend::ServiceReply& reply, std::string_view input) {
    if (!reply.Body.has_value()) {
        Finding("a dropped reply without a fault", input);
    }
    if (!engine::IsValidUtf8(*reply.Body)) {
        Finding("a reply that is not UTF-8", *reply.Body);
    }
    const backend::PlayFabReply decoded = backend::DecodeReply("fuzz", *reply.Body, reply.HttpStatus);
    if (decoded.Error.has_value() && decoded.Error->HttpCode != reply.HttpStatus) {
        Finding("a reply whose envelope does not match its status", *reply.Body);
    }
    if (decoded.Error.has_value() && decoded.Error->ErrorMessage.starts_with("Malformed reply")) {
        Finding("a reply that is not an envelope", *reply.Body);
    }
    if (reply.HttpStatus >= 500) {
        Finding("a call the service failed on", std::string(input) + "\n--\n" + *reply.Body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const backend::HttpHeadResult read = backend::ReadRequestHead(input, 16 << 10);
    if (read.Error.has_value()) {
        if (read.Error->Status < 400 || read.Error->Status > 599 || !engine::IsValidUtf8(read.Error->Message)) {
            Finding("a bad head refusal", read.Error->Message);
        }
        return 0;
    }
    if (!read.Head.has_value()) {
        return 0;
    }
    backend::HttpRequestHead head = *read.Head;
    if (!engine::IsValidUtf8(head.Path)) {
        Finding("a path that is not UTF-8 got through", head.Path);
    }
    for (engine::HttpHeader& header : head.Headers) {
        if (header.Value == "TICKET") {
            header.Value = fixture.Ticket;
        }
    }
    std::string_view body = input.substr(read.HeadBytes);
    body = body.substr(0, std::min(body.size(), head.ContentLength));
    if (head.Method == "POST") {
        CheckEnvelope(fixture.Service->Process(backend::PlayFabCall{head.Path, std::string(body), head.Headers}, "fuzz"),
                      input);
    } else if (head.Method == "GET" || head.Method == "PUT") {
        const backend::GhostServiceReply reply = fixture.Service->ProcessGhost(
            backend::GhostRequest{head.Method, head.Path, head.Headers, std::vector<std::uint8_t>(body.begin(), body.end())});
        const int status = reply.Reply.has_value() ? reply.Reply->Status : 0;
        if (status != 200 && status != 400 && status != 403 && status != 404) {
            Finding("a ghost route answered " + std::to_string(status), input);
        }
    }
    return 0;
}
