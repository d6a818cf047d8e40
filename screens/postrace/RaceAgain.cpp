/*
 * Registers the reflected fields of the race-again views, and lets the campaign screen choose its
 * extra animation from the track's medal, the medal lock and the challenge counts the base
 * controller has worked out.
 */
#include "screens/postrace/RaceAgain.h"

#include "race/modes/CampaignRaceAgain.h"

namespace kiln {

KILN_FIELD_TABLE(PostRaceRaceAgainView, UIAnimatedView, KILN_FIELD(TrainingCenterButton), KILN_FIELD(EndSessionButton),
                 KILN_FIELD(RaceAgainButton), KILN_FIELD(_trackNameText))
KILN_FIELD_TABLE(CampaignRaceAgainView, PostRaceRaceAgainView)

void CampaignRaceAgainController::CompleteViewSetup() {
    CampaignRaceAgainView* view = View();
    const MenuState::RaceSession* session = Session();
    // Returning here leaves only the campaign animation unplayed; the base view is already filled
    // by then.
    if (view == nullptr || session == nullptr || Data.Player == nullptr || Data.Title == nullptr) return;
    const bool medal = CampaignRaceAgain::HasTrackMedal(*Data.Player, session->TrackId);
    const bool lock = CampaignRaceAgain::ShowMedalLock(*Data.Title, *Data.Player, medal, TrackChallengeCount());
    view->_campaignPlayablesController.Play(
        std::string(CampaignRaceAgain::SetupCampaignState(TrackChallengeCount(), ChallengeCount(), lock, medal)));
}

}  // namespace kiln
