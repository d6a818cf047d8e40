#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "vehicles/VehicleSetupData.h"

namespace kiln {

// A car's appearance as data: which car, which class, and the item id per
// category. Two setups are compared only through their hashes.
class VehicleSetup {
public:
    using ItemIdMap = std::map<VehicleCustomisationCategory, NullableText>;

    // Every category in ascending order; the copying operations walk them so.
    static constexpr std::array<VehicleCustomisationCategory, 6> VehicleCustomisationCategoryKeys = {
        VehicleCustomisationCategory::BodyPattern,  VehicleCustomisationCategory::BodyPaint,
        VehicleCustomisationCategory::WheelRims,    VehicleCustomisationCategory::WheelPaint,
        VehicleCustomisationCategory::DecalPattern, VehicleCustomisationCategory::DecalColour,
    };

    virtual ~VehicleSetup() = default;
    VehicleSetup& operator=(const VehicleSetup&) = delete;

    const NullableText& VehicleId() const { return mVehicleId; }
    const NullableText& VehicleClassId() const { return mVehicleClassId; }
    const ItemIdMap& ItemIds() const { return mItemIds; }

    // The stored text (possibly null) of a present category, else "".
    NullableText GetCategoryItemId(VehicleCustomisationCategory category) const;
    bool HasCategoryItem(VehicleCustomisationCategory category) const;
    // Some category holds exactly this text (null matches a null text).
    bool HasItem(const NullableText& itemId) const;
    // Overwrites the whole record; a missing category writes null.
    void CopyTo(VehicleSetupData& vehicleSetupData) const;

    // H(VehicleId) ^ H(VehicleClassId) ^ H(each chosen item). A null id throws
    // std::invalid_argument.
    std::int32_t GetHashCode() const;
    // The same value for the setup the three would make, without making it.
    static std::int32_t GetHashCode(const NullableText& vehicleId, const NullableText& vehicleClassId,
                                    const VehicleSetupData& vehicleSetupData);

protected:
    VehicleSetup() = default;
    // A copy holds all six categories: a missing one becomes "", null stays null.
    VehicleSetup(const VehicleSetup& source);
    VehicleSetup(NullableText vehicleId, NullableText vehicleClassId, const VehicleSetupData& vehicleSetupData);

    void Assign(NullableText vehicleId, NullableText vehicleClassId, const VehicleSetupData& vehicleSetupData);

    NullableText mVehicleId;
    NullableText mVehicleClassId;
    ItemIdMap mItemIds;
};

// Fixed when made; holders may keep and share it.
class ReadOnlyVehicleSetup final : public VehicleSetup {
public:
    explicit ReadOnlyVehicleSetup(const VehicleSetup& source) : VehicleSetup(source) {}
    ReadOnlyVehicleSetup(const ReadOnlyVehicleSetup& source) : VehicleSetup(source) {}
    ReadOnlyVehicleSetup(NullableText vehicleId, NullableText vehicleClassId,
                         const VehicleSetupData& vehicleSetupData)
        : VehicleSetup(std::move(vehicleId), std::move(vehicleClassId), vehicleSetupData) {}
};

// The garage's working copy, changed item by item.
class EditableVehicleSetup final : public VehicleSetup {
public:
    EditableVehicleSetup() = default;

    // Both ids, then all six categories from the record (null texts included).
    void ApplySetup(NullableText vehicleId, NullableText vehicleClassId, const VehicleSetupData& vehicleSetupData);
    // Both ids, then only the categories the other setup has chosen.
    void ApplySetup(const VehicleSetup& vehicleSetup);
    // Adds or replaces the category's text; null is kept and counts as nothing chosen.
    void EquipItem(NullableText itemId, VehicleCustomisationCategory category);
};

// Authoring only: one setup as editor data.
class VehicleSetupDataAsset {
public:
    void CopyFrom(const VehicleSetup& vehicleSetup);
    std::shared_ptr<EditableVehicleSetup> BuildEditableVehicleSetup() const;

    NullableText _vehicleId;
    NullableText _vehicleClassId;
    VehicleSetupData _vehicleSetup;
};

}  // namespace kiln
