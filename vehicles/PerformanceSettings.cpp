/*
 * Chooses a device tier, makes it the current one, sets the engine's quality level and then calls
 * the subscribers. The index overload and the auto-detection both end in the pointer overload of
 * ApplyTier, so every change takes the same steps in the same order. Subscribers live in one list
 * shared by all settings objects; writers copy and swap it under a lock, while a raise reads a
 * snapshot without holding that lock.
 */
#include "vehicles/PerformanceSettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/log/Logger.h"
#include "engine/device/Device.h"
#include "engine/rendering/QualitySettings.h"

namespace kiln {

KILN_FIELD_TABLE(PerformanceTierObject, engine::Reflected, KILN_FIELD(Tier))
KILN_FIELD_TABLE(PerformanceSettings, engine::DataAsset, KILN_FIELD(_performanceTierObjects))

namespace {

struct Subscriber {
    int Id;
    PerformanceSettings::TierHandler Handler;
};
using SubscriberList = std::vector<Subscriber>;

// The list is replaced whole on every change, so a raise that has taken it
// keeps a complete list whatever is added or removed meanwhile.
struct Subscribers {
    // Serialises writers; without it two changes at once could copy the same list and one would be
    // lost.
    std::mutex WriteLock;
    std::shared_ptr<const SubscriberList> List = std::make_shared<const SubscriberList>();
    int NextId = 1;
};

// A function-local static is built on first use, so subscribing works even during static
// initialisation.
Subscribers& TieringSubscribers() {
    static Subscribers subscribers;
    return subscribers;
}

// No write lock is held while handlers run, so a handler may subscribe or unsubscribe without a
// deadlock.
std::shared_ptr<const SubscriberList> CurrentSubscribers() {
    return std::atomic_load(&TieringSubscribers().List);
}

}  // namespace

int PerformanceSettings::SubscribeApplyTiering(TierHandler handler) {
    if (!handler) throw std::invalid_argument("PerformanceSettings: a tiering handler is needed");
    Subscribers& subscribers = TieringSubscribers();
    const std::lock_guard lock(subscribers.WriteLock);
    auto list = std::make_shared<SubscriberList>(*subscribers.List);
    const int id = subscribers.NextId++;
    list->push_back(Subscriber{id, std::move(handler)});
    std::atomic_store(&subscribers.List, std::shared_ptr<const SubscriberList>(std::move(list)));
    return id;
}

// An unknown id removes nothing. A raise already under way still calls the removed handler from
// its snapshot, so what the handler refers to must live until that raise ends.
void PerformanceSettings::UnsubscribeApplyTiering(int id) {
    Subscribers& subscribers = TieringSubscribers();
    const std::lock_guard lock(subscribers.WriteLock);
    auto list = std::make_shared<SubscriberList>(*subscribers.List);
    std::erase_if(*list, [id](const Subscriber& subscriber) { return subscriber.Id == id; });
    std::atomic_store(&subscribers.List, std::shared_ptr<const SubscriberList>(std::move(list)));
}

std::int32_t PerformanceSettings::CurrentTierIndex() const {
    if (!mCurrentTier) return -1;
    for (std::int32_t index = 0; index < TierCount(); ++index) {
        // Matched by name because the current tier is a copy, not a pointer into the list; an
        // applied tier from elsewhere may match no entry.
        if (_performanceTierObjects[static_cast<std::size_t>(index)].Tier.DisplayName == mCurrentTier->DisplayName) {
            return index;
        }
    }
    return -1;
}

const PerformanceTier* PerformanceSettings::GetTier(std::int32_t index) const {
    if (index < 0 || index >= TierCount()) return nullptr;
    return &_performanceTierObjects[static_cast<std::size_t>(index)].Tier;
}

bool PerformanceSettings::DeviceTierIsAvailable(std::int32_t index) const {
    const PerformanceTier* tier = GetTier(index);
    return tier != nullptr && engine::Device::graphicsTier() >= tier->AutoDetectGraphicsTier &&
           engine::Device::systemMemorySize() >= tier->RequiredSystemMemorySize;
}

void PerformanceSettings::AutoDetectDeviceTier() {
    std::int32_t best = 0;
    // Stops at the first tier the device misses: if 0 and 1 pass, 2 fails and 3 would pass, the
    // result is 1. An empty list leaves 0, which ApplyTier then ignores.
    for (std::int32_t index = 0; index < TierCount() && DeviceTierIsAvailable(index); ++index) {
        best = index;
    }
    ApplyTier(best);
}

void PerformanceSettings::ApplyTier(std::int32_t index) {
    if (const PerformanceTier* tier = GetTier(index)) ApplyTier(tier);
}

void PerformanceSettings::ApplyTier(const PerformanceTier* tier) {
    if (tier == nullptr) {
        Logger::LogError("Attempted to assign a null performance tier.");
        return;
    }
    // A copy first: the tier may be an entry of a list a handler changes.
    mCurrentTier = *tier;
    const int level = static_cast<int>(mCurrentTier->QualityLevel);
    if (engine::QualitySettings::GetQualityLevel() != level) {
        // A level the engine lacks is logged and no more: the tier stays current and the
        // subscribers are still told.
        try {
            engine::QualitySettings::SetQualityLevel(level);
        } catch (const std::out_of_range&) {
            Logger::LogError("The quality level " + std::to_string(level) + " of tier " + mCurrentTier->DisplayName +
                             " is not one the engine has.");
        }
    }
    const std::shared_ptr<const SubscriberList> subscribers = CurrentSubscribers();
    // A handler may apply another tier and so replace mCurrentTier; this copy gives the remaining
    // handlers of this raise the same tier.
    const PerformanceTier current = *mCurrentTier;
    for (const Subscriber& subscriber : *subscribers) {
        subscriber.Handler(current);
    }
}

}  // namespace kiln
