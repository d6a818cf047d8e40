/*
 * Builds the options and profile screens with the dialogs they open, links them together and hands
 * the main ones out by exit name. One object holds every controller as a member, and the
 * controllers refer to each other by raw pointer, so that object has to outlive the use of the
 * screens it returns. Its constructor works from the leaves upwards: account services, dialogs,
 * tabs, the options screen, then the profile and its panels. At run time the transition requests
 * filled in here carry control, each pushing a dialog onto the stack of the screen that asked for
 * it.
 */
#include "screens/options/OptionsMenuScreens.h"

#include <optional>
#include <stdexcept>
#include <type_traits>

#include "core/app/KilnApplication.h"
#include "data/ApplicationState.h"
#include "data/ProfanityData.h"
#include "engine/assets/AssetSystem.h"
#include "frontend/SyncScreens.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/dialogs/AccountServices.h"
#include "frontend/dialogs/IdentityDialogs.h"
#include "frontend/dialogs/SocialDialogs.h"
#include "frontend/menu/MenuEvents.h"
#include "frontend/menu/screens/TrainingCenter.h"
#include "frontend/options/GameplayOptions.h"
#include "frontend/options/InfoTab.h"
#include "frontend/options/LanguageDialog.h"
#include "frontend/options/OptionsScreen.h"
#include "race/ui/ControlSchemeDesigner.h"
#include "race/ui/GhostOptionsDialog.h"
#include "screens/MenuScreens.h"
#include "screens/events/PlayerMedals.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/GenericLocalisedTextView.h"

