/*
 * Builds the menu's two post-race screens, the claim of an owed result and the roll-back of times
 * without a ghost file, and hands them out by exit name. The constructor does the wiring: it makes
 * small adapters over the session, application and player data, fills the claim's services from
 * them, and links the claim to a retry dialog that is pushed over it. After that the controllers
 * run on their own and Screen just looks them up.
 */
#include "screens/postrace/PostRaceMenuScreens.h"

#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/LocalisationData.h"
#include "frontend/SyncScreens.h"
#include "screens/MenuScreens.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/race/HeadlessTimedRace.h"
#include "ui/dialogs/GenericDialogs.h"

namespace kiln {

namespace {

// The controllers keep raw pointers and callbacks into this object and into the menu context, so
// it has to stay at one address and the context's services have to outlive it.
class PostRaceMenuScreens final : public IMenuScreens {
public:
    explicit PostRaceMenuScreens(const MenuScreenContext& context) {
        if (context.Templates == nullptr) throw std::invalid_argument("post-race menu screens: no parent for the view templates");
        KilnApplication* application = context.Application;
        // Without an application there is no session, and the heartbeat and tutorial steps stay
        // null; the claim's services then get null pointers for them.
        std::shared_ptr<PlayFabPlayerSession> session = application != nullptr ? application->PlayerSession() : nullptr;
        if (session) mHeartbeat = std::make_unique<SessionClaimHeartbeat>(*session);
        if (application != nullptr) mSteps = std::make_unique<ApplicationTutorialSteps>(*application);
        if (context.Player != nullptr) mBackEnd = std::make_unique<PlayerDataResultBackEnd>(*context.Player);

        // The claim: the same as after a race. The device's owed file has one
        // writer, the race's claim (which wrote this run before sending it);
        // a time this claim cannot send stays in the menu state's race
        // session, which the menu claims again on its next entry.
        PostRaceHandOver handOver;
        handOver.Player = context.Player;
        handOver.Title = context.Title;
        handOver.Menu = context.Menu;
        handOver.TutorialSteps = mSteps.get();
        handOver.Resolver = context.Resolver;
        handOver.Heartbeat = mHeartbeat.get();
        handOver.DeviceId = application != nullptr ? application->DeviceId().value_or("") : "";
        handOver.PlayerId = context.PlayerId;
        handOver.Localisation = context.Localisation;
        mClaim.SetName("ClaimRewards");
        // This replaces the whole services struct, so single services such as the customisation
        // below are set after it. Without player data the claim keeps its default services.
        if (mBackEnd) mClaim.Services() = handOver.Claim(*mBackEnd);
        mClaim.Services().Customisation = context.Catalogue;
        mClaim._startWithOverlay = true;
        mClaim._connectivityOverlayController = context.ConnectivityOverlay;
        if (LocalisationData* localisation = context.Localisation) {
            // Left unset without localisation, in which case the controller falls back to the
            // application's texts.
            mClaim.Localise = [localisation](const std::string& id) { return localisation->GetLocalisedText(id, true); };
        }
        AdoptMenuView<UIView>(mClaim, "UI/PostRace/ClaimRewardsView", context.Templates);
        mRetry.SetName("ClaimRewardsRetryDialog");
        mRetry._headerStringId = "CLAIM_REWARDS_RETRY_HEADER";
        mRetry._bodyStringId = "CLAIM_REWARDS_RETRY_BODY";
        mRetry.Localisation = context.Localisation;
        AdoptMenuView<ConfirmDialogView>(mRetry, "UI/Dialogs/ConfirmDialog", context.Templates);
        // Over the claim, which hears the dialog's answer when its focus comes back.
        mClaim._retryDialogTransition =
            UITransitionProperties::PushRoot(nullptr, &mRetry, "ClaimRewardsRetryDialog", nullptr);
        // Read when the dialog has closed; an outcome other than Confirm counts as a cancel and
        // the claim screen leaves.
        mClaim.RetryConfirmed = [this] { return mRetry.Result() == DialogResult::Confirm; };

        // The ghost files this device lacks: roll their times back, then leave.
        mResolveGhosts.SetName("ResolveGhosts");
        mResolveGhosts.Sources.Player = context.Player;
        mResolveGhosts.Sources.Title = context.Title;
        mResolveGhosts.Sources.Localisation = context.Localisation;
        mResolveGhosts._quitTransition = UITransitionProperties::Back(nullptr);
        AdoptMenuView<SyncView>(mResolveGhosts, "UI/Sync/SyncView", context.Templates);
    }

    // The names are the menu's exit names; null tells the caller that this set has no such screen.
    // The pointers stay owned here.
    UIViewController* Screen(const std::string& exitName) override {
        if (exitName == "ClaimRewards") return &mClaim;
        if (exitName == "ResolveGhosts") return &mResolveGhosts;
        return nullptr;
    }

private:
    // The three adapters come before the controllers because members are destroyed in reverse
    // order: the claim, which points at them, goes first.
    std::unique_ptr<SessionClaimHeartbeat> mHeartbeat;
    std::unique_ptr<ApplicationTutorialSteps> mSteps;
    std::unique_ptr<PlayerDataResultBackEnd> mBackEnd;
    ClaimRewardsDialogController mClaim;
    ConfirmDialogController mRetry;
    SyncDialogViewController mResolveGhosts;
};

}  // namespace

std::unique_ptr<IMenuScreens> MakePostRaceMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<PostRaceMenuScreens>(context);
}

}  // namespace kiln
