#include "screens/postrace/RewardSplash.h"

#include <algorithm>
#include <cctype>

#include "core/app/KilnApplication.h"
#include "core/resources/AddressableAssetResourceInterface.h"
#include "core/resources/ResourceManager.h"
#include "data/LocalisationData.h"
#include "data/TitleData.h"
#include "engine/rendering/Texture2D.h"
#include "engine/ui/Input.h"
#include "screens/garage/VisualCustomisationHelpers.h"
#include "ui/transitions/UITransitionController.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

KILN_FIELD_TABLE(VisualCustomisationRewardSplashView, UIAnimatedView, KILN_FIELD(_imageLoadingWidget))
KILN_FIELD_TABLE(VisualCustomisationRewardSplashController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))

std::string LocaliseOrId(const LocaliseFunction& localise, const std::string& stringId) {
    return localise ? localise(stringId) : stringId;
}

std::string LocaliseFor(const UIViewController& screen, const LocaliseFunction& localise, const std::string& stringId) {
    if (localise) return localise(stringId);
    if (KilnApplication* application = screen.Application()) {
        if (LocalisationData* localisation = application->GetSerializable<LocalisationData>()) {
            return localisation->GetLocalisedText(stringId, true);
        }
    }
    return stringId;
}

namespace {

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

std::string MedalStringId(Medal medal) {
    std::string name = MedalName(medal);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "MEDAL_" + name;
}

}  // namespace

std::string ReplaceTierTokens(std::string text, Medal medal, const std::string& medalName, const std::string& tierName) {
    ReplaceAll(text, "{medal}", MedalName(medal));
    ReplaceAll(text, "{medal_name}", medalName);
    ReplaceAll(text, "{tier_name}", tierName);
    return text;
}

// ---- Splashes ----

void LevelUpRewardSplashController::OnBeforeTransitionIn() {
    const std::int32_t perLevel = Data.Title != nullptr && Data.Title->Parameters() ? Data.Title->Parameters()->ECPerLevel : 0;
    if (LevelUpRewardSplashView* view = View()) view->Setup(Level, perLevel);
}

void TierUnlockRewardSplashController::OnBeforeTransitionIn() {
    TierUnlockRewardSplashView* view = View();
    if (view == nullptr || Data.Title == nullptr) return;
    const TitleData::Tier* tier = Data.Title->FindTier(TierId);
    const TitleData::Region* region = tier != nullptr ? Data.Title->FindRegion(tier->RegionId()) : nullptr;
    if (tier == nullptr || region == nullptr) return;  // the view stays as it was
    const Medal medal = tier->MedalLockType();
    const std::string text = ReplaceTierTokens(LocaliseFor(*this, Data.Localise, MedalUnlockStringId), medal,
                                               LocaliseFor(*this, Data.Localise, MedalStringId(medal)), tier->FullName());
    view->Setup(tier->FullName(), text, tier->MedalLockCount(), region->IconImagePath(),
                static_cast<std::int32_t>(tier->TierDifficulty()));
}

void VisualCustomisationRewardSplashController::OnBeforeTransitionIn() {
    VisualCustomisationRewardSplashView* view = View();
    if (view == nullptr || Data.Customisation == nullptr) return;
    const VehicleCustomisationData::ItemMetadata* item = Data.Customisation->FindItem(ItemId);
    if (item == nullptr) return;  // a whole car or an unknown id: nothing to fill
    std::string unlock;
    const TitleData::Tier* lockTier =
        Data.Title != nullptr && item->IsLockable() ? Data.Title->FindTier(item->LockTierId()) : nullptr;
    if (lockTier != nullptr) {
        unlock = ReplaceTierTokens(LocaliseFor(*this, Data.Localise, RewardUnlockStringId), item->LockMedalType(),
                                   LocaliseFor(*this, Data.Localise, MedalStringId(item->LockMedalType())),
                                   lockTier->FullName());
    }
    std::string exclusive;
    if (!item->VehicleId().empty()) {
        if (const VehicleCustomisationData::VehicleMetadata* vehicle = Data.Customisation->FindVehicle(item->VehicleId())) {
            exclusive = LocaliseFor(*this, Data.Localise, ItemExclusivityStringId);
            ReplaceAll(exclusive, "{item_name}", vehicle->Name);
        }
    }
    view->Setup(item->CategoryStringId, item->Name, unlock, exclusive, nullptr);
    if (!item->IconPath.empty() && Resources() != nullptr) {
        mLoadingPath = item->IconPath;
        engine::Component* host = Data.RoutineHost;
        if (host == nullptr) {
            KilnApplication* application = Application();
            if (application != nullptr && application->isActiveAndEnabled()) host = application;
        }
        if (host != nullptr) {
            host->StartRoutine(LoadIcon(item->IconPath));
        } else {
            view->StartManagedCoroutine("LoadIcon", LoadIcon(item->IconPath));
        }
    }
}

ResourceManager* VisualCustomisationRewardSplashController::Resources() const {
    if (Data.Resources != nullptr) return Data.Resources;
    KilnApplication* application = Application();
    return application != nullptr ? dynamic_cast<ResourceManager*>(application->Resources()) : nullptr;
}