namespace kiln {

namespace {

// The profile screen as the menu root opens it: whose profile it shows is
// kept here, and the screen points at it.
class MenuPlayerProfileController final : public PlayerProfileController, public IPlayerProfileScreen {
public:
    // The pointer leads into this controller's own optional, so each call has to set both
    // together. An empty result leaves the pointer null, which keeps it from referring to a row
    // that is no longer held.
    void SetLeaderboardResult(std::optional<XPLeaderboardResult> result) override {
        mShown = std::move(result);
        LeaderboardResult = mShown ? &*mShown : nullptr;
    }

private:
    std::optional<XPLeaderboardResult> mShown;
};

// The options screen as the menu holds it: back closes a dialog or screen
// pushed over a tab before it closes the options themselves.
class MenuOptionsController final : public OptionsController {
public:
    // Back has to be handled in code for this screen, because where it leads depends on what is
    // open in the tab stacks at that moment.
    MenuOptionsController() { SetBackHandler(BackHandlerType::Code); }

protected:
    void HandleTransitionBack() override {
        const ReadOnlyStackCollection& stacks = Children();
        // Stacks are tried from the last to the first. A stack with one entry holds just its base
        // screen and is skipped; with two or more, the top one is asked to go back, and the first
        // that accepts ends the search. For example, with the language dialog open over the
        // gameplay tab, that stack counts 2, the dialog closes and the options stay open.
        for (int i = stacks.Count() - 1; i >= 0; --i) {
            UIViewController* top = stacks[i].Peek();
            if (stacks[i].Count() > 1 && top != nullptr && top->TransitionBack()) return;
        }
        // Reached when no stack had a pushed screen that accepted the back request, so the options
        // screen itself closes.
        Transition(_backTransition);
    }
};

// A screen of another area's that the options open but nobody delivers yet.
class PendingScreen final : public NoneController {
public:
    explicit PendingScreen(const std::string& screenName) {
        SetName(screenName);
        SetBackHandler(BackHandlerType::Transition);
    }
};

// Owner of the whole set. The members are wired once in the constructor and are addressed by
// pointer afterwards, so the object must stay where it was built.
class OptionsMenuScreens final : public IMenuScreens {
public:
    explicit OptionsMenuScreens(const MenuScreenContext& context) : mTemplates(context.Templates) {
        // Both checks come before any wiring, since every view adoption below passes the parent on
        // and the account services are built from the application.
        if (mTemplates == nullptr) throw std::invalid_argument("options menu screens: no parent for the view templates");
        if (context.Application == nullptr) throw std::invalid_argument("options menu screens: no application");
        KilnApplication& application = *context.Application;
        // Made before the dialogs and tabs, which take its raw pointer as they are set up.
        mAccount = std::make_unique<ApplicationAccountServices>(
            application, context.Store, application.GetSerializable<ApplicationState>(),
            application.GetSerializable<ProfanityData>(), context.TitleId);
        LocalisationData* localisation = context.Localisation;
        ConnectivityErrorOverlayController* connecting = context.ConnectivityOverlay;
        // One value for the language dialog, the gameplay tab and the information tab; of its
        // three slots, just the localisation is filled.
        const OptionsServices optionsServices{nullptr, localisation, nullptr};

        // Dialogs first: the screens below point at them.
        mLanguage.SetName("LanguageDialog");
        mLanguage.Services = optionsServices;
        Adopt<LanguageDialogView>(mLanguage, "UI/Options/LanguageDialogView");
        Adopt<UIView>(mCredits, "UI/Options/CreditsView");
        mControls.SetName("ControlSchemeDesigner");
        mControls.Menu = context.Menu;
        mControls.Localisation = localisation;
        CloseOnBack(mControls);
        Adopt<ControlSchemeDesignerView>(mControls, "UI/Options/ControlSchemeDesignerView");
        mGhostOptions.SetName("GhostOptions");
        mGhostOptions.MenuStateSource = context.Menu;
        mGhostOptions.Localisation = localisation;
        CloseOnBack(mGhostOptions);
        Adopt<GhostOptionsDialogView>(mGhostOptions, "UI/Options/GhostOptionsDialogView");
        // The medals panel reads the signed-in player's data (or the shown row).
        mMedals.SetName("PlayerMedals");
        mMedals.Sources.Title = context.Title;
        mMedals.Sources.Player = context.Player;
        mMedals.Sources.Menu = context.Menu;
        mMedals.Sources.Localisation = localisation;
        mMedals.Sources.PlayerId = context.PlayerId;
        Adopt<PlayerMedalsView>(mMedals, "UI/Events/PlayerMedalsView");

        mLinkAccount.SetName("LinkAccountDialog");
        mContactEmail.SetName("UpdateContactEmailDialog");
        mDisplayName.SetName("SetDisplayNameDialog");
        // The three account dialogs are different types with the same field names, so a generic
        // lambda fills them. A dialog added to this group needs all three fields or the call does
        // not compile.
        auto account = [&](auto& dialog) {
            dialog.Account = mAccount.get();
            dialog._connectivityErrorOverlayController = connecting;
            dialog.Localisation = localisation;
        };
        account(mLinkAccount);
        account(mContactEmail);
        account(mDisplayName);
        Adopt<LinkAccountDialogView>(mLinkAccount, "UI/Dialogs/LinkAccountDialogView");
        Adopt<UpdateContactEmailDialogView>(mContactEmail, "UI/Dialogs/UpdateContactEmailDialogView");
        Adopt<SetDisplayNameDialogView>(mDisplayName, "UI/Dialogs/SetDisplayNameDialogView");

        mLogOutConfirm.SetName("LogOutConfirmDialog");
        mLogOutConfirm._headerStringId = "LOG_OUT_HEADER";
        mLogOutConfirm._bodyStringId = "LOG_OUT_BODY";
        mLogOutConfirm.Localisation = localisation;
        Adopt<ConfirmDialogView>(mLogOutConfirm, "UI/Dialogs/ConfirmDialog");

        mErrorOverlay.SetName("GenericErrorOverlay");
        mErrorOverlay.Localisation = localisation;
        Adopt<GenericLocalisedTextView>(mErrorOverlay, "UI/Dialogs/GenericErrorOverlayView");

        mReportUser.SetName("ReportUserDialog");
        mReportUser._headerStringId = "REPORT_USER_HEADER";
        mReportUser.Account = mAccount.get();
        // The same overlay object serves this dialog and the player details panel, so a change to
        // its set-up shows in both places.
        mReportUser._genericErrorOverlayController = &mErrorOverlay;
        mReportUser.Localisation = localisation;
        Adopt<ConfirmDialogView>(mReportUser, "UI/Dialogs/ConfirmDialog");

        // The four tabs, in the order of the info bar's options tab values.
        mGameplay.SetName("GameplayOptions");
        mGameplay.Services = optionsServices;
        // The last argument is the focus tag the gameplay tab gets back when the dialog closes, so
        // the three requests of this tab carry three different tags.
        Open(mGameplay._setLanguageTransition, mLanguage, "Language");
        Open(mGameplay._controlSchemeDesignerTransition, mControls, "Controls");
        Open(mGameplay._ghostOptionsTransition, mGhostOptions, "GhostOptions");
        Adopt<GameplayOptionsView>(mGameplay, "UI/Options/GameplayOptionsView");

        mSocial.SetName("SocialOptions");
        mSocial.Account = mAccount.get();
        mSocial.Localisation = localisation;
        mSocial._connectivityErrorOverlayController = connecting;
        mSocial.LogOutEvent = std::make_shared<LogOutEvent>();
        Open(mSocial._linkAccountDialogTransition, mLinkAccount, "LinkAccount");
        Open(mSocial._updateContactEmailTransition, mContactEmail, "ContactEmail");
        Open(mSocial._logOutConfirmDialogTransition, mLogOutConfirm, "LogOut");
        Adopt<SocialOptionsView>(mSocial, "UI/Dialogs/SocialOptionsView");

        mInfo.SetName("InfoOptions");
        mInfo.Services = optionsServices;
        // Two addresses are in play for this tab: InfoOptions holds the settings asset read here,
        // and InfoOptionsView is the view adopted below.
        TakePageAddresses(mInfo, "UI/Options/InfoOptions");
        Open(mInfo._creditsTransition, mCredits, "Credits");
        Adopt<InfoOptionsView>(mInfo, "UI/Options/InfoOptionsView");

        mSync.SetName("SyncOptions");
        mSync.GhostService = context.Ghosts;
        mSync.Sources.Player = context.Player;
        mSync.Sources.Title = context.Title;
        mSync.Sources.Localisation = localisation;
        Adopt<SyncView>(mSync, "UI/Sync/SyncView");

        mOptions.SetName("Options");
        mOptions.GhostFiles = context.Ghosts;
        mOptions.Localisation = localisation;
        // The position in this list is the tab's index: gameplay 0, social 1, information 2, sync
        // 3. Inserting a tab in the middle shifts those after it, and the info bar's values would
        // have to follow. The casts give the braced list one common element type, which the loop
        // needs.
        for (UIViewController* tab : {static_cast<UIViewController*>(&mGameplay), static_cast<UIViewController*>(&mSocial),
                                      static_cast<UIViewController*>(&mInfo), static_cast<UIViewController*>(&mSync)}) {
            mOptions._tabControllers.emplace_back(tab);
        }
        Adopt<OptionsTabView>(mOptions, "UI/Options/OptionsTabView");

        // The profile: the details panel and the medals panel.
        mDetails.SetName("PlayerDetails");
        mDetails.Account = mAccount.get();
        mDetails.Localisation = localisation;
        mDetails._genericErrorOverlayController = &mErrorOverlay;
        // The rename and report dialogs are reached from this panel alone; neither has an exit
        // name of its own in Screen.
        Open(mDetails._changeNameTransition, mDisplayName, "ChangeName");
        Open(mDetails._reportUserTransition, mReportUser, "ReportUser");
        Adopt<PlayerDetailsView>(mDetails, "UI/Dialogs/PlayerDetailsView");

        mProfile.SetName("PlayerProfile");
        mProfile.Localisation = localisation;
        // The profile shows these two panels by pointer, which is why both are set up ahead of it.
        mProfile._playerDetailsController = &mDetails;
        mProfile._playerMedalsController = &mMedals;
        mProfile._quitTransition = UITransitionProperties::Back(nullptr);
        Adopt<PlayerProfileView>(mProfile, "UI/Dialogs/PlayerProfileView");
    }

