#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/Database.h"
#include "core/storage/PlayFabDatabaseBinding.h"
#include "data/Enumerations.h"
#include "engine/containers/OrderedMap.h"
#include "engine/random/Random.h"
#include "engine/time/DateTime.h"
#include "vehicles/VehicleSetup.h"
#include "vehicles/VehicleSetupData.h"

namespace kiln {

// The catalogue of cars and customisation items. The storage framework fills
// the two source tables; after every applied refresh the catalogue rebuilds
// the entries the screens read, updating existing entries in place so that
// objects the screens hold stay valid.
class VehicleCustomisationData : public Database {
    KILN_REFLECT(VehicleCustomisationData)

public:
    // A car's source record: its default item ids, then its class and price.
    class CustomisationVehicleData : public VehicleSetupData {
        KILN_REFLECT(CustomisationVehicleData)

    public:
        std::string VehicleClassId;
        std::int32_t PremiumCurrencyCost = 0;
    };

    // An item's source record.
    class CustomisationItemData : public engine::Reflected {
        KILN_REFLECT(CustomisationItemData)

    public:
        VehicleCustomisationCategory Category = VehicleCustomisationCategory::BodyPattern;
        // The one car the item fits; empty when it fits every car.
        std::string VehicleId;
        // The campaign tier whose medals unlock it; empty when never locked.
        std::string LockTierId;
        Medal LockMedalType = Medal::None;
        std::int32_t PremiumCurrencyCost = 0;
        std::int32_t LockMedalCount = 0;
    };

    // What both kinds of catalogue entry share; prices, texts and flags are
    // pushed in by the data resolver.
    class CustomisationMetadata {
    public:
        static constexpr const char* ThumbnailAssetExtension = "_thumbnail";

        virtual ~CustomisationMetadata() = default;

        std::string Id;
        std::string NameStringId;
        std::string Name;
        std::string IconName;
        std::string IconPath;
        std::string CategoryStringId;
        bool IsAvailable = false;
        bool IsOwned = false;
        std::int32_t PremiumCurrencyDiscountPrice = -1;
        engine::DateTime DiscountStartDateUTC = engine::DateTime::MaxValue;
        engine::DateTime DiscountEndDateUTC = engine::DateTime::MaxValue;
        std::int32_t PremiumCurrencyCostOverride = -1;

        virtual std::int32_t DefaultItemCost() const = 0;

        std::int32_t PremiumCurrencyCost() const;
        // Start exclusive, end inclusive.
        bool DiscountPriceIsAvailable(const engine::DateTime& serverTimeUTC) const;
        std::int32_t GetCurrentPrice(const engine::DateTime& serverTimeUTC) const;
        void SetOwnershipState(bool isOwned) { IsOwned = isOwned; }
        void ResolveData(std::int32_t premiumCurrencyCost, std::int32_t discountPrice,
                         const engine::DateTime& discountStartDateUTC, const engine::DateTime& discountEndDateUTC,
                         bool isAvailable);

    protected:
        CustomisationMetadata() = default;
        CustomisationMetadata(const CustomisationMetadata&) = default;
    };

    class VehicleMetadata final : public CustomisationMetadata {
    public:
        static constexpr const char* CarModelCategoryStringId = "CATEGORY_CARMODEL";

        void SetData(const std::string& vehicleId, const CustomisationVehicleData& customisationVehicleData);
        void SetLocalisationData(std::string localisedName) { Name = std::move(localisedName); }

        std::int32_t DefaultItemCost() const override { return mCustomisationVehicleData.PremiumCurrencyCost; }
        const std::string& VehicleClassId() const { return mCustomisationVehicleData.VehicleClassId; }
        const CustomisationVehicleData& Data() const { return mCustomisationVehicleData; }
        // Set by the first SetData.
        const ReadOnlyVehicleSetup& DefaultVehicleSetup() const { return *mDefaultVehicleSetup; }

    private:
        CustomisationVehicleData mCustomisationVehicleData;
        std::unique_ptr<ReadOnlyVehicleSetup> mDefaultVehicleSetup;
    };

    class ItemMetadata final : public CustomisationMetadata {
    public:
        static constexpr const char* CategoryStringPrefix = "CATEGORY_";

        std::string VehicleClassId;
        std::string ExclusiveText;
        std::string LockText;
        bool IsLocked = false;

        void SetData(const std::string& itemId, const std::optional<std::string>& vehicleClassId,
                     const CustomisationItemData& customisationItemData);
        void SetLocalisationData(std::string localisedName, std::string localisedLockText, std::string exclusiveText);
        void SetLockState(bool isLocked) { IsLocked = isLocked; }

        std::int32_t DefaultItemCost() const override { return mCustomisationItemData.PremiumCurrencyCost; }
        VehicleCustomisationCategory Category() const { return mCustomisationItemData.Category; }
        const std::string& VehicleId() const { return mCustomisationItemData.VehicleId; }
        const std::string& LockTierId() const { return mCustomisationItemData.LockTierId; }
        Medal LockMedalType() const { return mCustomisationItemData.LockMedalType; }
        std::int32_t LockMedalCount() const { return mCustomisationItemData.LockMedalCount; }
        bool IsLockable() const;
        bool IsExclusive() const { return !VehicleId().empty(); }

    private:
        CustomisationItemData mCustomisationItemData;
    };

    VehicleCustomisationData() = default;

    // Entries in catalogue order; never removed.
    engine::OrderedMap<std::string, std::unique_ptr<VehicleMetadata>> Vehicles;
    engine::OrderedMap<std::string, std::unique_ptr<ItemMetadata>> Items;
    engine::OrderedMap<std::string, std::vector<std::string>> VehicleIdsByClass;

    // The car's default setup, or null with the warning "No vehicle setup found for " + id.
    const ReadOnlyVehicleSetup* DefaultSetupForVehicleId(const std::string& vehicleId) const;
    // The default setup of a uniformly chosen car of the class, or null with
    // the warning "No vehicle setup found for class " + id.
    const ReadOnlyVehicleSetup* RandomSetupForClassId(const std::string& vehicleClassId);

    const VehicleMetadata* FindVehicle(const std::string& vehicleId) const;
    const ItemMetadata* FindItem(const std::string& itemId) const;

    // The source of RandomSetupForClassId; seeded 0 at creation.
    void SetRandomSeed(std::int32_t seed) { mRandom = engine::Random(seed); }

    // For tests and tools that fill the tables without a binding.
    void SetSourceData(engine::OrderedMap<std::string, CustomisationVehicleData> vehicles,
                       engine::OrderedMap<std::string, CustomisationItemData> items);

    // The binding's data keys ("VehicleMetadata", "ItemMetadata") and the fields they fill.
    static std::vector<DataKey> DataMappings();
    // The database asset over a read-only JSON text asset of those two keys,
    // as the application's data manager holds it.
    static std::unique_ptr<VehicleCustomisationData> Asset(std::shared_ptr<DatabaseConnection> connection,
                                                           std::vector<std::shared_ptr<DatabaseBinding>> bindings);

    // Fills the tables straight from the text of the JSON database (the two keys above) and
    // rebuilds, for tools that run without the storage framework. Throws what the decoder throws.
    void LoadFromJsonDatabaseText(const std::string& text);

    // Runs the same rebuild as an applied refresh.
    void RebuildForTests() { OnRefreshed(); }

protected:
    void OnRefreshed() override;

private:
    engine::OrderedMap<std::string, CustomisationVehicleData> mVehicleMetadata;
    engine::OrderedMap<std::string, CustomisationItemData> mItemMetadata;
    engine::Random mRandom{0};
};

}  // namespace kiln
