/*
 * Holds the Base64 functions to the standard alphabet and padding in both directions, and the
 * decoder to strictness: each malformed text must raise std::invalid_argument with a message that
 * gives the reason.
 */
#include "engine/text/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

TEST(Base64, Rfc4648VectorsEncodeAndDecode) {
    // The lengths 0 to 6 pass through each remainder modulo 3, and so through no, two and one
    // padding characters.
    const struct {
        const char* Plain;
        const char* Encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(std::string(c.Plain)), c.Encoded) << c.Plain;
        EXPECT_EQ(Base64DecodeToString(c.Encoded), c.Plain) << c.Encoded;
    }
}

TEST(Base64, EveryByteValueRoundTripsAndUsesBothHighCharacters) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    const std::string encoded = Base64Encode(bytes);
    // 256 bytes are 85 groups of three and one byte over, so 86 groups of four characters.
    EXPECT_EQ(encoded.size(), 344u);
    EXPECT_EQ(Base64Decode(encoded), bytes);
    // The bits split into 62, 63 and 60, which are '+', '/' and '8'.
    EXPECT_EQ(Base64Encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
    // UTF-8 text goes through as its bytes.
    EXPECT_EQ(Base64Encode(std::string("\xC3\xA9t\xC3\xA9")), "w6l0w6k=");
}

TEST(Base64, BadInputIsRefusedWithTheReason) {
    const struct {
        const char* Text;
        const char* Reason;
    } cases[] = {
        {"Zg=", "not a multiple of 4"},
        {"Zm9v\n", "not a multiple of 4"},
        {"Zm 9", "invalid character"},
        {"Zm9-", "invalid character '-'"},
        {"Zm9\x80", "invalid character 0x80"},
        {"Z===", "misplaced padding at offset 1"},
        {"Zg==Zg==", "misplaced padding at offset 2"},
        {"Zg=a", "data after padding at offset 3"},
        {"Zh==", "non-zero unused bits"},
        {"Zm9=", "non-zero unused bits"},
    };
    // In "Zh==" the 'h' is 33, binary 100001; one byte uses just its top two bits, so the last 1
    // is left over and refused, where 'g' (32) would pass.
    for (const auto& c : cases) {
        try {
            Base64Decode(c.Text);
            ADD_FAILURE() << "accepted " << c.Text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << c.Text << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
