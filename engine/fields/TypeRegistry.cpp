/*
 * Maps type names to field tables in one process-wide map behind a reader-writer lock:
 * registration holds it exclusively, lookups share it, and creation runs after its lookup has
 * released it.
 */
#include "engine/fields/TypeRegistry.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace engine {

namespace {

struct Registry {
    std::shared_mutex Mutex;
    // Holds addresses, not copies, so a registered table must outlive later lookups. std::less<>
    // lets find take a string_view directly.
    std::map<std::string, const FieldTable*, std::less<>> Tables;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void TypeRegistry::Register(const FieldTable& table) {
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.Mutex);
    // emplace leaves an existing entry alone, so comparing addresses tells a repeat from a clash.
    auto [it, added] = registry.Tables.emplace(table.TypeName(), &table);
    if (!added && it->second != &table) {
        throw std::logic_error("TypeRegistry: the type name " + table.TypeName() + " is taken by another class");
    }
}

const FieldTable* TypeRegistry::Find(std::string_view typeName) {
    Registry& registry = TheRegistry();
    std::shared_lock lock(registry.Mutex);
    auto found = registry.Tables.find(typeName);
    return found == registry.Tables.end() ? nullptr : found->second;
}

std::unique_ptr<Reflected> TypeRegistry::Create(std::string_view typeName) {
    const FieldTable* table = Find(typeName);
    if (table == nullptr) {
        throw std::invalid_argument("TypeRegistry: no type is registered under the name " + std::string(typeName));
    }
    return table->Create();
}

}  // namespace engine
