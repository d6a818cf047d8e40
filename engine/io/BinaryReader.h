#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace engine {

// Bytes that cannot be read as asked: the stream ends early, or a length
// prefix is malformed. The message names the byte offset.
class BinaryReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads little-endian primitives from a byte span, in the layout the game's
// binary files use: two's-complement integers, IEEE 754 floats, one-byte
// bools, and strings as a 7-bit-encoded UTF-8 byte count followed by the
// bytes. Every read checks the bytes left first, so a short or hostile input
// throws BinaryReadError and never reads past the end or allocates more than
// the input holds. The span must outlive the reader.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}

    std::uint8_t ReadByte();
    std::int8_t ReadSByte();
    // Any non-zero byte reads as true.
    bool ReadBoolean();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64();
    float ReadSingle();
    // The UTF-8 bytes as they stand (not validated).
    std::string ReadString();
    // Seven bits per byte, lowest group first, at most five bytes; values
    // above the int32 range are refused.
    std::int32_t Read7BitEncodedInt();
    // The next count bytes as they stand, read in place; BinaryReadError when
    // fewer are left. The view lives as long as the span read from.
    std::span<const std::uint8_t> ReadBytes(std::size_t count) { return {Take(count), count}; }

    std::size_t Position() const { return mPosition; }
    std::size_t Remaining() const { return mBytes.size() - mPosition; }

private:
    // The next count bytes, or BinaryReadError when fewer are left.
    const std::uint8_t* Take(std::size_t count);

    std::span<const std::uint8_t> mBytes;
    std::size_t mPosition = 0;
};

}  // namespace engine
