/*
 * Pins the names by which ghosts are stored and looked up, as exact strings and integers. The file
 * name encodes title, track, player and time; the local path puts a folder chosen by ownership in
 * front of that name; the hash key mixes time, owner and track. The tests share no state and need
 * no files on disk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/text/StringHash.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostHandle.h"

namespace kiln {
namespace {

// The parts are joined with underscores before encoding: "T", "?", "p" and 1 give the seven bytes
// "T_?_p_1", hence the "==" padding.
TEST(GhostNames, FileNameIsStandardBase64OfTheFourParts) {
    const struct {
        const char* Title;
        const char* Track;
        const char* Player;
        std::int32_t Time;
        const char* Name;
    } cases[] = {
        {"ABCD", "usa_easy_01", "1234567890ABCDEF", 63450, "QUJDRF91c2FfZWFzeV8wMV8xMjM0NTY3ODkwQUJDREVGXzYzNDUw.bytes"},
        // A "/" stays: such a file lies one folder deeper.
        {"T", "?", "p", 1, "VF8/X3BfMQ==.bytes"},
        {"T", "\xC3\xA9", "p", -5, "VF/DqV9wXy01.bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GhostFileService::ConstructLocalGhostFileName(c.Title, c.Track, c.Player, c.Time), c.Name);
    }
}

// The second argument is the local player, the fourth the ghost's owner; equal ids select the
// player's folder.
TEST(GhostNames, OwnGhostsLieUnderThePlayersFolderOthersUnderTemp) {
    EXPECT_EQ(GhostFileService::ConstructLocalGhostPath("ABCD", "me", "usa_easy_01", "me", 63450),
              "Data/me/" + GhostFileService::ConstructLocalGhostFileName("ABCD", "usa_easy_01", "me", 63450));
    EXPECT_EQ(GhostFileService::ConstructLocalGhostPath("ABCD", "me", "usa_easy_01", "rival", 63450),
              "Data/Temp/" + GhostFileService::ConstructLocalGhostFileName("ABCD", "usa_easy_01", "rival", 63450));
}

TEST(GhostNames, HashKeyCombinesTimeOwnerAndTrack) {
    const std::int32_t owner = engine::StringHash("owner");
    const std::int32_t track = engine::StringHash("track");
    const struct {
        const char* Id;
        const char* TrackId;
        // An empty id or track drops out of the XOR, while the 1 stays: with both empty the key is
        // 61001.
        std::int32_t Expected;
    } cases[] = {
        {"owner", "track", 61000 ^ owner ^ 1 ^ track},
        {"", "track", 61000 ^ 1 ^ track},
        {"owner", "", 61000 ^ owner ^ 1},
        {"", "", 61000 ^ 1},
    };
    for (const auto& c : cases) {
        GhostHandle handle;
        handle.Id = c.Id;
        handle.Time = 61000;
        // A new handle holds no ghost, so one must be assigned before its TrackId is set.
        handle.Ghost = std::make_unique<Ghost>();
        handle.Ghost->TrackId = c.TrackId;
        EXPECT_EQ(handle.HashKey(), c.Expected) << c.Id << "/" << c.TrackId;
        // The static form must agree with the handle's own key.
        EXPECT_EQ(GhostHandle::ComputeHashKey(61000, c.Id, c.TrackId), c.Expected);
    }
    GhostHandle noGhost;
    noGhost.Time = 5;
    EXPECT_EQ(noGhost.TrackId(), "");
    // Without a ghost the track counts as empty, leaving 5 ^ 1 = 4.
    EXPECT_EQ(noGhost.HashKey(), 5 ^ 1);
}

}  // namespace
}  // namespace kiln
