/*
 * Checks the challenges screen, the post-race panel, and the reward and counter widgets against
 * objects built by hand. The fixture makes a title with three kinds of challenge, connects the
 * screen to it and to a player and menu state, and builds the view around a template card. A test
 * puts challenges into the menu state, runs Setup or the transition steps, then reads the cards,
 * the active clip or the posted events. The server clock is shared through TitleData, so the tests
 * that set it count on the fixture to clear it afterwards.
 */
#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "screens/events/Challenges.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

class ChallengesTest : public EventsWidgetTest {
protected:
    ChallengesTest() {
        menu.SetSerializer(saves);
        // Creates the view, so it has to run before SetupInstance, which is given the pointer.
        BuildView();
        screen.Sources.Title = title.get();
        screen.Sources.Player = &player;
        screen.Sources.Menu = &menu;
        screen.SetupInstance(screens, view);
        PlayerData::ChallengeRewardsCollection collection;
        // Far enough ahead that the reset does not fall due while a test runs.
        collection.UTCResetTime = "2099-01-01T00:00:00Z";
        PlayerData::Fields fields;
        fields.Challenges = collection;
        player.SetBoundFields(std::move(fields));
    }
    // The clock is static and would otherwise carry over into the next test, which expects no
    // fixed time unless it sets one.
    ~ChallengesTest() override { TitleData::SetServerClock(nullptr); }

    static std::unique_ptr<TitleData> Title() {
        return EventTitle("RM", [](TitleData::Fields& fields) {
            // Each kind pairs a function with its target: one bronze medal, 20000 on the distance
            // count, three daily races. Add takes the key as its kind, and a challenge whose
            // progress reaches the target counts as finished.
            const std::pair<const char*, std::pair<const char*, int>> kinds[] = {
                {"bronze", {"EventEasyMedBronzeMedal", 1}},
                {"km", {"EventKilometers", 20000}},
                {"daily", {"DailyRaces", 3}},
            };
            for (const auto& [id, kind] : kinds) {
                TitleData::ChallengeData data;
                data.Function = kind.first;
                data.Value = kind.second;
                fields.ChallengeData.insert_or_assign(id, data);
                TitleData::ChallengeRewardData reward;
                reward.ChallengeId = id;
                reward.PrizeStd = 30;
                // The key is the kind's id behind "r_", which is how Add finds the reward again.
                fields.ChallengeRewardData.insert_or_assign(std::string("r_") + id, reward);
            }
        });
    }

    BasicChallengeRewardWidget* Slot(engine::GameObject* card, const char* slotName) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(slotName);
        object->transform()->SetParent(card->transform());
        return object->AddComponent<BasicChallengeRewardWidget>();
    }

    void BuildView() {
        engine::GameObject* templates = engine::GameObject::Create("Templates");
        // The template card hangs under an inactive parent, so it is not active in the scene
        // itself and its widget fields can be filled before a copy is shown.
        templates->SetActive(false);
        engine::GameObject* card = engine::GameObject::Create<engine::RectTransform>("Card");
        card->transform()->SetParent(templates->transform());
        auto* group = card->AddComponent<ChallengeTrackGroupWidget>();
        group->_trackDistanceChallengeWidget = Slot(card, "Distance");
        group->_goldMedalChallengeWidget = Slot(card, "Gold");
        group->_silverMedalChallengeWidget = Slot(card, "Silver");
        group->_bronzeMedalChallengeWidget = Slot(card, "Bronze");

        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Challenges");
        Player(object, {"State_Idle", "State_Refresh"});
        view = object->AddComponent<ChallengesView>();
        view->_trackGroupPrefab = card;
        engine::GameObject* list = engine::GameObject::Create<engine::RectTransform>("List");
        list->transform()->SetParent(object->transform());
        view->_trackGroupParent = list->transform();
    }

    // A challenge of the title's kind on a track, with its progress.
    void Add(const std::string& uniqueId, const std::string& kind, const std::string& trackId, int current,
             bool claimed = false) {
        Challenge::ChallengeState state;
        state.Id = kind;
        state.UniqueId = uniqueId;
        state.TrackId = trackId;
        state.CurrentValue = current;
        auto challenge = std::make_unique<Challenge>(state);
        // The kind must be one that Title() made, since at() throws for an unknown key.
        challenge->SetData(0, claimed, *title->Challenges().at(kind), *title->ChallengeRewards().at("r_" + kind),
                           title->FindTrack(trackId));
        // The map is keyed by the unique id, so adding the same id again replaces the earlier
        // challenge.
        menu.Challenges.insert_or_assign(uniqueId, std::move(challenge));
    }

    // Writes each shown card as its sort index, a colon and the ids in its visible slots, as in
    // "1000:k1,b2". The distance slot comes before the bronze one whatever the order of adding,
    // and the gold and silver slots are not looked at.
    std::vector<std::string> Cards() const {
        std::vector<std::string> shown;
        for (ChallengeTrackGroupWidget* card : view->ShownCards()) {
            std::string slots;
            for (const auto* slot : {&card->_trackDistanceChallengeWidget, &card->_bronzeMedalChallengeWidget}) {
                if ((*slot)->gameObject()->activeSelf()) slots += (slots.empty() ? "" : ",") + (*slot)->UniqueId();
            }
            shown.push_back(std::to_string(card->TrackIndex()) + ":" + slots);
        }
        return shown;
    }

    // This and the other members with initialisers are ready before the constructor's body runs,
    // which relies on the title, the menu state and the serializer.
    std::unique_ptr<TitleData> title = Title();
    PlayerData player;
    MenuState menu;
    std::shared_ptr<CountingSerializer> saves = std::make_shared<CountingSerializer>(true);
    NoScreenManager screens;
    ChallengesView* view = nullptr;
    ChallengesController screen;
};

