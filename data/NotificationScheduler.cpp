/*
 * Turns a refresh of the player data into a set of pending device notifications. Initialise has to
 * run first: it stores the text and title data sources and, when a platform service and channels
 * exist, the service used for cancelling and scheduling. OnDatabaseRefresh then passes the names
 * of the fields just applied to ScheduleNotifications, which drops the earlier set, picks a
 * template list and a base time from the daily race, and hands templates to ScheduleNotification
 * to be filled in and queued. Ids hashed from the templates link one pass to the next, so no list
 * of scheduled items is kept.
 */
#include "data/NotificationScheduler.h"

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/ContentHash.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"

#include <algorithm>
#include <utility>

namespace kiln {

KILN_FIELD_TABLE(NotificationScheduler::Channel, engine::Reflected, KILN_FIELD(Id), KILN_FIELD(Name),
                 KILN_FIELD(Description))
KILN_FIELD_TABLE(NotificationScheduler::Notification, engine::Reflected, KILN_FIELD(ChannelId),
                 KILN_FIELD(TitleStringId), KILN_FIELD(BodyStringId), KILN_FIELD(SmallIcon), KILN_FIELD(LargeIcon),
                 KILN_FIELD(OffsetHours))
KILN_FIELD_TABLE(NotificationScheduler, engine::DataAsset, KILN_SAVED_FIELD(_channels),
                 KILN_SAVED_FIELD(_challengesAndDailyNotifications),
                 KILN_SAVED_FIELD(_challengesAndDailyRewardNotifications))

std::int32_t NotificationScheduler::Notification::GetId() const {
    // Exact duplicates among the templates share one id; templates that differ only in OffsetHours
    // normally get separate ones.
    return ContentHash()
        .Add(OffsetHours)
        .Add(ChannelId)
        .Add(TitleStringId)
        .Add(BodyStringId)
        .Add(SmallIcon)
        .Add(LargeIcon)
        .Value();
}

void NotificationScheduler::Initialise(KilnApplication& application) {
    // The title data is looked up on each call because the session can be absent or change after
    // this point. The application is captured by reference, so it must outlive the stored
    // function.
    Initialise(application.GetSerializable<LocalisationData>(), [&application]() -> const TitleData* {
        const auto& session = application.PlayerSession();
        return session ? session->GetDatabase<TitleData>() : nullptr;
    });
}

void NotificationScheduler::Initialise(const LocalisationData* localisationData,
                                       std::function<const TitleData*()> titleData) {
    mLocalisationData = localisationData;
    mTitleData = std::move(titleData);
    // Cleared first, so an early return below does not leave the service of a previous call in
    // use.
    mService = nullptr;
    engine::LocalNotifications* service = engine::LocalNotifications::Current();
    if (service == nullptr || _channels.empty()) {
        return;
    }
    for (const Channel& channel : _channels) {
        service->RegisterChannel({channel.Id, channel.Name, channel.Description});
    }
    service->DismissAll();
    // Set last: a non-null mService means the channels are registered.
    mService = service;
}

void NotificationScheduler::OnDatabaseRefresh(Database& database) {
    if (const auto* playerData = dynamic_cast<const PlayerData*>(&database)) {
        ScheduleNotifications(*playerData, playerData->LastAppliedBindings());
    }
}

void NotificationScheduler::ScheduleNotifications(const PlayerData& playerData,
                                                  const std::vector<std::string>& playerDataBindings) {
    const auto applied = [&playerDataBindings](std::string_view name) {
        return std::find(playerDataBindings.begin(), playerDataBindings.end(), name) != playerDataBindings.end();
    };
    // Refreshes that touch none of these three keys cannot change the outcome enough to matter
    // here, so the existing schedule stays.
    if (!applied(Globals::PlayerDataKey_Challenges) && !applied(Globals::PlayerDataKey_Details) &&
        !applied(Globals::PlayerDataKey_Statistics)) {
        return;
    }
    // Cancelling needs the service; without one there is nothing of ours to cancel.
    if (mService != nullptr) {
        // Both lists are cancelled because the earlier set may have come from either. Doing it
        // before the race and tutorial checks means a player who fails them ends up with nothing
        // scheduled.
        for (const auto* templates : {&_challengesAndDailyNotifications, &_challengesAndDailyRewardNotifications}) {
            for (const Notification& notification : *templates) {
                mService->Cancel(notification.GetId());
            }
        }
    }
    const TitleData* titleData = mTitleData ? mTitleData() : nullptr;
    const TitleData::DailyRaceScheduleItem* race =
        titleData != nullptr ? titleData->CurrentDailyRaceScheduleItem() : nullptr;
    if (race == nullptr || !playerData.Challenges() ||
        !playerData.HasCompletedTutorial(PlayerData::Tutorials::Challenges_Unlocked)) {
        return;
    }
    const std::int32_t time = playerData.GetTrackTimeStatistic(race->StatisticName());
    // A time of zero or less means the player has not set one in this race.
    engine::DateTime baseTime = time <= 0 ? race->EndDate() : race->RewardClaimStartDate();
    const engine::DateTime now = TitleData::UTCServerTime();
    std::size_t first = 0;
    // With under a minute left, or the moment already past, the first template is dropped and the
    // others count from now. With 45 seconds left, a second template of OffsetHours 3 is due three
    // hours from now.
    if (baseTime - now < engine::TimeSpan::FromSeconds(60.0)) {
        baseTime = now;
        first = 1;
    }
    const std::vector<Notification>& templates =
        time > 0 ? _challengesAndDailyRewardNotifications : _challengesAndDailyNotifications;
    for (std::size_t i = first; i < templates.size(); ++i) {
        ScheduleNotification(templates[i],
                             baseTime + engine::TimeSpan::FromSeconds(3600.0 * templates[i].OffsetHours),
                             std::nullopt, false);
    }
}

void NotificationScheduler::ScheduleNotification(const Notification& notificationData,
                                                 engine::DateTime deliveryTimeUTC,
                                                 std::optional<std::int32_t> badgeNumber, bool reschedule) {
    // mService is also null when no channels are configured, so this branch is not limited to a
    // forgotten Initialise.
    if (mService == nullptr) {
        Logger::LogError("Attempted to send notification manager before initialising.");
        return;
    }
    if (!mService->HasPlatform()) {
        Logger::LogWarning("Notifications unsupported on this platform.");
        return;
    }
    std::unique_ptr<engine::LocalNotifications::Notification> notification = mService->CreateNotification();
    if (!notification) {
        Logger::LogError("Failed to create notification.");
        return;
    }
    notification->Id = notificationData.GetId();
    // Texts are looked up at scheduling time, not at delivery. Without localisation data the
    // notification is still queued, with its title and body left as created.
    if (mLocalisationData != nullptr) {
        notification->Title = mLocalisationData->GetLocalisedText(notificationData.TitleStringId, true);
        notification->Body = mLocalisationData->GetLocalisedText(notificationData.BodyStringId, true);
    }
    notification->Group = notificationData.ChannelId;
    // Times are computed in UTC up to here; the service is given local time.
    notification->DeliveryTime = deliveryTimeUTC.ToLocalTime();
    notification->SmallIcon = notificationData.SmallIcon;
    notification->LargeIcon = notificationData.LargeIcon;
    notification->BadgeNumber = badgeNumber;
    notification->Reschedule = reschedule;
    mService->Schedule(*notification);
}

}  // namespace kiln
