/*
 * Shows queued rewards as splashes, one after another. The queue controller hands an entry to the
 * matching splash controller, takes it out of the queue and starts a transition; the splash then
 * fills its view in OnBeforeTransitionIn. Tier and level come first, then the id lists, which
 * OnUpdate works through once no splash is up. Each splash controller has a static SetupView that
 * turns title or customisation data into texts and numbers. The customisation splash also loads an
 * icon in a routine, which may finish after the splash has left and so checks that it is still
 * wanted.
 */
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
KILN_FIELD_TABLE(LevelUpRewardSplashView, UIAnimatedView, KILN_FIELD(_levelText), KILN_FIELD(_currencyText))
KILN_FIELD_TABLE(TierUnlockRewardSplashView, UIAnimatedView, KILN_FIELD(_tierNameText), KILN_FIELD(_medalsEarnedText),
                 KILN_FIELD(_difficultyWidget))
KILN_FIELD_TABLE(VisualCustomisationRewardSplashController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))

std::string LocaliseOrId(const LocaliseFunction& localise, const std::string& stringId) {
    // An empty std::function tests false here; calling it would throw.
    return localise ? localise(stringId) : stringId;
}

// Tries the given function, then the localisation data of the screen's application, and falls back
// to the id, so a missing source shows the id instead of failing.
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

// The search resumes after the inserted value, so a value that contains its own token is not
// expanded again and the loop ends. Putting Gold in at position 0 continues from position 4. The
// token must not be empty, as the literals passed here are not.
void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// Gold becomes MEDAL_GOLD and None becomes MEDAL_NONE. The lambda takes an unsigned char because
// toupper is undefined for negative char values other than EOF.
std::string MedalStringId(Medal medal) {
    std::string name = MedalName(medal);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "MEDAL_" + name;
}

}  // namespace

// {medal} gets the fixed name from MedalName, while {medal_name} gets the text the caller looked
// up. The closing brace keeps {medal} from matching the start of {medal_name}. The replacements
// run in turn, so a token inside an inserted medal name would be replaced by a later step.
std::string ReplaceTierTokens(std::string text, Medal medal, const std::string& medalName, const std::string& tierName) {
    ReplaceAll(text, "{medal}", MedalName(medal));
    ReplaceAll(text, "{medal_name}", medalName);
    ReplaceAll(text, "{tier_name}", tierName);
    return text;
}

// ---- Splashes ----

void LevelUpRewardSplashView::Setup(std::int32_t level, std::int32_t currencyValue) {
    // The fields keep the values even when the text widgets are not set.
    LevelText = level;
    CurrencyText = currencyValue;
    if (LocalisedText* text = _levelText.Get()) text->SetParameter(static_cast<float>(level), 0);
    if (LocalisedText* text = _currencyText.Get()) text->SetParameter(static_cast<float>(currencyValue), 0);
}

// The values are stored first, then pushed to whichever widgets are set. The region icon is only
// stored, with no widget to receive it here.
void TierUnlockRewardSplashView::Setup(const std::string& fullName, const std::string& medalUnlockText,
                                       std::int32_t medalLockCount, const std::string& regionIcon,
                                       std::int32_t tierDifficulty) {
    TierName = fullName;
    MedalsText = medalUnlockText;
    MedalLockCount = medalLockCount;
    RegionIcon = regionIcon;
    Difficulty = tierDifficulty;
    if (LocalisedText* text = _tierNameText.Get()) text->SetLocalisedText(fullName);
    if (TierDifficultyWidget* widget = _difficultyWidget.Get()) widget->Setup(tierDifficulty);
    if (LocalisedText* text = _medalsEarnedText.Get()) {
        text->SetParameter(static_cast<float>(medalLockCount), 0);
        text->SetLocalisedText(medalUnlockText);
    }
}

void LevelUpRewardSplashController::SetupView(LevelUpRewardSplashView& view, const RewardSplashData& data,
                                              std::int32_t level) {
    // The amount is per level and is not multiplied: level 7 with 100 per level shows 100. Without
    // title data or parameters it shows 0.
    const std::int32_t perLevel = data.Title != nullptr && data.Title->Parameters() ? data.Title->Parameters()->ECPerLevel : 0;
    view.Setup(level, perLevel);
}

