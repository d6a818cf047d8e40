#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/fields/EnumInfo.h"
#include "engine/fields/Reflected.h"

namespace kiln {

// The customisable slots of a car.
enum class VehicleCustomisationCategory {
    BodyPattern = 0,
    BodyPaint = 1,
    WheelRims = 2,
    WheelPaint = 3,
    DecalPattern = 4,
    DecalColour = 5,
};
KILN_ENUM(VehicleCustomisationCategory, BodyPattern, BodyPaint, WheelRims, WheelPaint, DecalPattern, DecalColour)

// A text that may be null; null and empty are kept apart.
using NullableText = std::optional<std::string>;

// The chosen item id per category, as the player's data stores it. A null or
// empty field means nothing is chosen there.
class VehicleSetupData : public engine::Reflected {
    KILN_REFLECT(VehicleSetupData)

    NullableText BodyPattern;
    NullableText BodyPaint;
    NullableText WheelRims;
    NullableText WheelPaint;
    NullableText DecalPattern;
    NullableText DecalColour;

    // The field of a category; std::invalid_argument outside the six.
    NullableText& Field(VehicleCustomisationCategory category);
    const NullableText& Field(VehicleCustomisationCategory category) const;

    // 1, XOR the string hash of every field that is neither null nor empty.
    std::int32_t GetHashCode() const;
};

// The string hash of an item id when something is chosen, else 0 (XOR neutral).
std::int32_t ItemIdHash(const NullableText& itemId);

}  // namespace kiln
