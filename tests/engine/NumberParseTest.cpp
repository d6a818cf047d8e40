/*
 * Checks text-to-number parsing for 32- and 64-bit integers, floats and doubles. The TryParse
 * functions report Ok, Invalid or Overflow and write the number to an output argument; the Parse
 * functions return it and throw instead, std::invalid_argument for malformed text and
 * std::out_of_range for a number that does not fit. The accepted format is fixed: a point as
 * decimal separator, no grouping, and white space only around the number. Tables drive the common
 * cases, and values that == cannot tell apart are checked separately.
 */
#include "engine/text/NumberParse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

TEST(NumberParse, IntegersInTheInvariantCulture) {
    // Well-formed text that is too large is Overflow even when it exceeds 64 bits; Invalid is kept
    // for bad syntax. -2147483648 must pass although its magnitude is one above the largest int,
    // so parsing the digits as a positive int and negating afterwards would not work.
    const struct {
        const char* Text;
        ParseStatus Status;
        std::int64_t Value;
    } ints[] = {
        {"0", ParseStatus::Ok, 0},
        {"-0", ParseStatus::Ok, 0},
        {"+12", ParseStatus::Ok, 12},
        {" 42\t\n", ParseStatus::Ok, 42},
        {"007", ParseStatus::Ok, 7},
        {"2147483647", ParseStatus::Ok, 2147483647},
        {"-2147483648", ParseStatus::Ok, -2147483648LL},
        {"2147483648", ParseStatus::Overflow, 0},
        {"-2147483649", ParseStatus::Overflow, 0},
        {"99999999999999999999999", ParseStatus::Overflow, 0},
        {"", ParseStatus::Invalid, 0},
        {"  ", ParseStatus::Invalid, 0},
        {"+", ParseStatus::Invalid, 0},
        {"--1", ParseStatus::Invalid, 0},
        {"1,5", ParseStatus::Invalid, 0},
        {"1,000", ParseStatus::Invalid, 0},
        {"1.5", ParseStatus::Invalid, 0},
        {"1e3", ParseStatus::Invalid, 0},
        {"12a", ParseStatus::Invalid, 0},
        {"1 2", ParseStatus::Invalid, 0},
        {"0x10", ParseStatus::Invalid, 0},
    };
    for (const auto& c : ints) {
        // -77 appears nowhere in the table, so finding it afterwards proves that a failed parse
        // left the output alone.
        std::int32_t value = -77;
        EXPECT_EQ(TryParseInt(c.Text, value), c.Status) << c.Text;
        EXPECT_EQ(value, c.Status == ParseStatus::Ok ? c.Value : -77) << c.Text;
    }
    std::int64_t big = 0;
    EXPECT_EQ(TryParseLong("9223372036854775807", big), ParseStatus::Ok);
    EXPECT_EQ(big, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TryParseLong("-9223372036854775808", big), ParseStatus::Ok);
    EXPECT_EQ(big, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TryParseLong("9223372036854775808", big), ParseStatus::Overflow);
    EXPECT_EQ(TryParseLong("-9223372036854775809", big), ParseStatus::Overflow);
    // One above the int maximum, so a detour through 32 bits would show.
    EXPECT_EQ(ParseLong("2147483648"), 2147483648LL);
}