void LevelUpRewardSplashController::OnBeforeTransitionIn() {
    LevelUpRewardSplashView* view = View();
    if (view == nullptr) return;
    // Sets the number parameters first, so the texts set in the loop below find them in place.
    SetupView(*view, Data, Level);
    // The authored texts show their ids' texts with the values just set.
    for (LocalisedText* text : {view->_levelText.Get(), view->_currencyText.Get()}) {
        // A text without a string id is left alone, as there is nothing to look up.
        if (text != nullptr && !text->StringId().empty()) {
            text->SetLocalisedText(LocaliseFor(*this, Data.Localise, text->StringId()));
        }
    }
}

// Uses the function passed in and does not read data.Localise, so the caller decides how ids
// become texts.
void TierUnlockRewardSplashController::SetupView(TierUnlockRewardSplashView& view, const RewardSplashData& data,
                                                 const std::string& tierId, const LocaliseFunction& localise) {
    if (data.Title == nullptr) return;
    const TitleData::Tier* tier = data.Title->FindTier(tierId);
    const TitleData::Region* region = tier != nullptr ? data.Title->FindRegion(tier->RegionId()) : nullptr;
    if (tier == nullptr || region == nullptr) return;  // the view stays as it was
    const Medal medal = tier->MedalLockType();
    // For a tier locked by gold medals, {medal} becomes Gold and {medal_name} becomes the text of
    // MEDAL_GOLD.
    const std::string text = ReplaceTierTokens(LocaliseOrId(localise, MedalUnlockStringId), medal,
                                               LocaliseOrId(localise, MedalStringId(medal)), tier->FullName());
    view.Setup(tier->FullName(), text, tier->MedalLockCount(), region->IconImagePath(),
               static_cast<std::int32_t>(tier->TierDifficulty()));
}

void TierUnlockRewardSplashController::OnBeforeTransitionIn() {
    TierUnlockRewardSplashView* view = View();
    if (view == nullptr) return;
    // The lambda goes through LocaliseFor, so an unset Data.Localise still reaches the
    // application's texts. The queue sets TierId before it starts the transition.
    SetupView(*view, Data, TierId, [this](const std::string& id) { return LocaliseFor(*this, Data.Localise, id); });
}

// Builds both optional texts before touching the view, so a false result means that nothing was
// changed.
bool VisualCustomisationRewardSplashController::SetupView(VisualCustomisationRewardSplashView& view,
                                                          const RewardSplashData& data, const std::string& itemId,
                                                          const LocaliseFunction& localise) {
    if (data.Customisation == nullptr) return false;
    const VehicleCustomisationData::ItemMetadata* item = data.Customisation->FindItem(itemId);
    if (item == nullptr) return false;  // a whole car or an unknown id: nothing to fill
    std::string unlock;
    // The unlock text stays empty without title data, for an item that is not lockable, or when
    // its lock tier is not found.
    const TitleData::Tier* lockTier =
        data.Title != nullptr && item->IsLockable() ? data.Title->FindTier(item->LockTierId()) : nullptr;
    if (lockTier != nullptr) {
        unlock = ReplaceTierTokens(LocaliseOrId(localise, RewardUnlockStringId), item->LockMedalType(),
                                   LocaliseOrId(localise, MedalStringId(item->LockMedalType())), lockTier->FullName());
    }
    // Stays empty unless the item names a vehicle that can be found; the view takes an empty text
    // to mean that the exclusivity note is hidden.
    std::string exclusive;
    if (!item->VehicleId().empty()) {
        if (const VehicleCustomisationData::VehicleMetadata* vehicle = data.Customisation->FindVehicle(item->VehicleId())) {
            exclusive = LocaliseOrId(localise, ItemExclusivityStringId);
            ReplaceAll(exclusive, "{item_name}", vehicle->Name);
        }
    }
    // The null texture drops the image of an earlier item; LoadIcon supplies the new one later.
    view.Setup(item->CategoryStringId, item->Name, unlock, exclusive, nullptr);
    return true;
}

