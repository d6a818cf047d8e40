/*
 * Encodes and decodes collision data as a flat run of fields with no tags, so the reads must
 * follow the order of the writes exactly. Vectors, bounds, counts and indices are built from the
 * primitive reads, and so inherit the truncation checks of ReadU32 and ReadF32. Reader failures go
 * through Fail, which throws, so a caller never receives a partly read value.
 */
#include "physics/BinaryIO.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace kiln {

void BinaryWriter::WriteHeader(std::string_view magic, std::uint32_t version) {
    if (magic.size() != 4) {
        throw std::invalid_argument("BinaryWriter: magic must be four characters");
    }
    for (char c : magic) {
        WriteU8(static_cast<std::uint8_t>(c));
    }
    WriteU32(version);
}

void BinaryWriter::WriteVector3(engine::Vector3 v) {
    WriteF32(v.x);
    WriteF32(v.y);
    WriteF32(v.z);
}

void BinaryWriter::WriteBounds(const engine::Bounds& b) {
    WriteVector3(b.center);
    WriteVector3(b.extents);
}

void BinaryWriter::WriteCount(std::size_t count) {
    // 2147483647 is the largest count accepted. One more would turn negative in the cast below,
    // and ReadCount refuses negative counts.
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::invalid_argument("BinaryWriter: count too large");
    }
    WriteI32(static_cast<std::int32_t>(count));
}

// The span is borrowed, so the bytes must outlive the reader. mBytes is kept beside mIn so that
// ReadHeader can look at the magic without consuming it.
BinaryReader::BinaryReader(std::span<const std::uint8_t> bytes, std::string kind)
    : mBytes(bytes), mIn(bytes), mKind(std::move(kind)) {}

void BinaryReader::Fail(std::string_view reason, std::size_t at) const {
    throw BinaryFormatError(mKind + ": " + std::string(reason) + " (at byte " + std::to_string(at) + ")");
}

std::uint32_t BinaryReader::ReadHeader(std::string_view magic, std::uint32_t supportedVersion) {
    // This must come before memcmp, which does no bounds check of its own.
    if (mIn.Remaining() < magic.size()) {
        Fail("file is truncated");
    }
    if (std::memcmp(mBytes.data() + Position(), magic.data(), magic.size()) != 0) {
        Fail("not a " + mKind + " file (wrong magic)");
    }
    // Only a matching magic is consumed, so a mismatch is reported at the magic's first byte.
    for (std::size_t i = 0; i < magic.size(); ++i) {
        mIn.ReadByte();
    }
    const std::uint32_t version = ReadU32();
    if (version != supportedVersion) {
        Fail("unsupported version " + std::to_string(version) + ", expected " + std::to_string(supportedVersion));
    }
    return version;
}

std::uint8_t BinaryReader::ReadU8() {
    if (mIn.Remaining() < 1) {
        Fail("file is truncated");
    }
    return mIn.ReadByte();
}

std::uint32_t BinaryReader::ReadU32() {
    if (mIn.Remaining() < 4) {
        Fail("file is truncated");
    }
    return mIn.ReadUInt32();
}

float BinaryReader::ReadF32() {
    // Taken before the read so that the error names the number's own first byte: a NaN in bytes 12
    // to 15 is reported at 12, not 16.
    const std::size_t at = Position();
    if (mIn.Remaining() < 4) {
        Fail("file is truncated");
    }
    const float value = mIn.ReadSingle();
    if (!std::isfinite(value)) {
        Fail("number is not finite", at);
    }
    return value;
}

engine::Vector3 BinaryReader::ReadVector3() {
    const float x = ReadF32();
    const float y = ReadF32();
    const float z = ReadF32();
    return {x, y, z};
}

engine::Bounds BinaryReader::ReadBounds() {
    engine::Bounds b;
    b.center = ReadVector3();
    b.extents = ReadVector3();
    return b;
}

int BinaryReader::ReadCount(std::size_t minElementBytes) {
    const std::size_t at = Position();
    const std::int32_t count = ReadI32();
    if (count < 0) {
        Fail("negative count " + std::to_string(count), at);
    }
    const std::size_t remaining = mIn.Remaining();
    // Dividing avoids the overflow that count * minElementBytes could meet. With 100 bytes left
    // and 12-byte elements, 8 passes and 9 fails. A minElementBytes of 0 skips the check.
    if (minElementBytes > 0 && static_cast<std::size_t>(count) > remaining / minElementBytes) {
        Fail("count " + std::to_string(count) + " exceeds what the file holds (file is truncated)", at);
    }
    return count;
}

int BinaryReader::ReadIndex(int count, bool allowNone, std::string_view what) {
    const std::size_t at = Position();
    const std::int32_t index = ReadI32();
    // When count is 0, -1 is the one value that can pass, and only with allowNone.
    if (index < (allowNone ? -1 : 0) || index >= count) {
        Fail(std::string(what) + " index " + std::to_string(index) + " out of range [" + (allowNone ? "-1" : "0") +
             ", " + std::to_string(count) + ")",
             at);
    }
    return index;
}

// Call this after the last read; leftover bytes mean that the reads and the data disagree on the
// layout.
void BinaryReader::ExpectEnd() {
    if (mIn.Remaining() != 0) {
        Fail("unexpected data after the end");
    }
}

}  // namespace kiln