TEST_F(ChallengesTest, CardsPerTrackWithTheLaterChallengeOfAGroup) {
    // b1 and b2 are of one kind on one track and compete for the same slot. The later one, b2, is
    // shown.
    Add("b1", "bronze", "usa_1", 0);
    Add("k1", "km", "usa_1", 100);
    Add("b2", "bronze", "usa_1", 0);
    Add("done", "km", "d1", 20000);           // finished, not claimed: left off
    Add("claimed", "bronze", "d1", 0, true);  // claimed: left off
    Add("daily", "daily", "", 1);             // no daily race running: no track, no card
    screen.Setup(player);
    EXPECT_EQ(Cards(), (std::vector<std::string>{"1000:k1,b2"}));  // Medium tier, first region and track
    EXPECT_FALSE(view->ShowingEmpty());
    EXPECT_EQ(saves->Saves, 1);  // the new challenges were marked seen

    // While a daily race runs, its missions go to its track's card, which sorts first.
    TitleData::SetServerClock([] { return engine::DateTime(2020, 1, 1, 12, 0, 0, engine::DateTimeKind::Utc); });
    ASSERT_NE(title->CurrentDailyRaceScheduleItem(), nullptr);
    screen.Setup(player);
    // The second card exists for the daily mission alone, as the other two challenges on d1 are
    // finished or claimed. Its index of 0 sorts it ahead of the 1000 of usa_1.
    ASSERT_EQ(view->ShownCards().size(), 2u);
    EXPECT_EQ(view->ShownCards()[0], view->Card("d1"));
    EXPECT_EQ(view->Card("d1")->TrackIndex(), 0);
}

TEST_F(ChallengesTest, ARefreshThatChangesTheSetPlaysTheRefreshState) {
    Add("k1", "km", "usa_1", 100);
    screen.BeforeTransitionIn();
    EXPECT_EQ(view->PlayablesController()->ActiveClipName(), "State_Idle");
    // The same set once more: a refresh that changes nothing must leave the idle clip playing.
    screen.Setup(player);
    EXPECT_EQ(view->PlayablesController()->ActiveClipName(), "State_Idle");
    Add("k2", "km", "d1", 100);
    screen.Setup(player);
    EXPECT_EQ(view->PlayablesController()->ActiveClipName(), "State_Refresh");
    // Ends the first visit, so the empty panel below is reached by a fresh entry and not by a
    // refresh.
    screen.BeforeTransitionOut();

    // No challenge left: the empty panel.
    menu.Challenges.clear();
    screen.BeforeTransitionIn();
    EXPECT_TRUE(view->ShowingEmpty());
    EXPECT_TRUE(view->ShownCards().empty());
    screen.BeforeTransitionOut();
}