void VisualCustomisationRewardSplashController::OnBeforeTransitionIn() {
    VisualCustomisationRewardSplashView* view = View();
    if (view == nullptr) return;
    if (!SetupView(*view, Data, ItemId, [this](const std::string& id) { return LocaliseFor(*this, Data.Localise, id); })) {
        return;
    }
    // SetupView returned true, so Data.Customisation is set and this same lookup has already found
    // the item; neither needs a second null check.
    const VehicleCustomisationData::ItemMetadata* item = Data.Customisation->FindItem(ItemId);
    if (!item->IconPath.empty() && Resources() != nullptr) {
        // Set before the routine starts, because LoadIcon compares its own path with this one to
        // tell whether its icon is still wanted.
        mLoadingPath = item->IconPath;
        engine::Component* host = Data.RoutineHost;
        // An explicit host wins, then an active application. The view is the last choice because a
        // load run there depends on the splash's own view.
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

// The cast gives null when the application's resources are of another type, and callers then do
// without an icon.
ResourceManager* VisualCustomisationRewardSplashController::Resources() const {
    if (Data.Resources != nullptr) return Data.Resources;
    KilnApplication* application = Application();
    return application != nullptr ? dynamic_cast<ResourceManager*>(application->Resources()) : nullptr;
}

// The path is taken by value so that the coroutine keeps its own copy while suspended; a reference
// could dangle once the caller returns.
engine::Routine VisualCustomisationRewardSplashController::LoadIcon(std::string path) {
    ResourceManager* resources = Resources();
    auto* loader = resources != nullptr ? resources->GetInterface<AddressableAssetResourceInterface>() : nullptr;
    if (loader == nullptr) co_return;
    // The controller may be destroyed during the wait. This weak pointer lives in the coroutine,
    // so it can be tested afterwards without touching the controller; no member may be used
    // between the wait and that test.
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
    // A load that gave no texture ends here, with no path recorded and so nothing to unload later.
    if (!resources->TryGetResource(path, loaded) || loaded == nullptr) co_return;
    // Recorded before the view is looked up, so the icon is unloaded on the way out even if there
    // is no view to show it.
    mLoadedAssetPath = path;
    if (VisualCustomisationRewardSplashView* view = View()) {
        view->OnImageLoadComplete(VisualCustomisationHelpers::UITexture(loaded));
    }
}

// Clearing mLoadingPath makes a load still under way fail its path check and unload its own icon.
// An icon already held is unloaded here, and its path is cleared so that a repeated call does not
// unload it twice.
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
    // Passes the member, since the parameter was moved from on the line above and is now empty.
    if (ImageLoadingWidget* widget = _imageLoadingWidget.Get()) widget->Setup(Image);
}

// Second half of Setup: it replaces the null image given there and tells the widget that the wait
// is over.
void VisualCustomisationRewardSplashView::OnImageLoadComplete(std::shared_ptr<const engine::Texture> texture) {
    Image = std::move(texture);
    if (ImageLoadingWidget* widget = _imageLoadingWidget.Get()) widget->SetLoadingFinished(Image);
}

// ---- The queue ----

void RewardSplashController::Record(const UIViewController& splash, const std::string& id) {
    // A splash named X with id 7 is logged as "X 7". Callers record before they clear the queue
    // entry, as the id is often a reference to it.
    mShown.push_back(splash.name() + " " + id);
}

void RewardSplashController::Add(UIViewController& splash) {
    Transition(UITransitionProperties::AddChild(_transitionController.Get(), &splash, nullptr));
}

// Starts at most one splash. With a tier, level 5 and one item queued, the tier is added here, a
// key press swaps it for the level, the next one removes that, and OnUpdate then adds the item.
void RewardSplashController::OnTransitionInComplete() {
    mLeaving = false;
    mShown.clear();
    // An entry whose splash controller is not set is passed over here and stays queued until
    // OnTransitionOutComplete clears it.
    if (!TierId.empty() && _tierUnlockSplashController.Get() != nullptr) {
        _tierUnlockSplashController->TierId = TierId;
        Record(*_tierUnlockSplashController, TierId);
        // Cleared once the splash has its own copy, so the tier is not announced again.
        TierId.clear();
        Add(*_tierUnlockSplashController);
        return;
    }
    if (Level > 0 && _levelUpSplashController.Get() != nullptr) {
        _levelUpSplashController->Level = Level;
        Record(*_levelUpSplashController, std::to_string(Level));
        Level = 0;
        Add(*_levelUpSplashController);
        return;
    }
    AddNextListEntry();
}

// Starts the next entry and returns true, or returns false when no list has an entry that can be
// shown. The order of the checks has to match Announcements.
bool RewardSplashController::AddNextListEntry() {
    // Copies the first id out before erasing it. The list must not be empty, which both uses check
    // beforehand.
    auto take = [](std::vector<std::string>& list) {
        std::string first = list.front();
        list.erase(list.begin());
        return first;
    };
    auto event = [&](UIViewController* splash, std::vector<std::string>& list) {
        // Tested before an id is taken, so a list without a splash controller keeps its entries.
        if (list.empty() || splash == nullptr) return false;
        const std::string id = take(list);
        // A splash that does not implement the interface is still shown, but without being given
        // the id.
        if (auto* target = dynamic_cast<IEventRewardSplash*>(splash)) target->SetUniqueId(id);
        Record(*splash, id);
        Add(*splash);
        return true;
    };
    if (event(_dailyRaceProCupRewardSplashController.Get(), DailyRaceProCupUniqueIds)) return true;
    if (event(_dailyRaceRewardSplashController.Get(), DailyRaceUniqueIds)) return true;
    if (!VisualCustomisationItemIds.empty() && _visualCustomisationRewardSplashController.Get() != nullptr) {
        // The id must be in place before Add, since the splash reads it in OnBeforeTransitionIn.
        _visualCustomisationRewardSplashController->ItemId = take(VisualCustomisationItemIds);
        Record(*_visualCustomisationRewardSplashController, _visualCustomisationRewardSplashController->ItemId);
        Add(*_visualCustomisationRewardSplashController);
        return true;
    }
    return false;
}

void RewardSplashController::OnUpdate() {
    // Input and queue wait while this screen is itself moving in or out.
    if (OrphanedOrTransitioningOut() || State() == ViewState::TransitioningIn) return;
    // A pending transition has to finish first, or the same splash could be dismissed twice.
    // mLeaving keeps the request to go back from being sent again on later frames.
    if (PendingTransition() || mLeaving) return;
    UIViewController* shown = nullptr;
    // A splash that is not orphaned still has a parent and counts as the one on screen. The casts
    // give the braced list a single pointer type, which the loop needs to deduce it.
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
        // The splash stays up until it has focus and a key goes down in this frame.
        if (!shown->HasFocus() || !engine::Input::anyKeyDown()) return;
        // The extra condition applies to this splash alone; an unset function does not hold it
        // back.
        if (shown == _dailyRaceProCupRewardSplashController.Get() && ProCupSplashInteractable &&
            !ProCupSplashInteractable()) {
            return;
        }
        TransitionFrom(*shown);
        return;
    }
    // Nothing is on screen: show the next list entry, or go back once none can be shown.
    if (!AddNextListEntry()) {
        mLeaving = true;
        Transition(BackTransition());
    }
}

