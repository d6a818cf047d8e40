#pragma once

#include "core/storage/IDatabaseSubscriber.h"
#include "engine/assets/DataAsset.h"
#include "engine/device/LocalNotifications.h"
#include "engine/time/DateTime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

class KilnApplication;
class LocalisationData;
class PlayerData;
class TitleData;

// Keeps the device's local notifications in step with the player's challenges
// and the current daily race: each relevant refresh of the player data
// cancels what was scheduled and schedules a fresh set from the templates,
// timed from the race's end (no time set yet) or its reward claim start.
class NotificationScheduler : public engine::DataAsset, public IDatabaseSubscriber {
    KILN_REFLECT(NotificationScheduler)

public:
    struct Channel : engine::Reflected {
        KILN_REFLECT(Channel)
        std::string Id;
        std::string Name;
        std::string Description;
    };

    struct Notification : engine::Reflected {
        KILN_REFLECT(Notification)
        std::string ChannelId;
        std::string TitleStringId;
        std::string BodyStringId;
        std::string SmallIcon;
        std::string LargeIcon;
        std::int32_t OffsetHours = 0;

        // The same on every run, so a later run can cancel an earlier run's
        // notifications.
        std::int32_t GetId() const;
    };

    // Editor data.
    std::vector<Channel> _channels;
    std::vector<Notification> _challengesAndDailyNotifications;
    std::vector<Notification> _challengesAndDailyRewardNotifications;

    // Keeps the sources, finds the platform service and registers the
    // channels; without channels the service is left uninitialised.
    void Initialise(KilnApplication& application);
    void Initialise(const LocalisationData* localisationData, std::function<const TitleData*()> titleData);

    void OnDatabaseRefresh(Database& database) override;
    void ScheduleNotifications(const PlayerData& playerData, const std::vector<std::string>& playerDataBindings);
    void ScheduleNotification(const Notification& notificationData, engine::DateTime deliveryTimeUTC,
                              std::optional<std::int32_t> badgeNumber, bool reschedule);

private:
    const LocalisationData* mLocalisationData = nullptr;
    std::function<const TitleData*()> mTitleData;
    engine::LocalNotifications* mService = nullptr;
};

}  // namespace kiln
