/*
 * Keeps one process-wide map from type name to factory, with a mutex held for each lookup or
 * change. Register adds entries, and Create looks one up and runs it to make a new component. A
 * type has to be registered before Create is called with its name.
 */
#include "engine/scene/ComponentRegistry.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace engine {

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
};

Registry& TheRegistry() {
    // Built on first use, so it is ready even when a static initialiser registers a type.
    static Registry registry;
    return registry;
}

}  // namespace

void ComponentRegistry::Register(const std::string& typeName, Factory factory) {
    if (typeName.empty() || !factory) {
        throw std::invalid_argument("ComponentRegistry::Register: a type name and a factory are required");
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // emplace leaves an existing entry in place, so a duplicate throws and the first factory
    // stays.
    if (!registry.factories.emplace(typeName, std::move(factory)).second) {
        throw std::invalid_argument("ComponentRegistry::Register: '" + typeName + "' is already registered");
    }
}

bool ComponentRegistry::IsRegistered(std::string_view typeName) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.factories.find(typeName) != registry.factories.end();
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    Factory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.factories.find(typeName);
        if (found == registry.factories.end()) {
            throw std::invalid_argument("ComponentRegistry::Create: unknown component type '" + std::string(typeName) +
                                        "'");
        }
        // The factory is copied out so that it runs after the lock is released; the mutex is not
        // recursive, and a factory that used the registry would otherwise lock it twice.
        factory = found->second;
    }
    std::unique_ptr<Component> component = factory();
    if (!component) {
        throw std::logic_error("ComponentRegistry::Create: the factory of '" + std::string(typeName) +
                               "' made nothing");
    }
    return component;
}

std::vector<std::string> ComponentRegistry::Names() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.factories) {
        names.push_back(entry.first);
    }
    return names;
}

}  // namespace engine
