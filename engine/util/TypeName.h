#pragma once

#include <string>
#include <typeinfo>

namespace engine {

// The full demangled name, namespaces included ("kiln::MenuRoot").
std::string QualifiedTypeName(const std::type_info& type);

// A class's own name as messages show it: demangled, without its namespaces
// ("kiln::MenuRoot" gives "MenuRoot"; template arguments are kept whole).
std::string TypeName(const std::type_info& type);

// The name of the object's exact runtime class.
template <typename T>
std::string TypeNameOf(const T& object) {
    return TypeName(typeid(object));
}

}  // namespace engine
