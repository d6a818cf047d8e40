#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {

// Factories of components by type name, so that scene and template files can
// name the components they hold. Process-wide; types register once, usually
// at start-up.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    // Throws std::invalid_argument for an empty name, an empty factory or a
    // name that is taken.
    static void Register(const std::string& typeName, Factory factory);
    template <typename T>
    static void Register(const std::string& typeName) {
        Register(typeName, [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }

    static bool IsRegistered(std::string_view typeName);
    // Registration functions run once per test and once per program; a name
    // already taken is left as it is.
    template <typename T>
    static void RegisterOnce(const std::string& typeName) {
        if (!IsRegistered(typeName)) Register<T>(typeName);
    }
    // A new, unattached component; std::invalid_argument for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view typeName);
    // The registered names, sorted.
    static std::vector<std::string> Names();
};

}  // namespace engine
