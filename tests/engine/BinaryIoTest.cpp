/*
 * Pins the byte format shared by BinaryWriter and BinaryReader: little-endian numbers, and strings
 * led by their length in groups of seven bits. Values are written, compared with literal bytes and
 * then read back, so that a mistake made alike on both sides would still show. The last test feeds
 * the reader input that is too short or malformed and expects BinaryReadError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"

namespace engine {
namespace {

TEST(BinaryIo, PrimitivesAreLittleEndianAndRoundTrip) {
    BinaryWriter writer;
    writer.WriteInt32(-2);
    writer.WriteUInt16(0xBEEF);
    writer.WriteUInt64(0x0102030405060708ull);
    writer.WriteSingle(1.0f);
    writer.WriteBoolean(true);
    writer.WriteSByte(-127);
    // In order: -2 in four bytes, 0xBEEF low byte first, the 64-bit value from 8 down to 1, 1.0f
    // as 0x3F800000, true, and -127 as 0x81.
    const std::vector<std::uint8_t> expected = {0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 8, 7, 6, 5, 4,
                                                3,    2,    1,    0,    0,    0x80, 0x3F, 1, 0x81};
    const std::vector<std::uint8_t> bytes(writer.Bytes().begin(), writer.Bytes().end());
    EXPECT_EQ(bytes, expected);

    BinaryReader reader(bytes);
    EXPECT_EQ(reader.ReadInt32(), -2);
    EXPECT_EQ(reader.ReadUInt16(), 0xBEEF);
    EXPECT_EQ(reader.ReadUInt64(), 0x0102030405060708ull);
    EXPECT_EQ(reader.ReadSingle(), 1.0f);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadSByte(), -127);
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_THROW(reader.ReadByte(), BinaryReadError);
    // Any non-zero byte is true.
    const std::vector<std::uint8_t> two = {2};
    EXPECT_TRUE(BinaryReader(two).ReadBoolean());
}

TEST(BinaryIo, StringLengthsAreSevenBitGroups) {
    // Low groups come first, and the top bit says that more follow. 300 is 2 * 128 + 44, so 44
    // with the top bit set gives 0xAC and then comes 0x02.
    const struct {
        std::size_t Length;
        std::vector<std::uint8_t> Prefix;
    } cases[] = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}}, {16384, {0x80, 0x80, 0x01}},
    };
    for (const auto& c : cases) {
        BinaryWriter writer;
        const std::string text(c.Length, 'a');
        writer.WriteString(text);
        const std::vector<std::uint8_t> bytes(writer.Bytes().begin(), writer.Bytes().end());
        // Stops the test if the size is off, since the comparison below reads as many bytes as the
        // prefix has.
        ASSERT_EQ(bytes.size(), c.Prefix.size() + c.Length);
        EXPECT_TRUE(std::equal(c.Prefix.begin(), c.Prefix.end(), bytes.begin())) << c.Length;
        BinaryReader reader(bytes);
        EXPECT_EQ(reader.ReadString(), text);
    }
    BinaryWriter writer;
    writer.Write7BitEncodedInt(std::numeric_limits<std::int32_t>::max());
    const std::vector<std::uint8_t> max(writer.Bytes().begin(), writer.Bytes().end());
    // The 31 bits fill four groups of seven and leave three bits, hence the final 0x07.
    EXPECT_EQ(max, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x07}));
    EXPECT_EQ(BinaryReader(max).Read7BitEncodedInt(), std::numeric_limits<std::int32_t>::max());
    EXPECT_THROW(writer.Write7BitEncodedInt(-1), std::invalid_argument);
}

TEST(BinaryIo, ShortOrMalformedInputIsRefusedWithItsOffset) {
    const std::vector<std::uint8_t> shortInt = {1, 2, 3};
    BinaryReader reader(shortInt);
    // Moves the reader on by one, so the message has to report the current offset, 1, and the 2
    // bytes left.
    reader.ReadByte();
    try {
        reader.ReadInt32();
        ADD_FAILURE();
    } catch (const BinaryReadError& error) {
        EXPECT_STREQ(error.what(), "Unexpected end of stream at byte 1: 4 bytes needed, 2 left.");
    }
    const std::vector<std::uint8_t> longString = {0x05, 'a', 'b'};
    EXPECT_THROW(BinaryReader(longString).ReadString(), BinaryReadError);
    // Five groups already hold 35 bits, more than the integer has, so a fifth byte that announces
    // another is an error.
    const std::vector<std::uint8_t> endless = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    EXPECT_THROW(BinaryReader(endless).Read7BitEncodedInt(), BinaryReadError);
    const std::vector<std::uint8_t> unfinished = {0x80};
    EXPECT_THROW(BinaryReader(unfinished).Read7BitEncodedInt(), BinaryReadError);
}

}  // namespace
}  // namespace engine
