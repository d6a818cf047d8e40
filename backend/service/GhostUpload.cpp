/*
 * Turns the bytes of an uploaded ghost into a header record, or throws std::invalid_argument
 * naming the field that failed. ReadGhostUpload pulls the fields one after another through a
 * bounds-checked cursor, so the order of its calls is the file layout. Whatever the cursor has not
 * consumed after the last field must be the frames, which are measured but not decoded.
 */
#include "backend/service/GhostUpload.h"

#include "engine/text/Utf8.h"

#include <stdexcept>

namespace backend {

namespace {

// Holds a view, not a copy, so the bytes must outlive the reader. Each read checks its size
// through Need before it moves mOffset.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}

    std::size_t Remaining() const { return mBytes.size() - mOffset; }

    std::int32_t Int32(const char* field) {
        Need(4, field);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // Widened to unsigned before the shift, so a top byte of 0x80 or more does not shift
            // into a sign bit. Bytes 0D 00 00 00 give 13.
            value |= static_cast<std::uint32_t>(mBytes[mOffset + i]) << (8 * i);
        }
        mOffset += 4;
        return static_cast<std::int32_t>(value);
    }

    bool Bool(const char* field) {
        Need(1, field);
        return mBytes[mOffset++] != 0;
    }

    // The length comes in groups of seven bits, lowest first, with the high bit set while more
    // follow: AC 02 is 44 + (2 << 7) = 300. A sixth length byte is refused.
    std::string String(const char* field) {
        std::uint64_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) {
                throw std::invalid_argument(std::string("the length of ") + field + " is too long");
            }
            Need(1, field);
            const std::uint8_t byte = mBytes[mOffset++];
            length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                break;
            }
        }
        // Checked before the string is built, so a length beyond the data throws instead of sizing
        // an allocation.
        Need(length, field);
        std::string text(reinterpret_cast<const char*>(mBytes.data() + mOffset), static_cast<std::size_t>(length));
        mOffset += static_cast<std::size_t>(length);
        if (!engine::IsValidUtf8(text)) {
            throw std::invalid_argument(std::string(field) + " is not UTF-8");
        }
        return text;
    }

private:
    // Compares with what is left rather than adding to mOffset, so a huge count cannot wrap
    // around.
    void Need(std::uint64_t count, const char* field) const {
        if (count > Remaining()) {
            throw std::invalid_argument(std::string("the file ends inside ") + field);
        }
    }

    std::span<const std::uint8_t> mBytes;
    std::size_t mOffset = 0;
};

}  // namespace

GhostUploadHeader ReadGhostUpload(std::span<const std::uint8_t> bytes) {
    LittleEndianReader reader(bytes);
    GhostUploadHeader header;
    header.Version = reader.Int32("Version");
    if (header.Version != GhostUploadHeader::UploadVersion) {
        throw std::invalid_argument("the version is " + std::to_string(header.Version) + ", not 13");
    }
    header.Id = reader.String("Id");
    header.Name = reader.String("Name");
    header.TrackId = reader.String("TrackId");
    header.SceneName = reader.String("SceneName");
    header.Time = reader.Int32("Time");
    header.Finished = reader.Bool("Finished");
    header.FrameCount = reader.Int32("the frame count");
    const std::string date = reader.String("RecordedDateUTC");
    const std::optional<engine::DateTime> recorded = engine::DateTime::TryParse(date);
    if (!recorded.has_value()) {
        throw std::invalid_argument("RecordedDateUTC is not a date");
    }
    header.RecordedDateUTC = *recorded;
    header.RecordedFrameRate = reader.Int32("RecordedFrameRate");
    // Comes before the cast below, which would turn -1 into a huge unsigned count.
    if (header.FrameCount < 0) {
        throw std::invalid_argument("the frame count is negative");
    }
    // The product is taken in 64 bits, so it cannot overflow. 100 frames need exactly 2700 bytes
    // here.
    if (reader.Remaining() != static_cast<std::uint64_t>(header.FrameCount) * GhostUploadHeader::FrameBytes) {
        throw std::invalid_argument("the file holds " + std::to_string(reader.Remaining()) + " bytes of frames for " +
                                    std::to_string(header.FrameCount) + " frames");
    }
    return header;
}

}  // namespace backend
