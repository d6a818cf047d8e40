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

void BinaryWriter::WriteU32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        mBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void BinaryWriter::WriteF32(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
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
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::invalid_argument("BinaryWriter: count too large");
    }
    WriteI32(static_cast<std::int32_t>(count));
}

BinaryReader::BinaryReader(std::span<const std::uint8_t> bytes, std::string kind)
    : mBytes(bytes), mKind(std::move(kind)) {}

void BinaryReader::Fail(std::string_view reason) const {
    throw BinaryFormatError(mKind + ": " + std::string(reason) + " (at byte " + std::to_string(mPosition) + ")");
}

void BinaryReader::Need(std::size_t byteCount) {
    if (mBytes.size() - mPosition < byteCount) {
        Fail("file is truncated");
    }
}

std::uint32_t BinaryReader::ReadHeader(std::string_view magic, std::uint32_t supportedVersion) {
    Need(magic.size());
    if (std::memcmp(mBytes.data() + mPosition, magic.data(), magic.size()) != 0) {
        Fail("not a " + mKind + " file (wrong magic)");
    }
    mPosition += magic.size();
    const std::uint32_t version = ReadU32();
    if (version != supportedVersion) {
        Fail("unsupported version " + std::to_string(version) + ", expected " + std::to_string(supportedVersion));
    }
    return version;
}

std::uint8_t BinaryReader::ReadU8() {
    Need(1);
    return mBytes[mPosition++];
}

std::uint32_t BinaryReader::ReadU32() {
    Need(4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(mBytes[mPosition + static_cast<std::size_t>(i)]) << (8 * i);
    }
    mPosition += 4;
    return value;
}

float BinaryReader::ReadF32() {
    const std::uint32_t bits = ReadU32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) {
        mPosition -= 4;
        Fail("number is not finite");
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
    const std::int32_t count = ReadI32();
    if (count < 0) {
        mPosition -= 4;
        Fail("negative count " + std::to_string(count));
    }
    const std::size_t remaining = mBytes.size() - mPosition;
    if (minElementBytes > 0 && static_cast<std::size_t>(count) > remaining / minElementBytes) {
        mPosition -= 4;
        Fail("count " + std::to_string(count) + " exceeds what the file holds (file is truncated)");
    }
    return count;
}

int BinaryReader::ReadIndex(int count, bool allowNone, std::string_view what) {
    const std::int32_t index = ReadI32();
    if (index < (allowNone ? -1 : 0) || index >= count) {
        mPosition -= 4;
        Fail(std::string(what) + " index " + std::to_string(index) + " out of range [" + (allowNone ? "-1" : "0") +
             ", " + std::to_string(count) + ")");
    }
    return index;
}

void BinaryReader::ExpectEnd() {
    if (mPosition != mBytes.size()) {
        Fail("unexpected data after the end");
    }
}

}  // namespace kiln
