/*
 * Builds the authored side of a sequence: validated clips and lengths, the flattened track list
 * and the marker track made on demand.
 */
#include "engine/animation/Sequence.h"

#include <cmath>
#include <stdexcept>

namespace engine {

SequenceClip& SequenceTrack::AddClip(SequenceClip clip) {
    // Written as !(x >= 0) so that NaN is rejected along with negative lengths. A length of zero
    // is allowed.
    if (!std::isfinite(clip.start) || !(clip.duration >= 0.0) || !std::isfinite(clip.duration)) {
        throw std::invalid_argument("SequenceTrack: a clip needs a finite start and a non-negative length");
    }
    // Overwrites whatever the copied clip carried, so a clip taken from another track points to
    // its new holder.
    clip.parentTrack = this;
    mClips.push_back(std::make_unique<SequenceClip>(std::move(clip)));
    return *mClips.back();
}

std::unique_ptr<PlayableBehaviour> SequenceTrack::CreateClipBehaviour(PlayableGraph& graph, GameObject* owner,
                                                                      const SequenceClip& clip) {
    return clip.asset ? clip.asset->CreateBehaviour(graph, owner) : nullptr;
}

void PlayableAsset::SetDuration(double duration) {
    if (!(duration >= 0.0) || !std::isfinite(duration)) {
        throw std::invalid_argument("PlayableAsset: the duration must be finite and not negative");
    }
    mDuration = duration;
}

namespace {

// A parent is listed before its children: track A with sub-track A1, followed by B, gives A, A1,
// B.
void Collect(const std::vector<std::unique_ptr<SequenceTrack>>& tracks, std::vector<SequenceTrack*>& out) {
    for (const auto& track : tracks) {
        out.push_back(track.get());
        Collect(track->subTracks(), out);
    }
}

}  // namespace

std::vector<SequenceTrack*> SequenceAsset::GetOutputTracks() const {
    std::vector<SequenceTrack*> out;
    Collect(mTracks, out);
    return out;
}

MarkerTrack& SequenceAsset::CreateMarkerTrack() {
    // Repeated calls return the same track, so markers already added survive.
    if (!mMarkerTrack) {
        mMarkerTrack = std::make_unique<MarkerTrack>();
    }
    return *mMarkerTrack;
}

}  // namespace engine
