#pragma once

// What the ghost service reads of an uploaded ghost file: the header of the
// version-13 layout (little-endian, strings as a 7-bit variable-length byte
// count and UTF-8 bytes), with the frames checked only for their number.

#include "engine/time/DateTime.h"

#include <cstdint>
#include <span>
#include <string>

namespace backend {

struct GhostUploadHeader {
    static constexpr std::int32_t UploadVersion = 13;  // the client always uploads the current version
    static constexpr std::size_t FrameBytes = 27;       // one version-13 frame

    std::int32_t Version = 0;
    std::string Id;  // the driver's player id
    std::string Name;
    std::string TrackId;
    std::string SceneName;
    std::int32_t Time = 0;  // milliseconds
    bool Finished = false;
    std::int32_t FrameCount = 0;
    engine::DateTime RecordedDateUTC;
    std::int32_t RecordedFrameRate = 0;
};

// Reads the header of a version-13 file whose frames fill the rest exactly.
// Anything else (another version, a cut or padded file, a string that is not
// UTF-8, a date that does not parse) throws std::invalid_argument saying why.
GhostUploadHeader ReadGhostUpload(std::span<const std::uint8_t> bytes);

}  // namespace backend
