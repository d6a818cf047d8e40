#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Globals.h"
#include "data/LeaderboardResult.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/dialogs/IdentityDialogs.h"
#include "ui/controllers/UIEvents.h"
#include "ui/widgets/CounterText.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// ---------------------------------------------------------------------------
// The account panel of the options

class SocialOptionsView : public LinkPlayFabAccountView {
    KILN_REFLECT(SocialOptionsView)

public:
    SocialOptionsView() = default;
    SocialOptionsView(const SocialOptionsView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SocialOptionsView>(*this); }

    engine::Ref<PlayablesButton> UpdateContactEmailButton;
    engine::Ref<PlayablesButton> ResetCountryButton;
    engine::Ref<PlayablesButton> LogOutButton;
    engine::Ref<LocalisedText> _countryText;
    engine::Ref<LocalisedText> _playFabId;
    engine::Ref<LocalisedText> _cloudSaveText;
    std::string CloudSaveLinkedStringId = "BODY_PLAYFAB_CONNECTED";
    std::string CloudSaveNotLinkedStringId = "BODY_CREATE_PLAYFAB";

    using LinkPlayFabAccountView::Setup;
    void Setup(const std::string& playFabId, const std::string& country, bool hasLinkedCloudSave);
};

// Shows the player id, the country and the link state; opens the contact
// e-mail dialog, resets the country, and asks before logging out. A
// confirmed log-out posts LogOutEvent upwards (the menu root's).
class SocialOptionsController : public LinkPlayFabAccountControllerOf<SocialOptionsView> {
    KILN_REFLECT(SocialOptionsController)

public:
    static constexpr std::string_view ConnectionErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view NAStringId = "LABEL_NOT_AVAILABLE";

    ConnectivityErrorOverlayController* _connectivityErrorOverlayController = nullptr;
    UITransitionProperties _updateContactEmailTransition;
    ConfirmDialogTransition _logOutConfirmDialogTransition;
    std::vector<std::string> mTitleDataRefreshKeys{"TitleData-All"};
    std::vector<std::string> mPlayerDataRefreshKeys{"UserReadOnlyData-Details"};
    // Set by the menu root, which handles it.
    std::shared_ptr<const UIEvent> LogOutEvent;

    // The country's display name, the code itself when only the service
    // knows it, or none (logged) when neither does.
    static std::optional<std::string> CountryDisplayName(const std::string& countryCode);

    void ResetCountry();
    void ShowError(std::string_view stringId);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnFocusRegained(const std::string& focusTag) override;

private:
    void Setup();
    void SetInteractable(bool interactable);

    ButtonBinding mContactEmail, mResetCountry, mLogOut;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------
// Player details

class PlayerDetailsView : public UIView {
    KILN_REFLECT(PlayerDetailsView)

public:
    PlayerDetailsView() = default;
    PlayerDetailsView(const PlayerDetailsView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlayerDetailsView>(*this); }

    engine::Ref<PlayablesButton> ChangeDriverNameButton;
    engine::Ref<PlayablesButton> SkillRatingButton;
    engine::Ref<engine::Button> ReportButton;
    engine::Ref<LocalisedText> _driverName;
    engine::Ref<LocalisedText> _driverLevel;
    engine::Ref<CounterText> _driverPoints;
    engine::Ref<LocalisedText> _leagueRank;
    engine::Ref<LocalisedText> _leagueRating;
    engine::Ref<LocalisedText> _skillRating;
    engine::Ref<LocalisedText> _medalsBronze;
    engine::Ref<LocalisedText> _medalsSilver;
    engine::Ref<LocalisedText> _medalsGold;
    std::string DefaultButtonState = "Default";
    std::string LockedButtonState = "Locked";
    std::string RatingStringId = "NUMBER_X";
    std::string RankXYStringId = "NUMBER_RANK_DARK_X_Y";
    std::string NAShortStringId = "NOT_AVAILABLE_SHORT";

    void Setup(const std::string& name, std::int32_t level, std::int32_t points, float averageSkillRating,
               const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals, bool allowNameChange,
               bool showReport);
    void SetupPlayerRank(std::int32_t currentRank, std::int32_t maximumRank, float leagueRating);
};

// Driver name, level, points, league rank and rating, skill rating and
// medal counts of the local player (whose name can be changed) or of a
// leaderboard player (whose name can be reported).
class PlayerDetailsController : public UIViewControllerOf<PlayerDetailsView> {
    KILN_REFLECT(PlayerDetailsController)

public:
    class ShowMedalsEvent : public UIEvent {};

    static constexpr std::string_view DisplayNameBanErrorStringId = "DISPLAY_NAME_BANNED";

    IAccountServices* Account = nullptr;
    LocalisationData* Localisation = nullptr;
    ReportUserDialogTransition _reportUserTransition;
    UITransitionProperties _changeNameTransition;
    GenericErrorOverlayController* _genericErrorOverlayController = nullptr;
    // None: the local player.
    const XPLeaderboardResult* LeaderboardResult = nullptr;
    // The tag the service gives a banned name (a profile tag ending with it).
    std::string DisplayNameBanTag = std::string(Globals::Tag_DisplayNameBan);

    void OnChangeNamePressed();
    void OnReportPressed();

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnFocusRegained(const std::string& focusTag) override;

private:
    void ShowLocalPlayer();
    void ShowLeaderboardPlayer(const XPLeaderboardResult& result);

    std::shared_ptr<const ShowMedalsEvent> mShowMedalsEvent = std::make_shared<ShowMedalsEvent>();
    ButtonBinding mChangeName, mSkillRating, mReport;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------
// The profile screen

// The medal panel the profile screen holds; it is given the player shown.
class IPlayerMedalsPanel {
public:
    virtual ~IPlayerMedalsPanel() = default;
    virtual void SetLeaderboardResult(const XPLeaderboardResult* result) = 0;
};

class PlayerProfileView : public UIView {
    KILN_REFLECT(PlayerProfileView)

public:
    PlayerProfileView() = default;
    PlayerProfileView(const PlayerProfileView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlayerProfileView>(*this); }

    engine::Ref<kiln::PlayablesController> _viewPlayablesController;
    std::string PlayerMedalSwapAnimation = "PlayerMedalSwap";

    // Back to the start of the swap.
    void Setup();
    void ShowPlayerMedals();
    void ShowPlayerDetails();
    bool ShowingMedals() const { return mShowingMedals; }

private:
    bool mShowingMedals = false;
};

// One player's profile: the details panel and the medals panel, swapped by
// one authored animation. Back on the details leaves the screen; back on the
// medals returns to the details.
class PlayerProfileController : public UIViewControllerOf<PlayerProfileView> {
    KILN_REFLECT(PlayerProfileController)

public:
    // Back is this screen's own: it swaps before it leaves.
    PlayerProfileController() { SetBackHandler(BackHandlerType::Code); }

    // None: the local player.
    const XPLeaderboardResult* LeaderboardResult = nullptr;
    engine::Ref<PlayerDetailsController> _playerDetailsController;
    engine::Ref<UIViewController> _playerMedalsController;
    UITransitionProperties _quitTransition;
    LocalisationData* Localisation = nullptr;

    bool ShowingDetails() const { return mShowingDetails; }
    void Swap();

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnBeforeTransitionIn() override;
    void HandleTransitionBack() override;

private:
    bool mShowingDetails = true;
};

}  // namespace kiln
