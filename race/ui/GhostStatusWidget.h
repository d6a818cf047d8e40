#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/Enumerations.h"
#include "engine/fields/Reflected.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// The race HUD's panel naming the ghost raced against, with its kind. The
// skill rating beside it belongs to the rating widget, which the campaign and
// daily-race views set up with the same values.
class GhostStatusWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(GhostStatusWidget)

public:
    GhostStatusWidget() = default;
    GhostStatusWidget(const GhostStatusWidget& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GhostStatusWidget>(*this); }

    engine::Ref<LocalisedText> _name;
    engine::Ref<PlayablesController> _playablesController;
    std::string BasicAnimationState = "GhostBasic";
    std::string RivalAnimationState = "GhostRival";
    std::string PersonalBestAnimationState = "GhostPB";
    std::string PBNotAvailableAnimationState = "GhostPB_NA";
    std::string WorldRecordAnimationState = "GhostWR";
    std::string UnavailableAnimationState = "GhostNotEnoughPlayers";
    std::string DisabledAnimationState = "GhostOff";

    // The segment each set-up shows.
    const std::string& TrackGhostState(Medal medal, bool isWorldRecord) const;
    const std::string& PersonalBestGhostState(std::int32_t skillRating, bool isFallback) const;

    void SetupTrackGhost(const std::string& name, Medal medal, std::int32_t skillRating, std::int32_t rank,
                         bool isWorldRecord);
    void SetupPersonalBestGhost(const std::string& name, std::int32_t skillRating, std::int32_t rank, bool isFallback);
    void Disable();

private:
    void Show(const std::string& segment, const std::string& name);
};

}  // namespace kiln
