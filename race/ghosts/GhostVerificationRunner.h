#pragma once

#include <memory>

#include "tracks/Track.h"

namespace kiln {

// Markers of track scenes that check ghosts (a local file, a player's ghost
// on the server, a shipped ghost, a track ghost on the server). They carry no
// fields and no behaviour of their own.
class GhostVerificationRunner : public TrackSceneRunner {
protected:
    GhostVerificationRunner() = default;
    GhostVerificationRunner(const GhostVerificationRunner&) = default;
};

#define KILN_GHOST_VERIFICATION_RUNNER(Name)                                                              \
    class Name final : public GhostVerificationRunner {                                                  \
    public:                                                                                               \
        Name() = default;                                                                                 \
        std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Name>(*this); } \
    };

KILN_GHOST_VERIFICATION_RUNNER(LocalGhostVerificationRunner)
KILN_GHOST_VERIFICATION_RUNNER(ServerGhostVerificationRunner)
KILN_GHOST_VERIFICATION_RUNNER(TrackGhostVerificationRunner)
KILN_GHOST_VERIFICATION_RUNNER(TrackServerGhostVerificationRunner)

#undef KILN_GHOST_VERIFICATION_RUNNER

}  // namespace kiln
