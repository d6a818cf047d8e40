#pragma once

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// A prepared collision data file that cannot be read: truncated, wrong kind or
// version, an index out of range. The message names the file kind and why.
class BinaryFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The prepared collision data files, on top of the engine's little-endian
// primitives. Every file starts with a four-character magic and a 32-bit version.
class BinaryWriter {
public:
    void WriteHeader(std::string_view magic, std::uint32_t version);
    void WriteU8(std::uint8_t value) { mOut.WriteByte(value); }
    void WriteU32(std::uint32_t value) { mOut.WriteUInt32(value); }
    void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
    // The bit pattern, so values round-trip exactly.
    void WriteF32(float value) { mOut.WriteSingle(value); }
    void WriteVector3(engine::Vector3 v);
    void WriteBounds(const engine::Bounds& b);
    // A count written as a signed 32-bit value; larger ones are refused.
    void WriteCount(std::size_t count);

    std::vector<std::uint8_t> Bytes() const {
        const auto bytes = mOut.Bytes();
        return {bytes.begin(), bytes.end()};
    }

private:
    engine::BinaryWriter mOut;
};

// Reads what BinaryWriter wrote; every read is bounds-checked and a failure
// throws BinaryFormatError naming the file kind and the byte offset.
class BinaryReader {
public:
    BinaryReader(std::span<const std::uint8_t> bytes, std::string kind);

    // Checks the magic; returns the version after checking it is supported.
    std::uint32_t ReadHeader(std::string_view magic, std::uint32_t supportedVersion);
    std::uint8_t ReadU8();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    // Refuses NaN and infinities: no valid geometry holds them.
    float ReadF32();
    engine::Vector3 ReadVector3();
    engine::Bounds ReadBounds();
    // A count of elements that each take at least minElementBytes, so a
    // corrupt count cannot ask for more memory than the file could describe.
    int ReadCount(std::size_t minElementBytes);
    // An index that must lie in [-1, count) when allowNone, else [0, count).
    int ReadIndex(int count, bool allowNone, std::string_view what);
    void ExpectEnd();

    std::size_t Position() const { return mIn.Position(); }
    // Names the current position.
    [[noreturn]] void Fail(std::string_view reason) const { Fail(reason, Position()); }
    [[noreturn]] void Fail(std::string_view reason, std::size_t at) const;

private:
    std::span<const std::uint8_t> mBytes;
    engine::BinaryReader mIn;
    std::string mKind;
};

}  // namespace kiln