    // Matches the exact exit name and gives back a pointer that this object still owns. Dialogs
    // are not listed, as they are reached through their openers. An unknown name returns null,
    // which lets the caller tell that the exit does not belong to this set.
    UIViewController* Screen(const std::string& exitName) override {
        if (exitName == "Options") return &mOptions;
        if (exitName == "GameplayOptions") return &mGameplay;
        if (exitName == "SocialOptions") return &mSocial;
        if (exitName == "InfoOptions") return &mInfo;
        if (exitName == "SyncOptions") return &mSync;
        if (exitName == "PlayerProfile") return &mProfile;
        return nullptr;
    }

private:
    // A dialog or screen pushed over its opener in the opener's own stack:
    // the opener's focus comes back with the request's tag when it closes.
    template <typename TProperties>
    static void Open(TProperties& request, UIViewController& target, const std::string& focusTag) {
        // The cast assigns just the common base part of the request, so one helper serves both
        // plain and typed transition properties. Opening the language dialog, for instance, stores
        // mLanguage as the target and "Language" as the focus tag.
        static_cast<UITransitionProperties&>(request) =
            UITransitionProperties::PushToChild(nullptr, &target, nullptr, focusTag, nullptr);
        // The typed forms take the target when it is of their type.
        if constexpr (requires { request.OnAfterDeserialize(); }) request.OnAfterDeserialize();
    }

