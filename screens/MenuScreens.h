#pragma once

#include "frontend/menu/MenuSession.h"
#include "frontend/menu/MenuViews.h"

namespace kiln {

// The screens of every area behind the menu's exits, over the views authored
// under content/UI; needs the current asset system and the registered types
// (RegisterDeliveredMenuScreenTypes).
MenuScreenFactory MakeMenuScreenFactory();

// Registers every type the menu's delivered screens load by name. Safe to call again.
void RegisterDeliveredMenuScreenTypes();

}  // namespace kiln
