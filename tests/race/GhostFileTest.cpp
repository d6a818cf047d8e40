/*
 * Checks how Ghost and GhostFrame turn a recorded lap into file bytes and back. Input comes from
 * FileBuilder, which lays out bytes without using BinaryWriter, or from Write, which runs a Ghost
 * through Serialize; Read feeds bytes to Deserialize and lets its exceptions reach the test.
 * Writing gives version 13, while versions 9 to 13 are accepted for reading, so the older layouts
 * exist only as hand-built input. Version 13 frames are quantised to 27 bytes, which is why some
 * comparisons allow one packing step and others demand exact bits. Random input uses fixed seeds,
 * and two tests need the fixture directory.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/random/Random.h"
#include "engine/storage/Files.h"
#include "engine/time/DateTime.h"
#include "race/ghosts/Ghost.h"
#include "tests/support/AllocationCounter.h"

namespace kiln {
namespace {

using engine::BinaryReader;
using engine::BinaryWriter;
using engine::DateTime;
using engine::DateTimeKind;
using engine::Quaternion;
using engine::Vector3;

// Ghost files written by hand, field by field, the way the layout tables give them.
struct FileBuilder {
    std::vector<std::uint8_t> Bytes;

    // Returns the builder, as the other writers do, so that a file can be chained together in the
    // order its fields lie on disk.
    FileBuilder& U8(std::uint8_t v) {
        Bytes.push_back(v);
        return *this;
    }
    FileBuilder& I32(std::int32_t v) {
        // Low byte first: 61230 is 0xEF2E and becomes 2E EF 00 00. The cast to unsigned makes
        // negative values shift as plain bit patterns, so -1 gives four FF bytes.
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    FileBuilder& U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Stores the bit pattern, not a converted number, so NaN and infinity can be put into a file
    // too.
    FileBuilder& F32(float v) { return I32(std::bit_cast<std::int32_t>(v)); }
    // Short strings only: a one-byte length.
    FileBuilder& Str(const std::string& s) {
        // Keep strings to 127 bytes: in the 7-bit length encoding a set top bit means that another
        // length byte follows, and the characters would then be read as part of the length.
        U8(static_cast<std::uint8_t>(s.size()));
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        return *this;
    }
};

// 28 characters, so with its length byte the date takes 29 bytes in a file; the byte-for-byte and
// size checks rely on that.
const char* const kDate = "2024-01-02T03:04:05.0000000Z";

// Header up to and including the frame rate, in the layout of `version`.
FileBuilder LegacyHeader(int version, int frameCount) {
    FileBuilder b;
    b.I32(version).Str("player-1").Str("Driver").Str("track_a");
    // The fourth string depends on the version: 13 has a scene name, 9 to 11 have a text that the
    // reader must step over, and 12 has neither. Leaving it out or adding it wrongly would shift
    // all fields after it.
    if (version > 12) b.Str("scene_a");
    if (version < 12) b.Str("ignored text");
    b.I32(61230).U8(1).I32(frameCount).Str(kDate).I32(120);
    return b;
}

// One frame of versions 9 to 12; deceleration only from 11 on.
void LegacyFrame(FileBuilder& b, int version, float seed) {
    // The seed makes the values of a frame predictable: seed -4 gives position (-4, -3, -2), speed
    // 40 and, from version 11 on, deceleration -12.
    b.F32(seed).F32(seed + 1).F32(seed + 2);
    b.F32(0.0f).F32(2.0f).F32(0.0f).F32(0.5f);  // taken as stored, not normalised
    b.F32(-seed * 10);
    if (version > 10) b.F32(seed * 3);
    // Throttle, brake, steering and state. The first three are signed, so 0x81 is -127; state 6 is
    // grounded (2) plus boosting (4), with the drifting bit (1) clear.
    b.U8(0x7F).U8(0x81).U8(0x05).U8(0x06);
}

// Starts from a fresh Ghost each time. Tests that care about what a failed read leaves behind call
// Deserialize on their own object instead.
Ghost Read(const std::vector<std::uint8_t>& bytes) {
    BinaryReader reader(bytes);
    Ghost ghost;
    ghost.Deserialize(reader);
    return ghost;
}

std::vector<std::uint8_t> Write(const Ghost& ghost) {
    BinaryWriter writer;
    ghost.Serialize(writer);
    return writer.TakeBytes();
}

// Spaces only separate fields for the eye. Each group needs an even number of digits, since a lone
// last digit would be taken together with the space after it.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

TEST(GhostFile, WritesVersion13ByteForByte) {
    Ghost ghost;
    ghost.Version = 11;  // written as 13 whatever it holds
    ghost.Id = "AB";
    ghost.Name = "N";
    ghost.TrackId = "t1";
    ghost.SceneName = "s";
    ghost.Time = 63450;
    ghost.Finished = true;
    ghost.RecordedDateUTC = DateTime::Parse(kDate);
    ghost.RecordedFrameRate = 120;
    // Speed, deceleration and brake are left at their defaults, so the expected bytes also pin
    // those: speed 0 packs to 32767, seen below as ff7f.
    GhostFrame& frame = ghost.Frames.emplace_back();
    frame.Position = {1, 2, 3};
    frame.Throttle = Ghost::ToSByte(1.0f);
    frame.SteeringAngle = Ghost::ToSByte(-1.0f);
    frame.SetGrounded(true);

    // Groups by line: version, four strings, time, finished flag and frame count; then the date
    // and the frame rate; then the single frame. The frame is 12 bytes of position, 8 of rotation
    // with index 3 for w, 2 of speed, and one each for deceleration, throttle, brake, steering and
    // state.
    const std::vector<std::uint8_t> expected = FromHex(
        "0d000000 024142 014e 027431 0173 daf70000 01 01000000 "
        "1c 323032342d30312d30325430333a30343a30352e303030303030305a 78000000 "
        "0000803f 00000040 00004040 0000000000000030 ff7f 00 7f 00 81 02");
    EXPECT_EQ(Write(ghost), expected);
}

TEST(GhostFile, RoundTripsAtVersion13WithinThePackingPrecision) {
    engine::Random random(1234);
    Ghost ghost(64);
    // The accented letter takes two bytes in UTF-8, so this id is 5 bytes long, not 4; the length
    // prefix must count bytes.
    ghost.SetMetadata("id-\xC3\xA9", "Name", "track", "scene", 70120, 120, true);
    for (int i = 0; i < 500; ++i) {
        GhostFrame& f = ghost.Frames.emplace_back();
        f.Position = {random.Range(-1000, 1000), random.Range(-50, 50), random.Range(-1000, 1000)};
        // Unit length matters here: the largest component is not stored but rebuilt from the other
        // three on the assumption that the squares add up to 1.
        f.Rotation = Quaternion::Normalize(
            {random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)});
        f.Speed = random.Range(-500, 500);
        f.Deceleration = random.Range(0, 60);
        f.Throttle = Ghost::ToSByte(random.Range(-1, 1));
        f.Brake = Ghost::ToSByte(random.Range(-1, 1));
        f.SteeringAngle = Ghost::ToSByte(random.Range(-1, 1));
        f.SetDrifting(random.Next(2) == 1);
        f.SetGrounded(random.Next(2) == 1);
        f.SetBoosting(random.Next(2) == 1);
    }
    const std::vector<std::uint8_t> bytes = Write(ghost);
    // In file order: version, four strings with one length byte each, time, finished flag, frame
    // count, date and frame rate, then the frames.
    EXPECT_EQ(bytes.size(), 4 + 6 + 5 + 6 + 6 + 4 + 1 + 4 + 29 + 4 + 500u * GhostFrame::PackedSize);

    const Ghost read = Read(bytes);
    EXPECT_EQ(read.Version, 13);
    EXPECT_EQ(read.Id, ghost.Id);
    EXPECT_EQ(read.Name, ghost.Name);
    EXPECT_EQ(read.TrackId, ghost.TrackId);
    EXPECT_EQ(read.SceneName, ghost.SceneName);
    EXPECT_EQ(read.Time, ghost.Time);
    EXPECT_EQ(read.Finished, ghost.Finished);
    EXPECT_EQ(read.RecordedDateUTC, ghost.RecordedDateUTC);
    EXPECT_EQ(read.RecordedDateUTC.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(read.RecordedFrameRate, 120);
    ASSERT_EQ(read.Length(), ghost.Length());
    for (int i = 0; i < ghost.Length(); ++i) {
        const GhostFrame& a = ghost.Frames[i];
        const GhostFrame& b = read.Frames[i];
        EXPECT_EQ(a.Position.x, b.Position.x);
        EXPECT_EQ(a.Position.y, b.Position.y);
        EXPECT_EQ(a.Position.z, b.Position.z);
        // The bound is a whole step, not half of one, because packing cuts the fraction off: 0
        // lies at 32767.5 of 65535, is stored as 32767 and comes back as about -0.0076.
        // Deceleration gets the same allowance over its range of 0 to 60 in 255 steps.
        EXPECT_LE(std::fabs(a.Speed - b.Speed), 1000.0f / 65535.0f);
        EXPECT_LE(std::fabs(a.Deceleration - b.Deceleration), 60.0f / 255.0f);
        EXPECT_EQ(a.Throttle, b.Throttle);
        EXPECT_EQ(a.Brake, b.Brake);
        EXPECT_EQ(a.SteeringAngle, b.SteeringAngle);
        EXPECT_EQ(a.State(), b.State());
        // The same orientation: q or -q, each component to the 18-bit step.
        const float sign = Quaternion::Dot(a.Rotation, b.Rotation) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(a.Rotation.x, sign * b.Rotation.x, 4e-6f) << i;
        EXPECT_NEAR(a.Rotation.y, sign * b.Rotation.y, 4e-6f) << i;
        EXPECT_NEAR(a.Rotation.z, sign * b.Rotation.z, 4e-6f) << i;
        EXPECT_NEAR(a.Rotation.w, sign * b.Rotation.w, 4e-6f) << i;
    }
}

TEST(GhostFile, ReadsOlderVersionsAsTheirTablesGive) {
    for (const int version : {9, 10, 11, 12}) {
        SCOPED_TRACE(version);
        FileBuilder b = LegacyHeader(version, 2);
        LegacyFrame(b, version, 1.5f);
        LegacyFrame(b, version, -4.0f);
        // 12 bytes of position, 16 of rotation, 4 of speed and 4 single bytes make 36; the
        // deceleration float of version 11 adds 4.
        const int frameSize = version > 10 ? 40 : 36;
        EXPECT_EQ(GhostFrame::SizeForVersion(version), frameSize);

        const Ghost ghost = Read(b.Bytes);
        EXPECT_EQ(ghost.Version, version);
        EXPECT_EQ(ghost.Id, "player-1");
        EXPECT_EQ(ghost.Name, "Driver");
        EXPECT_EQ(ghost.TrackId, "track_a");
        // Only version 13 stores a scene name. Were the old text of versions 9 to 11 kept by
        // mistake, it would show up here.
        EXPECT_EQ(ghost.SceneName, "");
        EXPECT_EQ(ghost.Time, 61230);
        EXPECT_TRUE(ghost.Finished);
        EXPECT_EQ(ghost.RecordedDateUTC, DateTime(2024, 1, 2, 3, 4, 5, DateTimeKind::Utc));
        EXPECT_EQ(ghost.RecordedFrameRate, 120);
        ASSERT_EQ(ghost.Length(), 2);
        // The second frame is the one checked, because it is read correctly only if the first was
        // consumed at exactly the right size.
        const GhostFrame& f = ghost.Frames[1];
        EXPECT_EQ(f.Position.x, -4.0f);
        EXPECT_EQ(f.Position.z, -2.0f);
        EXPECT_EQ(f.Rotation.y, 2.0f);
        EXPECT_EQ(f.Rotation.w, 0.5f);
        EXPECT_EQ(f.Speed, 40.0f);
        // Older files keep plain floats, so a negative deceleration survives reading. The limit to
        // 0 to 60 applies only when a value is packed for version 13.
        EXPECT_EQ(f.Deceleration, version > 10 ? -12.0f : 0.0f);
        EXPECT_EQ(f.Throttle, 127);
        EXPECT_EQ(f.Brake, -127);
        EXPECT_EQ(f.SteeringAngle, 5);
        EXPECT_EQ(f.State(), 6);
        EXPECT_FALSE(f.Drifting());
        EXPECT_TRUE(f.Grounded());
        EXPECT_TRUE(f.Boosting());
    }
}

// Files already on devices hold the bytes this lap was written as before any
// change to the writer; a lap written now must give exactly those bytes.
TEST(GhostFile, ALapIsWrittenAsTheFilesOnDevicesHoldIt) {
    // The seed, and the number and order of the draws below, decide the bytes. One draw more or
    // less would change the values after it and the lap would no longer match the fixture.
    engine::Random random(2024);
    Ghost lap(1200);
    lap.SetMetadata("0123456789ABCDEF", "Driver", "track_a", "scene_a", 9990, 120, true);
    // The fixture holds this one date, so the lap must carry it and not the time of the test run.
    lap.RecordedDateUTC = DateTime::Parse(kDate);
    // Signs of zero components relative to a negative largest, ties, and
    // rotations that are not unit length among the driven frames.
    const Quaternion edgeRotations[] = {{0, 0, 0, -1}, {0, -0.9961947f, 0, 0.0871558f}, {0.5f, -0.5f, 0.5f, -0.5f},
                                        {0.6f, 0.6f, 0, 0}, {0, 0, 0, 3}, {-0.0f, 0, 0, 1}};
    for (int i = 0; i < 1200; ++i) {
        GhostFrame& f = lap.Frames.emplace_back();
        const float t = static_cast<float>(i) / 120.0f;
        f.Position = {random.Range(-1000, 1000), random.Range(0, 50), random.Range(-1000, 1000)};
        f.Rotation = i < 6 ? edgeRotations[i]
                           : Quaternion::Euler(random.Range(-10, 10), 30.0f * t + random.Range(-180, 180),
                                               random.Range(-5, 5));
        // Speed 600 lies above the packable limit of 500, and below -3 and values up to 65 lie
        // outside 0 to 60, so the fixture covers clamping as well. The fixed values take no random
        // draw.
        f.Speed = i % 97 == 0 ? 600.0f : random.Range(-30, 90);
        f.Deceleration = i % 89 == 0 ? -3.0f : random.Range(0, 65);
        f.Throttle = Ghost::ToSByte(random.Range(-1, 1));
        f.Brake = Ghost::ToSByte(random.Range(-1, 1));
        f.SteeringAngle = Ghost::ToSByte(random.Range(-1.2f, 1.2f));
        f.SetDrifting(i % 7 >= 4);
        f.SetGrounded(i % 50 != 0);
        f.SetBoosting(i % 11 == 3);
    }
    const std::filesystem::path file = KILN_FIXTURES_DIR "/ghost-bytes/lap_1200_frames.bytes";
    EXPECT_EQ(Write(lap), engine::ReadFileBytes(file));
}

TEST(GhostFile, AnOlderGhostIsRewrittenAsACompleteVersion13File) {
    FileBuilder b = LegacyHeader(11, 3);
    for (int i = 0; i < 3; ++i) LegacyFrame(b, 11, static_cast<float>(i));
    const std::vector<std::uint8_t> rewritten = Write(Read(b.Bytes));
    EXPECT_EQ(rewritten[0], 13);
    const FileBuilder header13 = LegacyHeader(13, 3);
    // The reference header holds scene_a, one length byte and 7 characters. A version 11 file
    // supplies no scene name, so the rewritten file has a single zero length byte in its place: 8
    // bytes off, 1 on.
    EXPECT_EQ(rewritten.size(), header13.Bytes.size() - 8 + 1 + 3u * GhostFrame::PackedSize);  // empty scene name
    const Ghost again = Read(rewritten);
    EXPECT_EQ(again.Version, 13);
    EXPECT_EQ(again.SceneName, "");
    EXPECT_EQ(again.Length(), 3);
    EXPECT_EQ(again.Frames[2].Position.y, 3.0f);
}

TEST(GhostFile, VersionsOutsideTheRangeFailWithTheirTexts) {
    const struct {
        int Version;
        const char* Text;
    } cases[] = {
        {8, "Version (8) below minimum supported version (9)."},
        {14, "Version (14) exceeds maximum supported version (13)."},
        {-1, "Version (-1) below minimum supported version (9)."},
    };
    // The rest of each header is well formed for its version number, so the number itself is the
    // only ground for refusal.
    for (const auto& c : cases) {
        const FileBuilder b = LegacyHeader(c.Version, 0);
        try {
            Read(b.Bytes);
            ADD_FAILURE() << c.Version << " was read";
        } catch (const GhostVersionNotSupportedError& error) {
            EXPECT_STREQ(error.what(), c.Text);
        }
    }
}

TEST(GhostFile, EveryTruncationFailsAndLeavesTheGhostAsItWas) {
    Ghost ghost;
    ghost.SetMetadata("p", "n", "t", "s", 1000, 120, true);
    ghost.Frames.resize(3);
    const std::vector<std::uint8_t> bytes = Write(ghost);
    Ghost target;
    target.Name = "kept";
    // Covers each shorter prefix, from the empty file to one byte missing. The same target is used
    // throughout, so a field taken over early by one failed read would show at once.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        BinaryReader reader(cut);
        EXPECT_THROW(target.Deserialize(reader), std::runtime_error) << size;
        EXPECT_EQ(target.Name, "kept");
    }
    // Trailing bytes are not examined.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0xEE);
    EXPECT_EQ(Read(longer).Length(), 3);
}

TEST(GhostFile, HostileCountsAndValuesFailBeforeAllocatingWhatTheyClaim) {
    // Writes two frames whatever count the header claims, so a count of 3 faces only 2 x 27 = 54
    // bytes.
    const auto withFrames = [](int count, std::uint64_t rotation, float x) {
        FileBuilder b = LegacyHeader(13, count);
        for (int i = 0; i < 2; ++i) {
            b.F32(x).F32(0).F32(0).U64(rotation).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
        }
        return b.Bytes;
    };
    // Index 3 in bits 60 and 61 names w as the largest component, and the three stored ones are
    // zero.
    const std::uint64_t identity = 3ull << 60;
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Contains;
    } cases[] = {
        {"huge frame count", withFrames(0x7FFFFFFF, identity, 0), "claims 2147483647 frames"},
        {"one frame more than held", withFrames(3, identity, 0), "claims 3 frames of 27 bytes, but 54 bytes"},
        {"negative frame count", withFrames(-1, identity, 0), "claims -1 frames"},
        {"rotation index bits", withFrames(2, 0xC000000000000000ull, 0), "Ghost frame 0: Packed rotation"},
        {"not a number", withFrames(2, identity, std::nanf("")), "Ghost frame 0: Position.x is not a finite"},
        {"infinity", withFrames(2, identity, INFINITY), "Position.x is not a finite"},
        {"string longer than the file", FileBuilder().I32(13).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x07).Bytes,
         "claims 2147483647 bytes"},
        {"length of six groups", FileBuilder().I32(13).U8(0x80).U8(0x80).U8(0x80).U8(0x80).U8(0x80).U8(0).Bytes,
         "Malformed 7-bit encoded length"},
        {"length beyond int32", FileBuilder().I32(13).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x0F).Bytes,
         "Malformed 7-bit encoded length"},
        {"date", [] {
             FileBuilder b;
             b.I32(13).Str("").Str("").Str("").Str("").I32(0).U8(0).I32(0).Str("yesterday").I32(120);
             return b.Bytes;
         }(),
         "recording date is not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Created just before the read, after the test data is built. Reserving for 2147483647
        // frames up front would ask for many gigabytes and break the 4096-byte limit below.
        test::AllocationCounter allocations;
        try {
            Read(c.Bytes);
            ADD_FAILURE() << "was read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Contains), std::string::npos) << error.what();
        }
        EXPECT_LT(allocations.LargestBytes(), 4096u);
    }
    // The same builder with honest values must read, which shows that the failures above come from
    // the altered field and not from the frames themselves.
    EXPECT_EQ(Read(withFrames(2, identity, 0)).Length(), 2);
}

TEST(GhostFile, RotationPackingVectors) {
    // Bits 60 and 61 hold the index of the largest component. Below it lie three 20-bit fields,
    // each with a sign in bit 18 and an 18-bit magnitude, where 262143 stands for 1/sqrt(2). So
    // 0.5 becomes 185363, or 0x2D413. Signs are relative to the largest component: with w = -0.8,
    // y = 0.6 is stored as 0x764E4, the sign bit plus 222436, and the zeros get the sign bit too.
    const struct {
        const char* Name;
        Quaternion Rotation;
        std::uint64_t Packed;
    } cases[] = {
        {"identity", {0, 0, 0, 1}, 0x3000000000000000ull},
        {"negated identity: three sign bits", {0, 0, 0, -1}, 0x3400004000040000ull},
        {"four-way tie takes x", {0.5f, 0.5f, 0.5f, 0.5f}, 0x02D4132D4132D413ull},
        {"tie with signs relative to x", {0.5f, -0.5f, 0.5f, -0.5f}, 0x06D4132D4136D413ull},
        {"largest negative", {0, 0.6f, 0, -0.8f}, 0x340000764E440000ull},
        {"not normalised first", {0, 0, 0, 7}, 0x3000000000000000ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GhostFrame::PackQuaternion(c.Rotation), c.Packed);
    }
    // The largest component comes back non-negative: the same orientation.
    const Quaternion identity = GhostFrame::UnpackQuaternion(0x3400004000040000ull);
    EXPECT_EQ(identity.w, 1.0f);
    EXPECT_EQ(std::fabs(identity.x) + std::fabs(identity.y) + std::fabs(identity.z), 0.0f);
    const Quaternion negated = GhostFrame::UnpackQuaternion(0x340000764E440000ull);
    EXPECT_NEAR(negated.y, -0.6f, 3e-6f);
    EXPECT_NEAR(negated.w, 0.8f, 3e-6f);
    // Four does not fit the two index bits and sets bit 62, which must be refused instead of
    // masked away.
    EXPECT_THROW(GhostFrame::UnpackQuaternion(4ull << 60), GhostFormatError);
    // Foreign bits can make the three smaller components too long; the
    // largest then reads as 0 rather than NaN.
    EXPECT_EQ(GhostFrame::UnpackQuaternion(0x33FFFF3FFFF3FFFFull).w, 0.0f);
}

TEST(GhostFile, FileFramesPackAndUnpackAsTheOneValueFunctions) {
    // The file packs its frames in one block; each frame's bytes and values
    // must be exactly those of PackQuaternion, PackSpeed and the rest.
    engine::Random random(13);
    Ghost ghost;
    const Quaternion edgeRotations[] = {{0, 0, 0, 0}, {0, 0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}, {1e-30f, 0, 0, 0},
                                        {0, 0, 0, 7}, {std::nanf(""), 0, 0, 1}, {0, -0.6f, 0, 0.8f}};
    // Deceleration walks through this list backwards, so each odd value reaches both fields while
    // a frame seldom has the same one twice.
    const float edgeScalars[] = {600, -600, 500, -500, 0, -0.0f, 75, -3, std::nanf("")};
    for (int i = 0; i < 2000; ++i) {
        GhostFrame& frame = ghost.Frames.emplace_back();
        frame.Position = {random.Range(-1000, 1000), random.Range(-50, 50), random.Range(-1000, 1000)};
        frame.Rotation = i < 7 ? edgeRotations[i]
                               : Quaternion(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1),
                                            random.Range(-1, 1));
        frame.Speed = i < 9 ? edgeScalars[i] : random.Range(-550, 550);
        frame.Deceleration = i < 9 ? edgeScalars[8 - i] : random.Range(-5, 65);
    }
    const std::vector<std::uint8_t> bytes = Write(ghost);
    // The frames are the tail of the file, so their start is found from the end, without knowing
    // the header size.
    std::size_t at = bytes.size() - ghost.Frames.size() * GhostFrame::PackedSize;
    FileBuilder frames;
    for (const GhostFrame& frame : ghost.Frames) {
        SCOPED_TRACE(at);
        const std::uint64_t rotation = GhostFrame::PackQuaternion(frame.Rotation);
        const std::uint16_t speed = GhostFrame::PackSpeed(frame.Speed);
        const std::uint8_t deceleration = GhostFrame::PackDeceleration(frame.Deceleration);
        std::uint64_t stored = 0;
        // Rotation starts at byte 12 of a frame, speed at 20 and deceleration at 22.
        for (int b = 0; b < 8; ++b) stored |= static_cast<std::uint64_t>(bytes[at + 12 + b]) << (8 * b);
        EXPECT_EQ(stored, rotation);
        EXPECT_EQ(bytes[at + 20] | bytes[at + 21] << 8, speed);
        EXPECT_EQ(bytes[at + 22], deceleration);
        at += GhostFrame::PackedSize;
        // Frames for reading: the packed words, and random words with valid indices.
        frames.F32(1).F32(2).F32(3).U64(rotation).U8(static_cast<std::uint8_t>(speed)).U8(static_cast<std::uint8_t>(speed >> 8));
        frames.U8(deceleration).U8(0).U8(0).U8(0).U8(0);
        // Random bits fill everything below the index, including combinations that the packer
        // itself would not produce; bits 62 and 63 stay clear, since a word with them set is
        // refused.
        const std::uint64_t word = (static_cast<std::uint64_t>(random.Next(4)) << 60) |
                                   (static_cast<std::uint64_t>(static_cast<std::uint32_t>(random.Next(1 << 30))) << 30) |
                                   static_cast<std::uint32_t>(random.Next(1 << 30));
        const auto speedBits = static_cast<std::uint16_t>(random.Next(65536));
        frames.F32(1).F32(2).F32(3).U64(word).U8(static_cast<std::uint8_t>(speedBits)).U8(static_cast<std::uint8_t>(speedBits >> 8));
        frames.U8(static_cast<std::uint8_t>(random.Next(256))).U8(0).U8(0).U8(0).U8(0);
    }
    const std::size_t frameCount = frames.Bytes.size() / GhostFrame::PackedSize;
    FileBuilder file;
    file.I32(13).Str("i").Str("n").Str("t").Str("s").I32(1).U8(1).I32(static_cast<std::int32_t>(frameCount));
    file.Str(kDate).I32(120);
    file.Bytes.insert(file.Bytes.end(), frames.Bytes.begin(), frames.Bytes.end());
    BinaryReader reader(file.Bytes);
    Ghost read;
    read.Deserialize(reader);
    ASSERT_EQ(read.Frames.size(), frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) {
        const std::uint8_t* f = frames.Bytes.data() + i * GhostFrame::PackedSize;
        std::uint64_t word = 0;
        for (int b = 0; b < 8; ++b) word |= static_cast<std::uint64_t>(f[12 + b]) << (8 * b);
        const Quaternion expected = GhostFrame::UnpackQuaternion(word);
        const Quaternion actual = read.Frames[i].Rotation;
        SCOPED_TRACE(i);
        // Compared as bits because == treats 0 and -0 as equal and would miss a sign lost in block
        // unpacking.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.x), std::bit_cast<std::uint32_t>(expected.x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.y), std::bit_cast<std::uint32_t>(expected.y));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.z), std::bit_cast<std::uint32_t>(expected.z));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.w), std::bit_cast<std::uint32_t>(expected.w));
        EXPECT_EQ(read.Frames[i].Speed, GhostFrame::UnpackSpeed(static_cast<std::uint16_t>(f[20] | f[21] << 8)));
        EXPECT_EQ(read.Frames[i].Deceleration, GhostFrame::UnpackDeceleration(f[22]));
    }
}

TEST(GhostFile, ScalarPackingAtItsBounds) {
    const struct {
        float Speed;
        float Expected;
    } speeds[] = {{600, 500}, {-600, -500}, {500, 500}, {-500, -500}};
    for (const auto& c : speeds) {
        EXPECT_EQ(GhostFrame::UnpackSpeed(GhostFrame::PackSpeed(c.Speed)), c.Expected) << c.Speed;
    }
    // The middle of the range is 32767.5 and the fraction is cut off. NaN is given a defined
    // result of 0, the lowest code.
    EXPECT_EQ(GhostFrame::PackSpeed(0), 32767);
    EXPECT_EQ(GhostFrame::PackSpeed(std::nanf("")), 0);
    const struct {
        float Deceleration;
        float Expected;
    } decelerations[] = {{75, 60}, {-3, 0}, {60, 60}, {0, 0}};
    for (const auto& c : decelerations) {
        EXPECT_EQ(GhostFrame::UnpackDeceleration(GhostFrame::PackDeceleration(c.Deceleration)), c.Expected)
            << c.Deceleration;
    }
    const struct {
        float Input;
        std::int8_t Expected;
    } inputs[] = {{0.999f, 126}, {-1, -127}, {1.5f, 127}, {-1.5f, -127}, {1, 127}, {0, 0}, {-0.999f, -126}};
    // Scaled by 127, clamped and cut toward zero: 0.999 gives 126.87 and so 126. The range is
    // symmetric, so -128 does not result, and -127 maps back to exactly -1.
    for (const auto& c : inputs) {
        EXPECT_EQ(Ghost::ToSByte(c.Input), c.Expected) << c.Input;
    }
    EXPECT_EQ(Ghost::FromSByte(-127), -1.0f);
}

TEST(GhostFile, ClearAndMetadataStampTheCurrentVersion) {
    Ghost ghost(100);
    ghost.Frames.resize(10);
    ghost.Clear();
    EXPECT_EQ(ghost.Version, 13);
    EXPECT_EQ(ghost.Time, -1);
    EXPECT_EQ(ghost.RecordedFrameRate, 120);
    EXPECT_EQ(ghost.Length(), 0);
    // Clearing drops the frames but keeps the room reserved for 100, so the object can be used for
    // another recording without growing again up to that length.
    EXPECT_GE(ghost.Frames.capacity(), 100u);
    EXPECT_EQ(ghost.RecordedDateUTC.Kind(), DateTimeKind::Utc);
    ghost.Version = 9;
    ghost.SetMetadata("p", "n", "track", "scene", 5000, 60, false);
    EXPECT_EQ(ghost.Version, 13);
    EXPECT_EQ(ghost.RecordedFrameRate, 60);
    // Validation succeeds here although the ghost has no frames and is not finished; the track id
    // is compared with regard to case.
    EXPECT_TRUE(ghost.Validate("track"));
    EXPECT_FALSE(ghost.Validate("Track"));
}

// The fuzzer's seed ghosts stay readable, so that it starts from real files.
TEST(GhostFile, SeedGhostsRead) {
    int count = 0;
    // Each entry in the directory is read as a ghost of track_a, so a file of another kind placed
    // there fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(KILN_FIXTURES_DIR "/ghosts")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Ghost ghost = Read(engine::ReadFileBytes(entry.path()));
        EXPECT_EQ(ghost.TrackId, "track_a");
        ++count;
    }
    // Without a lower bound, an empty directory would pass with nothing checked.
    EXPECT_GE(count, 5);
}

}  // namespace
}  // namespace kiln