engine::Routine VisualCustomisationRewardSplashController::LoadIcon(std::string path) {
    ResourceManager* resources = Resources();
    auto* loader = resources != nullptr ? resources->GetInterface<AddressableAssetResourceInterface>() : nullptr;
    if (loader == nullptr) co_return;
    std::weak_ptr<bool> alive = mAlive;
    co_await loader->Load<engine::Texture2D>(path);
    if (alive.expired()) co_return;
    // The player moved on while it loaded (or it was shown again for another
    // item): nothing keeps it.
    if (OrphanedOrTransitioningOut() || path != mLoadingPath) {
        resources->Unload(path);
        co_return;
    }
    engine::Texture2D* loaded = nullptr;
    if (!resources->TryGetResource(path, loaded) || loaded == nullptr) co_return;
    mLoadedAssetPath = path;
    if (VisualCustomisationRewardSplashView* view = View()) {
        view->OnImageLoadComplete(VisualCustomisationHelpers::UITexture(loaded));
    }
}

void VisualCustomisationRewardSplashController::OnTransitionOutComplete() {
    mLoadingPath.clear();
    if (!mLoadedAssetPath.empty()) {
        if (ResourceManager* resources = Resources()) resources->Unload(mLoadedAssetPath);
        mLoadedAssetPath.clear();
    }
    if (VisualCustomisationRewardSplashView* view = View()) view->Image.reset();
    ItemId.clear();
}

void VisualCustomisationRewardSplashView::Setup(const std::string& categoryStringId, const std::string& itemName,
                                                const std::string& unlockText,
                                                const std::string& exclusivityLocalisedText,
                                                std::shared_ptr<const engine::Texture> itemTexture) {
    CategoryStringId = categoryStringId;
    ItemName = itemName;
    UnlockText = unlockText;
    ExclusivityText = exclusivityLocalisedText;
    ExclusivityShown = !exclusivityLocalisedText.empty();
    Image = std::move(itemTexture);
    if (ImageLoadingWidget* widget = _imageLoadingWidget.Get()) widget->Setup(Image);
}

void VisualCustomisationRewardSplashView::OnImageLoadComplete(std::shared_ptr<const engine::Texture> texture) {
    Image = std::move(texture);
    if (ImageLoadingWidget* widget = _imageLoadingWidget.Get()) widget->SetLoadingFinished(Image);
}

// ---- The queue ----

void RewardSplashController::Add(UIViewController& splash) {
    Transition(UITransitionProperties::AddChild(_transitionController.Get(), &splash, nullptr));
}

void RewardSplashController::OnTransitionInComplete() {
    mLeaving = false;
    if (!TierId.empty() && _tierUnlockSplashController.Get() != nullptr) {
        _tierUnlockSplashController->TierId = TierId;
        TierId.clear();
        Add(*_tierUnlockSplashController);
        return;
    }
    if (Level > 0 && _levelUpSplashController.Get() != nullptr) {
        _levelUpSplashController->Level = Level;
        Level = 0;
        Add(*_levelUpSplashController);
        return;
    }
    AddNextListEntry();
}

bool RewardSplashController::AddNextListEntry() {
    auto take = [](std::vector<std::string>& list) {
        std::string first = list.front();
        list.erase(list.begin());
        return first;
    };
    auto event = [&](UIViewController* splash, std::vector<std::string>& list) {
        if (list.empty() || splash == nullptr) return false;
        if (auto* target = dynamic_cast<IEventRewardSplash*>(splash)) target->SetUniqueId(take(list));
        Add(*splash);
        return true;
    };
    if (event(_dailyRaceProCupRewardSplashController.Get(), DailyRaceProCupUniqueIds)) return true;
    if (event(_dailyRaceRewardSplashController.Get(), DailyRaceUniqueIds)) return true;
    if (!VisualCustomisationItemIds.empty() && _visualCustomisationRewardSplashController.Get() != nullptr) {
        _visualCustomisationRewardSplashController->ItemId = take(VisualCustomisationItemIds);
        Add(*_visualCustomisationRewardSplashController);
        return true;
    }
    return false;
}

void RewardSplashController::OnUpdate() {
    if (OrphanedOrTransitioningOut() || State() == ViewState::TransitioningIn) return;
    if (PendingTransition() || mLeaving) return;
    UIViewController* shown = nullptr;
    for (UIViewController* splash :
         {static_cast<UIViewController*>(_tierUnlockSplashController.Get()),
          static_cast<UIViewController*>(_levelUpSplashController.Get()), _dailyRaceRewardSplashController.Get(),
          _dailyRaceProCupRewardSplashController.Get(),
          static_cast<UIViewController*>(_visualCustomisationRewardSplashController.Get())}) {
        if (splash != nullptr && !splash->Orphaned()) {
            shown = splash;
            break;
        }
    }
    if (shown != nullptr) {
        if (!shown->HasFocus() || !engine::Input::anyKeyDown()) return;
        if (shown == _dailyRaceProCupRewardSplashController.Get() && ProCupSplashInteractable &&
            !ProCupSplashInteractable()) {
            return;
        }
        TransitionFrom(*shown);
        return;
    }
    if (!AddNextListEntry()) {
        mLeaving = true;
        Transition(BackTransition());
    }
}

void RewardSplashController::TransitionFrom(UIViewController& fromController) {
    if (Level > 0 && _levelUpSplashController.Get() != nullptr) {
        _levelUpSplashController->Level = Level;
        Level = 0;
        Transition(UITransitionProperties::ReplaceChild(_transitionController.Get(), &fromController,
                                                        _levelUpSplashController.Get(), nullptr));
        return;
    }
    Transition(UITransitionProperties::RemoveChild(_transitionController.Get(), &fromController));
}

void RewardSplashController::OnTransitionOutComplete() {
    VisualCustomisationItemIds.clear();
    DailyRaceUniqueIds.clear();
    DailyRaceProCupUniqueIds.clear();
    Level = 0;
    TierId.clear();
}

}  // namespace kiln
