/*
 * Feeds JSON text and values to the engine's wrapper and checks what comes back or is thrown.
 * Parsing goes through ParseJson, which reports bad text by throwing JsonError, or through
 * TryParseJson, which returns an empty optional and fills an error string; DumpJson turns values
 * back into text. The tests share no state and may run in any order. Together they pin the nesting
 * limit, member order, the cap on members and the handling of broken UTF-8.
 */
#include "engine/json/Json.h"
#include "engine/text/Utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>

namespace engine {
namespace {

TEST(Json, MalformedTextIsAnErrorNeverACrash) {
    // Both deep texts are balanced and otherwise valid, so only the nesting limit can reject them.
    // A parser that recursed without one could exhaust the call stack here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 50000; ++i) {
            text += "{\"a\":";
        }
        return text + "1" + std::string(50000, '}');
    }();
    for (const std::string& text : {std::string(""), std::string("   "), std::string("{"), std::string("{\"a\":}"),
                                    std::string("{\"a\":1,}"), std::string("[1 2]"), std::string("[1] x"),
                                    std::string("{'a':1}"), std::string("nul"), std::string("\"abc"),
                                    std::string("\"\xff\xfe\""), std::string("\"\\ud800\""), std::string("01"),
                                    std::string("1e400"), std::string("{\"a\" 1}"), std::string("\x00\x01", 2),
                                    std::string("[\"\\x\"]"), deep, deepObjects}) {
        // Cut to 40 characters because the deep texts run to 200000 and more.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_THROW(ParseJson(text), JsonError);
        std::string error;
        EXPECT_FALSE(TryParseJson(text, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

TEST(Json, ErrorsSayWhereAndNestingUpToTheLimitParses) {
    std::string error;
    TryParseJson("{\n  \"a\": [1, 2,, 3]\n}", &error);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;

    auto arrays = [](int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    // The innermost value is an empty array, which is a level of its own: objects(n) nests n + 1
    // deep. That is why MaxJsonDepth - 1 is the largest count that parses and MaxJsonDepth already
    // fails.
    auto objects = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "{\"a\":";
        }
        return text + "[]" + std::string(depth, '}');
    };
    EXPECT_TRUE(ParseJson(arrays(MaxJsonDepth)).is_array());
    EXPECT_TRUE(ParseJson(objects(MaxJsonDepth - 1)).is_object());
    for (const std::string& text : {arrays(MaxJsonDepth + 1), objects(MaxJsonDepth)}) {
        // Cleared so that a message left by an earlier call cannot satisfy the check.
        error.clear();
        TryParseJson(text, &error);
        EXPECT_NE(error.find("deeper"), std::string::npos) << error;
    }
}

TEST(Json, ObjectsKeepTheOrderOfTheTextAndOfInsertion) {
    // The text starts with a UTF-8 byte order mark, which parsing skips. The keys are not in
    // alphabetical order, so a sorting container would fail the comparison.
    const Json parsed = ParseJson("\xEF\xBB\xBF{\"zeta\":1,\"alpha\":2,\"mid\":{\"y\":1,\"x\":2}}");
    EXPECT_EQ(DumpJson(parsed), "{\"zeta\":1,\"alpha\":2,\"mid\":{\"y\":1,\"x\":2}}");
    Json built = Json::object();
    built["b"] = 1;
    built["a"] = 2;
    built["c"] = 3;
    built["a"] = 4;  // an existing key keeps its place
    EXPECT_EQ(DumpJson(built), "{\"b\":1,\"a\":4,\"c\":3}");
    EXPECT_EQ(DumpJson(built, 2), "{\n  \"b\": 1,\n  \"a\": 4,\n  \"c\": 3\n}");
}

// Member lookup is by index: a body of many members parses in a moment (a
// linear lookup made this one take minutes), and the index stays right
// through duplicates, erasures and copies.
TEST(Json, LargeObjectsParseAndLookUpByIndex) {
    constexpr int Members = 150000;
    std::string text = "{";
    for (int i = 0; i < Members; ++i) {
        text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += ",\"k7\":-7}";  // a duplicate: the last value, at the first place
    const auto started = std::chrono::steady_clock::now();
    Json parsed = ParseJson(text);
    // A loose bound: far more than an indexed parse needs, yet below the minutes of a linear
    // lookup.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    ASSERT_EQ(parsed.size(), static_cast<std::size_t>(Members));
    EXPECT_EQ(parsed.at("k7"), -7);
    EXPECT_EQ(parsed.begin().key(), "k0");
    EXPECT_EQ(std::next(parsed.begin(), 7).key(), "k7");
    EXPECT_EQ(parsed.at("k149999"), 149999);
    EXPECT_FALSE(parsed.contains("k150000"));

    // Erasing k3 moves each later member down one place, so k4 goes from position 4 to 3 and the
    // index has to follow.
    parsed.erase("k3");
    // Copied after the erasure and then changed separately: putting k3 back into parsed must not
    // make it appear in copy.
    Json copy = parsed;
    for (Json* object : {&parsed, &copy}) {
        EXPECT_FALSE(object->contains("k3"));
        EXPECT_EQ(object->at("k4"), 4);
        EXPECT_EQ(std::next(object->begin(), 3).key(), "k4");
        (*object)["k3"] = 3;  // back, at the end
        EXPECT_EQ(std::prev(object->end()).key(), "k3");
        EXPECT_EQ(object->at("k3"), 3);
    }
    EXPECT_EQ(parsed, copy);

    // A cap on members per object, for outside input.
    EXPECT_THROW(ParseJson(text, 1000), JsonError);
    // The cap counts the members of one object, not of the whole text: the first case has four in
    // total but two per object. Array elements do not count.
    for (const char* within : {"{\"a\":1,\"b\":{\"x\":1,\"y\":2}}", "[{\"a\":1,\"b\":2},{\"c\":1,\"d\":2}]",
                               "{\"a\":[1,2,3,4,5],\"b\":{}}"}) {
        EXPECT_NO_THROW(ParseJson(within, 2)) << within;
    }
    for (const char* over : {"{\"a\":1,\"b\":2,\"c\":3}", "{\"a\":{\"x\":1,\"y\":2,\"z\":3}}",
                             "[{\"a\":1},{\"a\":1,\"b\":2,\"c\":3}]"}) {
        EXPECT_THROW(ParseJson(over, 2), JsonError) << over;
    }
}

TEST(Json, ParseErrorsQuoteNoInvalidUtf8) {
    // A byte that UTF-8 never uses, a lone lead byte, a three-byte sequence cut short, and a stray
    // continuation byte in a key.
    for (const std::string text : {"{\"a\":\"\xff\xfe\"}", "\xc3", "[1, \xe2\x82]", "{\"\x80\":1}"}) {
        std::string error;
        EXPECT_FALSE(TryParseJson(text, &error).has_value());
        EXPECT_TRUE(IsValidUtf8(error)) << error;
        EXPECT_NO_THROW(DumpJson(Json(error)));
    }
}

TEST(Json, DumpRefusesInvalidUtf8) {
    Json value = Json::object();
    // Storing the broken string succeeds; the refusal comes only at the dump.
    value["name"] = std::string("ok\xff");
    EXPECT_THROW(DumpJson(value), JsonError);
    EXPECT_STREQ(JsonTypeName(Json(1.5)), "number");
    EXPECT_STREQ(JsonTypeName(Json()), "null");
}

}  // namespace
}  // namespace engine
