/*
 * Fills the header of a recorded lap and turns header and frames into bytes and back. Serialize
 * and Deserialize must take the fields in the same order, since nothing in the stream labels them.
 * The version comes first and decides which strings follow and how large a frame is. Deserialize
 * builds a separate ghost and moves it over this one as its last step, so a throw on the way
 * changes nothing here.
 */
#include "race/ghosts/Ghost.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/math/Mathf.h"

namespace kiln {

// Zero or a negative count reserves nothing; a negative one would become a huge size in the cast.
Ghost::Ghost(int minimumFrameBuffer) {
    if (minimumFrameBuffer > 0) {
        Frames.reserve(static_cast<std::size_t>(minimumFrameBuffer));
    }
}

void Ghost::Clear() {
    Id.clear();
    Name.clear();
    TrackId.clear();
    SceneName.clear();
    Time = -1;
    Finished = false;
    Version = CurrentVersion;
    RecordedDateUTC = engine::DateTime::UtcNow();
    RecordedFrameRate = 120;
    Frames.clear();
}

void Ghost::SetMetadata(const std::string& id, const std::string& name, const std::string& trackId,
                        const std::string& sceneName, std::int32_t time, std::int32_t fixedTimeStep, bool finished) {
    Id = id;
    Name = name;
    TrackId = trackId;
    SceneName = sceneName;
    Time = time;
    RecordedFrameRate = fixedTimeStep;
    Finished = finished;
    Version = CurrentVersion;
    RecordedDateUTC = engine::DateTime::UtcNow();
}

// Clamping first keeps the product within -127..127, so the cast stays in the range of int8_t. An
// input of 0.5 gives 63.5 and becomes 63; 1.7 is clamped to 1 and becomes 127.
std::int8_t Ghost::ToSByte(float value) {
    return static_cast<std::int8_t>(engine::Mathf::Clamp(value, -1.0f, 1.0f) * 127.0f);
}

void Ghost::Serialize(engine::BinaryWriter& writer) const {
    writer.WriteInt32(CurrentVersion);
    writer.WriteString(Id);
    writer.WriteString(Name);
    writer.WriteString(TrackId);
    writer.WriteString(SceneName);
    writer.WriteInt32(Time);
    writer.WriteBoolean(Finished);
    writer.WriteInt32(Length());
    writer.WriteString(RecordedDateUTC.ToRoundTripString());
    writer.WriteInt32(RecordedFrameRate);
    // Every frame packed straight into one block of the writer's buffer.
    std::uint8_t* out = writer.Append(Frames.size() * GhostFrame::PackedSize).data();
    for (const GhostFrame& frame : Frames) {
        frame.Pack(out);
        out += GhostFrame::PackedSize;
    }
}

void Ghost::Deserialize(engine::BinaryReader& reader) {
    Ghost read;
    read.Version = reader.ReadInt32();
    // The version is judged before anything else is read, because the layout of the rest depends
    // on it.
    if (read.Version > CurrentVersion) {
        throw GhostVersionNotSupportedError("Version (" + std::to_string(read.Version) +
                                            ") exceeds maximum supported version (" +
                                            std::to_string(CurrentVersion) + ").");
    }
    if (read.Version < MinimumSupportedVersion) {
        throw GhostVersionNotSupportedError("Version (" + std::to_string(read.Version) +
                                            ") below minimum supported version (" +
                                            std::to_string(MinimumSupportedVersion) + ").");
    }
    read.Id = reader.ReadString();
    read.Name = reader.ReadString();
    read.TrackId = reader.ReadString();
    // Version 13 holds the scene name; for versions 9 to 12 it stays empty.
    if (read.Version > 12) {
        read.SceneName = reader.ReadString();
    }
    // Versions 9 to 11 hold one more string here. It is read and dropped so that the lap time is
    // taken from the right position.
    if (read.Version < 12) {
        reader.ReadString();
    }
    read.Time = reader.ReadInt32();
    read.Finished = reader.ReadBoolean();
    const std::int32_t frameCount = reader.ReadInt32();
    const std::string dateText = reader.ReadString();
    try {
        read.RecordedDateUTC = engine::DateTime::Parse(dateText);
    } catch (const std::exception& error) {
        throw GhostFormatError("Ghost recording date is not a date: " + std::string(error.what()));
    }
    read.RecordedFrameRate = reader.ReadInt32();

    // The count comes from outside: it must fit the bytes that follow before
    // it sizes anything.
    const auto frameSize = static_cast<std::uint64_t>(GhostFrame::SizeForVersion(read.Version));
    // The product is taken in 64 bits, so a large count cannot wrap round to a small size. If
    // frames took 30 bytes and 100 were left, a count of 3 would pass (90) and 4 would be refused
    // (120).
    if (frameCount < 0 ||
        static_cast<std::uint64_t>(frameCount) * frameSize > static_cast<std::uint64_t>(reader.Remaining())) {
        throw GhostFormatError("Ghost claims " + std::to_string(frameCount) + " frames of " +
                               std::to_string(frameSize) + " bytes, but " + std::to_string(reader.Remaining()) +
                               " bytes follow.");
    }
    // All frames read in place from one block, checked above to be there.
    const std::uint8_t* in = reader.ReadBytes(static_cast<std::size_t>(frameCount) * frameSize).data();
    read.Frames.resize(static_cast<std::size_t>(frameCount));
    for (std::int32_t i = 0; i < frameCount; ++i) {
        try {
            read.Frames[static_cast<std::size_t>(i)].Unpack(in, read.Version);
        } catch (const GhostFormatError& error) {
            throw GhostFormatError("Ghost frame " + std::to_string(i) + ": " + error.what());
        }
        in += frameSize;
    }
    *this = std::move(read);
}

}  // namespace kiln
