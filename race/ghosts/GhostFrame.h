#pragma once

#include <cstdint>
#include <stdexcept>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kiln {

// Ghost bytes that no recording can have produced.
class GhostFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One fixed step of a recorded lap. Written as 27 bytes: position as three
// floats, then rotation, speed and deceleration packed, the three inputs and
// the state bits.
struct GhostFrame {
    static constexpr float MaxSpeedMPSMagnitude = 500.0f;
    static constexpr float MaxDeceleration = 60.0f;
    static constexpr float OneOverSqrtOfTwo = 0.70710677f;

    // Bytes of one frame on disk: version 13, then 11 and 12, then 9 and 10.
    static constexpr int PackedSize = 27;
    static constexpr int FloatSize = 40;
    static constexpr int FloatSizeWithoutDeceleration = 36;
    // The frame size of a format version; 0 for a version no reader knows.
    static int SizeForVersion(int version);

    engine::Vector3 Position;
    engine::Quaternion Rotation;
    float Speed = 0.0f;         // m/s, signed
    float Deceleration = 0.0f;  // m/s²
    std::int8_t Throttle = 0;   // -127..127 for -1..1
    std::int8_t Brake = 0;
    std::int8_t SteeringAngle = 0;

    bool Drifting() const { return (mState & DriftingBit) != 0; }
    bool Grounded() const { return (mState & GroundedBit) != 0; }
    bool Boosting() const { return (mState & BoostingBit) != 0; }
    void SetDrifting(bool value) { SetBit(DriftingBit, value); }
    void SetGrounded(bool value) { SetBit(GroundedBit, value); }
    void SetBoosting(bool value) { SetBit(BoostingBit, value); }
    // The raw state byte, as stored.
    std::uint8_t State() const { return mState; }

    // One version-13 frame.
    void Serialize(engine::BinaryWriter& writer) const;
    // One frame of the given version (9 to 13) into this frame, which the
    // caller starts from all zeros. Throws engine::BinaryReadError when the
    // stream ends early, and GhostFormatError for values no recording can
    // hold (a non-finite float, a packed rotation without a valid index).
    void Deserialize(engine::BinaryReader& reader, int version);

    // Smallest-three packing: the index of the largest component in bits
    // 60-61 and the other three in 20-bit slots (18 bits of magnitude, a sign
    // relative to the largest component in bit 18). The unpacked rotation is
    // the packed one or its negation, the same orientation.
    static std::uint64_t PackQuaternion(engine::Quaternion rotation);
    // Throws GhostFormatError when bits 62-63 are set (no such index).
    static engine::Quaternion UnpackQuaternion(std::uint64_t value);
    // Speeds beyond ±500 m/s are stored as ±500.
    static std::uint16_t PackSpeed(float speed);
    static float UnpackSpeed(std::uint16_t value);
    // Decelerations outside 0..60 are stored as 0 or 60.
    static std::uint8_t PackDeceleration(float deceleration);
    static float UnpackDeceleration(std::uint8_t value);

private:
    friend class Ghost;

    // The same bytes as Serialize and Deserialize, on a buffer the caller has
    // checked: out holds PackedSize bytes, in SizeForVersion(version).
    void Pack(std::uint8_t* out) const;
    void Unpack(const std::uint8_t* in, int version);

    static constexpr std::uint8_t DriftingBit = 1;
    static constexpr std::uint8_t GroundedBit = 2;
    static constexpr std::uint8_t BoostingBit = 4;

    void SetBit(std::uint8_t bit, bool value) {
        mState = static_cast<std::uint8_t>(value ? (mState | bit) : (mState & ~bit));
    }

    std::uint8_t mState = 0;
};

}  // namespace kiln
