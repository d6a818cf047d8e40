// The reply envelope: error replies become PlayFabError, and any text that is
// not a well-formed envelope becomes a clear error, never a crash.

#include "backend/client/PlayFabWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace backend {
namespace {

// Each case decodes a whole reply text and checks all the parts of the error that comes back. The
// transport status handed to DecodeReply is 200 throughout, so the expected codes can only come
// from the envelope.
TEST(PlayFabWireTest, ErrorReplyBecomesThePlayFabErrorItDescribes) {
    struct Case {
        std::string Text;
        int HttpCode;
        std::string HttpStatus;
        PlayFabErrorCode Error;
        // Expected text of GenerateErrorReport: the message first, then one line for each pair of
        // field and detail. In the first case Email has two details and Password one, so three
        // lines follow "bad". With no message and no details the report is empty.
        std::string Report;
    };
    const std::vector<Case> cases = {
        {R"({"code":400,"status":"Bad Request","error":"InvalidParams","errorCode":1000,"errorMessage":"bad",
             "errorDetails":{"Email":["missing","too short"],"Password":["missing"]}})",
         400, "Bad Request", PlayFabErrorCode::InvalidParams,
         "bad\nEmail: missing\nEmail: too short\nPassword: missing"},
        // The number decides; the name only stands in for a number we do not know.
        {R"({"code":400,"status":"Bad Request","error":"AccountBanned","errorCode":1001,"errorMessage":"x"})", 400,
         "Bad Request", PlayFabErrorCode::AccountNotFound, "x"},
        {R"({"code":403,"status":"Forbidden","error":"AccountBanned","errorCode":99999,"errorMessage":"y"})", 403,
         "Forbidden", PlayFabErrorCode::AccountBanned, "y"},
        {R"({"code":503,"status":"Service Unavailable","error":"SomethingNew","errorCode":99999})", 503,
         "Service Unavailable", PlayFabErrorCode::Unknown, ""},
        {R"({"code":401,"status":"Unauthorized","error":"NotAuthenticated","errorMessage":null,"errorDetails":null})",
         401, "Unauthorized", PlayFabErrorCode::NotAuthenticated, ""},
        {EncodeErrorReply(429, PlayFabErrorCode::APIClientRequestRateLimitExceeded, "slow down"), 429,
         "Too Many Requests", PlayFabErrorCode::APIClientRequestRateLimitExceeded, "slow down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const PlayFabReply reply = DecodeReply("/Client/GetTime", c.Text, 200);
        // This has to be an ASSERT, because the checks below dereference the optional.
        ASSERT_TRUE(reply.Error.has_value());
        EXPECT_EQ(reply.Error->HttpCode, c.HttpCode);
        EXPECT_EQ(reply.Error->HttpStatus, c.HttpStatus);
        EXPECT_EQ(reply.Error->Error, c.Error);
        EXPECT_EQ(reply.Error->GenerateErrorReport(), c.Report);
    }
}

TEST(PlayFabWireTest, SuccessReplyGivesItsData) {
    // EncodeSuccessReply writes the text that DecodeReply reads, so this is a round trip: the
    // payload must come back alone, without the envelope's code and status around it.
    const PlayFabReply reply = DecodeReply("/Client/GetTime", EncodeSuccessReply({{"Time", "t"}}), 200);
    EXPECT_FALSE(reply.Error.has_value());
    EXPECT_EQ(reply.Data, engine::Json({{"Time", "t"}}));
}

