#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Appends little-endian primitives to a growing byte buffer, in the layout
// BinaryReader reads.
class BinaryWriter {
public:
    BinaryWriter() = default;

    // Room for count bytes more, so that a writer of known size grows once.
    void Reserve(std::size_t count) { mBytes.reserve(mBytes.size() + count); }

    void WriteByte(std::uint8_t value) { mBytes.push_back(value); }
    void WriteSByte(std::int8_t value) { mBytes.push_back(static_cast<std::uint8_t>(value)); }
    // Written as 1 or 0.
    void WriteBoolean(bool value) { mBytes.push_back(value ? 1 : 0); }
    void WriteUInt16(std::uint16_t value);
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    void WriteUInt32(std::uint32_t value);
    void WriteInt64(std::int64_t value) { WriteUInt64(static_cast<std::uint64_t>(value)); }
    void WriteUInt64(std::uint64_t value);
    void WriteSingle(float value);
    // The byte count (7-bit encoded), then the bytes. A text longer than the
    // int32 range throws std::length_error.
    void WriteString(std::string_view utf8);
    // value must not be negative (std::invalid_argument).
    void Write7BitEncodedInt(std::int32_t value);
    // Grows the buffer by count bytes and hands them out to be filled in
    // place, so that a block of records is written through one buffer.
    std::span<std::uint8_t> Append(std::size_t count) {
        const std::size_t start = mBytes.size();
        mBytes.resize(start + count);
        return std::span<std::uint8_t>(mBytes).subspan(start);
    }

    std::span<const std::uint8_t> Bytes() const { return mBytes; }
    // Hands the buffer over and leaves the writer empty.
    std::vector<std::uint8_t> TakeBytes() { return std::move(mBytes); }

private:
    std::vector<std::uint8_t> mBytes;
};

}  // namespace engine
