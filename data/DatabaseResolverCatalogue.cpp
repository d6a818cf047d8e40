// The resolver's catalogue steps: each car's and item's lock, ownership,
// price, discount window and texts.

#include "core/log/Logger.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

namespace {

using Metadata = VehicleCustomisationData::CustomisationMetadata;

// A discount date from the store entry's custom data; the latest date when
// absent or unreadable.
engine::DateTime DiscountDate(const PlayFabStoreManager::CustomDataMap& customData, const char* key) {
    // Absent custom data, an absent key and text that doesn't parse all give the latest date, so a
    // missing StartDateUTC means a start at the far end of time, not an open one.
    if (!customData) {
        return engine::DateTime::MaxValue;
    }
    const auto found = customData->find(key);
    if (found == customData->end()) {
        return engine::DateTime::MaxValue;
    }
    const std::optional<engine::DateTime> parsed = engine::DateTime::TryParse(found->second);
    // The parsed ticks are kept as they are and only marked as UTC; nothing is shifted. A text
    // read as 12:00 stays 12:00.
    return parsed ? engine::DateTime(parsed->Ticks(), engine::DateTimeKind::Utc) : engine::DateTime::MaxValue;
}

// Three cases: no catalogue item gives -1 for both prices and false as the last argument; a
// catalogue item without a store entry gives its price and -1 for the store price; with both, the
// store price and its two dates are passed as well. A null store manager is the first case. The -1
// stays apart from 0, which the ownership step reads as free.
void ResolvePrice(Metadata& entry, const PlayFabStoreManager* storeManager) {
    const std::string currency(Globals::CurrencyId_Premium);
    const PlayFabStoreManager::CatalogItem* catalogItem =
        storeManager != nullptr ? storeManager->GetCatalogItem(entry.Id) : nullptr;
    if (catalogItem == nullptr) {
        entry.ResolveData(-1, -1, engine::DateTime::MaxValue, engine::DateTime::MaxValue, false);
        return;
    }
    const std::int32_t price = catalogItem->Price(currency, 0);
    const PlayFabStoreManager::StoreItem* storeItem =
        storeManager->GetStoreItem(std::string(Globals::StoreId_VisualCustomisation), entry.Id);
    if (storeItem == nullptr) {
        entry.ResolveData(price, -1, engine::DateTime::MaxValue, engine::DateTime::MaxValue, true);
        return;
    }
    entry.ResolveData(price, storeItem->Price(currency), DiscountDate(storeItem->CustomData, "StartDateUTC"),
                      DiscountDate(storeItem->CustomData, "EndDateUTC"), true);
}

// The null pointer only carries the type that selects the enum's table. A value that the table
// lacks gives an empty name.
std::string MedalName(Medal medal) {
    const engine::EnumEntry* entry = KilnEnumInfo(static_cast<Medal*>(nullptr)).FindValue(static_cast<std::int64_t>(medal));
    return entry != nullptr ? entry->Name : std::string();
}

}  // namespace

// Reads only the player's tier results, so it has to run again once those change.
void DatabaseResolver::ResolveVisualCustomisationLockStates(const PlayerData& playerData) {
    if (mSources.Catalogue == nullptr) {
        return;
    }
    for (auto& [id, item] : mSources.Catalogue->Items) {
        if (!item->IsLockable()) {
            item->SetLockState(false);
            continue;
        }
        // A tier without a result counts as locked. Otherwise the medal count has to reach the
        // item's number: with 3 needed, 2 keeps it locked and 3 opens it.
        const auto tier = playerData.TierResults().find(item->LockTierId());
        item->SetLockState(tier == playerData.TierResults().end() ||
                           tier->second->GetMedalTypeCount(item->LockMedalType()) < item->LockMedalCount());
    }
}