    // The view type is named by the caller and the controller type is deduced; the template parent
    // is the same for the whole set.
    template <typename TView, typename TController>
    void Adopt(TController& controller, const std::string& address) {
        AdoptMenuView<TView>(controller, address, mTemplates);
    }

    // The terms and privacy pages are settings of the information tab's asset.
    static void TakePageAddresses(InfoTabController& info, const std::string& address) {
        engine::AssetHandle<InfoTabController> handle =
            engine::AssetSystem::Current().LoadAssetAsync<InfoTabController>(address);
        // Waits for the load to finish, so the addresses are there before construction goes on. A
        // failed load throws, and no screen set is made.
        const InfoTabController* settings = handle.WaitForCompletion();
        if (settings == nullptr) throw std::runtime_error("options menu screens: " + address + " did not load");
        info.TermsOfServiceURL = settings->TermsOfServiceURL;
        info.PrivacyPolicyURL = settings->PrivacyPolicyURL;
    }

    // Borrowed from the menu context. The constructor rejects null, so Adopt passes it on without
    // a check.
    engine::Transform* mTemplates;
    // Declared ahead of the controllers that point at it, so it is destroyed after them.
    std::unique_ptr<ApplicationAccountServices> mAccount;

    LanguageDialogController mLanguage;
    // Takes its name and back handling from its own constructor, which leaves the set-up above
    // with just a plain view to adopt.
    PendingScreen mCredits{"Credits"};
    ControlSchemeDesignerController mControls;
    GhostOptionsDialogController mGhostOptions;
    PlayerMedalsController mMedals;
    LinkAccountDialogController mLinkAccount;
    UpdateContactEmailDialogController mContactEmail;
    SetDisplayNameDialogController mDisplayName;
    ConfirmDialogController mLogOutConfirm;
    GenericErrorOverlayController mErrorOverlay;
    ReportUserDialogController mReportUser;

    GameplayOptionsController mGameplay;
    SocialOptionsController mSocial;
    InfoTabController mInfo;
    SyncViewController mSync;
    MenuOptionsController mOptions;

    PlayerDetailsController mDetails;
    MenuPlayerProfileController mProfile;
};

}  // namespace

// Callers see just the interface, as the class is local to this file. Exceptions from the
// constructor, such as a missing application, pass through to them.
std::unique_ptr<IMenuScreens> MakeOptionsMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<OptionsMenuScreens>(context);
}

}  // namespace kiln
