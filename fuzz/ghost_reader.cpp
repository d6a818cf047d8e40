// libFuzzer target for the ghost reader: any bytes either read as a ghost or
// fail with the reader's own errors, and a ghost that reads writes a file that
// reads back with the same header. Built by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "race/ghosts/Ghost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::BinaryReader reader(std::span<const std::uint8_t>(data, size));
    kiln::Ghost ghost;
    try {
        ghost.Deserialize(reader);
    } catch (const std::runtime_error&) {
        return 0;  // refused, as outside input may be
    }

    engine::BinaryWriter writer;
    ghost.Serialize(writer);
    engine::BinaryReader again(writer.Bytes());
    kiln::Ghost copy;
    copy.Deserialize(again);  // anything thrown here is a finding
    if (copy.Version != kiln::Ghost::CurrentVersion || copy.Id != ghost.Id || copy.Name != ghost.Name ||
        copy.TrackId != ghost.TrackId || copy.Time != ghost.Time || copy.Finished != ghost.Finished ||
        copy.RecordedDateUTC != ghost.RecordedDateUTC || copy.RecordedFrameRate != ghost.RecordedFrameRate ||
        copy.Length() != ghost.Length() || again.Remaining() != 0) {
        std::abort();
    }
    return 0;
}
