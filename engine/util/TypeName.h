#pragma once

#include <string>
#include <typeinfo>

namespace engine {

// The readable C++ name of a runtime type, as messages name it.
std::string TypeName(const std::type_info& type);

}  // namespace engine
