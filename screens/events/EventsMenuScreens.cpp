/*
 * Builds the event screens and links them to one another, once, in a constructor. The context's
 * data goes into one set of sources, which is copied into the controllers; each controller then
 * gets a view, and transitions join the landing to the preview, the previous event, the reward
 * splashes and its dialogs. The menu reaches four of the screens by exit name, and the others open
 * from those. Controllers and transitions refer to each other by address, so the object that holds
 * them all has to stay alive and in place while the menu uses them.
 */
#include "screens/events/EventsMenuScreens.h"

#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "core/resources/ResourceManager.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "frontend/menu/MenuEvents.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "screens/MenuScreens.h"
#include "screens/events/Challenges.h"
#include "screens/events/DailyRaceLanding.h"
#include "screens/events/DailyRacePreviousEvent.h"
#include "screens/events/DailyRaceRankings.h"
#include "screens/events/DailyRaceScreens.h"
#include "screens/events/EventRewardSplashes.h"
#include "screens/events/Leaderboard.h"
#include "screens/events/MenuAdapters.h"
#include "screens/postrace/RewardSplash.h"
#include "ui/transitions/UITransitionController.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

namespace {

// The landing as the menu holds it: while a claim and its refresh run, the
// menu takes no press (the splash, if any, comes next).
class MenuDailyRaceLandingController final : public DailyRaceLandingController, public IMenuWorkingScreen {
public:
    // Asks the landing afresh on each call, so no second flag has to be kept in step with the
    // claim.
    bool Working() const override { return IsClaimingRewards(); }
};

// Owns the controllers as plain members. Transitions hold their addresses and the splash queue's
// callback captures this, so an instance must not be copied or moved once built; the factory below
// makes it on the heap.
class EventsMenuScreens final : public IMenuScreens {
public:
    explicit EventsMenuScreens(const MenuScreenContext& context) : mTemplates(context.Templates) {
        // Checked first because the code below dereferences the pointer, and views made here are
        // parented to it.
        if (mTemplates == nullptr) throw std::invalid_argument("events menu screens: no parent for the view templates");
        // These have to be filled before the first use below: the mode buttons and the controllers
        // are given mSources as it is at that moment. Profile is not set here and stays null in
        // the copies until a Resolve fills it.
        mSources.Title = context.Title;
        mSources.Player = context.Player;
        mSources.Menu = context.Menu;
        mSources.Localisation = context.Localisation;
        mSources.PlayerId = context.PlayerId;
        if (KilnApplication* application = context.Application) {
            // The cast gives null when the application's resources are of another type; Sprite
            // then returns none unless Resolve has supplied a manager.
            mSources.Resources = dynamic_cast<const ResourceManager*>(application->Resources());
        }

        // The landing screen's league and daily-event buttons show the event widgets.
        if (auto* landing = mTemplates->gameObject()->GetComponentInChildren<GameModeSelectView>(true)) {
            // A template tree without this view is accepted, and the step is skipped.
            AdoptEventModeButtons(*landing, mSources);
        }

        // The two events differ in one flag and are separate objects, because the controller keeps
        // both for the whole of its life.
        auto open = std::make_shared<PlayerInfoBarStateEvent>();
        open->ChallengesButton = true;
        auto closed = std::make_shared<PlayerInfoBarStateEvent>();
        closed->ChallengesButton = false;
        mChallenges.SetName("Challenges");
        // A copy, as for the other controllers: a later change to mSources does not reach a
        // controller that already has its own.
        mChallenges.Sources = mSources;
        mChallenges.SetBackHandler(BackHandlerType::Transition);
        mChallenges.ChallengesButtonOpenEvent = open;
        mChallenges.ChallengesButtonClosedEvent = closed;
        mChallenges.RefreshPlayerInfoBarEvent = std::make_shared<RefreshPlayerInfoBarEvent>();
        Adopt<ChallengesView>(mChallenges, "UI/Events/ChallengesView");

        auto social = std::make_shared<PlayerInfoBarEvent>();
        social->EventId = PlayerInfoBarEvent::Event::Options;
        social->SelectedOptionsTab = PlayerInfoBarEvent::OptionsTab::Social;
        mLanding.SetName("DailyRace");
        mLanding.Sources = mSources;
        mLanding.SetBackHandler(BackHandlerType::Transition);
        mLanding.OpenSocialOptionsEvent = social;
        mLanding._connectivityErrorOverlayController = context.ConnectivityOverlay;
        Adopt<DailyRaceLandingView>(mLanding, "UI/Events/DailyRaceLanding");
        // The landing keeps three dialog transitions side by side, each with its own controller.
        // Dialog writes the name and the strings into the controller it is given, so with a shared
        // one the last call would replace the texts of the earlier ones.
        mLanding._retryRewardClaimDialogTransition =
            Dialog(mRetryDialog, "RetryRewardClaimDialog", "DAILY_REWARD_RETRY_HEADER", "DAILY_REWARD_RETRY_BODY");
        mLanding._confirmRMRewardDialogTransition = Dialog(mCashPrizeDialog, "ConfirmCashPrizeDialog",
                                                           "DAILY_REWARD_CASH_PRIZE_HEADER", "DAILY_REWARD_CASH_PRIZE_BODY");
        mLanding._accountRequiredDialogTransition =
            Dialog(mAccountDialog, "AccountRequiredDialog", "DAILY_REWARD_ACCOUNT_REQUIRED_HEADER",
                   "DAILY_REWARD_ACCOUNT_REQUIRED_BODY");

        // The running event's preview, over the landing in its parent's stack,
        // with the event's rankings as its track information.
        mMenuServices.Title = context.Title;
        mMenuServices.Player = context.Player;
        mMenuServices.Menu = context.Menu;
        mMenuServices.Catalogue = context.Catalogue;
        mMenuServices.Localisation = context.Localisation;
        mMenuServices.PlayerId = context.PlayerId;
        mPreviewRankings.SetName("DailyRaceTrackInfo");
        mPreviewRankings.Sources = mSources;
        Adopt<DailyRaceTrackInfoView>(mPreviewRankings, "UI/Events/DailyRaceTrackInfoView");
        mPreview.SetName("DailyRacePreviewRace");
        // Services is a pointer to the member, unlike Sources, which is copied. The preview
        // therefore sees later changes to mMenuServices, and the member has to outlive it.
        mPreview.Services = &mMenuServices;
        mPreview.Sources = mSources;
        mPreview.SetBackHandler(BackHandlerType::Transition);
        // The preview and the previous event each have a rankings controller of their own, though
        // both views come from the same address, so the sources and state of one page do not mix
        // with those of the other.
        mPreview._trackInfoController = &mPreviewRankings;
        mPreview._eventFinishedTransition = Dialog(mEventFinishedDialog, "DailyRaceEventFinishedDialog",
                                                   "DAILY_RACE_EVENT_FINISHED_HEADER", "DAILY_RACE_EVENT_FINISHED_BODY");
        Take(mPreview, BuildPreviewRaceView(*mTemplates, "Menu/DailyRacePreviewRace"));
        // The tag is left empty here and for the previous event, while the dialogs and the splash
        // queue pass a name. Keep those names in step with whatever compares them.
        mLanding._previewRaceTransition = UITransitionProperties::PushToChild(nullptr, &mPreview, nullptr, {}, nullptr);

        // The last finished event's standings, with its rankings below them.
        mPreviousRankings.SetName("DailyRacePreviousEventTrackInfo");
        mPreviousRankings.Sources = mSources;
        Adopt<DailyRaceTrackInfoView>(mPreviousRankings, "UI/Events/DailyRaceTrackInfoView");
        mPreviousEvent.SetName("DailyRacePreviousEvent");
        mPreviousEvent.Sources = mSources;
        mPreviousEvent.SetBackHandler(BackHandlerType::Transition);
        mPreviousEvent._dailyRaceTrackInfoController = &mPreviousRankings;
        Adopt<DailyRacePreviousEventView>(mPreviousEvent, "UI/Events/DailyRacePreviousEventView");
        mLanding._previousEventTransition =
            UITransitionProperties::PushToChild(nullptr, &mPreviousEvent, nullptr, {}, nullptr);

        // The claimed events' splashes, one at a time.
        mDailySplash.SetName("DailyRaceRewardSplash");
        mDailySplash.Sources = mSources;
        Adopt<DailyRaceRewardSplashView>(mDailySplash, "UI/Events/DailyRaceRewardSplashView");
        mProCupSplash.SetName("DailyRaceProCupRewardSplash");
        mProCupSplash.Sources = mSources;
        Adopt<DailyRaceProCupRewardSplashView>(mProCupSplash, "UI/Events/DailyRaceProCupRewardSplashView");
        mSplashQueue.SetName("EventRewardSplashes");
        mSplashQueue._dailyRaceRewardSplashController = &mDailySplash;
        mSplashQueue._dailyRaceProCupRewardSplashController = &mProCupSplash;
        // Reads the view through the base class, as a plain UIView. With no view the answer is
        // true, so a splash that has none does not count as blocked.
        mSplashQueue.ProCupSplashInteractable = [this] {
            const UIView* view = mProCupSplash.UIViewController::View();
            return view == nullptr || view->Interactable();
        };
        // The queue has no template to adopt. It gets a bare view made in code, while the two
        // splashes bring the visible content.
        Take(mSplashQueue, PlainView("Menu/EventRewardSplashes"));
        mLanding._rewardSplashTransition =
            UITransitionProperties::PushToChild(nullptr, &mSplashQueue, nullptr, "EventRewardSplashes", nullptr);

        mLeaderboard.SetName("Leaderboard");
        mLeaderboard.Sources = mSources;
        mLeaderboard.SetBackHandler(BackHandlerType::Transition);
        Adopt<LeaderboardView>(mLeaderboard, "UI/Events/LeaderboardView");
    }