// A cost of exactly 0 counts as owned without asking the player data. The costs have to be
// resolved before this runs, as ResolveStoreManager does.
void DatabaseResolver::ResolveVisualCustomisationOwnershipStates(const PlayerData& playerData) {
    if (mSources.Catalogue == nullptr) {
        return;
    }
    for (auto& [id, vehicle] : mSources.Catalogue->Vehicles) {
        vehicle->SetOwnershipState(vehicle->PremiumCurrencyCost() == 0 || playerData.OwnsVehicle(id));
    }
    for (auto& [id, item] : mSources.Catalogue->Items) {
        item->SetOwnershipState(item->PremiumCurrencyCost() == 0 || playerData.OwnsVisualCustomisationItem(id));
    }
}

// The order matters: prices first, then the ownership that reads them, then the texts. A null
// store manager is allowed and resolves each entry as having no catalogue item.
void DatabaseResolver::ResolveStoreManager(const PlayFabStoreManager* storeManager) {
    if (mSources.Catalogue == nullptr) {
        return;
    }
    for (auto& [id, vehicle] : mSources.Catalogue->Vehicles) {
        ResolvePrice(*vehicle, storeManager);
    }
    for (auto& [id, item] : mSources.Catalogue->Items) {
        ResolvePrice(*item, storeManager);
    }
    // Ownership reads the prices just set: without this, whether a car counts
    // as free would depend on which of the two ran last.
    if (const PlayerData* playerData = mSources.Player ? mSources.Player() : nullptr) {
        ResolveVisualCustomisationOwnershipStates(*playerData);
    }
    LocaliseStoreManager(mSources.Title ? mSources.Title() : nullptr);
}

// Works without title data: the names are still set, but lock texts stay empty because no tier can
// be looked up.
void DatabaseResolver::LocaliseStoreManager(const TitleData* titleData) {
    if (mSources.Catalogue == nullptr) {
        return;
    }
    // Cars come before items, so a car has been given its text by the time an exclusive item reads
    // that car's Name below.
    for (auto& [id, vehicle] : mSources.Catalogue->Vehicles) {
        vehicle->SetLocalisationData(Localise(vehicle->NameStringId));
    }
    for (auto& [id, item] : mSources.Catalogue->Items) {
        const std::string name = Localise(item->NameStringId);
        std::string lockText;
        // Null for an item that isn't lockable, when there is no title data or when the tier id is
        // unknown; the lock text is then left empty.
        const TitleData::Tier* tier =
            item->IsLockable() && titleData != nullptr ? titleData->FindTier(item->LockTierId()) : nullptr;
        if (tier != nullptr && mSources.Localisation != nullptr) {
            // The rules are named locals because the call below takes their addresses, so they
            // have to live until it returns. The first carries the medal's enum name, the second
            // its localised name.
            const LocalisationData::SimpleTokenRule medal(std::string(Globals::MedalTokenString),
                                                          MedalName(item->LockMedalType()));
            const LocalisationData::SimpleTokenRule medalName(std::string(Globals::MedalNameTokenString),
                                                              Localise(Globals::StringIdForMedal(item->LockMedalType())));
            const LocalisationData::SimpleTokenRule tierName(std::string(Globals::TierTokenString), tier->FullName());
            lockText = mSources.Localisation->GetLocalisedText(VisualCustomisationLockStringId, true,
                                                               {&medal, &medalName, &tierName});
        }
        std::string exclusiveText;
        // Only an exclusive item looks up its car. If the car isn't in the catalogue, the
        // exclusive text stays empty.
        const VehicleCustomisationData::VehicleMetadata* car =
            item->IsExclusive() ? mSources.Catalogue->FindVehicle(item->VehicleId()) : nullptr;
        if (car != nullptr && mSources.Localisation != nullptr) {
            const LocalisationData::SimpleTokenRule carName(std::string(Globals::ItemNameTokenString), car->Name);
            exclusiveText =
                mSources.Localisation->GetLocalisedText(VisualCustomisationCarExclusiveStringId, true, {&carName});
        }
        item->SetLocalisationData(name, lockText, exclusiveText);
    }
}

}  // namespace kiln
