/*
 * Gives the race modes access to ghosts by passing their calls on to the ghost file service and
 * the ghost recorder. Either pointer may be null: queries then answer with an empty list, false or
 * no value, and commands do nothing. Recordings are read from the recorder's target 0, and saving
 * hands that recording to the file service.
 */
#include "race/modes/GhostServiceRaceModeGhosts.h"

#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostHandle.h"
#include "race/ghosts/GhostRecorder.h"

namespace kiln {

std::vector<const GhostHandle*> GhostServiceRaceModeGhosts::LoadedGhosts() const {
    std::vector<const GhostHandle*> list;
    if (mFileService == nullptr) return list;
    list.reserve(mFileService->LoadedGhosts().size());
    // The list borrows raw pointers; the file service keeps ownership, so they must not be kept
    // beyond its handles.
    for (const auto& handle : mFileService->LoadedGhosts()) list.push_back(handle.get());
    return list;
}

bool GhostServiceRaceModeGhosts::HasLoadedGhost(std::int32_t hashKey) const {
    return mFileService != nullptr && mFileService->HasLoadedGhost(hashKey);
}

void GhostServiceRaceModeGhosts::SetMaxDurationSeconds(std::int32_t seconds) {
    if (mRecorder != nullptr) mRecorder->SetMaxDurationSeconds(seconds);
}

void GhostServiceRaceModeGhosts::SetReplayGhost(std::int32_t targetIndex, const GhostChoice& choice) {
    if (mRecorder == nullptr || targetIndex >= mRecorder->ReplayTargetCount()) return;
    // A choice without a ghost, or whose handle holds no ghost data, clears the target so that an
    // earlier ghost does not stay set.
    if (!choice.HasGhost() || !choice.Ghost->Ghost) {
        mRecorder->SetReplayGhost(targetIndex, nullptr);
        return;
    }
    mRecorder->SetReplayGhost(targetIndex, choice.Ghost->Ghost.get(), choice.Ghost->VehicleSetup, choice.Name,
                              choice.TargetTime, choice.Options);
}

std::optional<std::int32_t> GhostServiceRaceModeGhosts::LastRecordingTime() const {
    GhostRecorder::RecordTarget* target = mRecorder != nullptr ? mRecorder->GetRecordingTarget(0) : nullptr;
    // A recording of length 0 counts as none, so its time is not reported.
    if (target == nullptr || !target->LastRecording || target->LastRecording->Length() == 0) return std::nullopt;
    return target->LastRecording->Time;
}

bool GhostServiceRaceModeGhosts::SaveLastRecording() {
    GhostRecorder::RecordTarget* target = mRecorder != nullptr ? mRecorder->GetRecordingTarget(0) : nullptr;
    if (mFileService == nullptr || target == nullptr || !target->LastRecording) return false;
    return mFileService->SaveGhost(*target->LastRecording);
}

void GhostServiceRaceModeGhosts::DownloadTrackGhost(const TitleData::GhostMetadata& ghost) {
    if (mFileService != nullptr) mFileService->DownloadTrackGhost(ghost);
}

}  // namespace kiln