TEST(NumberParse, FloatsAndDoublesInTheInvariantCulture) {
    const float inf = std::numeric_limits<float>::infinity();
    // Too large is an error, but too small is not: 1e-50 is Ok and becomes 0. Infinity is accepted
    // as a full word in either case shown, whereas "inf" and hex floats, which strtof would take,
    // are refused. 3.5e38 overflows here because the float maximum is about 3.4028e38; the same
    // text is a valid double.
    const struct {
        const char* Text;
        ParseStatus Status;
        float Value;
    } floats[] = {
        {"1.5", ParseStatus::Ok, 1.5f},
        {" -2e3 ", ParseStatus::Ok, -2000.0f},
        {"+.5", ParseStatus::Ok, 0.5f},
        {"5.", ParseStatus::Ok, 5.0f},
        {"1E-2", ParseStatus::Ok, 0.01f},
        {"0.1", ParseStatus::Ok, 0.1f},
        {"3.4028235e38", ParseStatus::Ok, std::numeric_limits<float>::max()},
        {"1e-50", ParseStatus::Ok, 0.0f},
        {"0.0000000000000000000000000000000000000000000000001", ParseStatus::Ok, 0.0f},
        {"Infinity", ParseStatus::Ok, inf},
        {"-infinity", ParseStatus::Ok, -inf},
        {"3.5e38", ParseStatus::Overflow, 0},
        {"1e39", ParseStatus::Overflow, 0},
        {"-1e39", ParseStatus::Overflow, 0},
        {"100000000000000000000000000000000000000000", ParseStatus::Overflow, 0},
        {"1,5", ParseStatus::Invalid, 0},
        {"1.5f", ParseStatus::Invalid, 0},
        {"1.5.0", ParseStatus::Invalid, 0},
        {"1e", ParseStatus::Invalid, 0},
        {"1e+", ParseStatus::Invalid, 0},
        {"e5", ParseStatus::Invalid, 0},
        {".", ParseStatus::Invalid, 0},
        {"", ParseStatus::Invalid, 0},
        {"inf", ParseStatus::Invalid, 0},
        {"0x1p3", ParseStatus::Invalid, 0},
        {"1 000", ParseStatus::Invalid, 0},
    };
    for (const auto& c : floats) {
        float value = -77.0f;
        EXPECT_EQ(TryParseFloat(c.Text, value), c.Status) << c.Text;
        EXPECT_EQ(value, c.Status == ParseStatus::Ok ? c.Value : -77.0f) << c.Text;
    }
    float value = 0;
    EXPECT_EQ(TryParseFloat("-1e-50", value), ParseStatus::Ok);
    // -0.0f == 0.0f, so only signbit shows that the sign survived the underflow.
    EXPECT_TRUE(value == 0.0f && std::signbit(value));
    EXPECT_EQ(TryParseFloat("NaN", value), ParseStatus::Ok);
    // NaN is unequal even to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(value));
    // Read straight to float: going through double would round this tie-breaking tail away.
    EXPECT_EQ(ParseFloat("1.0000000596046447753906250001"), std::nextafter(1.0f, 2.0f));

    double d = 0;
    EXPECT_EQ(TryParseDouble("1e308", d), ParseStatus::Ok);
    EXPECT_EQ(d, 1e308);
    EXPECT_EQ(TryParseDouble("3.5e38", d), ParseStatus::Ok);
    EXPECT_EQ(TryParseDouble("4.9e-324", d), ParseStatus::Ok);
    // 4.9e-324 rounds to the smallest denormal double, while 1e-400 is far below it and becomes 0.
    EXPECT_EQ(d, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(TryParseDouble("1e-400", d), ParseStatus::Ok);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(TryParseDouble("1e309", d), ParseStatus::Overflow);
    EXPECT_EQ(TryParseDouble("-1e309", d), ParseStatus::Overflow);
    EXPECT_EQ(TryParseDouble("0.5,", d), ParseStatus::Invalid);
}

TEST(NumberParse, ThrowingFormsNameTheTextAndTheKindOfFailure) {
    EXPECT_EQ(ParseInt("-17"), -17);
    EXPECT_EQ(ParseDouble("2.25"), 2.25);
    try {
        ParseInt("1,5");
        // Reached only when nothing was thrown; without it the test would pass silently. An
        // exception of another type escapes the catch and fails the test too.
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        // Searches for a part of the message, so text may be added around it, but the quoted input
        // and the type name must stay.
        EXPECT_NE(std::string(e.what()).find("\"1,5\" is not a valid int"), std::string::npos) << e.what();
    }
    try {
        ParseFloat("1e39");
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("\"1e39\" is out of range for float"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ParseLong("x"), std::invalid_argument);
    EXPECT_THROW(ParseDouble("1e999"), std::out_of_range);
}

}  // namespace
}  // namespace engine
