/*
 * Holds the rules and the two lifetime guards that the race-selection screens share. The free
 * functions work on what the caller passes in and accept null overlays, services and controllers,
 * so screens can call them without checking first. MenuSubscriptions and ViewRoutine do keep
 * state: they remember whom they subscribed to or which component runs the routine, and undo it on
 * a restart, an explicit stop or destruction.
 */
#include "frontend/menu/screens/MenuScreenSupport.h"

#include <algorithm>
#include <cstring>

#include "data/Challenge.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "frontend/menu/screens/MenuScreenServices.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln {

// With tracks A and B, and active challenges worth 50 and 30 on A and 20 on C, the result is Count
// 2 and Reward 80: two challenges on one track both count, and the one on C is skipped.
OpenChallenges CountOpenChallenges(const MenuState& menu, const std::vector<std::string>& trackIds) {
    OpenChallenges open;
    for (const auto& [id, challenge] : menu.Challenges) {
        if (!challenge || !challenge->IsActive() || challenge->TrackId().empty()) continue;
        if (std::find(trackIds.begin(), trackIds.end(), challenge->TrackId()) == trackIds.end()) continue;
        ++open.Count;
        open.Reward += challenge->Reward().Value();
    }
    return open;
}

// For an absent key the first call returns true and the next one false, because the key now maps
// to true. A key stored as false returns true and is left unchanged. `added` is never reset here,
// so one flag can gather the result of several calls; the caller sets it to false beforehand.
bool MarkUnlockSeen(MenuState& menu, const std::string& unlockEventKey, bool& added) {
    if (!menu.SeenEvents) menu.SeenEvents.emplace();
    auto found = menu.SeenEvents->find(unlockEventKey);
    if (found != menu.SeenEvents->end()) return !found->second;
    menu.SeenEvents->insert_or_assign(unlockEventKey, true);
    added = true;
    return true;
}

// True as soon as one applied binding equals one wanted name; an empty list on either side gives
// false.
bool BindingApplied(const std::vector<std::string>& appliedBindings, std::initializer_list<const char*> wanted) {
    for (const std::string& binding : appliedBindings) {
        for (const char* name : wanted) {
            if (binding == name) return true;
        }
    }
    return false;
}

bool OverlayHidden(const UIOverlayController* overlay) { return overlay == nullptr || overlay->Hidden(); }

void ShowOverlay(UIViewController& screen, UIOverlayController* overlay) {
    if (overlay != nullptr && screen.ScreenManager() != nullptr) screen.ScreenManager()->ShowOverlay(*overlay);
}

void HideOverlayIfShown(UIViewController& screen, UIOverlayController* overlay) {
    if (overlay != nullptr && overlay->HasOrGainingFocus() && screen.ScreenManager() != nullptr) {
        screen.ScreenManager()->HideOverlay(*overlay);
    }
}

void LocaliseView(UIViewController& screen, const MenuScreenServices* services) {
    if (services == nullptr || services->Localisation == nullptr || screen.View() == nullptr) return;
    services->Localisation->LocaliseTransformHeirarchy(*screen.View()->transform(), true);
}

// A looping segment does not count as playing, since a caller waiting for it to end would wait
// forever.
bool ViewAnimationPlaying(PlayablesController* controller) {
    return controller != nullptr && controller->ActiveSegment() != nullptr && !controller->IsFinished() &&
           !controller->IsLooping();
}

void MenuSubscriptions::Subscribe(const MenuScreenServices* services, IDatabaseSubscriber* playerData,
                                  ILocalisationSubscriber* localisation) {
    // Dropping the old pair first keeps a repeated Subscribe from leaving an earlier subscription
    // behind, also when `services` is null.
    Unsubscribe();
    if (services == nullptr) return;
    if (playerData != nullptr && services->Player != nullptr) {
        mDatabase = services->Player;
        mDatabaseSubscriber = playerData;
        mDatabase->Subscribe(*playerData);
    }
    if (localisation != nullptr && services->Localisation != nullptr) {
        mLocalisation = services->Localisation;
        mLocalisationSubscriber = localisation;
        mLocalisation->Subscribe(*localisation);
    }
}

void MenuSubscriptions::Unsubscribe() {
    // Source and subscriber are set together, so a source that is not null implies a valid
    // subscriber. Clearing them afterwards makes a second call, such as the destructor's, do
    // nothing.
    if (mDatabase != nullptr) mDatabase->Unsubscribe(*mDatabaseSubscriber);
    if (mLocalisation != nullptr) mLocalisation->Unsubscribe(*mLocalisationSubscriber);
    mDatabase = nullptr;
    mDatabaseSubscriber = nullptr;
    mLocalisation = nullptr;
    mLocalisationSubscriber = nullptr;
}

void ViewRoutine::Start(engine::Component& host, engine::Routine routine) {
    // One object tracks one routine: without this the earlier handle would be overwritten and
    // could no longer be stopped.
    Stop();
    mHost = &host;
    mHandle = host.StartRoutine(std::move(routine));
}

void ViewRoutine::Stop() {
    // The host is null before the first Start and after a Stop, so extra calls are harmless.
    if (engine::Component* host = mHost.Get()) host->StopRoutine(mHandle);
    mHost = engine::Ref<engine::Component>();
    mHandle = engine::RoutineHandle();
}

}  // namespace kiln
