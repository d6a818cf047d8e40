#include "race/ghosts/GhostFrame.h"

#include <array>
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
// work of a frame done four lanes at a time. Every lane does the same IEEE
// operations in the same order as the one-value functions, so the bytes and
// values are the same; the functions below only gather them into fewer
// instructions, with no branches and no loads that wait on the data.
// For each largest-component index, the other three in the order the packed
// word holds them, from its highest bits down.
constexpr unsigned kOthersAscending[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// The six comparisons between the four magnitudes that PackQuaternion's scan
// can make, one bit each: m1>m0, m2>m0, m3>m0, m3>m1, m2>m1, m3>m2.
constexpr unsigned ComparisonBit(unsigned k, unsigned j) {
    constexpr unsigned kBits[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 4, 0, 0}, {2, 3, 5, 0}};
    return kBits[k][j];
}

// The index the scan settles on for each outcome of the comparisons. A NaN
// compares false both here and in the scan, so they agree on every input.
constexpr std::array<std::uint8_t, 64> kLargestByComparisons = [] {
    std::array<std::uint8_t, 64> table{};
    for (unsigned mask = 0; mask < 64; ++mask) {
        unsigned largest = 0;
        for (unsigned k = 1; k < 4; ++k) {
            if ((mask >> ComparisonBit(k, largest)) & 1u) largest = k;
        }
        table[mask] = static_cast<std::uint8_t>(largest);
    }
    return table;
}();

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

    // The largest component: the scan's comparisons all at once, looked up.
    const __m128 greater = _mm_cmpgt_ps(_mm_shuffle_ps(magnitudes, magnitudes, _MM_SHUFFLE(3, 3, 2, 1)),
                                        _mm_shuffle_ps(magnitudes, magnitudes, _MM_SHUFFLE(1, 0, 0, 0)));
    // Lanes 2 and 3 compare m3 with itself: always false.
    const __m128 greaterAbove = _mm_cmpgt_ps(_mm_shuffle_ps(magnitudes, magnitudes, _MM_SHUFFLE(3, 3, 3, 2)),
                                             _mm_shuffle_ps(magnitudes, magnitudes, _MM_SHUFFLE(3, 3, 2, 1)));
    const unsigned largest =
        kLargestByComparisons[static_cast<unsigned>(_mm_movemask_ps(greater) | (_mm_movemask_ps(greaterAbove) << 4))];

    // Every component's 20-bit slot. The bound keeps a NaN rotation defined
    // and out of the sign bit (min gives its second operand for a NaN, as
    // Mathf::Min does); the truncation is exact below 2^18.
    const __m128 scaled = _mm_add_ps(
        _mm_mul_ps(_mm_div_ps(magnitudes, _mm_set1_ps(GhostFrame::OneOverSqrtOfTwo)), _mm_set1_ps(kMagnitudeScale)),
        _mm_set1_ps(0.5f));
    const __m128i bits = _mm_cvttps_epi32(_mm_min_ps(scaled, _mm_set1_ps(kMagnitudeScale)));
    const __m128 negative = _mm_cmplt_ps(q, _mm_setzero_ps());
    const int largestNegative = -((_mm_movemask_ps(negative) >> largest) & 1);
    const __m128i relativeSign = _mm_xor_si128(_mm_castps_si128(negative), _mm_set1_epi32(largestNegative));
    alignas(16) std::uint32_t slot[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(slot),
                    _mm_or_si128(bits, _mm_and_si128(relativeSign, _mm_set1_epi32(1 << 18))));
    const unsigned* others = kOthersAscending[largest];
    const std::uint64_t packedRotation = (static_cast<std::uint64_t>(largest) << 60) |
                                         (static_cast<std::uint64_t>(slot[others[0]]) << 40) |
                                         (static_cast<std::uint64_t>(slot[others[1]]) << 20) | slot[others[2]];

    // TruncateFraction of both: max then min clamps to 0..1 and sends a NaN
    // to 0, as the clamp and the NaN test do.
    const __m128 fractions = _mm_div_ps(_mm_setr_ps(speed + GhostFrame::MaxSpeedMPSMagnitude, deceleration, 0.0f, 0.0f),
                                        _mm_setr_ps(1000.0f, GhostFrame::MaxDeceleration, 1.0f, 1.0f));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(fractions, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    alignas(16) std::int32_t truncated[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(truncated),
                    _mm_cvttps_epi32(_mm_mul_ps(clamped, _mm_setr_ps(65535.0f, 255.0f, 0.0f, 0.0f))));
    return {packedRotation, static_cast<std::uint16_t>(truncated[0]), static_cast<std::uint8_t>(truncated[1])};
}

// UnpackQuaternion and UnpackSpeed, the three components' divisions and the
// speed's at once. The caller has checked the largest-component index.
void UnpackWide(std::uint64_t value, std::uint16_t speedBits, Quaternion& rotation, float& speed) {
    const auto largest = static_cast<int>(value >> 60);
    // Slot i (from the lowest bits up) holds the third, second, first of the
    // other components: lanes 0 to 2 hold them in ascending order, lane 3 the speed.
    const auto slot = [value](int i) { return static_cast<int>((value >> (20 * i)) & kMagnitudeMask); };
    const auto negate = [value](int i) {
        return static_cast<int>(static_cast<std::uint32_t>((value >> (20 * i + 18)) & 1u) << 31);
    };
    const __m128 numerators = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(slot(2), slot(1), slot(0), speedBits)),
                                         _mm_setr_ps(GhostFrame::OneOverSqrtOfTwo, GhostFrame::OneOverSqrtOfTwo,
                                                     GhostFrame::OneOverSqrtOfTwo, 1.0f));
    // The speed's lane: its product with 1 leaves it as it was.
    const __m128 quotients =
        _mm_div_ps(numerators, _mm_setr_ps(kMagnitudeScale, kMagnitudeScale, kMagnitudeScale, 65535.0f));
    // A slot's sign bit flips the component's (a negation).
    const __m128 others = _mm_xor_ps(quotients, _mm_castsi128_ps(_mm_setr_epi32(negate(2), negate(1), negate(0), 0)));
    alignas(16) float square[4];
    _mm_store_ps(square, _mm_mul_ps(others, others));
    // Summed from the lowest slot up, as UnpackQuaternion does.
    const float sum = square[2] + square[1] + square[0];
    const __m128 big = _mm_set1_ps(Mathf::Sqrt(Mathf::Max(1.0f - sum, 0.0f)));

    // Component k is others[k] below the largest, others[k - 1] above it.
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i at = _mm_set1_epi32(largest);
    const __m128 below = _mm_castsi128_ps(_mm_cmplt_epi32(lane, at));
    const __m128 isLargest = _mm_castsi128_ps(_mm_cmpeq_epi32(lane, at));
    const __m128 shifted = _mm_shuffle_ps(others, others, _MM_SHUFFLE(2, 1, 0, 0));
    const __m128 components =
        _mm_or_ps(_mm_or_ps(_mm_and_ps(below, others), _mm_and_ps(isLargest, big)),
                  _mm_andnot_ps(_mm_or_ps(below, isLargest), shifted));
    alignas(16) float c[4];
    _mm_store_ps(c, components);
    rotation = Quaternion(c[0], c[1], c[2], c[3]);
    speed = _mm_cvtss_f32(_mm_shuffle_ps(quotients, quotients, _MM_SHUFFLE(3, 3, 3, 3))) * 1000.0f -
            GhostFrame::MaxSpeedMPSMagnitude;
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
