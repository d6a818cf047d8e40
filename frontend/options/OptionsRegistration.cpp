/*
 * Fills the engine's registries with what the options screens are built from: components under the
 * string names that view templates use, and the controller types that drive them. Components go
 * through a helper that skips a name already taken, while controllers are handed straight to the
 * type registry on every call. The sync screens' types and the rendering components come from
 * their own registration functions, called from here. It has to run before a template or asset
 * that names these types is loaded.
 */
#include "frontend/options/OptionsRegistration.h"

#include "engine/fields/TypeRegistry.h"
#include "engine/rendering/RenderingComponents.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "frontend/SyncScreens.h"
#include "frontend/options/CalloutOverlay.h"
#include "frontend/options/GameplayOptions.h"
#include "frontend/options/InfoTab.h"
#include "frontend/options/LanguageDialog.h"
#include "frontend/options/OptionsScreen.h"
#include "frontend/options/VideoDialog.h"
#include "race/ui/ControlSchemeDesigner.h"
#include "race/ui/GhostOptionsDialog.h"
#include "ui/widgets/OptionsWidget.h"

namespace kiln {

namespace {

template <typename T>
void RegisterComponent(const char* typeName) {
    // The first registration of a name stands. General names such as Slider may already have been
    // registered elsewhere, and the check also lets a repeated call pass over the components.
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

void RegisterOptionsTypes() {
    RegisterSyncScreenTypes();
    RegisterComponent<CalloutOverlay>("CalloutOverlay");
    RegisterComponent<GameplayOptionsView>("GameplayOptionsView");
    RegisterComponent<OptionsWidget>("OptionsWidget");
    RegisterComponent<OptionsTabView>("OptionsTabView");
    RegisterComponent<OptionsSyncBadge>("OptionsSyncBadge");
    RegisterComponent<engine::Slider>("Slider");
    RegisterComponent<LanguageDialogView>("LanguageDialogView");
    RegisterComponent<LanguageButtonWidget>("LanguageButtonWidget");
    RegisterComponent<InfoOptionsView>("InfoOptionsView");
    // The video view is made of a video player and the picture it shows.
    engine::RegisterRenderingComponents();
    RegisterComponent<engine::RawImage>("RawImage");
    RegisterComponent<VideoView>("VideoView");
    RegisterComponent<GhostOptionsDialogView>("GhostOptionsDialogView");
    RegisterComponent<ControlSchemeDesignerView>("ControlSchemeDesignerView");
    engine::TypeRegistry::Register<CalloutOverlayController>();
    engine::TypeRegistry::Register<GameplayOptionsController>();
    engine::TypeRegistry::Register<OptionsController>();
    engine::TypeRegistry::Register<LanguageDialogController>();
    engine::TypeRegistry::Register<InfoTabController>();
    engine::TypeRegistry::Register<VideoDialogController>();
    engine::TypeRegistry::Register<GhostOptionsDialogController>();
    engine::TypeRegistry::Register<ControlSchemeDesignerController>();
}

}  // namespace kiln