// A pressed challenge reaches the menu root as the challenge's own hot-link
// event (the type the root handles); a finished or claimed one posts nothing.
TEST_F(ChallengesTest, APressedOpenChallengePostsItsHotLinkToTheMenuRoot) {
    Add("km-open", "km", "usa_1", 100);
    Add("km-done", "km", "usa_1", 20000);
    Add("km-claimed", "km", "usa_1", 100, true);
    Add("daily-open", "daily", "usa_1", 1);
    EventHost host;
    std::vector<ChallengeHotLinkEvent> posted;
    host.AddEventHandler<ChallengeHotLinkEvent>([&posted](const ChallengeHotLinkEvent& e) { posted.push_back(e); });
    host.Adopt(screens, screen, view);
    // Five presses lead to two posts. The finished and the claimed challenge are refused, and an
    // id that the menu state does not hold is ignored.
    for (const char* uniqueId : {"km-done", "km-claimed", "km-open", "daily-open", "unknown"}) {
        screen.OnChallengeButtonPressed(uniqueId);
    }
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].Id, ChallengeHotLinkEvent::EventId::RacePreview);
    EXPECT_EQ(posted[0].TrackId, "usa_1");
    // A challenge of the daily kind leads to the daily race even though it has a track of its own.
    EXPECT_EQ(posted[1].Id, ChallengeHotLinkEvent::EventId::DailyRace);
}

// Leaving the screen drops the balance values it put on show, and only those.
TEST_F(ChallengesTest, LeavingRemovesOnlyTheScreensOwnCurrencyDisplay) {
    // Two entries for the same currency, told apart by their tags: one under the screen's own name
    // and one that belongs to another part of the menu.
    menu.CurrencyDisplay.Pairs().insert_or_assign("EC", std::vector<MenuState::CurrencyDisplayState::Pair>{
                                                            {screen.name(), 50}, {"RewardSummary", 20}});
    screen.BeforeTransitionIn();
    screen.TransitionInComplete();
    screen.BeforeTransitionOut();
    // The entry is looked for after the full sequence of entering and leaving, with its four steps
    // in order.
    screen.TransitionOutComplete();
    const auto& shown = menu.CurrencyDisplay.Pairs().at("EC");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Tag, "RewardSummary");
}

TEST_F(ChallengesTest, DistancesShowInKilometresOrMilesRoundedDown) {
    // The flag chooses miles. 12345 metres are about 7.67 miles, cut to 7.6 where ordinary
    // rounding would give 7.7. In kilometres the same distance is 12.345, shown as 12.3.
    EXPECT_FLOAT_EQ(BasicChallengeRewardWidget::DistanceFigure(12345, true), 7.6f);
    EXPECT_FLOAT_EQ(BasicChallengeRewardWidget::DistanceFigure(20000, true), 12.4f);
    EXPECT_FLOAT_EQ(BasicChallengeRewardWidget::DistanceFigure(12345, false), 12.3f);
}

TEST_F(ChallengesTest, ThePostRacePanelListsFinishedChallengesOfTheTrack) {
    // Finished and unclaimed, which the main screen leaves off. This panel shows it, because the
    // player has just raced on its track.
    Add("done", "km", "usa_1", 20000);
    Add("elsewhere", "bronze", "d1", 0);
    // The panel takes its track from the race session, so the challenge on d1 is passed over and
    // the bronze slot is hidden.
    menu.StartRaceSession("usa_1", RaceType::Campaign, -1);
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Panel");
    auto* panel = object->AddComponent<ChallengesViewSimple>();
    panel->_trackDistanceChallengeWidget = Slot(object, "Distance");
    panel->_bronzeMedalChallengeWidget = Slot(object, "Bronze");
    ChallengesProgressController progress;
    progress.Sources.Menu = &menu;
    progress.SetupInstance(screens, panel);
    progress.BeforeTransitionIn();
    EXPECT_TRUE(panel->_trackDistanceChallengeWidget->gameObject()->activeSelf());
    EXPECT_EQ(panel->_trackDistanceChallengeWidget->UniqueId(), "done");
    EXPECT_FALSE(panel->_bronzeMedalChallengeWidget->gameObject()->activeSelf());
}

