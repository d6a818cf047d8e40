#include "race/ghosts/GhostFrame.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/math/Mathf.h"

namespace kiln {

using engine::Mathf;
using engine::Quaternion;

namespace {

constexpr std::uint32_t kMagnitudeMask = 0x3FFFF;  // 18 bits
constexpr float kMagnitudeScale = 262143.0f;

float& Component(Quaternion& q, unsigned index) {
    switch (index) {
        case 0: return q.x;
        case 1: return q.y;
        case 2: return q.z;
        default: return q.w;
    }
}

// A clamped fraction in [0, 1] scaled to maxValue and truncated. A NaN packs
// as 0, so that the conversion is always defined.
unsigned TruncateFraction(float fraction, float maxValue) {
    const float clamped = Mathf::Clamp01(fraction);
    return clamped == clamped ? static_cast<unsigned>(clamped * maxValue) : 0u;
}

template <typename T>
void Store(std::uint8_t*& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

template <typename T>
T Load(const std::uint8_t*& in) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>(value | static_cast<T>(static_cast<T>(in[i]) << (8 * i)));
    }
    in += sizeof(T);
    return value;
}

float LoadFinite(const std::uint8_t*& in, const char* field) {
    const float value = std::bit_cast<float>(Load<std::uint32_t>(in));
    if (!std::isfinite(value)) {
        throw GhostFormatError(std::string(field) + " is not a finite number.");
    }
    return value;
}

}  // namespace

int GhostFrame::SizeForVersion(int version) {
    switch (version) {
        case 13: return PackedSize;
        case 11:
        case 12: return FloatSize;
        case 9:
        case 10: return FloatSizeWithoutDeceleration;
        default: return 0;
    }
}

std::uint64_t GhostFrame::PackQuaternion(Quaternion rotation) {
    Quaternion q = Quaternion::Normalize(rotation);
    unsigned largest = 0;
    float largestMagnitude = Mathf::Abs(q.x);
    for (unsigned k = 1; k < 4; ++k) {
        const float magnitude = Mathf::Abs(Component(q, k));
        if (magnitude > largestMagnitude) {
            largest = k;
            largestMagnitude = magnitude;
        }
    }
    const bool largestNegative = Component(q, largest) < 0.0f;
    std::uint64_t result = largest;
    for (unsigned k = 0; k < 4; ++k) {
        if (k == largest) {
            continue;
        }
        const float c = Component(q, k);
        const float scaled = Mathf::Abs(c) / OneOverSqrtOfTwo * kMagnitudeScale + 0.5f;
        // Below 2^18 for any unit quaternion anyway; the bound keeps a NaN
        // rotation defined and out of the sign bit (Min gives its second
        // argument for a NaN).
        const std::uint64_t magnitude = static_cast<std::uint32_t>(Mathf::Min(scaled, kMagnitudeScale));
        const std::uint64_t sign = (c < 0.0f) != largestNegative ? 1u : 0u;
        result = (result << 20) | (sign << 18) | magnitude;
    }
    return result;
}

Quaternion GhostFrame::UnpackQuaternion(std::uint64_t value) {
    const auto largest = static_cast<unsigned>(value >> 60);
    if (largest > 3) {
        throw GhostFormatError("Packed rotation has no valid largest-component index (" +
                                    std::to_string(largest) + ").");
    }
    Quaternion q;
    std::uint64_t v = value;
    float sum = 0.0f;
    for (int k = 3; k >= 0; --k) {
        if (static_cast<unsigned>(k) == largest) {
            continue;
        }
        const auto magnitude = static_cast<float>(v & kMagnitudeMask);
        float c = magnitude * OneOverSqrtOfTwo / kMagnitudeScale;
        if ((v & (1u << 18)) != 0) {
            c = -c;
        }
        Component(q, static_cast<unsigned>(k)) = c;
        sum += c * c;
        v >>= 20;
    }
    // Three components of a unit quaternion other than its largest square to
    // at most 3/4; only foreign bits go past 1, and they get a zero rather
    // than a NaN.
    Component(q, largest) = Mathf::Sqrt(Mathf::Max(1.0f - sum, 0.0f));
    return q;
}

std::uint16_t GhostFrame::PackSpeed(float speed) {
    return static_cast<std::uint16_t>(TruncateFraction((speed + MaxSpeedMPSMagnitude) / 1000.0f, 65535.0f));
}

float GhostFrame::UnpackSpeed(std::uint16_t value) {
    return static_cast<float>(value) / 65535.0f * 1000.0f - MaxSpeedMPSMagnitude;
}

std::uint8_t GhostFrame::PackDeceleration(float deceleration) {
    return static_cast<std::uint8_t>(TruncateFraction(deceleration / MaxDeceleration, 255.0f));
}

float GhostFrame::UnpackDeceleration(std::uint8_t value) {
    return static_cast<float>(value) / 255.0f * MaxDeceleration;
}

void GhostFrame::Serialize(engine::BinaryWriter& writer) const { Pack(writer.Append(PackedSize).data()); }

void GhostFrame::Deserialize(engine::BinaryReader& reader, int version) {
    Unpack(reader.ReadBytes(static_cast<std::size_t>(SizeForVersion(version))).data(), version);
}

void GhostFrame::Pack(std::uint8_t* out) const {
    Store(out, std::bit_cast<std::uint32_t>(Position.x));
    Store(out, std::bit_cast<std::uint32_t>(Position.y));
    Store(out, std::bit_cast<std::uint32_t>(Position.z));
    Store(out, PackQuaternion(Rotation));
    Store(out, PackSpeed(Speed));
    *out++ = PackDeceleration(Deceleration);
    *out++ = static_cast<std::uint8_t>(Throttle);
    *out++ = static_cast<std::uint8_t>(Brake);
    *out++ = static_cast<std::uint8_t>(SteeringAngle);
    *out = mState;
}

void GhostFrame::Unpack(const std::uint8_t* in, int version) {
    Position.x = LoadFinite(in, "Position.x");
    Position.y = LoadFinite(in, "Position.y");
    Position.z = LoadFinite(in, "Position.z");
    if (version > 12) {
        Rotation = UnpackQuaternion(Load<std::uint64_t>(in));
        Speed = UnpackSpeed(Load<std::uint16_t>(in));
        Deceleration = UnpackDeceleration(*in++);
    } else {
        Rotation.x = LoadFinite(in, "Rotation.x");
        Rotation.y = LoadFinite(in, "Rotation.y");
        Rotation.z = LoadFinite(in, "Rotation.z");
        Rotation.w = LoadFinite(in, "Rotation.w");
        Speed = LoadFinite(in, "Speed");
        if (version > 10) {
            Deceleration = LoadFinite(in, "Deceleration");
        }
    }
    Throttle = static_cast<std::int8_t>(*in++);
    Brake = static_cast<std::int8_t>(*in++);
    SteeringAngle = static_cast<std::int8_t>(*in++);
    mState = *in;
}

}  // namespace kiln
