/*
 * Maps the kind of ghost to the name of an animation segment and shows it beside the ghost's name.
 * Both set-up calls choose a segment and hand it to one shared step, which skips a missing
 * reference.
 */
#include "race/ui/GhostStatusWidget.h"

namespace kiln {

// A medal wins over the world-record flag, so a gold ghost with the flag set still gets the basic
// segment.
const std::string& GhostStatusWidget::TrackGhostState(Medal medal, bool isWorldRecord) const {
    if (medal != Medal::None) return BasicAnimationState;
    return isWorldRecord ? WorldRecordAnimationState : RivalAnimationState;
}

// The fallback flag is tested first, so the rating counts only without it. A rating of 0 is
// available, -1 is not.
const std::string& GhostStatusWidget::PersonalBestGhostState(std::int32_t skillRating, bool isFallback) const {
    if (isFallback) return UnavailableAnimationState;
    return skillRating < 0 ? PBNotAvailableAnimationState : PersonalBestAnimationState;
}

void GhostStatusWidget::Show(const std::string& segment, const std::string& name) {
    // The first frame of the segment, not played on.
    if (PlayablesController* playables = _playablesController.Get()) playables->Set(segment);
    if (LocalisedText* text = _name.Get()) text->SetText(name);
}

void GhostStatusWidget::SetupTrackGhost(const std::string& name, Medal medal, std::int32_t /*skillRating*/,
                                        std::int32_t /*rank*/, bool isWorldRecord) {
    Show(TrackGhostState(medal, isWorldRecord), name);
}

void GhostStatusWidget::SetupPersonalBestGhost(const std::string& name, std::int32_t skillRating,
                                               std::int32_t /*rank*/, bool isFallback) {
    Show(PersonalBestGhostState(skillRating, isFallback), name);
}

void GhostStatusWidget::Disable() {
    if (PlayablesController* playables = _playablesController.Get()) playables->Play(DisabledAnimationState);
}

}  // namespace kiln
