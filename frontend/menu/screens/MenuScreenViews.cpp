/*
 * Builds the race-selection views as trees of game objects, without template assets. A builder
 * makes a full-screen root, puts named buttons on a shared grid, adds the view component to the
 * root and then points the view's fields at the children. Node, ViewRoot, MakeButton and MakeView
 * do the repeated steps, and a slot number passed to MakeButton is what places a button.
 * ModeButtonWidget stands in for the richer mode widgets and just records what it was told to
 * show.
 */
#include "frontend/menu/screens/MenuScreenViews.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"

namespace kiln {

namespace {

// The new object is parented with false as the second argument, so its local placement is kept
// rather than its place in the world. The parent then holds it in the hierarchy, and the plain
// pointer is for wiring it up.
engine::GameObject* Node(engine::Transform& parent, const std::string& name) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    object->transform()->SetParent(&parent, false);
    return object;
}

// A full-screen view root.
engine::GameObject* ViewRoot(engine::Transform& parent, const std::string& name) {
    engine::GameObject* object = Node(parent, name);
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    // Anchors on opposite corners with no extra size make the rectangle follow its parent's size.
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
    return object;
}

// Buttons sit on a grid around the centre, one cell each, so that no two overlap.
template <typename TButton = engine::Button>
TButton* MakeButton(engine::Transform& parent, const std::string& name, std::int32_t slot) {
    engine::GameObject* object = Node(parent, name);
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    rect->SetSizeDelta({100.0f, 50.0f});
    // Six slots make a row. Slot 8 gives column 2 and row 1, so the position is -300 + 240 = -60
    // across and 400 - 70 = 330 up. A cell is 120 by 70 and a button 100 by 50, which leaves a gap
    // of 20 both ways.
    const float column = static_cast<float>(slot % 6);
    const float row = static_cast<float>(slot / 6);
    rect->SetAnchoredPosition({-300.0f + column * 120.0f, 400.0f - row * 70.0f});
    object->AddComponent<engine::Image>();
    return object->AddComponent<TButton>();
}

// Called after the children exist, so the builders assign the view's fields from finished buttons.
template <typename TView>
TView* MakeView(engine::GameObject* root, const std::string& viewId) {
    auto* view = root->AddComponent<TView>();
    view->SetUniqueId(viewId);
    return view;
}

}  // namespace

// ---- ModeButtonWidget ----

void ModeButtonWidget::Setup(const std::array<std::int32_t, 3>&, std::int32_t, std::int32_t, std::int32_t) {}

// Showing an event also unlocks the widget, whereas SetupLocked leaves the last shown setup in
// place. The overload for the league's medal tally changes neither.
void ModeButtonWidget::Setup(const DailyEventButtonSetup& setup) {
    mShown = setup;
    mLocked = false;
}

void ModeButtonWidget::SetupLocked(bool) { mLocked = true; }

void ModeButtonWidget::SetActive(bool active) { gameObject()->SetActive(active); }

bool ModeButtonWidget::ActiveInHierarchy() const { return gameObject()->activeInHierarchy(); }

std::string ModeButtonWidget::ObjectName() const { return gameObject()->name(); }

// ---- Builders ----

GameModeSelectView* BuildGameModeSelectView(engine::Transform& parent, const std::string& viewId) {
    engine::GameObject* root = ViewRoot(parent, viewId);
    std::int32_t slot = 0;
    // Puts the widget on the button's own object, so switching the widget off with SetActive also
    // hides the button. The slot counter is captured by reference: the modes take slots 0 to 2,
    // garage and store 3 and 4.
    auto mode = [&](const char* name) {
        engine::Button* button = MakeButton(*root->transform(), name, slot++);
        auto* widget = button->gameObject()->AddComponent<ModeButtonWidget>();
        widget->_button = button;
        return widget;
    };
    ModeButtonWidget* campaign = mode("CampaignButton");
    ModeButtonWidget* daily = mode("DailyRaceButton");
    ModeButtonWidget* proCup = mode("ProCupButton");
    auto* view = MakeView<GameModeSelectView>(root, viewId);
    view->_campaignButtonWidget = campaign;
    view->_dailyRaceModeButtonWidget = daily;
    view->_proCupButtonWidget = proCup;
    view->CarCustomisationButton = MakeButton<PlayablesButton>(*root->transform(), "GarageButton", slot++);
    view->StoreButton = MakeButton<PlayablesButton>(*root->transform(), "StoreButton", slot++);
    return view;
}