// Lists the queue without consuming it. It goes by the entries alone and does not check whether
// their splash controllers are set. A change to the show order has to be made here too.
std::vector<RewardSplashController::Announcement> RewardSplashController::Announcements() const {
    std::vector<Announcement> out;
    if (!TierId.empty()) out.push_back({SplashKind::TierUnlock, TierId});
    if (Level > 0) out.push_back({SplashKind::LevelUp, std::to_string(Level)});
    for (const std::string& id : DailyRaceProCupUniqueIds) out.push_back({SplashKind::ProCup, id});
    for (const std::string& id : DailyRaceUniqueIds) out.push_back({SplashKind::Daily, id});
    for (const std::string& id : VisualCustomisationItemIds) out.push_back({SplashKind::VisualCustomisation, id});
    return out;
}

void RewardSplashController::TransitionFrom(UIViewController& fromController) {
    // A waiting level replaces the current splash directly, which is how it follows the tier.
    // Level is zeroed before the transition, so leaving the level splash later takes the removal
    // below.
    if (Level > 0 && _levelUpSplashController.Get() != nullptr) {
        _levelUpSplashController->Level = Level;
        Record(*_levelUpSplashController, std::to_string(Level));
        Level = 0;
        Transition(UITransitionProperties::ReplaceChild(_transitionController.Get(), &fromController,
                                                        _levelUpSplashController.Get(), nullptr));
        return;
    }
    // Only removes the splash; once that transition is done, OnUpdate finds none on screen and
    // picks the next entry.
    Transition(UITransitionProperties::RemoveChild(_transitionController.Get(), &fromController));
}

void RewardSplashController::OnTransitionOutComplete() {
    // Drops whatever was not shown, so that the next opening starts from what its caller queues.
    // The log of shown splashes is kept until the queue comes in again.
    VisualCustomisationItemIds.clear();
    DailyRaceUniqueIds.clear();
    DailyRaceProCupUniqueIds.clear();
    Level = 0;
    TierId.clear();
}

}  // namespace kiln
