#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "frontend/SyncScreens.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/controllers/TabViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"

namespace kiln {

class LocalisationData;

// What the tab bar's ghost-sync badge shows. The badge widget implements it;
// the options screen only calls Refresh.
class ISyncStatusDisplay {
public:
    virtual ~ISyncStatusDisplay() = default;
    virtual void Refresh(bool hasDataReady, bool hasError, bool isSyncing) = 0;
};

// The tab bar's ghost-sync badge over the shared sync status widget.
class OptionsSyncBadge : public engine::Component, public engine::Reflected, public ISyncStatusDisplay {
    KILN_REFLECT(OptionsSyncBadge)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<OptionsSyncBadge>(*this); }

    engine::Ref<DataSyncWidget> _widget;

    void Refresh(bool hasDataReady, bool hasError, bool isSyncing) override;
};

// The options screen's tab bar: the tab buttons show which tab is open; a
// close button and the ghost-sync badge sit beside them.
class OptionsTabView : public UIAnimatedTabView {
    KILN_REFLECT(OptionsTabView)

public:
    OptionsTabView() = default;
    OptionsTabView(const OptionsTabView& other)
        : UIAnimatedTabView(other), CloseButton(other.CloseButton), SyncWidget(other.SyncWidget),
          DefaultButtonState(other.DefaultButtonState), ActiveButtonState(other.ActiveButtonState) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<OptionsTabView>(*this); }

    engine::Ref<engine::Button> CloseButton;
    // A component implementing ISyncStatusDisplay.
    engine::Ref<engine::Component> SyncWidget;
    std::string DefaultButtonState = "Default";
    std::string ActiveButtonState = "Active";

    ISyncStatusDisplay* SyncStatus() const { return dynamic_cast<ISyncStatusDisplay*>(SyncWidget.Get()); }
    const std::vector<engine::Ref<PlayablesButton>>& PlayableButtons() const { return _playableButtons; }

    void SetTabSelected(int index) override;

protected:
    void Awake() override;

private:
    std::vector<engine::Ref<PlayablesButton>> _playableButtons;
};

// The options screen: tabs for gameplay, social, information and ghost sync
// (in the order of PlayerInfoBarEvent::OptionsTab), a close button and the
// ghost-sync badge, kept current while the screen is shown.
class OptionsController : public TabViewBaseController<OptionsTabView>, public IGhostFileServiceSubscriber {
    KILN_REFLECT(OptionsController)

public:
    // Closing goes back unless the asset says otherwise.
    OptionsController();

    // The signed-in player's ghost service, set by the opener; none shows no badge state.
    GhostFileService* GhostFiles = nullptr;
    LocalisationData* Localisation = nullptr;

    void OnSyncStatusChanged(GhostFileService& ghostFileService) override;
    void OnClosePressed();

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    std::function<void()> mCloseHandler;
    int mCloseListener = 0;
    GhostFileService* mSubscribed = nullptr;
};

}  // namespace kiln
