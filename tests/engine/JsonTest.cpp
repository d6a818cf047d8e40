#include "engine/json/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(Json, MalformedTextIsAnErrorNeverACrash) {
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
        error.clear();
        TryParseJson(text, &error);
        EXPECT_NE(error.find("deeper"), std::string::npos) << error;
    }
}

TEST(Json, ObjectsKeepTheOrderOfTheTextAndOfInsertion) {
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

TEST(Json, DumpRefusesInvalidUtf8) {
    Json value = Json::object();
    value["name"] = std::string("ok\xff");
    EXPECT_THROW(DumpJson(value), JsonError);
    EXPECT_STREQ(JsonTypeName(Json(1.5)), "number");
    EXPECT_STREQ(JsonTypeName(Json()), "null");
}

}  // namespace
}  // namespace engine
