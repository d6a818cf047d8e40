#pragma once

#include <cstdint>
#include <optional>

#include "data/Challenge.h"
#include "data/LeaderboardResult.h"
#include "ui/controllers/UIEvents.h"

namespace kiln {

// The events the menu's screens post upwards; the menu root handles every
// one. A poster makes its event once and reuses it for each post.

class LandingScreenEvent : public UIEvent {
public:
    enum class Event : std::int32_t { Leaderboard = 0, Campaign = 1, Daily = 2, CarCustomisation = 3, Quit = 4 };
    Event EventId = Event::Leaderboard;
};

class PlayerInfoBarEvent : public UIEvent {
public:
    // Tickets is reserved: nothing posts it and the menu root ignores it.
    enum class Event : std::int32_t {
        Back = 0,
        Profile = 1,
        Options = 2,
        Store = 3,
        Home = 4,
        Missions = 5,
        Tickets = 6,
        TrainingCenter = 7
    };
    enum class OptionsTab : std::int32_t { None = -1, Gameplay = 0, Social = 1, Info = 2, Sync = 3 };

    Event EventId = Event::Back;
    OptionsTab SelectedOptionsTab = OptionsTab::None;
};

// An unset state leaves that part of the info bar as it is.
class PlayerInfoBarStateEvent : public UIEvent {
public:
    std::optional<bool> BackButton;
    std::optional<bool> ChallengesButton;
    std::optional<bool> ChallengesNotifications;
    std::optional<bool> StoreNotification;
};

class RefreshPlayerInfoBarEvent : public UIEvent {};

class ShowProfileEvent : public UIEvent {
public:
    // The leaderboard row of the player whose profile is shown.
    XPLeaderboardResult DisplayResult;
};

class LogOutEvent : public UIEvent {};

// ChallengeHotLinkEvent (data/Challenge.h) is the menu event a challenge carries.

}  // namespace kiln