TEST_F(ChallengesTest, RewardWidgetStatesAndTheNewChallengeReveal) {
    // Made inactive so that its fields are set before it wakes, as a template's are.
    engine::GameObject* object = engine::GameObject::Create("Reward");
    object->SetActive(false);
    auto* widget = object->AddComponent<ChallengeRewardWidget>();
    auto* button = object->AddComponent<engine::Button>();
    widget->_button = button;
    object->SetActive(true);
    widget->_playablesController =
        Player(object, {"State_Default", "State_Timer", "State_Empty", "Transition_EmptyToDefault"});
    const engine::DateTime reset(2099, 1, 1);

    Add("claimed", "km", "usa_1", 100, true);
    // A claimed challenge has nothing more to give until the reset, so its widget shows the timer
    // and takes no presses.
    widget->Setup(nullptr, *menu.Challenges.at("claimed"), nullptr, reset, false);
    EXPECT_EQ(widget->_playablesController->ActiveClipName(), "State_Timer");
    EXPECT_FALSE(button->interactable());

    Add("done", "km", "usa_1", 20000);
    widget->Setup(nullptr, *menu.Challenges.at("done"), nullptr, reset, false);
    EXPECT_EQ(widget->_playablesController->ActiveClipName(), "State_Empty");

    // A new challenge is revealed once the view's own animation has ended; the button
    // takes presses only with a handler.
    std::string pressed;
    // Set before Setup, which decides then whether the button can be pressed.
    widget->OnButtonPressed = [&pressed](const std::string& uniqueId) { pressed = uniqueId; };
    Add("new", "km", "usa_1", 100);
    widget->Setup(nullptr, *menu.Challenges.at("new"), nullptr, reset, false);
    EXPECT_TRUE(widget->IsAnimating());
    EXPECT_TRUE(button->interactable());
    // The slot still looks empty while the reveal waits its turn. The transition clip starts
    // within two frames and has ended four frames later.
    EXPECT_EQ(widget->_playablesController->ActiveClipName(), "State_Empty");
    Frames(2);
    EXPECT_EQ(widget->_playablesController->ActiveClipName(), "Transition_EmptyToDefault");
    Frames(4);
    EXPECT_FALSE(widget->IsAnimating());
    button->onClick.Invoke();
    EXPECT_EQ(pressed, "new");
}

TEST_F(ChallengesTest, CounterPipsFillTowardsTheNextChallenge) {
    const engine::DateTime now(2030, 1, 1, 12, 0, 0, engine::DateTimeKind::Utc);
    // Holds the time still, so the fill of the running pip comes out the same on each run.
    TitleData::SetServerClock([now] { return now; });
    engine::GameObject* object = engine::GameObject::Create("Counter");
    std::vector<engine::GameObject*> pips;
    auto* counter = object->AddComponent<ChallengeCounterWidget>();
    counter->_playablesController = Player(object, {"State_Idle", "State_Full", "State_Empty"});
    counter->_showFullStates = true;
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* pip = engine::GameObject::Create("Pip" + std::to_string(i));
        Player(pip, {"State_Idle", "State_Timer", "State_Empty"});
        pip->AddComponent<engine::Slider>();
        counter->_challengeCounterPips.push_back(pip);
    }
    // Two of three are ready and the next is due in 1800 seconds. The first two pips are full, and
    // the third runs its timer at 1800 / 3600 = 0.5.
    counter->Setup(2, 3, now + engine::TimeSpan::FromSeconds(1800), 3600);
    EXPECT_EQ(counter->_playablesController->ActiveClipName(), "State_Idle");
    // A reference, so the last check below reads the pips as they stand after the later calls to
    // Setup.
    const auto& shown = counter->Pips();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Player->ActiveClipName(), "State_Idle");
    EXPECT_EQ(shown[1].Slider->value(), 1.0f);
    EXPECT_EQ(shown[2].Player->ActiveClipName(), "State_Timer");
    EXPECT_FLOAT_EQ(shown[2].Slider->value(), 0.5f);
    counter->Setup(3, 3, engine::DateTime::MaxValue, 3600);
    EXPECT_EQ(counter->_playablesController->ActiveClipName(), "State_Full");
    counter->Setup(0, 3, engine::DateTime::MaxValue, 3600);
    EXPECT_EQ(counter->_playablesController->ActiveClipName(), "State_Empty");
    // With none ready, the first pip is the next to fill and so carries the timer.
    EXPECT_EQ(shown[0].Player->ActiveClipName(), "State_Timer");
}

}  // namespace
}  // namespace kiln::test
