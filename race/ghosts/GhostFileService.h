#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiln {

// Owner of the ghosts outside a race. So far: where local ghost files live
// and what they are called.
class GhostFileService {
public:
    // Folders under the persistent data folder.
    static constexpr std::string_view PlayerGhostsPath = "Data";
    static constexpr std::string_view CustomGhostsPath = "Data/Temp";
    // The Id given to ghosts shipped with the game.
    static constexpr std::string_view TrackGhostId = "Track";

    // Base64 of the UTF-8 text "{titleId}_{trackId}_{playerId}_{time}", then
    // ".bytes". Base64's "/" would turn the name into a sub-folder (where the
    // clean-up of old files never looks), so it is written as "_", which
    // Base64 does not use; every other character is standard Base64. The
    // title id is the back end's, as configured (not lower-cased).
    static std::string ConstructLocalGhostFileName(std::string_view titleId, std::string_view trackId,
                                                   std::string_view playerId, std::int32_t time);
    // The file's path relative to the persistent data folder: under
    // "Data/<player id>/" for the signed-in player's own ghosts, under
    // "Data/Temp/" for everyone else's. The storage layer refuses a path that
    // would leave the data folder, so an odd player id cannot reach outside.
    static std::string ConstructLocalGhostPath(std::string_view titleId, std::string_view signedInPlayerId,
                                               std::string_view trackId, std::string_view playerId,
                                               std::int32_t time);
};

}  // namespace kiln
