#pragma once

#include "engine/math/Color.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// A material reduced to its name and its colour properties: what game code
// reads and writes without a GPU. Lookups take a view so that a per-step
// write allocates nothing.
class Material {
public:
    Material() = default;
    explicit Material(std::string name) : mName(std::move(name)) {}

    const std::string& name() const { return mName; }

    bool HasProperty(std::string_view property) const { return Find(property) != nullptr; }
    // Black for a property the material lacks.
    Color GetColor(std::string_view property) const {
        const Color* color = Find(property);
        return color != nullptr ? *color : Color::Black();
    }
    // Adds the property when the material lacks it.
    void SetColor(std::string_view property, Color color) {
        if (Color* existing = Find(property)) {
            *existing = color;
            return;
        }
        mColors.emplace_back(std::string(property), color);
    }

private:
    Color* Find(std::string_view property) {
        for (auto& [key, value] : mColors) {
            if (key == property) {
                return &value;
            }
        }
        return nullptr;
    }
    const Color* Find(std::string_view property) const { return const_cast<Material*>(this)->Find(property); }

    std::string mName;
    std::vector<std::pair<std::string, Color>> mColors;
};

}  // namespace engine
