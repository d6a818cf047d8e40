/*
 * Runs the application object through start-up, frames, engine notifications and destruction, and
 * checks what it calls and in which order. The fakes around it append a line to one shared journal
 * for each call, and most tests compare that journal with an exact sequence, so an added or moved
 * call shows up as a failure. MakeApplication gives an application that has not started and gets
 * its first step from Frame, while StartApplication returns one that is running with the journal
 * empty. The registry, the event subscriptions and the server clock are checked through the
 * application's own methods.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "engine/loop/Application.h"
#include "engine/scene/Scene.h"
#include "engine/time/TimeSpan.h"
#include "tests/core/ApplicationTestSupport.h"

namespace kiln::testing {
namespace {

using engine::LogType;

// Registry entries: data assets and services that other code owns.
class Asset : public engine::Object {
public:
    explicit Asset(std::string name = "asset") : engine::Object(std::move(name)) {}
};
// Adds nothing to its base, so only the runtime type sets the two apart in a lookup.
class DerivedAsset : public Asset {
public:
    using Asset::Asset;
};
class OtherAsset : public engine::Object {};

// Writes "Fixed" for every fixed step, so the early update can be placed.
class FixedProbe : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FixedProbe>(*this); }
    // Not owned. It has to be set before the probe's first fixed step, which uses it without a
    // check.
    Journal* journal = nullptr;

protected:
    void FixedUpdate() override { journal->push_back("Fixed"); }
};

class UpdateProbe : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UpdateProbe>(*this); }
    // Has to be set before the next frame, because calling an empty std::function throws.
    std::function<void()> onUpdate;

protected:
    void Update() override { onUpdate(); }
};

// Stands between two recording subscribers to show that its exception does not stop the delivery.
class ThrowingSubscriber : public IApplicationEventSubscriber {
public:
    void OnApplicationEvent(ApplicationEvent) override { throw std::runtime_error("subscriber failed"); }
};

using KilnApplicationTest = ApplicationTest;

TEST_F(KilnApplicationTest, TypedLookupMatchesTheExactRuntimeTypeOnly) {
    KilnApplication& application = MakeApplication();
    EXPECT_FALSE(application.HasObject<Asset>());

    Asset base("base");
    DerivedAsset derived("derived");
    DerivedAsset secondDerived("second");
    // The derived object is registered before the base one. A lookup that accepted subclasses
    // would return it for Asset, so the order makes the exact match visible.
    application.AddObject("derived", &derived);
    application.AddObject("base", &base);
    application.AddObject("second", &secondDerived);

    EXPECT_EQ(application.GetObject<Asset>(), &base);
    EXPECT_EQ(application.GetObject<DerivedAsset>(), &derived);  // the first registered
    EXPECT_FALSE(application.HasObject<OtherAsset>());
    OtherAsset unregistered;
    // Starts as a valid pointer so that the check after the failed lookup proves it was set to
    // null.
    OtherAsset* other = &unregistered;
    EXPECT_FALSE(application.TryGetObject(other));
    EXPECT_EQ(other, nullptr);
    DerivedAsset* found = nullptr;
    EXPECT_TRUE(application.TryGetObject(found));
    EXPECT_EQ(found, &derived);

    application.RemoveObject("derived");
    // Once the first match is removed, the lookup moves on to the next object of that type.
    EXPECT_EQ(application.GetObject<DerivedAsset>(), &secondDerived);
}

TEST_F(KilnApplicationTest, KeysAreExactAndADuplicateKeyIsRefused) {
    KilnApplication& application = MakeApplication();
    Asset first;
    Asset second;
    application.AddObject("Key", &first);
    EXPECT_THROW(application.AddObject("Key", &second), std::invalid_argument);
    EXPECT_THROW(application.AddObject("Other", nullptr), std::invalid_argument);
    // The refused call left the first entry in place.
    EXPECT_EQ(application.GetObject("Key"), &first);
    EXPECT_EQ(application.GetObject("key"), nullptr);
    // Null was refused before an entry was made, so the key does not exist.
    EXPECT_FALSE(application.HasObject("Other"));

    engine::Object* object = nullptr;
    EXPECT_TRUE(application.TryGetObject("Key", object));
    EXPECT_EQ(object, &first);
    EXPECT_FALSE(application.TryGetObject("Absent", object));

    mLog.Clear();
    // Removing an unknown key does nothing and logs nothing.
    application.RemoveObject("Absent");
    EXPECT_TRUE(mLog.Lines().empty());
    EXPECT_EQ(application.GetObject("Key"), &first);
}

TEST_F(KilnApplicationTest, ADestroyedObjectReadsAsNull) {
    KilnApplication& application = MakeApplication();
    engine::GameObject* menu = engine::GameObject::Create("Menu");
    application.AddObject("MenuComponents", menu);
    engine::Object::DestroyImmediate(menu);
    EXPECT_EQ(application.GetObject("MenuComponents"), nullptr);
    // Destroying an object does not remove its key. HasObject tells whether the key is registered,
    // not whether the object is still alive, so callers have to check the pointer as well.
    EXPECT_TRUE(application.HasObject("MenuComponents"));
    EXPECT_EQ(application.GetObject<engine::GameObject>(), nullptr);
}

TEST_F(KilnApplicationTest, StartUpRunsInItsFixedOrder) {
    KilnApplication& application = MakeApplication();
    auto menuData = std::make_shared<Asset>("MenuData");
    auto tuning = std::make_shared<DerivedAsset>("Tuning");
    // Set before the first frame, because Start registers these objects under their names.
    application._applicationObjects = {menuData, tuning};
    EXPECT_FALSE(application.IsInitialized());

    Frame();  // Start, then the first per-frame step

    // The calls up to Profile.Initialize are start-up, and the rest is the first frame.
    // PlayerData.Update is missing because nobody is signed in yet.
    EXPECT_EQ(mJournal, (Journal{"Resources.Initialize", "AppData.Initialize", "AppData.CreateInstances",
                                 "Screen.Initialize", "PlayerData.Initialize", "Store.Initialize",
                                 "Profile.Initialize", "Screen.EarlyUpdate", "AppData.Update", "Connection1.ProcessRequests",
                                 "Connection2.ProcessRequests", "Screen.Update"}));
    EXPECT_TRUE(application.IsInitialized());
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    EXPECT_EQ(application.GetObject("MenuData"), menuData.get());
    EXPECT_EQ(application.GetObject<DerivedAsset>(), tuning.get());
    EXPECT_EQ(mScreenManager->Application, &application);
    EXPECT_EQ(mScreenManager->ViewRoot, application.transform());
    EXPECT_EQ(mScreenManager->LaunchControllerName, std::nullopt);
    EXPECT_EQ(application.DeviceId(), "device-1");
    EXPECT_TRUE(application.CommandLineArgs().empty());
    EXPECT_EQ(application.CommandLineSeperators(), std::vector<char>{' '});
    // Kept across scene loads.
    EXPECT_NE(application.gameObject()->scene(), engine::SceneManager::GetActiveScene());
}

TEST_F(KilnApplicationTest, ADeviceWithoutAnIdLeavesDeviceIdEmpty) {
    // Has to be set before the start, which is when the id is read.
    engine::Device::SetDeviceUniqueIdentifier(std::nullopt);
    KilnApplication& application = StartApplication();
    EXPECT_EQ(application.DeviceId(), std::nullopt);
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Failed to retrieve device id."));
    EXPECT_EQ(mLog.Count(LogType::Exception), 1);
    // The missing id is logged as an error and an exception, but start-up still completes.
    EXPECT_TRUE(application.IsInitialized());
}

TEST_F(KilnApplicationTest, PerFrameStepRunsInItsFixedOrder) {
    KilnApplication& application = StartApplication();
    // Signing in is what adds PlayerData.Update to the frame.
    SignIn();
    mJournal.clear();

    // The second argument is the number of fixed steps in the frame.
    Frame(kFrame, 1);
    EXPECT_EQ(mJournal, (Journal{"Screen.EarlyUpdate", "AppData.Update", "Connection1.ProcessRequests",
                                 "Connection2.ProcessRequests", "PlayerData.Update", "Screen.Update"}));

    // Held back: only the per-login step.
    application.PauseAutomatedSyncs = true;
    mJournal.clear();
    Frame(kFrame, 1);
    EXPECT_EQ(mJournal, (Journal{"Screen.EarlyUpdate", "AppData.Update", "Connection1.ProcessRequests",
                                 "Connection2.ProcessRequests", "Screen.Update"}));
}

TEST_F(KilnApplicationTest, ConnectionsGetScaledTimeAndTheDataManagerUnscaledTime) {
    StartApplication();
    Frame(0.05f);
    EXPECT_FLOAT_EQ(mConnection1->LastDeltaTime, 0.05f);
    EXPECT_FLOAT_EQ(mApplicationData->LastDeltaTime, 0.05f);

    engine::Time::SetTimeScale(0.0f);
    Frame(0.05f);
    Frame(0.05f);
    // At time scale 0 the connections see no time pass, so anything they time stands still. The
    // data manager still gets the full 0.05 of the frame.
    EXPECT_EQ(mConnection1->LastDeltaTime, 0.0f);
    EXPECT_EQ(mConnection2->LastDeltaTime, 0.0f);
    EXPECT_FLOAT_EQ(mApplicationData->LastDeltaTime, 0.05f);
}

TEST_F(KilnApplicationTest, EarlyUpdateRunsOnceAfterTheFirstFixedStepOfAFrame) {
    StartApplication();
    auto* probe = engine::GameObject::Create("Probe")->AddComponent<FixedProbe>();
    probe->journal = &mJournal;
    // This frame lets the new component start, and its entries are then cleared.
    Frame();  // the probe starts
    mJournal.clear();

    Frame(kFrame, 3);
    // Three fixed steps, one early update: it comes right after the first step and is not repeated
    // for the other two.
    EXPECT_EQ(mJournal, (Journal{"Fixed", "Screen.EarlyUpdate", "Fixed", "Fixed", "AppData.Update",
                                 "Connection1.ProcessRequests", "Connection2.ProcessRequests", "Screen.Update"}));
    mJournal.clear();
    Frame(kFrame, 0);
    // The early update depends on a fixed step, so a frame without one skips it. The next frame
    // that has one runs it again.
    EXPECT_EQ(std::count(mJournal.begin(), mJournal.end(), "Screen.EarlyUpdate"), 0);
    Frame(kFrame, 1);
    EXPECT_EQ(std::count(mJournal.begin(), mJournal.end(), "Screen.EarlyUpdate"), 1);
}

TEST_F(KilnApplicationTest, SubscriptionsWarnOnSecondsAndUnknowns) {
    KilnApplication& application = StartApplication();
    RecordingEventSubscriber subscriber(mJournal, "A");
    application.Subscribe(&subscriber);
    application.Subscribe(&subscriber);
    EXPECT_EQ(mLog.Count(LogType::Warning), 1);
    EXPECT_TRUE(mLog.Contains(LogType::Warning,
                              "EventSubscribers already contains entry for RecordingEventSubscriber"));

    application.PostEvent(ApplicationEvent::Pause);
    // The second Subscribe only logged a warning. A appears once, so the subscriber was not added
    // twice.
    EXPECT_EQ(mJournal, (Journal{"A.Pause", "Screen.Pause"}));

    application.Unsubscribe(&subscriber);
    application.Unsubscribe(&subscriber);
    EXPECT_TRUE(
        mLog.Contains(LogType::Warning, "No matching subscriber found for RecordingEventSubscriber"));
    mJournal.clear();
    application.PostEvent(ApplicationEvent::Resume);
    // The screen manager is not in the subscriber list and still gets the event.
    EXPECT_EQ(mJournal, (Journal{"Screen.Resume"}));
}

TEST_F(KilnApplicationTest, SubscribersHearEventsInOrderBeforeTheScreenManager) {
    KilnApplication& application = StartApplication();
    RecordingEventSubscriber first(mJournal, "A");
    ThrowingSubscriber failing;
    RecordingEventSubscriber second(mJournal, "B");
    application.Subscribe(&first);
    application.Subscribe(&failing);
    application.Subscribe(&second);

    mEngine.SendApplicationFocus(false);
    // The subscriber that throws is called again for the second event, so a failure does not
    // remove it from the list.
    mEngine.SendApplicationFocus(true);
    EXPECT_EQ(mJournal, (Journal{"A.FocusLost", "B.FocusLost", "Screen.FocusLost", "A.FocusGained",
                                 "B.FocusGained", "Screen.FocusGained"}));
    // One exception is logged for each of the two events, and B received both.
    EXPECT_EQ(mLog.Count(LogType::Exception), 2);
}

TEST_F(KilnApplicationTest, PostingQuitOnlyAsksTheEngineToQuit) {
    KilnApplication& application = StartApplication();
    RecordingEventSubscriber subscriber(mJournal, "A");
    application.Subscribe(&subscriber);
    auto* poster = engine::GameObject::Create("Poster")->AddComponent<UpdateProbe>();
    // Posting from inside an Update shows that nothing is delivered on the spot: no Quit entry
    // comes before Posted, and the frame runs to its end.
    poster->onUpdate = [&] {
        application.PostEvent(ApplicationEvent::Quit);
        mJournal.push_back("Posted");
    };
    Frame();

    // Subscribers hear Quit only from the engine's quit notification at the
    // end of the frame, and before the screen manager.
    EXPECT_TRUE(mEngine.quitRequested());
    EXPECT_EQ(mJournal, (Journal{"Screen.EarlyUpdate", "Posted", "AppData.Update", "Connection1.ProcessRequests",
                                 "Connection2.ProcessRequests", "Screen.Update", "A.Quit", "Screen.Quit",
                                 "Screen.Shutdown"}));
}

TEST_F(KilnApplicationTest, PauseResumeAndQuitWhileSignedIn) {
    KilnApplication& application = StartApplication();
    RecordingEventSubscriber subscriber(mJournal, "A");
    application.Subscribe(&subscriber);
    SignIn();

    // No heartbeat is held yet, so there is nothing to release (the release
    // itself is in PlayerSessionTest).
    mEngine.SendApplicationPause(true);
    EXPECT_EQ(mJournal, (Journal{"A.Pause", "Screen.Pause"}));
    mJournal.clear();
    mEngine.SendApplicationPause(false);
    EXPECT_EQ(mJournal, (Journal{"A.Resume", "Screen.Resume"}));
    // Resuming while signed in asks for a heartbeat at once. The test after this one shows that
    // the request is not made without a session.
    EXPECT_TRUE(application.HeartbeatImmediately());

    mJournal.clear();
    mEngine.SendApplicationQuit();
    EXPECT_EQ(mJournal, (Journal{"A.Quit", "Screen.Quit", "Screen.Shutdown"}));
}

TEST_F(KilnApplicationTest, ResumeWithoutASessionLeavesTheHeartbeatAlone) {
    KilnApplication& application = StartApplication();
    mEngine.SendApplicationPause(true);
    mEngine.SendApplicationPause(false);
    EXPECT_EQ(mJournal, (Journal{"Screen.Pause", "Screen.Resume"}));
    EXPECT_FALSE(application.HeartbeatImmediately());
}

TEST_F(KilnApplicationTest, DestroyingTheApplicationShutsTheScreenManagerDown) {
    KilnApplication& application = StartApplication();
    engine::Object::DestroyImmediate(application.gameObject());
    // Destruction alone causes the shutdown. No Quit event is sent, and the screen manager goes
    // before the data instances are destroyed.
    EXPECT_EQ(mJournal, (Journal{"Screen.Shutdown", "AppData.DestroyInstances"}));
}

// The clock steps by whole milliseconds of real time; a 30 Hz frame
// (33.33 ms) rounded on its own would lose a third of a millisecond a frame.
TEST_F(KilnApplicationTest, ServerClockAdvancesByRealTimeWithoutDrift) {
    KilnApplication& application = StartApplication();
    // The clock is not valid until a server time has been applied.
    EXPECT_FALSE(application.ServerTimeValid());
    const engine::DateTime synced(2024, 3, 1, 12, 0, 0, engine::DateTimeKind::Utc);
    application.ApplyServerTime(synced);
    engine::Time::SetTimeScale(0.0f);  // real time runs on
    for (int i = 0; i < 300; ++i) {
        Frame();
    }
    EXPECT_TRUE(application.ServerTimeValid());
    // 300 frames at 30 Hz are 10 s, so exactly 10,000 ms must have passed. If each frame were cut
    // to 33 ms the clock would show 9,900 ms, which means the remainder has to be carried over.
    EXPECT_EQ((KilnApplication::UTCServerTime() - synced).Ticks(), 10'000 * engine::TimeSpan::TicksPerMillisecond);
    EXPECT_EQ(KilnApplication::UTCServerTime().Kind(), engine::DateTimeKind::Utc);
}

TEST_F(KilnApplicationTest, ACopyTakesTheTemplateFields) {
    KilnApplication& application = MakeApplication(true);
    // Values are changed on the source before cloning, so a copy that fell back to defaults would
    // be noticed.
    application._targetFrameRate = 60;
    application._clientVersion = 7;
    auto copy = application.Clone();
    auto& copied = static_cast<KilnApplication&>(*copy);
    EXPECT_EQ(copied._targetFrameRate, 60);
    EXPECT_EQ(copied.ClientVersion(), 7);
    EXPECT_TRUE(copied._errorsAsPlaystreamEvents);
    // The copy points to the same screen manager and client as the source: references are shared,
    // not duplicated.
    EXPECT_EQ(copied._screenManager, mScreenManager);
    EXPECT_EQ(copied._managedDatabaseConnections.size(), 2u);
    EXPECT_EQ(copied._playFabClient, mClient);
    EXPECT_FALSE(copied.IsInitialized());
}

}  // namespace
}  // namespace kiln::testing
