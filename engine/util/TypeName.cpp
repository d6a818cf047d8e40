#include "engine/util/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string_view>

namespace engine {

std::string QualifiedTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    return name;
}

std::string TypeName(const std::type_info& type) {
    std::string name = QualifiedTypeName(type);
    // Only qualifiers in front of the class's own name go; those inside its
    // template arguments stay.
    const std::string_view head = std::string_view(name).substr(0, name.find('<'));
    const auto colons = head.rfind("::");
    return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

}  // namespace engine
