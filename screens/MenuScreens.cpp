/*
 * Combines the screen sets of the separate menu areas behind one IMenuScreens, so a caller can ask
 * for a screen by exit name without knowing its area. The factory builds the combined object from
 * a context, and a separate function registers the types.
 */
#include "screens/MenuScreens.h"

#include <vector>

#include "screens/events/EventsMenuScreens.h"
#include "screens/events/EventsRegistration.h"
#include "screens/garage/GarageMenuScreens.h"
#include "screens/garage/GarageRegistration.h"
#include "screens/options/OptionsMenuScreens.h"
#include "screens/postrace/PostRaceMenuScreens.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/options/OptionsRegistration.h"
#include "screens/race/RaceMenuScreens.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln {

namespace {

// Each area builds its own screens; the first that knows an exit name answers.
class MenuScreens final : public IMenuScreens {
public:
    // The order here is the lookup order in Screen: if two areas knew the same exit name, the
    // earlier one would answer.
    explicit MenuScreens(const MenuScreenContext& context) {
        mAreas.push_back(MakeGarageMenuScreens(context));
        mAreas.push_back(MakeOptionsMenuScreens(context));
        mAreas.push_back(MakeRaceMenuScreens(context));
        mAreas.push_back(MakeEventsMenuScreens(context));
        mAreas.push_back(MakePostRaceMenuScreens(context));
    }

    // Gives null when no area knows the name. The search stops at the first hit, so later areas
    // are not asked.
    UIViewController* Screen(const std::string& exitName) override {
        for (const std::unique_ptr<IMenuScreens>& area : mAreas) {
            if (UIViewController* screen = area->Screen(exitName)) return screen;
        }
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<IMenuScreens>> mAreas;
};

}  // namespace

MenuScreenFactory MakeMenuScreenFactory() {
    // Nothing is built until the returned function is called, and each call makes an independent
    // set of areas.
    return [](const MenuScreenContext& context) -> std::unique_ptr<IMenuScreens> {
        return std::make_unique<MenuScreens>(context);
    };
}

void RegisterDeliveredMenuScreenTypes() {
    RegisterWidgetTypes();
    RegisterGarageTypes();
    RegisterOptionsTypes();
    RegisterDialogControllerTypes();
    RegisterRaceMenuScreenTypes();
    RegisterEventsTypes();
}

}  // namespace kiln
