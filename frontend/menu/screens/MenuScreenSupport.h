#pragma once

// Small rules the race-selection screens share.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace kiln {

class Database;
class IDatabaseSubscriber;
class ILocalisationSubscriber;
class LocalisationData;
class MenuState;
class PlayablesController;
class UIOverlayController;
class UIViewController;
struct MenuScreenServices;

struct OpenChallenges {
    std::int32_t Count = 0;
    std::int32_t Reward = 0;
};

// The menu state's active challenges placed on one of the tracks, and the
// sum of their rewards.
OpenChallenges CountOpenChallenges(const MenuState& menu, const std::vector<std::string>& trackIds);

// True when the unlock-event key does not map to true in the seen events (the
// unlock still has to be shown). An absent key is stored as seen and
// `added` is set, so that the caller saves the menu state once.
bool MarkUnlockSeen(MenuState& menu, const std::string& unlockEventKey, bool& added);

bool BindingApplied(const std::vector<std::string>& appliedBindings, std::initializer_list<const char*> wanted);

// Absent overlays count as hidden.
bool OverlayHidden(const UIOverlayController* overlay);
void ShowOverlay(UIViewController& screen, UIOverlayController* overlay);
// Hides the overlay when it has or is gaining focus.
void HideOverlayIfShown(UIViewController& screen, UIOverlayController* overlay);

// Localises the screen's view in the current language.
void LocaliseView(UIViewController& screen, const MenuScreenServices* services);

// The view's own animation plays a segment that has not finished and does
// not loop.
bool ViewAnimationPlaying(PlayablesController* controller);

// A routine a screen runs on its view, stopped when the screen goes away:
// a cached view outlives its screen.
class ViewRoutine {
public:
    ViewRoutine() = default;
    ViewRoutine(const ViewRoutine&) = delete;
    ViewRoutine& operator=(const ViewRoutine&) = delete;
    ~ViewRoutine() { Stop(); }

    void Start(engine::Component& host, engine::Routine routine);
    void Stop();

private:
    engine::Ref<engine::Component> mHost;
    engine::RoutineHandle mHandle;
};

// A screen's subscriptions to the player data and to language changes,
// dropped when the screen leaves or goes away.
class MenuSubscriptions {
public:
    MenuSubscriptions() = default;
    MenuSubscriptions(const MenuSubscriptions&) = delete;
    MenuSubscriptions& operator=(const MenuSubscriptions&) = delete;
    ~MenuSubscriptions() { Unsubscribe(); }

    // Either subscriber may be null.
    void Subscribe(const MenuScreenServices* services, IDatabaseSubscriber* playerData,
                   ILocalisationSubscriber* localisation);
    void Unsubscribe();

private:
    Database* mDatabase = nullptr;
    IDatabaseSubscriber* mDatabaseSubscriber = nullptr;
    LocalisationData* mLocalisation = nullptr;
    ILocalisationSubscriber* mLocalisationSubscriber = nullptr;
};

}  // namespace kiln
