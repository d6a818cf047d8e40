/*
 * Decodes little-endian values from a byte buffer, front to back. Reads go through Take, which
 * checks the bytes left before moving the shared position, so a failed fixed-size read consumes
 * nothing. Signed and float reads reinterpret the unsigned bits.
 */
#include "engine/io/BinaryReader.h"

#include <bit>

namespace engine {

const std::uint8_t* BinaryReader::Take(std::size_t count) {
    // Comparing with what is left, instead of adding count to mPosition, keeps a huge count from
    // wrapping.
    if (count > Remaining()) {
        throw BinaryReadError("Unexpected end of stream at byte " + std::to_string(mPosition) + ": " +
                              std::to_string(count) + " bytes needed, " + std::to_string(Remaining()) +
                              " left.");
    }
    const std::uint8_t* bytes = mBytes.data() + mPosition;
    mPosition += count;
    return bytes;
}

namespace {

template <typename T>
T LoadLittleEndian(const std::uint8_t* bytes) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Shifting makes the result independent of host byte order: bytes 34 12 (hex) give 0x1234.
        value = static_cast<T>(value | static_cast<T>(static_cast<T>(bytes[i]) << (8 * i)));
    }
    return value;
}

}  // namespace

std::uint8_t BinaryReader::ReadByte() { return *Take(1); }

std::int8_t BinaryReader::ReadSByte() { return static_cast<std::int8_t>(*Take(1)); }

bool BinaryReader::ReadBoolean() { return *Take(1) != 0; }

std::uint16_t BinaryReader::ReadUInt16() { return LoadLittleEndian<std::uint16_t>(Take(2)); }

std::uint32_t BinaryReader::ReadUInt32() { return LoadLittleEndian<std::uint32_t>(Take(4)); }

std::int32_t BinaryReader::ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }

std::uint64_t BinaryReader::ReadUInt64() { return LoadLittleEndian<std::uint64_t>(Take(8)); }

std::int64_t BinaryReader::ReadInt64() { return static_cast<std::int64_t>(ReadUInt64()); }

float BinaryReader::ReadSingle() { return std::bit_cast<float>(ReadUInt32()); }

std::int32_t BinaryReader::Read7BitEncodedInt() {
    const std::size_t start = mPosition;
    std::uint64_t value = 0;
    // At most five groups of seven bits, lowest first: AC 02 (hex) gives 44 + (2 << 7) = 300. Five
    // groups can hold 35 bits, hence the 64-bit sum; a result above the int32 maximum, or a fifth
    // byte with its high bit set, ends in the throw.
    for (int shift = 0; shift < 35; shift += 7) {
        const std::uint8_t byte = ReadByte();
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            if (value > 0x7FFFFFFFu) {
                break;
            }
            return static_cast<std::int32_t>(value);
        }
    }
    throw BinaryReadError("Malformed 7-bit encoded length at byte " + std::to_string(start) + ".");
}

std::string BinaryReader::ReadString() {
    const std::size_t start = mPosition;
    const auto length = static_cast<std::size_t>(Read7BitEncodedInt());
    // The length is never negative here. Checking before Take lets the error name the string's
    // start; the prefix stays consumed.
    if (length > Remaining()) {
        throw BinaryReadError("String at byte " + std::to_string(start) + " claims " + std::to_string(length) +
                              " bytes, " + std::to_string(Remaining()) + " left.");
    }
    const auto* bytes = reinterpret_cast<const char*>(Take(length));
    return std::string(bytes, length);
}

}  // namespace engine
