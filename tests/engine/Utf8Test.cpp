/*
 * Checks UTF-8 encoding, decoding, validation and byte order mark handling on raw byte strings.
 * The tests separate two ways of reporting bad input: validation and single decoding answer with a
 * value, while whole-string conversion and counting throw.
 */
#include "engine/text/Utf8.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {
namespace {

TEST(Utf8, BomIsStrippedWhenPresentAndAddedOnlyOnce) {
    const std::string withBom = "\xEF\xBB\xBF{\"a\":1}";
    EXPECT_TRUE(HasUtf8Bom(withBom));
    EXPECT_EQ(StripUtf8Bom(withBom), "{\"a\":1}");
    EXPECT_EQ(StripUtf8Bom("{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(StripUtf8Bom("\xEF\xBB"), "\xEF\xBB");  // a partial signature is content
    EXPECT_EQ(AddUtf8Bom("x"), "\xEF\xBB\xBFx");
    EXPECT_EQ(AddUtf8Bom(withBom), withBom);
    // Even empty text gains the mark, so the result is the mark alone.
    EXPECT_EQ(AddUtf8Bom(""), Utf8Bom);
}

TEST(Utf8, EncodesAndDecodesEveryLengthAtItsBoundaries) {
    // The rows sit on both sides of each change in length, and on both sides of the surrogate
    // range D800 to DFFF. The zero row gives its length explicitly, because a plain literal would
    // end at the NUL and be empty.
    const struct {
        char32_t CodePoint;
        std::string_view Bytes;
    } cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string encoded;
        AppendUtf8(encoded, c.CodePoint);
        const std::string expected(c.Bytes);
        EXPECT_EQ(encoded, expected) << static_cast<unsigned>(c.CodePoint);
        // Decoding must also report how many bytes it used, since that is how a caller finds the
        // next character.
        const Utf8CodePoint decoded = DecodeUtf8(encoded, 0);
        EXPECT_EQ(decoded.CodePoint, c.CodePoint);
        EXPECT_EQ(decoded.Length, static_cast<int>(expected.size()));
    }
    std::string out;
    EXPECT_THROW(AppendUtf8(out, 0xD800), std::invalid_argument);
    EXPECT_THROW(AppendUtf8(out, 0x110000), std::invalid_argument);
    // A refused code point must leave the output as it was, with no partial bytes.
    EXPECT_TRUE(out.empty());
}

TEST(Utf8, MalformedSequencesAreRejected) {
    const char* bad[] = {
        "\x80",              // stray continuation byte
        "\xC0\xAF",          // overlong '/'
        "\xC1\xBF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xF0\x80\x80\xAF",  // overlong
        "\xED\xA0\x80",      // surrogate U+D800
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead byte
        "\xFF",
        "\xE2\x82",          // truncated
        "\xE2\x28\xA1",      // second byte is not a continuation
    };
    for (const char* text : bad) {
        // The two good characters put the bad sequence at offset 2, so decoding is also tested
        // away from the start.
        const std::string s = std::string("ok") + text;
        EXPECT_FALSE(IsValidUtf8(s)) << s;
        // Length 0 marks a malformed sequence, so a loop that advances by the length has to test
        // for it or it would never move on.
        EXPECT_EQ(DecodeUtf8(s, 2).Length, 0) << s;
        EXPECT_THROW(ToUtf16(s), std::invalid_argument) << s;
    }
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    // An offset equal to the size is past the last byte and throws, unlike malformed bytes.
    EXPECT_THROW(DecodeUtf8("ab", 2), std::out_of_range);
}

TEST(Utf8, Utf16FormCountsSurrogatePairs) {
    const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, euro sign, U+1F600
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten 0x200
    // give DE00. That makes 1 + 1 + 2 = 4 units for 3 code points.
    EXPECT_EQ(ToUtf16(text), (std::u16string{u'a', 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16Length(text), 4u);
    EXPECT_EQ(CodePointCount(text), 3u);
    try {
        Utf16Length("abc\xC0");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        // The offset counts bytes from 0, so three good letters put the bad one at 3.
        EXPECT_NE(std::string(e.what()).find("offset 3"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace engine
