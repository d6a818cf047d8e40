#pragma once

// The ghost web service's routes, over the back end's store (its session
// tickets, title data and statistics):
//   GET /FetchPlayerGhost/{titleId}/{first two characters of playerId}/{playerId}/{trackId}
//   GET /FetchTrackGhost/{titleId}/{trackId}/{rating}_{ownerPlayerId}_{timeMs}
//   PUT /VerifyGhost/{titleId}           body: a version-13 ghost file
// Every request carries the header "Ticket" (a session ticket of the back
// end). Answers: 200 with the ghost bytes (or empty for an upload), 403 for
// a bad ticket or someone else's ghost, 404 for nothing there, 400 for an
// upload that fails the checks, 500 when the store fails.

#include "service/BackendServiceSettings.h"
#include "service/ServiceStore.h"
#include "engine/network/HttpRequest.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

inline constexpr std::string_view GhostTicketHeader = "Ticket";
// Title data keys the upload checks read: the tracks (id → {"QualifyingTime", ...})
// and their statistics (id → {"Name", ...}); a daily race's track is the record
// its entry of the served schedule names ("TrackDataId").
inline constexpr std::string_view TrackDataTitleKey = "TrackData";
inline constexpr std::string_view StatisticsDataTitleKey = "StatisticsData";
// Ghosts are recorded at one frame per fixed step of 1/120 s.
inline constexpr std::int32_t GhostFrameRate = 120;

struct GhostRequest {
    std::string Method;  // "GET", "PUT"
    std::string Path;    // e.g. "/VerifyGhost/k1ln"
    std::vector<engine::HttpHeader> Headers;
    std::vector<std::uint8_t> Body;
};

struct GhostReply {
    int Status = 200;
    std::vector<std::uint8_t> Body;
    std::string ContentType = "application/octet-stream";
};

// What a track's leaderboard statistic is called: the title data's
// statistic name for the track, or the track id when it names none.
std::string TrackStatisticName(ServiceStore::Transaction& tx, std::string_view trackId);

GhostReply HandleGhostRequest(ServiceStore& store, const BackendServiceSettings& settings, const engine::DateTime& now,
                              const GhostRequest& request);

}  // namespace backend
