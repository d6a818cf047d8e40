/*
 * Runs the sound manager against the sound engine and checks which banks load and which events are
 * posted. The manager listens for views created by the cache, waits until a view's components are
 * known, and then subscribes to the players that carry sound markers, keyed by the view's unique
 * id. When playback reaches such a marker, its clip name is mapped to an event and posted on the
 * manager's audio object. Sound engine state is global, so the fixture resets it before and after
 * each test.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/audio/SoundEngine.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

#include <memory>
#include <string>
#include <vector>

namespace kiln {
namespace {

// An id of 0 makes a bank invalid, which the fixture uses for "Broken".
engine::SoundBankReference Bank(std::string name, std::uint32_t id) { return {std::move(name), id}; }

class WwiseSoundManagerTest : public ::testing::Test {
protected:
    WwiseSoundManagerTest() {
        engine::SoundEngine::Reset();
        engine::SoundEngine::Initialize();
        application = engine::GameObject::Create("Application");
        cacheObject = engine::GameObject::Create("Views");
        cache = cacheObject->AddComponent<UIViewCache>();
        audioTemplate = engine::GameObject::Create("AudioObject");

        manager = std::make_unique<WwiseSoundManager>();
        // The template, banks and event mappings are set before Initialise, which makes the audio
        // object and reports invalid banks.
        manager->_audioObjectTemplate = audioTemplate;
        manager->_banks = {Bank("Application", 1), Bank("Music", 2), Bank("In_Game", 3), Bank("Broken", 0)};
        manager->_events = {{"Click", {"Play_UI_Click", 10}}};
        manager->Initialise(application->transform(), cache);
    }
    // The destructor body runs before the members are destroyed, so the manager is torn down after
    // this reset.
    ~WwiseSoundManagerTest() override { engine::SoundEngine::Reset(); }

    // A view with one animation player; with a sound marker when asked.
    UIView* MakeView(const std::string& uniqueId, bool withSoundMarker) {
        engine::GameObject* object = engine::GameObject::Create(uniqueId);
        UIView* view = object->AddComponent<UIView>();
        // The id must be set before the view is announced or loaded, because the manager files its
        // subscriptions under it.
        view->SetUniqueId(uniqueId);
        engine::GameObject* animated = engine::GameObject::Create("Animated");
        animated->transform()->SetParent(object->transform());
        auto* player = animated->AddComponent<PlayablesController>();
        auto sequence = std::make_shared<engine::SequenceAsset>();
        sequence->SetDuration(1.0);
        // The marker track is made in both cases, so a silent view differs only in having no sound
        // marker on it.
        sequence->CreateMarkerTrack();
        if (withSoundMarker) {
            // Placed halfway through the one-second sequence.
            sequence->markerTrack()->AddMarker<AudioEventMarker>(0.5).AudioClipName = "Click";
        }
        player->_playables.push_back({"Open", engine::DirectorWrapMode::Hold, sequence});
        return view;
    }
    static PlayablesController* Player(UIView& view) { return view.GetComponentInChildren<PlayablesController>(); }
    std::vector<std::string> AudioObjectEvents() const {
        return engine::SoundEngine::PostedEventNames(engine::SoundObjectOf(manager->AudioObject()));
    }

    // Members are constructed in this order, so the log capture is already listening when the
    // constructor body calls Initialise. The manager comes last and is therefore destroyed first,
    // while the engine still exists.
    engine::LogCapture capture;
    engine::Engine engine;
    engine::GameObject* application = nullptr;
    engine::GameObject* cacheObject = nullptr;
    engine::GameObject* audioTemplate = nullptr;
    UIViewCache* cache = nullptr;
    std::unique_ptr<WwiseSoundManager> manager;
};

// The audio object is a separate object placed under the application, not the template itself. The
// bank error was logged by the fixture's constructor.
TEST_F(WwiseSoundManagerTest, InitialiseMakesTheAudioObjectAndReportsInvalidBanks) {
    ASSERT_NE(manager->AudioObject(), nullptr);
    EXPECT_NE(manager->AudioObject(), audioTemplate);
    EXPECT_EQ(manager->AudioObject()->transform()->parent(), application->transform());
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Invalid bank: Broken"));
}

// Callers may wait on the callback, so it has to come in every case. Unknown and invalid banks
// report inside the call, giving 1 and then 2; the two valid ones wait for a frame and bring the
// count to 4.
TEST_F(WwiseSoundManagerTest, UnknownAndInvalidBanksCallBackAtOnceKnownOnesWhenLoaded) {
    int finished = 0;
    manager->LoadBank("Nowhere", [&] { ++finished; });
    EXPECT_EQ(finished, 1);  // before LoadBank returned
    manager->LoadBank("Broken", [&] { ++finished; });
    EXPECT_EQ(finished, 2);

    // Set before the load is requested, so that this load fails.
    engine::SoundEngine::SetBankFails("Music", true);
    manager->LoadBank("In_Game", [&] { ++finished; });
    manager->LoadBank("Music", [&] { ++finished; });
    manager->LoadBank("Application");  // no callback
    EXPECT_EQ(finished, 2);
    engine.RunFrame(0.02f, 0.02, 0);
    EXPECT_EQ(finished, 4);  // the failed load still reports
    EXPECT_TRUE(engine::SoundEngine::IsBankLoaded("In_Game"));
    EXPECT_FALSE(engine::SoundEngine::IsBankLoaded("Music"));

    manager->UnloadBank("In_Game");
    // Unloading an unknown bank must simply return.
    manager->UnloadBank("Nowhere");
    EXPECT_FALSE(engine::SoundEngine::IsBankLoaded("In_Game"));
}

// The second call finds the music already playing, so it posts no further Play_Music event and
// only moves the state from Menu to Race.
TEST_F(WwiseSoundManagerTest, MusicStartsOnceAndTheStateFollowsTheScreen) {
    manager->PlayMenuMusic();
    manager->PlayRaceMusic();
    EXPECT_EQ(AudioObjectEvents(), (std::vector<std::string>{"Play_Music"}));
    ASSERT_EQ(engine::SoundEngine::StateChanges().size(), 2u);
    EXPECT_EQ(engine::SoundEngine::StateChanges()[0].State, "Menu");
    EXPECT_EQ(engine::SoundEngine::GetState("ApplicationState"), "Race");
    EXPECT_TRUE(manager->MusicPlaying());
}

// The handler is called directly, without a player. "Whoosh" has no entry in the event mappings,
// so it leaves a warning and posts nothing.
TEST_F(WwiseSoundManagerTest, MarkersPlayTheirMappedEventOrWarn) {
    AudioEventMarker marker;
    marker.AudioClipName = "Click";
    manager->OnMarkerEvent(marker);
    marker.AudioClipName = "Whoosh";
    manager->OnMarkerEvent(marker);
    EXPECT_EQ(AudioObjectEvents(), (std::vector<std::string>{"Play_UI_Click"}));
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "No sound mapping found for clip: Whoosh"));
}

TEST_F(WwiseSoundManagerTest, ViewsRegisterTheirSoundPlayersOnceFromTheirComponents) {
    UIView* view = MakeView("Views/Menu", true);
    UIView* silent = MakeView("Views/Silent", false);
    // Raised by hand, because these views were built directly and not by the cache.
    cache->OnViewCreated.Invoke(*view);
    cache->OnViewCreated.Invoke(*silent);
    EXPECT_TRUE(manager->ViewSubscriptions().empty());  // nothing before the components are known

    UIView::RunSynchronous(view->Load(true));
    UIView::RunSynchronous(silent->Load(true));
    ASSERT_EQ(manager->ViewSubscriptions().count("Views/Menu"), 1u);
    EXPECT_EQ(manager->ViewSubscriptions().at("Views/Menu").size(), 1u);
    // This view does have a player, but without a sound marker it gets no entry at all, not even
    // an empty one.
    EXPECT_EQ(manager->ViewSubscriptions().count("Views/Silent"), 0u);

    // A second components change registers nothing new.
    engine::GameObject* extra = engine::GameObject::Create("Extra");
    extra->transform()->SetParent(view->transform());
    // This player has no playables, so a size of 2 below would mean the first player had been
    // registered again.
    extra->AddComponent<PlayablesController>();
    view->AddManagedComponents(*extra->transform());
    EXPECT_EQ(manager->ViewSubscriptions().at("Views/Menu").size(), 1u);

    // The sound marker reaches the manager through the player.
    view->Enable();
    Player(*view)->Play("Open");
    // 40 steps of 0.05 make 2 seconds, well past the marker at 0.5 and the end at 1. A single
    // posted event shows that the marker fires once and is not repeated while the sequence holds.
    for (int i = 0; i < 40; ++i) {
        engine.RunFrame(0.05f, 0.05, 0);
    }
    EXPECT_EQ(AudioObjectEvents(), (std::vector<std::string>{"Play_UI_Click"}));

    // Destroying the view must remove its entry, or the manager would keep subscriptions for a
    // view that no longer exists.
    engine::Object::DestroyImmediate(view->gameObject());
    EXPECT_EQ(manager->ViewSubscriptions().count("Views/Menu"), 0u);
}

// Covers two less usual paths: a view destroyed before it was ever loaded, and a child that
// reaches the manager through its parent and not through the cache.
TEST_F(WwiseSoundManagerTest, DestroyedViewsAndChildViewsAreHandledLikeCreatedOnes) {
    UIView* bare = MakeView("Views/Bare", true);
    cache->OnViewCreated.Invoke(*bare);
    EXPECT_EQ(bare->OnViewWillBeDestroyed.Count(), 1u);
    EXPECT_EQ(bare->OnViewComponentsChanged.Count(), 1u);
    EXPECT_EQ(bare->OnViewDidAddChild.Count(), 1u);
    bare->OnViewWillBeDestroyed.Invoke(*bare);  // destroyed before its components were known
    // The manager lets go of its handlers even though no player had been registered yet.
    EXPECT_EQ(bare->OnViewComponentsChanged.Count(), 0u);
    EXPECT_EQ(bare->OnViewDidAddChild.Count(), 0u);
    EXPECT_TRUE(manager->ViewSubscriptions().empty());

    UIView* parent = MakeView("Views/Parent", false);
    UIView* child = MakeView("Views/Child", true);
    cache->OnViewCreated.Invoke(*parent);
    // The cache never announces the child. Adding it to a watched parent is enough for the manager
    // to subscribe to it, and loading it then registers its player.
    parent->AddChild(*child);
    EXPECT_EQ(child->OnViewComponentsChanged.Count(), 1u);
    UIView::RunSynchronous(child->Load(true));
    EXPECT_EQ(manager->ViewSubscriptions().count("Views/Child"), 1u);
}

TEST_F(WwiseSoundManagerTest, AssetFilesSetBanksAndSoundMappings) {
    // Called before the JSON is read, so that the manager's types are registered when its nested
    // bank and event entries are filled.
    WwiseSoundManager::RegisterTypes();
    WwiseSoundManager fromFile;
    engine::JsonObjectSerializer::Overwrite(
        R"({"_banks": [{"Name": "Music", "Id": 2}], "_events": [{"Name": "Tap", "Event": {"Name": "Play_Tap", "Id": 7}}]})",
        fromFile);
    ASSERT_EQ(fromFile._banks.size(), 1u);
    // The id of 2 came through from the file; had it stayed 0 the bank would be invalid.
    EXPECT_TRUE(fromFile._banks[0].IsValid());
    ASSERT_EQ(fromFile._events.size(), 1u);
    EXPECT_EQ(fromFile._events[0].Event.Name, "Play_Tap");
}

}  // namespace
}  // namespace kiln
