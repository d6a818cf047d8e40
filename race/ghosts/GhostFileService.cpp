#include "race/ghosts/GhostFileService.h"

#include <algorithm>

#include "engine/text/Base64.h"

namespace kiln {

std::string GhostFileService::ConstructLocalGhostFileName(std::string_view titleId, std::string_view trackId,
                                                          std::string_view playerId, std::int32_t time) {
    std::string text;
    text.append(titleId).append("_").append(trackId).append("_").append(playerId).append("_");
    text.append(std::to_string(time));
    std::string name = engine::Base64Encode(text);
    std::replace(name.begin(), name.end(), '/', '_');
    return name + ".bytes";
}

std::string GhostFileService::ConstructLocalGhostPath(std::string_view titleId, std::string_view signedInPlayerId,
                                                      std::string_view trackId, std::string_view playerId,
                                                      std::int32_t time) {
    std::string path;
    if (playerId == signedInPlayerId) {
        path.append(PlayerGhostsPath).append("/").append(playerId);
    } else {
        path.append(CustomGhostsPath);
    }
    return path.append("/").append(ConstructLocalGhostFileName(titleId, trackId, playerId, time));
}

}  // namespace kiln
