#pragma once

#include "engine/fields/FieldTable.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Classes that can be made from a type name held in data (scene and template
// files, inventory entry classes). Registration is explicit, by the module
// that owns the classes, so nothing depends on static initialisation order.
// Safe from any thread.
class TypeRegistry {
public:
    // Registering the same class again does nothing; another class under a
    // name already taken throws std::logic_error.
    template <typename T>
    static void Register() {
        Register(T::StaticFieldTable());
    }
    static void Register(const FieldTable& table);

    // The table registered under that name, or null.
    static const FieldTable* Find(std::string_view typeName);

    // A new instance of the class registered under that name:
    // std::invalid_argument when none is, std::logic_error when it is abstract.
    static std::unique_ptr<Reflected> Create(std::string_view typeName);

    // As above, and std::invalid_argument unless the class is T or derives from it.
    template <typename T>
    static std::unique_ptr<T> Create(std::string_view typeName) {
        std::unique_ptr<Reflected> object = Create(typeName);
        T* typed = dynamic_cast<T*>(object.get());
        if (typed == nullptr) {
            throw std::invalid_argument("type " + std::string(typeName) + " is not a " + T::StaticFieldTable().TypeName());
        }
        object.release();
        return std::unique_ptr<T>(typed);
    }
};

}  // namespace engine
