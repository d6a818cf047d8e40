/*
 * Shows a profile's medals as region blocks that hold tier cards, for the local player or for a
 * leaderboard row. The controller picks the profile, walks the campaign regions and works out the
 * locks, then feeds the view, which creates blocks on demand and forwards to them; each block
 * passes the data on to its region card. Order matters: the view's Setup sets the toggle that
 * SetupTier later reads, and SetupRegion must have made a block before its tiers can be filled.
 * The toggle callback is connected only between the end of the transition in and the start of the
 * transition out.
 */
#include "screens/events/PlayerMedals.h"

#include "core/log/Logger.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "engine/scene/Object.h"

namespace kiln {

// Hands over the tier cards only when the region card has none, so a list already set on the card
// is kept.
void MedalsRegionBlock::Awake() {
    RegionRatingWidget* region = _regionWidget.Get();
    if (region != nullptr && region->_tierRatingWidgets.empty()) region->_tierRatingWidgets = _tierCards;
}

void MedalsRegionBlock::Setup(const std::string& regionId, const std::string& regionImage, bool isLocked) {
    if (RegionRatingWidget* region = _regionWidget.Get()) region->Setup(regionId, regionImage, isLocked);
}

// Packs the loose arguments into the struct that the region card takes. Fields are assigned by
// name because the order of the arguments differs from that of the struct's use, and several
// neighbours share a type, which makes a swap easy to miss.
void MedalsRegionBlock::SetupTier(std::int32_t tierIndex, const std::vector<Medal>& medals,
                                  const std::vector<std::int32_t>& skillRatings, const std::vector<bool>& lockStates,
                                  std::int32_t completeableChallenges, std::int32_t challengeCurrencyValue,
                                  const std::string& localisedLockText, std::int32_t currentMedalCount,
                                  std::int32_t medalLockCount, bool isLocked, bool showSkillRating) {
    RegionRatingWidget* region = _regionWidget.Get();
    if (region == nullptr) return;
    TierCardSetup setup;
    setup.Medals = medals;
    setup.SkillRatings = skillRatings;
    setup.LockStates = lockStates;
    setup.LocalisedLockText = localisedLockText;
    setup.CurrentMedalCount = currentMedalCount;
    setup.MedalLockCount = medalLockCount;
    setup.ShowSkillRating = showSkillRating;
    setup.Locked = isLocked;
    setup.CompleteableChallenges = completeableChallenges;
    setup.ChallengeCurrencyValue = challengeCurrencyValue;
    region->SetupTier(tierIndex, setup);
}

void MedalsRegionBlock::ToggleSkillRating(bool show) {
    if (RegionRatingWidget* region = _regionWidget.Get()) region->ToggleSkillRating(show);
}

// Leaves out the toggle callback and the block list on purpose. The callback may capture the
// controller of the source view, and the block pointers refer to objects made for that view. A
// copy therefore starts with no blocks and makes its own through SetupRegion.
PlayerMedalsView::PlayerMedalsView(const PlayerMedalsView& other)
    : UIView(other),
      _skillRatingToggle(other._skillRatingToggle),
      _contentParent(other._contentParent),
      _contentPrefab(other._contentPrefab),
      _driverName(other._driverName),
      _driverLevel(other._driverLevel) {}

void PlayerMedalsView::Awake() {
    UIView::Awake();
    if (AnimatedToggle* toggle = _skillRatingToggle.Get()) {
        // The callback is tested at each toggle rather than once here, since the controller
        // attaches and clears it while the view is alive.
        toggle->OnToggled = [this](bool on) {
            if (OnSkillRatingToggled) OnSkillRatingToggled(on);
        };
    }
}

// Must run before SetupTier, which reads the toggle to decide whether new card content shows
// ratings or medals.
void PlayerMedalsView::Setup(const std::string& driverName, std::int32_t driverLevel, bool showSkillRating) {
    if (AnimatedToggle* toggle = _skillRatingToggle.Get()) toggle->SetInitialState(showSkillRating);
    if (LocalisedText* name = _driverName.Get()) name->SetLocalisedText(driverName);
    if (LocalisedText* level = _driverLevel.Get()) level->SetParameter(static_cast<float>(driverLevel), 0);
}

// Fills the block at regionIndex, making it first if it is the next one due. With two blocks
// present, index 0 or 1 reuses a block, 2 creates one, and 3 is logged and ignored. First-time
// calls must therefore come in index order from 0, without gaps.
void PlayerMedalsView::SetupRegion(std::int32_t regionIndex, const std::string& regionId,
                                   const std::string& regionHeaderImage, bool isLocked) {
    if (regionIndex < 0) return;
    // Blocks are made on first need, one past the last at a time.
    if (static_cast<std::size_t>(regionIndex) == mChildren.size() && _contentPrefab) {
        engine::GameObject* block = engine::Object::Instantiate(_contentPrefab.Get(), _contentParent.Get());
        AddManagedComponents(*block->transform());
        IRegionRatingBlock* widget = nullptr;
        // The interface is not itself a component type, so every component of the new object is
        // cast until one turns out to implement it. The first match wins.
        for (engine::Component* component : block->GetComponentsInChildren<engine::Component>(true)) {
            widget = dynamic_cast<IRegionRatingBlock*>(component);
            if (widget != nullptr) break;
        }
        if (widget == nullptr) {
            Logger::LogError("The region block template has no region rating widget.");
            // The instance is destroyed and nothing is added to the list, so the next call with
            // this index tries again from the template.
            engine::Object::Destroy(block);
            return;
        }
        mChildren.push_back(widget);
        // After the push, size minus one is the block's own index, which keeps the sibling order
        // equal to the region order.
        block->transform()->SetSiblingIndex(static_cast<int>(mChildren.size()) - 1);
    }
    if (static_cast<std::size_t>(regionIndex) >= mChildren.size()) {
        Logger::LogError("No region block for region index {0}.", {regionIndex});
        return;
    }
    mChildren[static_cast<std::size_t>(regionIndex)]->Setup(regionId, regionHeaderImage, isLocked);
}

void PlayerMedalsView::SetupTier(std::int32_t regionIndex, std::int32_t tierIndex, const std::vector<Medal>& medals,
                                 const std::vector<std::int32_t>& skillRatings, const std::vector<bool>& lockStates,
                                 const std::string& localisedLockText, std::int32_t currentMedalCount,
                                 std::int32_t medalLockCount, bool isLocked) {
    // A region without a block is skipped silently; SetupRegion has already logged the failure if
    // it was asked for one.
    if (regionIndex < 0 || static_cast<std::size_t>(regionIndex) >= mChildren.size()) return;
    const AnimatedToggle* toggle = _skillRatingToggle.Get();
    // The two zeros are the completable challenges and their currency value, so the cards on this
    // page show no challenge attention.
    mChildren[static_cast<std::size_t>(regionIndex)]->SetupTier(tierIndex, medals, skillRatings, lockStates, 0, 0,
                                                                 localisedLockText, currentMedalCount, medalLockCount,
                                                                 isLocked, toggle != nullptr && toggle->Toggled());
}

void PlayerMedalsView::ToggleSkillRating(bool showSkillRating, bool snapToggle) {
    // Pass snapToggle as false when the change came from the toggle itself, which is then already
    // in the right position. The blocks are updated either way.
    if (AnimatedToggle* toggle = _skillRatingToggle.Get(); toggle != nullptr && snapToggle) {
        toggle->SetInitialState(showSkillRating);
    }
    for (IRegionRatingBlock* block : mChildren) block->ToggleSkillRating(showSkillRating);
}

void PlayerMedalsController::DisplayLocalPlayer() {
    const EventScreenSources sources = Sources.Resolve(*this);
    PlayerMedalsView* view = View();
    if (view == nullptr || sources.Title == nullptr || sources.Player == nullptr) return;
    // A missing profile gives an empty name but does not stop the page, unlike missing title or
    // player data.
    const std::string name = sources.Profile != nullptr ? sources.Profile->DisplayName() : std::string();
    view->Setup(name, sources.Player->Level(), sources.Menu != nullptr && sources.Menu->ShowTrackSkillRating);
    const PlayerData& player = *sources.Player;
    // The lookup captures the player by reference, which is sound because AddReigons uses it only
    // during the call and does not store it.
    AddReigons(*sources.Title, player.CombinedMedalTally(), [&player](const std::string& tierId) {
        const auto found = player.TierResults().find(tierId);
        return found != player.TierResults().end() ? found->second.get() : nullptr;
    });
}

// Works like DisplayLocalPlayer with the row as the source of name, medals and tier results. The
// level is derived from the row's statistic value through the title data's points table.
void PlayerMedalsController::DisplayLeaderboardPlayer(const XPLeaderboardResult& result) {
    const EventScreenSources sources = Sources.Resolve(*this);
    PlayerMedalsView* view = View();
    if (view == nullptr || sources.Title == nullptr) return;
    view->Setup(result.DisplayNameSafe(), sources.Title->LevelForPoints(result.StatValue()),
                sources.Menu != nullptr && sources.Menu->ShowTrackSkillRating);
    AddReigons(*sources.Title, result.CombinedMedalTally(), [&result](const std::string& tierId) {
        const auto found = result.TierResults().find(tierId);
        // The returned pointer refers into the result's own map, so the result has to outlive the
        // call.
        return found != result.TierResults().end() ? &found->second : nullptr;
    });
}

// Only campaign regions are shown. For each known tier it compares the medal tally with the tier's
// requirement, and it asks tierResults for the card content, so the same walk serves both kinds of
// profile.
void PlayerMedalsController::AddReigons(const TitleData& titleData, const std::array<std::int32_t, 3>& medalTally,
                                        const TierResultLookup& tierResults) {
    PlayerMedalsView* view = View();
    if (view == nullptr) return;
    for (const auto& [regionId, region] : titleData.Regions()) {
        if (region->RaceType() != RaceType::Campaign) continue;
        const std::vector<std::string>& tiers = region->Tiers();
        for (std::size_t t = 0; t < tiers.size(); ++t) {
            const TitleData::Tier* tier = titleData.FindTier(tiers[t]);
            if (tier == nullptr) continue;
            // A tier with lock type None is never locked, and its current count stays 0. The test
            // also guards the tally, since None must not be used as an index into three entries.
            const bool lockable = tier->MedalLockType() != Medal::None;
            const std::int32_t current =
                lockable ? medalTally[static_cast<std::size_t>(static_cast<int>(tier->MedalLockType()))] : 0;
            // Reaching the requirement exactly unlocks: with 10 medals needed, 9 is locked and 10
            // is open.
            const bool locked = lockable && current < tier->MedalLockCount();
            // The region takes its lock from its first tier. This comes before the result check
            // below, so a region whose tiers have no results still gets its block.
            if (t == 0) view->SetupRegion(region->Index(), regionId, region->IconImagePath(), locked);
            // A tier without a result has nothing to show on its card.
            const PlayerData::TierResult* result = tierResults ? tierResults(tiers[t]) : nullptr;
            if (result == nullptr) continue;
            view->SetupTier(region->Index(), static_cast<std::int32_t>(t), result->Medals, result->SkillRatings,
                            result->LockStates, tier->LocalisedLockText(), current, tier->MedalLockCount(), locked);
        }
    }
}

void PlayerMedalsController::OnSkillRatingToggled(bool showSkillRating) {
    const EventScreenSources sources = Sources.Resolve(*this);
    // Saves only on a real change, so a toggle event that repeats the stored value does not write
    // the menu state again.
    if (sources.Menu != nullptr && sources.Menu->ShowTrackSkillRating != showSkillRating) {
        sources.Menu->ShowTrackSkillRating = showSkillRating;
        sources.SaveMenuState();
    }
    // The cards are updated even when there is no menu state to remember the choice in.
    if (PlayerMedalsView* view = View()) view->ToggleSkillRating(showSkillRating, false);
}

void PlayerMedalsController::OnBeforeTransitionIn() {
    if (LeaderboardResult != nullptr) {
        DisplayLeaderboardPlayer(*LeaderboardResult);
    } else {
        DisplayLocalPlayer();
    }
    // Localisation runs after the display step so that blocks made just now are already in place
    // when the hierarchy is walked.
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Localisation != nullptr && View() != nullptr) {
        sources.Localisation->LocaliseTransformHeirarchy(*View()->transform(), false);
    }
}

void PlayerMedalsController::OnTransitionInComplete() {
    // Attached only once the transition has ended, so toggling before that does not reach the
    // controller or the saved menu state.
    if (PlayerMedalsView* view = View()) view->OnSkillRatingToggled = [this](bool on) { OnSkillRatingToggled(on); };
}

void PlayerMedalsController::OnFocusRegained(const std::string&) {
    // The local player's data is read again in case it changed while the page was out of focus; a
    // leaderboard row is left as shown. Existing blocks are reused, because SetupRegion creates
    // one only for an index equal to the block count.
    if (LeaderboardResult == nullptr) DisplayLocalPlayer();
}

void PlayerMedalsController::OnBeforeTransitionOut() {
    // Drops the callback that captures this controller, so the view cannot call into it once the
    // page is leaving.
    if (PlayerMedalsView* view = View()) view->OnSkillRatingToggled = nullptr;
}

}  // namespace kiln
