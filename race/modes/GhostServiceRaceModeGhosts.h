#pragma once

#include "race/modes/RaceModeServices.h"

namespace kiln {

class GhostFileService;
class GhostRecorder;

// The race modes' ghosts over the race's ghost recorder and the player's
// ghost file service (none: offline, nothing loaded, nothing saved).
class GhostServiceRaceModeGhosts final : public IRaceModeGhosts {
public:
    GhostServiceRaceModeGhosts(GhostRecorder* recorder, GhostFileService* fileService)
        : mRecorder(recorder), mFileService(fileService) {}

    std::vector<const GhostHandle*> LoadedGhosts() const override;
    bool HasLoadedGhost(std::int32_t hashKey) const override;
    void SetMaxDurationSeconds(std::int32_t seconds) override;
    void SetReplayGhost(std::int32_t targetIndex, const GhostChoice& choice) override;
    std::optional<std::int32_t> LastRecordingTime() const override;
    bool SaveLastRecording() override;
    void DownloadTrackGhost(const TitleData::GhostMetadata& ghost) override;

private:
    GhostRecorder* mRecorder;
    GhostFileService* mFileService;
};

}  // namespace kiln