    // Gives a pointer to a member, which the caller must not delete. Names are compared exactly:
    // "DailyRace" gives the landing, while "DailyRacePreviousEvent" gives null although such a
    // controller exists, because that one is opened through the landing's transition.
    UIViewController* Screen(const std::string& exitName) override {
        if (exitName == "Challenges") return &mChallenges;
        if (exitName == "DailyRace") return &mLanding;
        if (exitName == "Leaderboard") return &mLeaderboard;
        if (exitName == "DailyRacePreviewRace") return &mPreview;
        return nullptr;
    }

private:
    template <typename TView, typename TController>
    void Adopt(TController& controller, const std::string& address) {
        AdoptMenuView<TView>(controller, address, mTemplates);
    }

    // A view made in code under the templates.
    template <typename TController, typename TView>
    static void Take(TController& controller, TView* view) {
        // The view and the load option are set before the asset is enabled, so that enabling
        // already finds both in place.
        controller._viewObject = view;
        controller._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(controller);
    }

    // The id serves both as the object's name and as the view's unique id, so each call needs a
    // different one. The new object hangs under the templates.
    UIAnimatedView* PlainView(const std::string& viewId) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(viewId);
        object->transform()->SetParent(mTemplates);
        auto* view = object->AddComponent<UIAnimatedView>();
        view->SetUniqueId(viewId);
        return view;
    }

