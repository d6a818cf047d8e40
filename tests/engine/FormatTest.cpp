/*
 * Checks culture lookup and the formatting of text with numbered placeholders. A placeholder has
 * the form {index,width:specifier}, where the width and the specifier may be left out. The number
 * test sends one value at a time through FormatList under a named culture, which supplies the
 * separators. The later tests call Format with several arguments and cover escapes, padding and
 * the messages for malformed patterns. Results are compared as UTF-8 bytes, so non-ASCII
 * characters appear as byte escapes.
 */
#include "engine/text/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/text/CultureInfo.h"

namespace engine {
namespace {

TEST(CultureInfo, LooksUpBuiltInCulturesByNameIgnoringCase) {
    // The lookup ignores case, but the culture returned carries its own spelling of the name.
    const CultureInfo& us = CultureInfo::GetCultureInfo("en-us");
    EXPECT_EQ(us.Name, "en-US");
    EXPECT_EQ(us.RegionName, "US");
    EXPECT_FALSE(us.IsMetric);
    const CultureInfo& de = CultureInfo::GetCultureInfo("de-DE");
    EXPECT_EQ(de.NumberFormat.NumberGroupSeparator, ".");
    EXPECT_EQ(de.NumberFormat.NumberDecimalSeparator, ",");
    EXPECT_EQ(de.DateTimeFormat.TimeSeparator, ":");
    EXPECT_TRUE(CultureInfo::GetCultureInfo("en-AU").IsMetric);
    EXPECT_EQ(&CultureInfo::GetCultureInfo(""), &CultureInfo::InvariantCulture());
    EXPECT_TRUE(CultureInfo::InvariantCulture().RegionName.empty());
    for (const char* name : {"en-GB", "fr-FR", "es-ES", "it-IT", "ja-JP", "pt-BR"}) {
        const CultureInfo* culture = CultureInfo::Find(name);
        // ASSERT stops the test here, because the next line dereferences the pointer.
        ASSERT_NE(culture, nullptr) << name;
        EXPECT_FALSE(culture->NumberFormat.NumberDecimalSeparator.empty()) << name;
    }
}

TEST(CultureInfo, UnknownNameFailsClearly) {
    // Find reports an unknown name with null, whereas GetCultureInfo throws; callers choose
    // between the two.
    EXPECT_EQ(CultureInfo::Find("xx-YY"), nullptr);
    EXPECT_EQ(CultureInfo::Find("xx"), nullptr);
    try {
        CultureInfo::GetCultureInfo("xx-YY");
        // Reached when nothing was thrown. The try block is used instead of EXPECT_THROW so that
        // the message can be checked for the offending name.
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("xx-YY"), std::string::npos) << e.what();
    }
}

struct FormatCase {
    const char* Culture;
    const char* Pattern;
    // Keeps the width of the literal, which affects rounding. 1.005f widened to double is about
    // 1.00499999523 and would round to 1.00; its shortest float text, 1.005, gives the expected
    // 1.01.
    FormatArg Value;
    const char* Expected;
};

// Rounding works on decimal text, not on the binary value: the double 1.005 is stored slightly
// below 1.005, yet n2 gives 1.01. Grouping follows rounding, so 999.5 under n0 becomes 1000 and
// then 1,000. The sign is dropped when the rounded result is zero, as with -0.001 under n2.
TEST(Format, NumberSpecifiersFollowTheCulture) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The French literals are split after \xAF because a hex escape takes in as many hex digits as
    // follow, and would otherwise swallow the 2, 3 and 4. In plain output size alone does not
    // decide on an exponent: 1e7f is written 1E+07, but the larger 12345678.0f is written in full.
    const FormatCase cases[] = {
        // Group separators and decimals per culture.
        {"en-US", "{0:n2}", 1234.5, "1,234.50"},
        {"de-DE", "{0:n2}", 1234.5, "1.234,50"},
        {"fr-FR", "{0:n2}", 1234.5, "1\xE2\x80\xAF" "234,50"},
        {"", "{0:n2}", 1234.5f, "1,234.50"},
        {"en-US", "{0:N2}", 1234567.891, "1,234,567.89"},
        {"en-US", "{0:n2}", -1234.5f, "-1,234.50"},
        {"en-US", "{0:n}", 12, "12.00"},
        {"en-US", "{0:n2}", 1234567, "1,234,567.00"},
        {"en-US", "{0:n0}", 123, "123"},
        {"en-US", "{0:n0}", 999.5, "1,000"},
        {"en-US", "{0:n1}", 999999.96, "1,000,000.0"},
        // Halves away from zero, on the shortest decimal form of the value.
        {"en-US", "{0:n2}", 0.125, "0.13"},
        {"en-US", "{0:n2}", 1.005, "1.01"},
        {"en-US", "{0:n2}", 1.005f, "1.01"},
        {"en-US", "{0:F0}", 2.5, "3"},
        {"en-US", "{0:F0}", -2.5, "-3"},
        {"en-US", "{0:n2}", 0.004, "0.00"},
        {"en-US", "{0:n2}", -0.001, "0.00"},
        {"en-US", "{0:n2}", 0.005, "0.01"},
        // Fixed: no groups.
        {"en-US", "{0:F1}", 2.25, "2.3"},
        {"en-US", "{0:f3}", 1234.5, "1234.500"},
        {"de-DE", "{0:F}", 1234.5f, "1234,50"},
        {"en-US", "{0:F2}", 1e20, "100000000000000000000.00"},
        // Zero-padded integers.
        {"en-US", "{0:D2}", 1, "01"},
        {"en-US", "{0:D2}", 12, "12"},
        {"en-US", "{0:D2}", 123, "123"},
        {"en-US", "{0:d3}", -5, "-005"},
        {"en-US", "{0:D}", 0, "0"},
        {"en-US", "{0:D}", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"en-US", "{0}", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        // Plain: shortest round-trip text, culture decimal separator, no groups.
        {"en-US", "{0}", 1.5, "1.5"},
        {"de-DE", "{0}", 1.5f, "1,5"},
        {"en-US", "{0}", 0.1f, "0.1"},
        {"en-US", "{0}", 3.0, "3"},
        {"en-US", "{0}", 1234.5, "1234.5"},
        {"en-US", "{0}", -0.0, "0"},
        {"en-US", "{0}", 1e14, "100000000000000"},
        {"en-US", "{0}", 1e15, "1E+15"},
        {"en-US", "{0}", 0.0001, "0.0001"},
        {"en-US", "{0}", 0.00001, "1E-05"},
        {"de-DE", "{0}", 1.25e-7, "1,25E-07"},
        {"en-US", "{0}", 12345678.0f, "12345678"},
        {"en-US", "{0}", 1e7f, "1E+07"},
        {"en-US", "{0}", 1e300, "1E+300"},
        // Integers are written in full, trailing zeros and all.
        {"en-US", "{0}", 60, "60"},
        {"en-US", "{0}", -1000000, "-1000000"},
        {"en-US", "{0}", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"en-US", "{0}", nan, "NaN"},
        {"en-US", "{0:n2}", -inf, "-Infinity"},
        // Custom patterns.
        {"en-US", "{0:0.00}", 2.0f, "2.00"},
        {"en-US", "{0:0.00}", 1.995f, "2.00"},
        {"en-US", "{0:0.0}", 12.34f, "12.3"},
        {"en-US", "{0:0}", -2.5f, "-3"},
        {"en-US", "{0:000}", 5, "005"},
        {"de-DE", "{0:#,0}", 1234567, "1.234.567"},
        {"en-US", "{0:#,0.0}", 1234.56, "1,234.6"},
        {"en-US", "{0:0.##}", 2.5, "2.5"},
        {"en-US", "{0:0.##}", 2, "2"},
        {"en-US", "{0:0.0#}", 2.126, "2.13"},
        {"en-US", "{0:#.##}", 0.5, ".5"},
        {"en-US", "{0:#}", 0, ""},
    };
    for (const FormatCase& c : cases) {
        const FormatArg args[] = {c.Value};
        EXPECT_EQ(FormatList(CultureInfo::GetCultureInfo(c.Culture), c.Pattern, args), c.Expected)
            << c.Culture << " " << c.Pattern;
    }
}

// Width is a minimum counted in code points. In the French case, 1234 becomes five code points but
// seven bytes, because its separator takes three bytes; a width of 7 therefore adds two spaces,
// where a byte count would add none.
TEST(Format, PositionsEscapesTextsAndAlignment) {
    const CultureInfo& us = CultureInfo::GetCultureInfo("en-US");
    EXPECT_EQ(Format(us, "{0} of {1:n2}", 3, 1234.5), "3 of 1,234.50");
    EXPECT_EQ(Format(us, "{1}-{0}-{1}", "a", std::string("b")), "b-a-b");
    EXPECT_EQ(Format(us, "{0}_{1}_{2}", std::string_view("title"), true, false), "title_True_False");
    // Doubled braces are read from the left: {{ gives a literal brace, {0} gives 5, and the
    // remaining }} gives the closing brace.
    EXPECT_EQ(Format(us, "{{{0}}} {{}} }}{{", 5), "{5} {} }{");
    EXPECT_EQ(Format(us, "no placeholders"), "no placeholders");
    EXPECT_EQ(Format(us, "{0:}", 7), "7");
    EXPECT_EQ(Format(us, "[{0,5}]", 42), "[   42]");
    // A negative width aligns to the left: 42 is followed by three spaces to fill five places.
    EXPECT_EQ(Format(us, "[{0,-5}]: ", 42), "[42   ]: ");
    // Text longer than the width is kept whole and not cut.
    EXPECT_EQ(Format(us, "[{0,2}]", "long"), "[long]");
    // The width comes before the colon and the specifier after it. The value is formatted first,
    // to 0.50, and then padded with six spaces to ten.
    EXPECT_EQ(Format(us, "{0,-5}: {1,-10:0.00}|", "0L", 0.5f), "0L   : 0.50      |");
    // Width counts code points, not bytes.
    EXPECT_EQ(Format(CultureInfo::GetCultureInfo("fr-FR"), "[{0,7:n0}]", 1234), "[  1\xE2\x80\xAF" "234]");
    EXPECT_EQ(Format(us, "{0}", "caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Format, BadFormatStringsAreRefusedWithTheReason) {
    const CultureInfo& us = CultureInfo::InvariantCulture();
    // The patterns all run with the arguments 1.5 and "text", which explains the later rows: index
    // 2 is one past the last, D rejects 1.5 for not being an integer, and n2 rejects the text.
    // Offsets count from zero, so in "open {" the brace is at 5 and the missing index is reported
    // at 6.
    const struct {
        const char* Pattern;
        const char* Reason;
    } cases[] = {
        {"open {", "expected an argument index at offset 6"},
        {"close } here", "unmatched '}' at offset 6"},
        {"{a}", "expected an argument index"},
        {"{ 0}", "expected an argument index"},
        {"{0", "unterminated placeholder"},
        {"{0:n2", "unterminated placeholder"},
        {"{0 }", "unexpected character in a placeholder at offset 2"},
        {"{2}", "index 2 out of range (2 arguments)"},
        {"{0,}", "expected an alignment"},
        {"{0,-x}", "expected an alignment"},
        {"{0,1000001}", "alignment above"},
        {"{99999999999}", "argument index above"},
        {"{0:x}", "unsupported format specifier \"x\""},
        {"{0:n2x}", "bad precision"},
        {"{0:n100}", "bad precision"},
        {"{0:0,}", "must be followed by a digit placeholder"},
        {"{0:0.0.0}", "unsupported format specifier"},
        {"{0:0a}", "unsupported format specifier"},
        {"{0:{}", "'{' inside a format specifier"},
        {"{0:D2}", "format D needs an integer argument"},
        {"{1:n2}", "on a non-numeric argument"},
    };
    for (const auto& c : cases) {
        try {
            Format(us, c.Pattern, 1.5, "text");
            ADD_FAILURE() << "accepted " << c.Pattern;
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            // Checks a fragment of the reason, and the next line requires the message to quote the
            // full pattern as well.
            EXPECT_NE(message.find(c.Reason), std::string::npos) << c.Pattern << ": " << message;
            EXPECT_NE(message.find(c.Pattern), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace engine
