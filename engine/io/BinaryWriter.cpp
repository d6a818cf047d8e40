/*
 * Appends values low byte first by shifting, so the output does not depend on the machine's byte
 * order; floats go through WriteUInt32 as their raw bits and string lengths through
 * Write7BitEncodedInt.
 */
#include "engine/io/BinaryWriter.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

namespace engine {

void BinaryWriter::WriteUInt16(std::uint16_t value) {
    mBytes.push_back(static_cast<std::uint8_t>(value));
    mBytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void BinaryWriter::WriteUInt32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        mBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void BinaryWriter::WriteUInt64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        mBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void BinaryWriter::WriteSingle(float value) { WriteUInt32(std::bit_cast<std::uint32_t>(value)); }

void BinaryWriter::Write7BitEncodedInt(std::int32_t value) {
    if (value < 0) {
        throw std::invalid_argument("BinaryWriter: negative 7-bit encoded value " + std::to_string(value));
    }
    auto remaining = static_cast<std::uint32_t>(value);
    // Each byte but the last has its high bit set: 300 (0x12C) gives 0xAC, then 0x02, and 0 gives
    // the single byte 0x00.
    while (remaining >= 0x80) {
        mBytes.push_back(static_cast<std::uint8_t>(remaining | 0x80));
        remaining >>= 7;
    }
    mBytes.push_back(static_cast<std::uint8_t>(remaining));
}

void BinaryWriter::WriteString(std::string_view utf8) {
    // Checked before the prefix goes out, so a refused string leaves the buffer as it was.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("BinaryWriter: string of " + std::to_string(utf8.size()) + " bytes is too long");
    }
    Write7BitEncodedInt(static_cast<std::int32_t>(utf8.size()));
    mBytes.insert(mBytes.end(), utf8.begin(), utf8.end());
}

}  // namespace engine
