#include "screens/postrace/RaceAgain.h"

#include "race/modes/CampaignRaceAgain.h"

namespace kiln {

void CampaignRaceAgainController::CompleteViewSetup() {
    CampaignRaceAgainView* view = View();
    const MenuState::RaceSession* session = Session();
    if (view == nullptr || session == nullptr || Data.Player == nullptr || Data.Title == nullptr) return;
    const bool medal = CampaignRaceAgain::HasTrackMedal(*Data.Player, session->TrackId);
    const bool lock = CampaignRaceAgain::ShowMedalLock(*Data.Title, *Data.Player, medal, TrackChallengeCount());
    view->_campaignPlayablesController.Play(
        std::string(CampaignRaceAgain::SetupCampaignState(TrackChallengeCount(), ChallengeCount(), lock, medal)));
}

}  // namespace kiln
