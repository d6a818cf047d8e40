#pragma once

#include "engine/time/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The platform's local notification service, as a recorder: channels,
// scheduled notifications and what was cancelled, for the runner and tests
// to read. One process-wide service; the platform may have none
// (Current() is null) or not support notifications (HasPlatform false).
class LocalNotifications {
public:
    struct Channel {
        std::string Id;
        std::string Name;
        std::string Description;
    };

    struct Notification {
        std::int32_t Id = 0;
        std::string Title;
        std::string Body;
        std::string Group;
        DateTime DeliveryTime;  // device-local
        std::string SmallIcon;
        std::string LargeIcon;
        std::optional<std::int32_t> BadgeNumber;
        bool Reschedule = false;
    };

    bool HasPlatform() const { return mHasPlatform; }
    void SetHasPlatform(bool hasPlatform) { mHasPlatform = hasPlatform; }
    // Tests make creation fail.
    void SetCreateFails(bool fails) { mCreateFails = fails; }

    void RegisterChannel(Channel channel);
    void DismissAll();
    // Null when the platform cannot make one.
    std::unique_ptr<Notification> CreateNotification() const;
    // A notification of an id already scheduled replaces it.
    void Schedule(const Notification& notification);
    void Cancel(std::int32_t id);

    const std::vector<Channel>& Channels() const { return mChannels; }
    const std::vector<Notification>& Scheduled() const { return mScheduled; }
    const std::vector<std::int32_t>& Cancelled() const { return mCancelled; }
    std::int32_t DismissCount() const { return mDismissCount; }

    // The service the platform offers, or null.
    static LocalNotifications* Current();
    static void SetCurrent(LocalNotifications* service);

private:
    bool mHasPlatform = true;
    bool mCreateFails = false;
    std::vector<Channel> mChannels;
    std::vector<Notification> mScheduled;
    std::vector<std::int32_t> mCancelled;
    std::int32_t mDismissCount = 0;
};

}  // namespace engine
