/*
 * Turns two source tables, one of cars and one of items, into the catalogue entries that hold ids,
 * text keys, icon paths and prices. Either the storage framework or a JSON text fills the tables,
 * and OnRefreshed then copies each record into its entry through SetData. Names, discounts,
 * availability and ownership are not in the tables; they are set on the entries separately, and a
 * rebuild leaves them as they were. Lookups read the built entries rather than the source tables,
 * so new source data shows only after a rebuild.
 */
#include "vehicles/VehicleCustomisationData.h"

#include <algorithm>
#include <utility>

#include "core/log/Logger.h"
#include "core/storage/PlayFabDatabaseBinding.h"
#include "data/Globals.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"

namespace kiln {

KILN_FIELD_TABLE(VehicleCustomisationData::CustomisationVehicleData, VehicleSetupData, KILN_FIELD(VehicleClassId),
                 KILN_FIELD(PremiumCurrencyCost))

KILN_FIELD_TABLE(VehicleCustomisationData::CustomisationItemData, engine::Reflected, KILN_FIELD(Category),
                 KILN_FIELD(VehicleId), KILN_FIELD(LockTierId), KILN_FIELD(LockMedalType),
                 KILN_FIELD(PremiumCurrencyCost), KILN_FIELD(LockMedalCount))

KILN_FIELD_TABLE(VehicleCustomisationData, Database, KILN_PRIVATE_FIELD(mVehicleMetadata),
                 KILN_PRIVATE_FIELD(mItemMetadata))

namespace {

// Maps only ASCII a to z, whatever the locale, so text keys come out the same on every machine.
// Digits, underscores and the bytes of multi-byte characters pass through unchanged: "car_01b"
// gives "CAR_01B".
std::string ToUpperInvariant(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

std::string CategoryName(VehicleCustomisationCategory category) {
    const engine::EnumEntry* entry = KilnEnumInfo(static_cast<VehicleCustomisationCategory*>(nullptr))
                                         .FindValue(static_cast<std::int64_t>(category));
    // A value without an entry in the enum table falls back to its number, so a category of 42
    // with no name would yield "42".
    return entry != nullptr ? entry->Name : std::to_string(static_cast<int>(category));
}

}  // namespace

// ---- CustomisationMetadata ----

std::int32_t VehicleCustomisationData::CustomisationMetadata::PremiumCurrencyCost() const {
    // -1 marks "no override", so an override of 0 is a real price and makes the entry free. With a
    // source cost of 500, an override of -1 gives 500, 300 gives 300 and 0 gives 0.
    return PremiumCurrencyCostOverride != -1 ? PremiumCurrencyCostOverride : DefaultItemCost();
}

bool VehicleCustomisationData::CustomisationMetadata::DiscountPriceIsAvailable(
    const engine::DateTime& serverTimeUTC) const {
    // A negative discount price means there is none, while 0 is a valid one. For a window from
    // 10:00 to 12:00, 10:00 exactly is still full price and 12:00 exactly is discounted. Until
    // ResolveData sets the dates, both are DateTime::MaxValue, which no time can exceed, so a
    // price alone does not start a discount.
    return PremiumCurrencyDiscountPrice >= 0 && serverTimeUTC > DiscountStartDateUTC &&
           serverTimeUTC <= DiscountEndDateUTC;
}

std::int32_t VehicleCustomisationData::CustomisationMetadata::GetCurrentPrice(
    const engine::DateTime& serverTimeUTC) const {
    // The discount replaces the regular price, override included, without comparing the two.
    return DiscountPriceIsAvailable(serverTimeUTC) ? PremiumCurrencyDiscountPrice : PremiumCurrencyCost();
}

// Replaces all five values together. Passing -1 as the cost goes back to the source record's
// price, and -1 as the discount price switches the discount off.
void VehicleCustomisationData::CustomisationMetadata::ResolveData(std::int32_t premiumCurrencyCost,
                                                                  std::int32_t discountPrice,
                                                                  const engine::DateTime& discountStartDateUTC,
                                                                  const engine::DateTime& discountEndDateUTC,
                                                                  bool isAvailable) {
    PremiumCurrencyCostOverride = premiumCurrencyCost;
    PremiumCurrencyDiscountPrice = discountPrice;
    DiscountStartDateUTC = discountStartDateUTC;
    DiscountEndDateUTC = discountEndDateUTC;
    IsAvailable = isAvailable;
}

// ---- VehicleMetadata ----

void VehicleCustomisationData::VehicleMetadata::SetData(const std::string& vehicleId,
                                                        const CustomisationVehicleData& customisationVehicleData) {
    mCustomisationVehicleData = customisationVehicleData;
    Id = vehicleId;
    NameStringId = ToUpperInvariant(vehicleId);
    CategoryStringId = CarModelCategoryStringId;
    IconName = vehicleId + ThumbnailAssetExtension;
    IconPath = std::string(Globals::CarCustomisationCategoryResourceKey) + "/" + IconName;
    // The entry owns its setup and builds a new one on each call, so a reference to the setup
    // holds only until the next rebuild, whereas the entry itself stays in place.
    mDefaultVehicleSetup = std::make_unique<ReadOnlyVehicleSetup>(
        vehicleId, customisationVehicleData.VehicleClassId, customisationVehicleData);
}

// ---- ItemMetadata ----

void VehicleCustomisationData::ItemMetadata::SetData(const std::string& itemId,
                                                     const std::optional<std::string>& vehicleClassId,
                                                     const CustomisationItemData& customisationItemData) {
    // Throws std::out_of_range for a category the key table lacks, before anything changes.
    const std::string& iconGroup = Globals::UIVehicleThumbnailsResourceKeys.at(customisationItemData.Category);
    mCustomisationItemData = customisationItemData;
    Id = itemId;
    NameStringId = ToUpperInvariant(itemId);
    // The key joins the prefix and the upper-cased enum name, so BodyPattern would become
    // "CATEGORY_BODYPATTERN" if the enum table lists it under that name.
    CategoryStringId = CategoryStringPrefix + ToUpperInvariant(CategoryName(customisationItemData.Category));
    // Empty both for an item that fits every car and for one whose car is not in the source table.
    VehicleClassId = vehicleClassId.value_or("");
    IconName = itemId + ThumbnailAssetExtension;
    IconPath = iconGroup + "/" + IconName;
}

void VehicleCustomisationData::ItemMetadata::SetLocalisationData(std::string localisedName,
                                                                 std::string localisedLockText,
                                                                 std::string exclusiveText) {
    Name = std::move(localisedName);
    LockText = std::move(localisedLockText);
    ExclusiveText = std::move(exclusiveText);
}

bool VehicleCustomisationData::ItemMetadata::IsLockable() const {
    // All three parts of the condition must be present: a tier, a kind of medal and a count above
    // zero. This says whether the item can be locked at all; IsLocked holds the current state.
    return !LockTierId().empty() && LockMedalType() != Medal::None && LockMedalCount() > 0;
}

// ---- VehicleCustomisationData ----

void VehicleCustomisationData::OnRefreshed() {
    // Only adds or updates: an entry whose record has gone from the source table is kept, so
    // pointers to entries survive a refresh.
    for (const auto& [vehicleId, record] : mVehicleMetadata) {
        std::unique_ptr<VehicleMetadata>& entry = Vehicles[vehicleId];
        if (!entry) {
            entry = std::make_unique<VehicleMetadata>();
        }
        entry->SetData(vehicleId, record);
        // Each car once per class, however often the catalogue refreshes.
        std::vector<std::string>& classList = VehicleIdsByClass[record.VehicleClassId];
        if (std::find(classList.begin(), classList.end(), vehicleId) == classList.end()) {
            classList.push_back(vehicleId);
        }
    }
    for (const auto& [itemId, record] : mItemMetadata) {
        std::optional<std::string> classId;
        if (!record.VehicleId.empty()) {
            // The class comes from the source table, not from the built entries, so this loop does
            // not depend on the one above having run.
            const auto vehicle = mVehicleMetadata.find(record.VehicleId);
            if (vehicle != mVehicleMetadata.end()) {
                classId = vehicle->second.VehicleClassId;
            }
        }
        auto existing = Items.find(itemId);
        if (existing == Items.end()) {
            // Tested before the insertion, so that a new item with an unusable category leaves no
            // blank entry in Items.
            if (!Globals::UIVehicleThumbnailsResourceKeys.contains(record.Category)) {
                // One bad record of the stored data must not leave the rest of the catalogue unbuilt.
                Logger::LogError("No customisation category " + std::to_string(static_cast<int>(record.Category)) +
                                 " for item " + itemId + ".");
                continue;
            }
            existing = Items.try_emplace(itemId, std::make_unique<ItemMetadata>()).first;
        }
        // The throw can only concern an entry from an earlier refresh whose category has since
        // changed to one without a key, as new items were tested above. SetData throws before its
        // first assignment, so the entry keeps its previous data and the loop goes on.
        try {
            existing->second->SetData(itemId, classId, record);
        } catch (const std::out_of_range&) {
            Logger::LogError("No customisation category " + std::to_string(static_cast<int>(record.Category)) +
                             " for item " + itemId + ".");
        }
    }
}

const ReadOnlyVehicleSetup* VehicleCustomisationData::DefaultSetupForVehicleId(const std::string& vehicleId) const {
    const VehicleMetadata* vehicle = FindVehicle(vehicleId);
    if (vehicle == nullptr) {
        Logger::LogWarning("No vehicle setup found for " + vehicleId);
        return nullptr;
    }
    return &vehicle->DefaultVehicleSetup();
}

// Not const, because each draw advances the random generator; the same seed and the same sequence
// of calls over the same lists repeat the same choices.
const ReadOnlyVehicleSetup* VehicleCustomisationData::RandomSetupForClassId(const std::string& vehicleClassId) {
    const auto found = VehicleIdsByClass.find(vehicleClassId);
    if (found == VehicleIdsByClass.end() || found->second.empty()) {
        Logger::LogWarning("No vehicle setup found for class " + vehicleClassId);
        return nullptr;
    }
    const std::vector<std::string>& ids = found->second;
    const std::string& vehicleId = ids[static_cast<std::size_t>(mRandom.Next(0, static_cast<std::int32_t>(ids.size())))];
    return DefaultSetupForVehicleId(vehicleId);
}

const VehicleCustomisationData::VehicleMetadata* VehicleCustomisationData::FindVehicle(
    const std::string& vehicleId) const {
    const auto found = Vehicles.find(vehicleId);
    return found != Vehicles.end() ? found->second.get() : nullptr;
}

const VehicleCustomisationData::ItemMetadata* VehicleCustomisationData::FindItem(const std::string& itemId) const {
    const auto found = Items.find(itemId);
    return found != Items.end() ? found->second.get() : nullptr;
}

// Replaces the source tables only. The entries keep their old contents until OnRefreshed runs, for
// instance through RebuildForTests.
void VehicleCustomisationData::SetSourceData(engine::OrderedMap<std::string, CustomisationVehicleData> vehicles,
                                             engine::OrderedMap<std::string, CustomisationItemData> items) {
    mVehicleMetadata = std::move(vehicles);
    mItemMetadata = std::move(items);
}

void VehicleCustomisationData::LoadFromJsonDatabaseText(const std::string& text) {
    const engine::Json json = engine::ParseJson(text);
    // Each key holds a string that is itself JSON, so the text is decoded twice: first the outer
    // object, then the table inside the string.
    mVehicleMetadata = engine::ClientJsonPlugin::DeserializeObject<engine::OrderedMap<std::string, CustomisationVehicleData>>(
        json.at("VehicleMetadata").get<std::string>());
    mItemMetadata = engine::ClientJsonPlugin::DeserializeObject<engine::OrderedMap<std::string, CustomisationItemData>>(
        json.at("ItemMetadata").get<std::string>());
    OnRefreshed();
}

std::vector<DataKey> VehicleCustomisationData::DataMappings() {
    // The second name of each pair is a member listed in this class's field table, given as text.
    // Renaming a member means changing it here too, as the compiler does not check the string.
    return {DataKey("VehicleMetadata", "mVehicleMetadata"), DataKey("ItemMetadata", "mItemMetadata")};
}

// Only attaches the connection and the bindings; the catalogue stays empty until a refresh fills
// the tables and rebuilds it.
std::unique_ptr<VehicleCustomisationData> VehicleCustomisationData::Asset(
    std::shared_ptr<DatabaseConnection> connection, std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
    auto asset = std::make_unique<VehicleCustomisationData>();
    asset->_connection = std::move(connection);
    asset->_bindings = std::move(bindings);
    return asset;
}

}  // namespace kiln
