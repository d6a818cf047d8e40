#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/time/DateTime.h"
#include "race/ghosts/GhostFrame.h"

namespace kiln {

class Vehicle;
class VehicleController;

// A version outside MinimumSupportedVersion..CurrentVersion; the message is
// the reader's own text.
class GhostVersionNotSupportedError : public GhostFormatError {
public:
    using GhostFormatError::GhostFormatError;
};

// One recorded lap: a header and one frame per fixed step. The byte layout is
// shared with the ghost web service and every device, so it holds field for
// field: little-endian, strings as a 7-bit byte count and UTF-8, no magic
// number or checksum. Version 13 is written; 9 to 13 are read.
class Ghost {
public:
    static constexpr std::int32_t MinimumSupportedVersion = 9;
    static constexpr std::int32_t CurrentVersion = 13;

    std::int32_t Version = 0;  // the version the ghost was read with
    std::string Id;            // the driver's player id; "Track" for shipped ghosts
    std::string Name;
    std::string TrackId;
    std::string SceneName;
    std::int32_t Time = 0;  // lap time in ms; -1 when none
    bool Finished = false;
    engine::DateTime RecordedDateUTC;
    std::int32_t RecordedFrameRate = 0;  // fixed steps per second
    std::vector<GhostFrame> Frames;

    Ghost() = default;
    // Reserves the frames of a whole recording, so that recording never
    // reallocates.
    explicit Ghost(int minimumFrameBuffer);

    int Length() const { return static_cast<int>(Frames.size()); }

    // An empty header of the current version, stamped now, at 120 steps per
    // second; the frames are removed but their room is kept.
    void Clear();
    // Stamps a finished recording; the frames are untouched. fixedTimeStep
    // carries the step rate in steps per second.
    void SetMetadata(const std::string& id, const std::string& name, const std::string& trackId,
                     const std::string& sceneName, std::int32_t time, std::int32_t fixedTimeStep, bool finished);
    // The ghost was driven on that track (exact comparison).
    bool Validate(const std::string& trackId) const { return TrackId == trackId; }

    // Appends one frame sampled from the car: its world pose, signed speed,
    // the steering deceleration acting on it (the drift one while drifting),
    // its inputs and its drifting, grounded and boosting state. Allocates
    // nothing while the frames' reserved room lasts.
    void RecordFrame(const VehicleController& controller);
    // Puts the car on frame frameIndex, frameRemainder (0..1) of the way to
    // the next frame: frame 0 snaps the car there (always, also with
    // inputOnly); later frames move it, unless inputOnly, which sets only the
    // inputs and decelerations. Allocates nothing. ArgumentOutOfRangeError
    // naming "frameIndex" outside 0..Length-1; the car is untouched then.
    void ReplayFrame(int frameIndex, float frameRemainder, Vehicle& vehicle, bool inputOnly) const;
    // Only the inputs and decelerations of ReplayFrame, the pose left as it
    // is, also on frame 0 (an input replay whose car started on the grid).
    void ReplayInputs(int frameIndex, float frameRemainder, VehicleController& controller) const;

    // The whole ghost in the version-13 layout, whatever Version holds.
    void Serialize(engine::BinaryWriter& writer) const;
    // Reads a whole ghost of version 9 to 13 and replaces this one with it;
    // on failure this ghost is left as it was. Throws
    // GhostVersionNotSupportedError for another version, GhostFormatError for
    // a frame count or frame the bytes cannot hold, and
    // engine::BinaryReadError when the stream ends early. The frame count is
    // checked against the bytes left before any frame is allocated. Trailing
    // bytes are not examined.
    void Deserialize(engine::BinaryReader& reader);

    // An input in -1..1 as -127..127, truncated toward zero.
    static std::int8_t ToSByte(float value);
    static float FromSByte(std::int8_t value) { return static_cast<float>(value) / 127.0f; }
};

}  // namespace kiln
