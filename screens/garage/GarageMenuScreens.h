#pragma once

#include <memory>

#include "frontend/menu/MenuSession.h"

namespace kiln {

// The store and the garage behind the menu's "Store" and "Garage" exits; they
// share one purchase dialog and one set of services.
std::unique_ptr<IMenuScreens> MakeGarageMenuScreens(const MenuScreenContext& context);

}  // namespace kiln
