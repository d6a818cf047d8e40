/*
 * Records notification calls in plain lists and counters, delivering nothing itself. The current
 * service is a bare pointer that is not owned here.
 */
#include "engine/device/LocalNotifications.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {

// Returns the pointer by reference so that SetCurrent can assign through it.
LocalNotifications*& CurrentService() {
    static LocalNotifications* service = nullptr;
    return service;
}

}  // namespace

void LocalNotifications::RegisterChannel(Channel channel) { mChannels.push_back(std::move(channel)); }

// Only counts the call; scheduled notifications stay listed.
void LocalNotifications::DismissAll() { ++mDismissCount; }

std::unique_ptr<LocalNotifications::Notification> LocalNotifications::CreateNotification() const {
    return mCreateFails ? nullptr : std::make_unique<Notification>();
}

void LocalNotifications::Schedule(const Notification& notification) {
    // Removing first keeps ids unique, and a replaced notification moves to the end.
    std::erase_if(mScheduled, [&notification](const Notification& n) { return n.Id == notification.Id; });
    mScheduled.push_back(notification);
}

void LocalNotifications::Cancel(std::int32_t id) {
    // Recorded even when nothing with that id is scheduled, repeats included.
    mCancelled.push_back(id);
    std::erase_if(mScheduled, [id](const Notification& n) { return n.Id == id; });
}

LocalNotifications* LocalNotifications::Current() { return CurrentService(); }
void LocalNotifications::SetCurrent(LocalNotifications* service) { CurrentService() = service; }

}  // namespace engine
