/*
 * Fills the screen that presents one track. The Setup that takes looked-up data turns the picture
 * paths into sprites, hands them to the longer Setup and then shows the challenge, if there is
 * one. That order matters, because the longer Setup hides the challenge widget. References left
 * unset are skipped, so a layout can do without a part.
 */
#include "race/ui/RaceOverviewView.h"

#include "engine/fields/FieldTable.h"
#include "race/modes/RaceOverview.h"

namespace kiln {

KILN_FIELD_TABLE(RaceOverviewView, UIAnimatedView, KILN_FIELD(_trackName), KILN_FIELD(_regionNameText),
                 KILN_FIELD(_trackImage), KILN_FIELD(_regionIcon), KILN_FIELD(_mainHighlight),
                 KILN_FIELD(_secondaryHighlight), KILN_FIELD(_difficultyTier), KILN_FIELD(_challengeRewardWidget))

namespace {

// An empty path gives null, which is still handed to the image, so the last track's sprite does
// not stay set.
std::shared_ptr<const engine::Sprite> SpriteAt(const std::string& path) {
    if (path.empty()) return nullptr;
    return std::make_shared<const engine::Sprite>(engine::Sprite{path});
}

}  // namespace

// Component does not derive from the interface, so the cast needs a run-time check; it gives null
// for an unset reference too.
IRaceOverviewDifficultyWidget* RaceOverviewView::DifficultyWidget() const {
    return dynamic_cast<IRaceOverviewDifficultyWidget*>(_difficultyTier.Get());
}

IRaceOverviewChallengeWidget* RaceOverviewView::ChallengeWidget() const {
    return dynamic_cast<IRaceOverviewChallengeWidget*>(_challengeRewardWidget.Get());
}

void RaceOverviewView::Setup(const std::string& regionNameStringId, const std::string& trackName,
                             std::shared_ptr<const engine::Sprite> trackImage,
                             std::shared_ptr<const engine::Sprite> regionIconImage, std::int32_t difficulty) {
    if (LocalisedText* name = _trackName.Get()) name->SetLocalisedText(trackName);
    if (LocalisedText* region = _regionNameText.Get()) region->SetStringId(regionNameStringId);
    if (engine::Image* image = _trackImage.Get()) image->SetSprite(std::move(trackImage));
    if (engine::Image* icon = _regionIcon.Get()) icon->SetSprite(std::move(regionIconImage));
    if (IRaceOverviewDifficultyWidget* tier = DifficultyWidget()) {
        // The colours are read after the badge has its difficulty, since they belong to that tier.
        // Without a badge the highlights keep the colours they had.
        tier->Setup(difficulty);
        if (engine::Image* main = _mainHighlight.Get()) main->SetColor(tier->PrimaryColor());
        if (engine::Image* secondary = _secondaryHighlight.Get()) secondary->SetColor(tier->SecondaryColor());
    }
    if (engine::Component* challenge = _challengeRewardWidget.Get()) challenge->gameObject()->SetActive(false);
}

void RaceOverviewView::Setup(const RaceOverviewData& overview, bool convertMi) {
    // A track that was not found leaves the view as it was, including a challenge already shown.
    if (!overview.Found) return;
    Setup(overview.RegionNameStringId, overview.TrackName, SpriteAt(overview.TrackImagePath),
          SpriteAt(overview.RegionIconImagePath), overview.TierDifficulty);
    if (overview.ShownChallenge != nullptr) ShowChallenge(*overview.ShownChallenge, convertMi);
}

void RaceOverviewView::ShowChallenge(const Challenge& challenge, bool convertMi) {
    engine::Component* widget = _challengeRewardWidget.Get();
    if (widget == nullptr) return;
    // The object is shown even if its component lacks the interface and so receives no challenge.
    widget->gameObject()->SetActive(true);
    if (IRaceOverviewChallengeWidget* challengeWidget = ChallengeWidget()) {
        challengeWidget->Setup(challenge, nullptr, convertMi, true);
    }
}

}  // namespace kiln