    // A yes/no dialog over the screen that opens it; its answer is read on the way back.
    UITransitionProperties Dialog(ConfirmDialogController& dialog, const std::string& name, const std::string& header,
                                  const std::string& body) {
        // Fills the caller's controller and returns a transition that points to it, so the
        // controller must outlive the transition. The localisation pointer is taken from mSources,
        // which is why no dialog may be made before the sources are filled.
        dialog.SetName(name);
        dialog._headerStringId = header;
        dialog._bodyStringId = body;
        dialog.Localisation = mSources.Localisation;
        Adopt<ConfirmDialogView>(dialog, "UI/Dialogs/ConfirmDialog");
        // Pushed over the opener, which loses focus and regains it with the dialog's name as the tag.
        return UITransitionProperties::PushToChild(nullptr, &dialog, nullptr, name, nullptr);
    }

    // The declaration order matters, since members are destroyed in reverse. A controller stands
    // after those it points to: the landing after its dialogs, the preview, the previous event and
    // the queue, the queue after both splashes, and the preview after its rankings and
    // mMenuServices. Each one is thus gone before its targets are. Keep this when adding a screen.
    engine::Transform* mTemplates;
    EventScreenSources mSources;
    MenuScreenServices mMenuServices;
    ChallengesController mChallenges;
    ConfirmDialogController mRetryDialog;
    ConfirmDialogController mCashPrizeDialog;
    ConfirmDialogController mAccountDialog;
    ConfirmDialogController mEventFinishedDialog;
    DailyRaceTrackInfoController mPreviewRankings;
    DailyRacePreviewRaceController mPreview;
    DailyRaceTrackInfoController mPreviousRankings;
    DailyRacePreviousEventController mPreviousEvent;
    DailyRaceRewardSplashController mDailySplash;
    DailyRaceProCupRewardSplashController mProCupSplash;
    RewardSplashController mSplashQueue;
    MenuDailyRaceLandingController mLanding;
    LeaderboardController mLeaderboard;
};

}  // namespace

// The one way in from outside, as the class sits in an unnamed namespace. A context without
// Templates makes this throw std::invalid_argument instead of returning null.
std::unique_ptr<IMenuScreens> MakeEventsMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<EventsMenuScreens>(context);
}

}  // namespace kiln
