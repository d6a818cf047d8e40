#pragma once

#include <memory>

#include "frontend/menu/MenuSession.h"

namespace kiln {

// The options screen behind the menu's "Options" exit (gameplay, account,
// information and ghost-sync tabs, with the dialogs they open) and the
// local player's profile behind "PlayerProfile", over the views authored
// under content/UI/Options and content/UI/Dialogs.
std::unique_ptr<IMenuScreens> MakeOptionsMenuScreens(const MenuScreenContext& context);

}  // namespace kiln
