/*
 * Stores, copies and hashes a car's ids and its item per category. The fixed record
 * VehicleSetupData and the map in VehicleSetup convert into each other through Assign and CopyTo,
 * both walking the same key list. A category in the map may be missing, null, empty or filled;
 * only filled counts as chosen, and the hashes treat the other three alike. Editable setups change
 * in place, while the data asset goes through the record in both directions.
 */
#include "vehicles/VehicleSetup.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/fields/FieldTable.h"
#include "engine/text/StringHash.h"

namespace kiln {

KILN_FIELD_TABLE(VehicleSetupData, engine::Reflected,
    KILN_FIELD(BodyPattern),
    KILN_FIELD(BodyPaint),
    KILN_FIELD(WheelRims),
    KILN_FIELD(WheelPaint),
    KILN_FIELD(DecalPattern),
    KILN_FIELD(DecalColour))

namespace {

bool IsChosen(const NullableText& text) {
    return text.has_value() && !text->empty();
}

// Unlike an item, an id must be present: null throws, but an empty id is hashed like any other
// text.
std::int32_t IdHash(const NullableText& id, const char* what) {
    if (!id.has_value()) {
        throw std::invalid_argument(std::string("VehicleSetup: the ") + what + " is null");
    }
    return engine::StringHash(*id);
}

}  // namespace

std::int32_t ItemIdHash(const NullableText& itemId) {
    return IsChosen(itemId) ? engine::StringHash(*itemId) : 0;
}

const NullableText& VehicleSetupData::Field(VehicleCustomisationCategory category) const {
    switch (category) {
        case VehicleCustomisationCategory::BodyPattern:
            return BodyPattern;
        case VehicleCustomisationCategory::BodyPaint:
            return BodyPaint;
        case VehicleCustomisationCategory::WheelRims:
            return WheelRims;
        case VehicleCustomisationCategory::WheelPaint:
            return WheelPaint;
        case VehicleCustomisationCategory::DecalPattern:
            return DecalPattern;
        case VehicleCustomisationCategory::DecalColour:
            return DecalColour;
    }
    // Reached only by a value cast from outside the enumeration, such as 6. A new category needs a
    // case above and a place in the key list.
    throw std::invalid_argument("VehicleSetupData: unknown category " +
                                std::to_string(static_cast<int>(category)));
}

NullableText& VehicleSetupData::Field(VehicleCustomisationCategory category) {
    // Reuses the const overload's switch. Dropping const is valid because this object is not const
    // here.
    return const_cast<NullableText&>(static_cast<const VehicleSetupData&>(*this).Field(category));
}

std::int32_t VehicleSetupData::GetHashCode() const {
    // The seed 1 is what an empty record returns. Item hashes 6 and 12 give 1 ^ 6 ^ 12 = 11.
    std::int32_t hash = 1;
    for (VehicleCustomisationCategory category : VehicleSetup::VehicleCustomisationCategoryKeys) {
        hash ^= ItemIdHash(Field(category));
    }
    return hash;
}

VehicleSetup::VehicleSetup(const VehicleSetup& source)
    : mVehicleId(source.mVehicleId), mVehicleClassId(source.mVehicleClassId) {
    for (VehicleCustomisationCategory category : VehicleCustomisationCategoryKeys) {
        // Going through GetCategoryItemId fills the gaps: a source holding only WheelRims yields
        // six entries, five of them empty texts.
        mItemIds.emplace(category, source.GetCategoryItemId(category));
    }
}

VehicleSetup::VehicleSetup(NullableText vehicleId, NullableText vehicleClassId,
                           const VehicleSetupData& vehicleSetupData) {
    Assign(std::move(vehicleId), std::move(vehicleClassId), vehicleSetupData);
}

void VehicleSetup::Assign(NullableText vehicleId, NullableText vehicleClassId,
                          const VehicleSetupData& vehicleSetupData) {
    mVehicleId = std::move(vehicleId);
    mVehicleClassId = std::move(vehicleClassId);
    // Needed because emplace leaves an existing key's old text in place.
    mItemIds.clear();
    for (VehicleCustomisationCategory category : VehicleCustomisationCategoryKeys) {
        mItemIds.emplace(category, vehicleSetupData.Field(category));
    }
}

// Returned by value, since the empty text for a missing category has no stored object to refer to.
NullableText VehicleSetup::GetCategoryItemId(VehicleCustomisationCategory category) const {
    const auto found = mItemIds.find(category);
    return found != mItemIds.end() ? found->second : NullableText(std::string());
}

bool VehicleSetup::HasCategoryItem(VehicleCustomisationCategory category) const {
    return IsChosen(GetCategoryItemId(category));
}

// Compares raw texts, so a missing category matches nothing. For a setup holding only WheelRims,
// HasItem of an empty text is false, yet it is true for a copy, whose gaps were filled.
bool VehicleSetup::HasItem(const NullableText& itemId) const {
    for (const auto& [category, text] : mItemIds) {
        if (text == itemId) {
            return true;
        }
    }
    return false;
}

void VehicleSetup::CopyTo(VehicleSetupData& vehicleSetupData) const {
    for (VehicleCustomisationCategory category : VehicleCustomisationCategoryKeys) {
        // Looks in the map itself because GetCategoryItemId would turn a missing category into an
        // empty text instead of null.
        const auto found = mItemIds.find(category);
        vehicleSetupData.Field(category) = found != mItemIds.end() ? found->second : std::nullopt;
    }
}

std::int32_t VehicleSetup::GetHashCode() const {
    std::int32_t hash = IdHash(mVehicleId, "vehicle id") ^ IdHash(mVehicleClassId, "vehicle class id");
    for (const auto& [category, text] : mItemIds) {
        hash ^= ItemIdHash(text);
    }
    return hash;
}

std::int32_t VehicleSetup::GetHashCode(const NullableText& vehicleId, const NullableText& vehicleClassId,
                                       const VehicleSetupData& vehicleSetupData) {
    // The last ^ 1 cancels the seed inside the record's hash. With item hashes 6 and 12 the record
    // gives 11, and 11 ^ 1 = 10 = 6 ^ 12, which is what the member version adds for the same
    // items.
    return IdHash(vehicleId, "vehicle id") ^ IdHash(vehicleClassId, "vehicle class id") ^
           vehicleSetupData.GetHashCode() ^ 1;
}

void EditableVehicleSetup::ApplySetup(NullableText vehicleId, NullableText vehicleClassId,
                                      const VehicleSetupData& vehicleSetupData) {
    Assign(std::move(vehicleId), std::move(vehicleClassId), vehicleSetupData);
}

void EditableVehicleSetup::ApplySetup(const VehicleSetup& vehicleSetup) {
    // Read everything first, so that applying a setup to itself works too.
    ItemIdMap chosen;
    for (VehicleCustomisationCategory category : VehicleCustomisationCategoryKeys) {
        NullableText itemId = vehicleSetup.GetCategoryItemId(category);
        if (IsChosen(itemId)) {
            chosen.emplace(category, std::move(itemId));
        }
    }
    mVehicleId = vehicleSetup.VehicleId();
    mVehicleClassId = vehicleSetup.VehicleClassId();
    // Replaces the whole map, so items equipped earlier in categories the source leaves unchosen
    // are dropped, not kept.
    mItemIds = std::move(chosen);
}

void EditableVehicleSetup::EquipItem(NullableText itemId, VehicleCustomisationCategory category) {
    // Storing null keeps the entry, so CopyTo writes null just as it would for a missing category.
    mItemIds[category] = std::move(itemId);
}

void VehicleSetupDataAsset::CopyFrom(const VehicleSetup& vehicleSetup) {
    _vehicleId = vehicleSetup.VehicleId();
    _vehicleClassId = vehicleSetup.VehicleClassId();
    vehicleSetup.CopyTo(_vehicleSetup);
}

// Each call makes a separate setup with all six entries; categories that were missing when
// CopyFrom ran come back as null.
std::shared_ptr<EditableVehicleSetup> VehicleSetupDataAsset::BuildEditableVehicleSetup() const {
    auto setup = std::make_shared<EditableVehicleSetup>();
    setup->ApplySetup(_vehicleId, _vehicleClassId, _vehicleSetup);
    return setup;
}

}  // namespace kiln