// The cards get no position of their own, so the slot counter runs on across them to keep their
// buttons apart. With 3 cards of 4 tiers, Region1Tier2 gets slot 6 and the standings button slot
// 12, the start of the third row.
RegionSelectGridView* BuildRegionSelectGridView(engine::Transform& parent, const std::string& viewId,
                                                std::int32_t regionCards, std::int32_t tierCards) {
    engine::GameObject* root = ViewRoot(parent, viewId);
    std::int32_t slot = 0;
    std::vector<engine::Ref<RegionRatingWidget>> cards;
    for (std::int32_t region = 0; region < regionCards; ++region) {
        engine::GameObject* cardObject = Node(*root->transform(), "Region" + std::to_string(region));
        auto* card = cardObject->AddComponent<RegionRatingWidget>();
        for (std::int32_t tier = 0; tier < tierCards; ++tier) {
            card->_buttons.emplace_back(MakeButton<PlayablesButton>(
                *cardObject->transform(), "Region" + std::to_string(region) + "Tier" + std::to_string(tier), slot++));
            // An empty reference keeps this list as long as _buttons, so one tier index fits both.
            card->_tierRatingWidgets.emplace_back();
        }
        cards.emplace_back(card);
    }
    engine::Button* standings = MakeButton(*root->transform(), "LeagueStandingsButton", slot++);
    auto* view = MakeView<RegionSelectGridView>(root, viewId);
    view->_regionWidgets = cards;
    view->LeagueStandingsButton = standings;
    return view;
}

TrackGridSelectView* BuildTrackGridSelectView(engine::Transform& parent, const std::string& viewId,
                                              std::int32_t trackButtons) {
    engine::GameObject* root = ViewRoot(parent, viewId);
    for (std::int32_t index = 0; index < trackButtons; ++index) {
        // The index serves as both name and slot: Track7 sits in the second column of the second
        // row.
        auto* button = MakeButton<PlayablesButton>(*root->transform(), "Track" + std::to_string(index), index);
        button->gameObject()->AddComponent<TrackButton>()->_button = button;
    }
    return MakeView<TrackGridSelectView>(root, viewId);
}

TrackInfoView* BuildTrackInfoView(engine::Transform& parent, const std::string& viewId) {
    engine::GameObject* root = ViewRoot(parent, viewId);
    // Slot 5 is the right end of the top row, at 300 across and 400 up.
    engine::Button* button = MakeButton(*root->transform(), "SyncWidget", 5);
    auto* widget = button->gameObject()->AddComponent<DataSyncWidget>();
    widget->_button = button;
    auto* driver = Node(*root->transform(), "DriverName")->AddComponent<LocalisedText>();
    driver->ScriptedText = true;
    auto* view = MakeView<TrackInfoView>(root, viewId);
    view->SyncWidget = widget;
    view->_driverName = driver;
    return view;
}

PreviewRaceView* BuildPreviewRaceView(engine::Transform& parent, const std::string& viewId) {
    engine::GameObject* root = ViewRoot(parent, viewId);
    engine::Button* race = MakeButton(*root->transform(), "RaceButton", 0);
    auto* view = MakeView<PreviewRaceView>(root, viewId);
    view->RaceButton = race;
    return view;
}

TrainingCenterView* BuildTrainingCenterView(engine::Transform& parent, const std::string& viewId,
                                            std::int32_t videos) {
    engine::GameObject* root = ViewRoot(parent, viewId);
    std::vector<engine::Ref<engine::Button>> buttons;
    for (std::int32_t index = 0; index < videos; ++index) {
        buttons.emplace_back(MakeButton(*root->transform(), "Video" + std::to_string(index), index));
    }
    // The videos use slots 0 to videos - 1, so this is the first free one. With 6 videos the close
    // button starts the second row.
    engine::Button* close = MakeButton(*root->transform(), "CloseButton", videos);
    auto* view = MakeView<TrainingCenterView>(root, viewId);
    view->_buttons = buttons;
    view->CloseButton = close;
    return view;
}

}  // namespace kiln
