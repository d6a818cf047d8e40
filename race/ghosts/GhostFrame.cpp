#include "race/ghosts/GhostFrame.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/math/Mathf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Little-endian, as the files are: one copy on a little-endian machine.
template <typename T>
void Store(std::uint8_t*& out, T value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof(T));
        out += sizeof(T);
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            *out++ = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

template <typename T>
T Load(const std::uint8_t*& in) {
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, in, sizeof(T));
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<T>(value | static_cast<T>(static_cast<T>(in[i]) << (8 * i)));
        }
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

#if defined(__SSE2__)
// The packing and unpacking of the rotation, speed and deceleration with the
// divisions of a frame done four at a time. Every lane does the same IEEE
// operations in the same order as the one-value functions, so the bytes and
// values are the same; the functions below only gather them into fewer
// instructions.
// For each largest-component index, the other three in the order the packed
// word holds them, from its highest bits down (ascending) and from its lowest
// bits up (descending).
constexpr unsigned kOthersAscending[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
constexpr unsigned kOthersDescending[4][3] = {{3, 2, 1}, {3, 2, 0}, {3, 1, 0}, {2, 1, 0}};

struct WidePacked {
    std::uint64_t Rotation;
    std::uint16_t Speed;
    std::uint8_t Deceleration;
};

WidePacked PackWide(Quaternion rotation, float speed, float deceleration) {
    // Quaternion::Normalize, its four divisions at once.
    const float m = Mathf::Sqrt(Quaternion::Dot(rotation, rotation));
    const __m128 q = m < Mathf::Epsilon ? _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)
                                        : _mm_div_ps(_mm_setr_ps(rotation.x, rotation.y, rotation.z, rotation.w),
                                                     _mm_set1_ps(m));
    const __m128 magnitudes = _mm_andnot_ps(_mm_set1_ps(-0.0f), q);
    const __m128 scaled = _mm_add_ps(
        _mm_mul_ps(_mm_div_ps(magnitudes, _mm_set1_ps(GhostFrame::OneOverSqrtOfTwo)), _mm_set1_ps(kMagnitudeScale)),
        _mm_set1_ps(0.5f));
    const __m128 fractions = _mm_div_ps(_mm_setr_ps(speed + GhostFrame::MaxSpeedMPSMagnitude, deceleration, 0.0f, 0.0f),
                                        _mm_setr_ps(1000.0f, GhostFrame::MaxDeceleration, 1.0f, 1.0f));
    alignas(16) float c[4];
    alignas(16) float magnitude[4];
    alignas(16) float scale[4];
    alignas(16) float fraction[4];
    _mm_store_ps(c, q);
    _mm_store_ps(magnitude, magnitudes);
    _mm_store_ps(scale, scaled);
    _mm_store_ps(fraction, fractions);

    // The same choice as PackQuaternion's loop, without branches on data.
    unsigned largest = 0;
    for (unsigned k = 1; k < 4; ++k) {
        largest = magnitude[k] > magnitude[largest] ? k : largest;
    }
    const bool largestNegative = c[largest] < 0.0f;
    std::uint64_t result = largest;
    for (unsigned slot = 0; slot < 3; ++slot) {
        const unsigned k = kOthersAscending[largest][slot];
        const std::uint64_t bits = static_cast<std::uint32_t>(Mathf::Min(scale[k], kMagnitudeScale));
        const std::uint64_t sign = (c[k] < 0.0f) != largestNegative ? 1u : 0u;
        result = (result << 20) | (sign << 18) | bits;
    }
    return {result, static_cast<std::uint16_t>(TruncateFraction(fraction[0], 65535.0f)),
            static_cast<std::uint8_t>(TruncateFraction(fraction[1], 255.0f))};
}

// UnpackQuaternion and UnpackSpeed, the three components' divisions and the
// speed's at once. The caller has checked the largest-component index.
void UnpackWide(std::uint64_t value, std::uint16_t speedBits, Quaternion& rotation, float& speed) {
    const auto largest = static_cast<unsigned>(value >> 60);
    // Slot i (from the lowest bits up) holds the component kOthersDescending[largest][i].
    const auto slot = [value](int i) { return static_cast<float>((value >> (20 * i)) & kMagnitudeMask); };
    const __m128 numerators = _mm_mul_ps(_mm_setr_ps(slot(0), slot(1), slot(2), static_cast<float>(speedBits)),
                                         _mm_setr_ps(GhostFrame::OneOverSqrtOfTwo, GhostFrame::OneOverSqrtOfTwo,
                                                     GhostFrame::OneOverSqrtOfTwo, 1.0f));
    // The speed's lane: its product with 1 leaves it as it was.
    alignas(16) float quotient[4];
    _mm_store_ps(quotient,
                 _mm_div_ps(numerators, _mm_setr_ps(kMagnitudeScale, kMagnitudeScale, kMagnitudeScale, 65535.0f)));
    float components[4];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // The sign bit of the slot flips the component's (a negation).
        const std::uint32_t negate = static_cast<std::uint32_t>((value >> (20 * i + 18)) & 1u) << 31;
        const float c = std::bit_cast<float>(std::bit_cast<std::uint32_t>(quotient[i]) ^ negate);
        components[kOthersDescending[largest][i]] = c;
        sum += c * c;
    }
    components[largest] = Mathf::Sqrt(Mathf::Max(1.0f - sum, 0.0f));
    const Quaternion q(components[0], components[1], components[2], components[3]);
    rotation = q;
    speed = quotient[3] * 1000.0f - GhostFrame::MaxSpeedMPSMagnitude;
}
#endif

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
#if defined(__SSE2__)
    const WidePacked packed = PackWide(Rotation, Speed, Deceleration);
    Store(out, packed.Rotation);
    Store(out, packed.Speed);
    *out++ = packed.Deceleration;
#else
    Store(out, PackQuaternion(Rotation));
    Store(out, PackSpeed(Speed));
    *out++ = PackDeceleration(Deceleration);
#endif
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
        const std::uint64_t rotation = Load<std::uint64_t>(in);
        const std::uint16_t speed = Load<std::uint16_t>(in);
#if defined(__SSE2__)
        if ((rotation >> 60) > 3) {
            UnpackQuaternion(rotation);  // throws
        }
        UnpackWide(rotation, speed, Rotation, Speed);
#else
        Rotation = UnpackQuaternion(rotation);
        Speed = UnpackSpeed(speed);
#endif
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