// Whatever is wrong with the text, the outcome is the same: no exception, a ServiceUnavailable
// error and a message naming the path that was called.
TEST(PlayFabWireTest, TextThatIsNoEnvelopeIsAMalformedReply) {
    // This text is valid JSON nested 300 objects deep, and the envelope around it has a good code,
    // status and data object. Depth is therefore the only thing for the decoder to refuse.
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "{\"a\":";
    }
    // The 300 closing braces match the 300 opened in the loop; one fewer and the case would test a
    // syntax error instead.
    deep += "1" + std::string(300, '}');
    // The order runs from text that is not JSON, through JSON that is not an object, to envelopes
    // with one flaw: a code that is absent, a string, out of range or fractional, then a bad
    // status or data, then error fields of the wrong type. A success code needs an object as data,
    // and a failing code needs an error even when data is present.
    const std::vector<std::string> texts = {
        "",
        "<html>Bad Gateway</html>",
        "null",
        "[]",
        "{\"code\":200,",
        "\xff\xfe",
        R"({"status":"OK","data":{}})",
        R"({"code":"200","status":"OK","data":{}})",
        R"({"code":-1,"status":"OK","data":{}})",
        R"({"code":99,"status":"OK","data":{}})",
        R"({"code":200.5,"status":"OK","data":{}})",
        R"({"code":200,"data":{}})",
        R"({"code":200,"status":"OK"})",
        R"({"code":200,"status":"OK","data":[]})",
        R"({"code":200,"status":"OK","data":null})",
        R"({"code":500,"status":"Internal Server Error"})",
        R"({"code":500,"status":"Internal Server Error","data":{}})",
        R"({"code":400,"status":"Bad Request","error":7,"errorCode":1000})",
        R"({"code":400,"status":"Bad Request","error":"InvalidParams","errorCode":"1000"})",
        R"({"code":400,"status":"Bad Request","error":"InvalidParams","errorMessage":[]})",
        R"({"code":400,"status":"Bad Request","error":"InvalidParams","errorDetails":{"Email":"missing"}})",
        R"({"code":400,"status":"Bad Request","error":"InvalidParams","errorDetails":{"Email":[1]}})",
        "{\"code\":200,\"status\":\"OK\",\"data\":" + deep + "}",
    };
    for (const std::string& text : texts) {
        // Only the first 80 characters go into the trace, since the nested text is over 1800
        // characters long.
        SCOPED_TRACE(text.substr(0, 80));
        PlayFabReply reply;
        ASSERT_NO_THROW(reply = DecodeReply("/Client/GetTime", text, 502));
        ASSERT_TRUE(reply.Error.has_value());
        EXPECT_EQ(reply.Error->Error, PlayFabErrorCode::ServiceUnavailable);
        // The code comes from the transport status given to DecodeReply, not from the text: the
        // cases that say 500 or 400 inside must still report 502.
        EXPECT_EQ(reply.Error->HttpCode, 502);
        EXPECT_EQ(reply.Error->HttpStatus, "Bad Gateway");
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the reason after it free.
        EXPECT_EQ(reply.Error->ErrorMessage.rfind("Malformed reply to /Client/GetTime: ", 0), 0u)
            << reply.Error->ErrorMessage;
    }
}

// Every row is checked in both directions: from the enumerator to its number and name, and from
// the number and the name back to the enumerator.
TEST(PlayFabWireTest, ErrorCodesHaveTheirNumbersAndNames) {
    struct Case {
        PlayFabErrorCode Code;
        int Number;
        const char* Name;
    };
    const std::vector<Case> cases = {
        {PlayFabErrorCode::Success, 0, "Success"},
        {PlayFabErrorCode::ConnectionError, 2, "ConnectionError"},
        {PlayFabErrorCode::InvalidDeviceID, 1060, "InvalidDeviceID"},
        {PlayFabErrorCode::NotAuthenticated, 1074, "NotAuthenticated"},
        {PlayFabErrorCode::ServiceUnavailable, 1123, "ServiceUnavailable"},
        {PlayFabErrorCode::CloudScriptAPIRequestError, 1210, "CloudScriptAPIRequestError"},
        {PlayFabErrorCode::APIConcurrentRequestLimitExceeded, 1342, "APIConcurrentRequestLimitExceeded"},
        {PlayFabErrorCode::EmailRecipientBlacklisted, 1427, "EmailRecipientBlacklisted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.Code), c.Number);
        EXPECT_EQ(PlayFabErrorCodeName(c.Code), c.Name);
        EXPECT_EQ(FindPlayFabErrorCode(c.Number), c.Code);
        // The string_view argument selects the lookup by name; the line before uses the lookup by
        // number.
        EXPECT_EQ(FindPlayFabErrorCode(std::string_view(c.Name)), c.Code);
    }
    // A value without a name is written as its decimal number, so it can still be read in a log.
    EXPECT_EQ(PlayFabErrorCodeName(static_cast<PlayFabErrorCode>(4242)), "4242");
    // Lookup by name is case-sensitive: NotAuthenticated is known, but its lower-case spelling
    // finds nothing.
    EXPECT_EQ(FindPlayFabErrorCode(std::string_view("notauthenticated")), std::nullopt);
}

}  // namespace
}  // namespace backend
