#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/fields/Reflected.h"
#include "engine/math/Color.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class Challenge;
struct RaceOverviewData;

// What the overview asks of the tier difficulty badge: set it to a
// difficulty and give its two colours. The rating widgets implement it.
class IRaceOverviewDifficultyWidget {
public:
    virtual ~IRaceOverviewDifficultyWidget() = default;
    virtual void Setup(std::int32_t difficulty) = 0;
    virtual engine::Color PrimaryColor() = 0;
    virtual engine::Color SecondaryColor() = 0;
};

// What the overview asks of the challenge reward widget: show one challenge.
// The challenge widgets implement it.
class IRaceOverviewChallengeWidget {
public:
    virtual ~IRaceOverviewChallengeWidget() = default;
    virtual void Setup(const Challenge& challenge, std::shared_ptr<const engine::Sprite> icon, bool convertMi,
                       bool useShortDescription) = 0;
};

// The view of the screens that present one track before a race: its name,
// region, pictures, difficulty badge with the highlights in its colours, and
// one open challenge for the track. The badge and the challenge widget are
// any components of the view that implement the interfaces above; a missing
// or other component leaves that part out.
class RaceOverviewView : public UIAnimatedView {
    KILN_REFLECT(RaceOverviewView)

public:
    RaceOverviewView() = default;
    RaceOverviewView(const RaceOverviewView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceOverviewView>(*this); }

    engine::Ref<LocalisedText> _trackName;
    engine::Ref<LocalisedText> _regionNameText;
    engine::Ref<engine::Image> _trackImage;
    engine::Ref<engine::Image> _regionIcon;
    engine::Ref<engine::Image> _mainHighlight;
    engine::Ref<engine::Image> _secondaryHighlight;
    engine::Ref<engine::Component> _difficultyTier;
    engine::Ref<engine::Component> _challengeRewardWidget;

    // The track name is already localised; the region name is a string id.
    // Hides the challenge widget.
    void Setup(const std::string& regionNameStringId, const std::string& trackName,
               std::shared_ptr<const engine::Sprite> trackImage, std::shared_ptr<const engine::Sprite> regionIconImage,
               std::int32_t difficulty);
    // The overview of a track as looked up: its pictures are the resources at
    // their paths (none for an empty path), then its challenge, if any.
    void Setup(const RaceOverviewData& overview, bool convertMi);
    void ShowChallenge(const Challenge& challenge, bool convertMi);

    IRaceOverviewDifficultyWidget* DifficultyWidget() const;
    IRaceOverviewChallengeWidget* ChallengeWidget() const;
};

}  // namespace kiln
