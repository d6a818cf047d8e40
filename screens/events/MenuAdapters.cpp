/*
 * Puts the event widgets behind the landing screen's existing button slots. AdoptEventModeButtons
 * creates a widget under each old button's object, adds an adapter there and points the view's
 * slot at it. From then on the landing screen's Setup calls pass through the adapter to the
 * widget, while Button still returns the control that was pressed before.
 */
#include "screens/events/MenuAdapters.h"

#include "engine/assets/AssetSystem.h"
#include "engine/scene/GameObject.h"

namespace kiln {

void MenuLeagueModeButton::Setup(const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals,
                                 std::int32_t challengeCount, std::int32_t challengeReward) {
    if (LeagueModeButtonWidget* widget = _widget.Get()) widget->Setup(medalTally, maxMedals, challengeCount, challengeReward);
}

engine::Button* MenuLeagueModeButton::Button() const {
    // The adopted button comes first, so existing listeners stay valid; the widget's own is the
    // fallback.
    if (_button) return _button.Get();
    const LeagueModeButtonWidget* widget = _widget.Get();
    return widget != nullptr ? widget->Button.Get() : nullptr;
}

void MenuDailyRaceModeButton::Setup(const DailyEventButtonSetup& setup) {
    if (DailyRaceModeButtonWidget* widget = _widget.Get()) {
        // Sources turns the region and background paths into sprites here, so it must be assigned
        // before the first Setup.
        widget->Setup(setup.EndDate, setup.ChallengeReward, setup.SkillRating, setup.Rank, Sources.Sprite(setup.RegionIcon),
                      Sources.Sprite(setup.BackgroundImage), setup.TrackName, setup.TierDifficulty,
                      setup.PrizeClaimable);
    }
}

void MenuDailyRaceModeButton::SetupLocked(bool claimable) {
    if (DailyRaceModeButtonWidget* widget = _widget.Get()) widget->SetupLocked(claimable);
}

// Acts on the object the adapter sits on, which is the original button's, and not on the widget
// created beneath it.
void MenuDailyRaceModeButton::SetActive(bool active) { gameObject()->SetActive(active); }

bool MenuDailyRaceModeButton::ActiveInHierarchy() const { return gameObject()->activeInHierarchy(); }

std::string MenuDailyRaceModeButton::ObjectName() const { return gameObject()->name(); }

engine::Button* MenuDailyRaceModeButton::Button() const {
    if (_button) return _button.Get();
    const DailyRaceModeButtonWidget* widget = _widget.Get();
    return widget != nullptr ? widget->Button.Get() : nullptr;
}

namespace {

template <typename TWidget>
TWidget* InstantiateWidget(const std::string& address, engine::GameObject& owner) {
    if (!engine::AssetSystem::HasCurrent()) return nullptr;
    engine::AssetHandle<engine::GameObject> handle = engine::AssetSystem::Current().InstantiateAsync(address, owner.transform());
    // Blocks until the asset is loaded, so the caller can wire the widget at once.
    handle.WaitForCompletion();
    engine::GameObject* object = handle.Result();
    return object != nullptr ? object->GetComponentInChildren<TWidget>(true) : nullptr;
}

}  // namespace

bool AdoptEventModeButtons(GameModeSelectView& view, const EventScreenSources& sources) {
    // Turns false if any slot fails, yet the others are still replaced. If only the daily race
    // fails, the league and Pro Cup slots hold adapters and the result is false.
    bool adopted = true;
    if (ILeagueModeButtonWidget* seam = view.CampaignWidget()) {
        // Read before the slot changes, because afterwards the view no longer refers to the old
        // component.
        engine::Button* pressed = seam->Button();
        engine::GameObject* owner = view._campaignButtonWidget->gameObject();
        if (auto* widget = InstantiateWidget<LeagueModeButtonWidget>("UI/Events/LeagueModeButton", *owner)) {
            auto* adapter = owner->AddComponent<MenuLeagueModeButton>();
            adapter->_widget = widget;
            adapter->_button = pressed;
            view._campaignButtonWidget = adapter;
        } else {
            adopted = false;
        }
    } else {
        adopted = false;
    }
    for (engine::Ref<engine::Component>* slot : {&view._dailyRaceModeButtonWidget, &view._proCupButtonWidget}) {
        // The slot holds a plain component, so the cast finds the interface; an empty slot or
        // another type gives null and is skipped.
        auto* seam = dynamic_cast<IDailyRaceModeButtonWidget*>(slot->Get());
        if (seam == nullptr) {
            adopted = false;
            continue;
        }
        engine::Button* pressed = seam->Button();
        engine::GameObject* owner = (*slot)->gameObject();
        auto* widget = InstantiateWidget<DailyRaceModeButtonWidget>("UI/Events/DailyRaceModeButton", *owner);
        if (widget == nullptr) {
            adopted = false;
            continue;
        }
        auto* adapter = owner->AddComponent<MenuDailyRaceModeButton>();
        adapter->_widget = widget;
        adapter->_button = pressed;
        // Needed by this adapter alone, as the league button shows no pictures looked up by path.
        adapter->Sources = sources;
        *slot = adapter;
    }
    return adopted;
}

}  // namespace kiln
