/*
 * Records hook calls as "name.Hook" lines in a log and compares them with the exact order
 * expected. The tests create objects, run frames by hand and clear the log between phases, so that
 * each expectation covers one phase only. They follow a component from waking through enabling,
 * updating and destruction, and then check which components each frame stage reaches as the scene
 * changes. The shutdown test manages its own Engine, because it has to watch one being torn down.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "SceneTestSupport.h"
#include "engine/scene/ExecutionOrder.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using SceneLifecycleTest = SceneTest;

// Awake and OnEnable are logged while the component is being added, before a frame has run. Start
// waits for the first frame and comes ahead even of its FixedUpdate. The second argument of Frame
// sets the fixed steps, so the frame given 0 logs no FixedUpdate.
TEST_F(SceneLifecycleTest, AwakeAndOnEnableAtCreationStartBeforeFirstUpdate) {
    GameObject* object = GameObject::Create("a");
    AddProbe(object, log);
    EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable"));

    log.clear();
    Frame(0.02f, 1);
    Frame(0.02f, 0);
    EXPECT_THAT(log, ElementsAre("a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate",  // frame 1
                                 "a.Update", "a.LateUpdate"));                             // frame 2
}

// A component added under an inactive parent stays silent, even through a frame. The first
// activation finishes Awake and OnEnable on the parent before it reaches the child, while later
// switches bring only OnDisable and OnEnable.
TEST_F(SceneLifecycleTest, InactiveObjectsWakeWhenFirstActivated) {
    GameObject* parent = GameObject::Create("parent");
    parent->SetActive(false);
    GameObject* child = Child(parent, "child");
    AddProbe(parent, log);
    AddProbe(child, log);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());

    Frame();
    EXPECT_THAT(log, IsEmpty());

    parent->SetActive(true);
    EXPECT_THAT(log, ElementsAre("parent.Awake", "parent.OnEnable", "child.Awake", "child.OnEnable"));

    log.clear();
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_THAT(log, ElementsAre("parent.OnDisable", "child.OnDisable", "parent.OnEnable", "child.OnEnable"));

    // Start is still owed here, because no frame has run since the objects woke. Each stage then
    // finishes for both objects before the next stage begins.
    log.clear();
    Frame();
    EXPECT_THAT(log, ElementsAre("parent.Start", "child.Start", "parent.Update", "child.Update",
                                 "parent.LateUpdate", "child.LateUpdate"));
}

TEST_F(SceneLifecycleTest, DisabledComponentGetsNoUpdatesAndStartsOnlyOnce) {
    GameObject* object = GameObject::Create("a");
    Probe* probe = AddProbe(object, log);
    Frame();
    log.clear();

    probe->SetEnabled(false);
    EXPECT_FALSE(probe->isActiveAndEnabled());
    // This frame passes while the probe is off and adds nothing to the log.
    Frame();
    probe->SetEnabled(true);
    Frame();
    EXPECT_THAT(log, ElementsAre("a.OnDisable", "a.OnEnable", "a.Update", "a.LateUpdate"));
}

// Being disabled for a frame only postpones Start: it is not lost, and it still comes before the
// first Update.
TEST_F(SceneLifecycleTest, ComponentDisabledBeforeItsFirstFrameStartsWhenEnabled) {
    GameObject* object = GameObject::Create("a");
    Probe* probe = AddProbe(object, log);
    probe->SetEnabled(false);
    Frame();
    probe->SetEnabled(true);
    Frame();
    EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable", "a.OnDisable", "a.OnEnable", "a.Start", "a.Update",
                                 "a.LateUpdate"));
}

// The request is made in the last Update of the frame, yet the doomed tree still gets its
// LateUpdate. After that OnDisable runs through the whole tree before the first OnDestroy, so no
// object in it is destroyed while another is still enabled.
TEST_F(SceneLifecycleTest, DeferredDestroyHappensAtTheEndOfTheFrameChildrenToo) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = Child(root, "child");
    GameObject* grandchild = Child(child, "grandchild");
    AddProbe(root, log);
    AddProbe(child, log);
    AddProbe(grandchild, log);
    Probe* other = AddProbe(GameObject::Create("other"), log);
    Frame();
    log.clear();

    Ref<GameObject> rootRef(root);
    Ref<GameObject> grandchildRef(grandchild);
    // The lambda holds a raw pointer to root, which is dead after the next frame, so the test runs
    // just one frame with it.
    other->onUpdate = [root](Probe&) { Object::Destroy(root); };
    Frame();
    EXPECT_THAT(log, ElementsAre("root.Update", "child.Update", "grandchild.Update", "other.Update",  //
                                 "root.LateUpdate", "child.LateUpdate", "grandchild.LateUpdate", "other.LateUpdate",
                                 "root.OnDisable", "child.OnDisable", "grandchild.OnDisable",  //
                                 "root.OnDestroy", "child.OnDestroy", "grandchild.OnDestroy"));
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(grandchildRef);
    EXPECT_EQ(rootRef.Get(), nullptr);
    // Only "other" is left as a root.
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 1);
}

// Destroy only files a request: until the frame ends, references still find the object and it
// counts as alive.
TEST_F(SceneLifecycleTest, DeferredDestroyedObjectStaysAliveUntilTheEndOfTheFrame) {
    GameObject* object = GameObject::Create("a");
    Ref<GameObject> ref(object);
    Object::Destroy(object);
    Object::Destroy(object);  // a second request changes nothing
    EXPECT_TRUE(ref);
    EXPECT_TRUE(object->IsAlive());
    Frame();
    EXPECT_FALSE(ref);
}

// OnDisable and OnDestroy run inside the call, which is why they stand between a.Update and
// b.Update. The destroyed object gets no LateUpdate, and the loop still goes on to b.
TEST_F(SceneLifecycleTest, DestroyImmediateInsideOwnUpdateIsSafeAndReadsGoneAtOnce) {
    GameObject* object = GameObject::Create("a");
    Probe* probe = AddProbe(object, log);
    AddProbe(GameObject::Create("b"), log);
    Ref<Probe> probeRef(probe);
    bool sawGone = false;
    probe->onUpdate = [&](Probe& self) {
        Object::DestroyImmediate(self.gameObject());
        // Read inside the hook, because the point is that the reference is empty before Update has
        // returned.
        sawGone = !probeRef;
        // The object's memory is still there while its own hook returns.
        EXPECT_EQ(self.gameObject()->name(), "a");
    };
    Frame();
    EXPECT_TRUE(sawGone);
    EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start",
                                 "a.Update", "a.OnDisable", "a.OnDestroy", "b.Update", "b.LateUpdate"));
}

// The other probe stays attached and becomes the first match for GetComponent. A transform cannot
// be removed on its own, so that request throws.
TEST_F(SceneLifecycleTest, DestroyingOneComponentLeavesTheObject) {
    GameObject* object = GameObject::Create("a");
    Probe* first = AddProbe(object, log, "first");
    AddProbe(object, log, "second");
    Frame();
    log.clear();

    Object::DestroyImmediate(first);
    EXPECT_THAT(log, ElementsAre("first.OnDisable", "first.OnDestroy"));
    EXPECT_EQ(object->componentCount(), 2);  // the transform and the second probe
    EXPECT_EQ(object->GetComponent<Probe>()->label, "second");
    EXPECT_TRUE(object->IsAlive());

    EXPECT_THROW(Object::Destroy(object->transform()), std::invalid_argument);
}

// The probe never woke, so destroying it logs neither OnDisable nor OnDestroy.
TEST_F(SceneLifecycleTest, OnDestroyOnlyForComponentsThatWoke) {
    GameObject* object = GameObject::Create("a");
    object->SetActive(false);
    AddProbe(object, log);
    Object::DestroyImmediate(object);
    EXPECT_THAT(log, IsEmpty());
}

// A throwing Update costs the component nothing but the rest of that call: a still gets its
// LateUpdate and b is not skipped. The report names the hook, the component type, the object and
// the message.
TEST_F(SceneLifecycleTest, ExceptionInAHookIsReportedAndTheFrameGoesOn) {
    auto thrower = std::make_unique<Probe>();
    // Set before the component is added, because Awake is logged during that call.
    thrower->log = &log;
    thrower->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    GameObject::Create("a")->AddComponent(std::move(thrower));
    AddProbe(GameObject::Create("b"), log);
    Frame();
    EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start",
                                 "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Update of engine::test::Probe on 'a': boom");
}

TEST(SceneShutdownTest, EngineShutdownDestroysEveryObjectKeptOnesToo) {
    // Declared outside the inner scope, because the hooks still write to it while the engine is
    // being destroyed at the closing brace.
    std::vector<std::string> log;
    {
        Engine engine;
        // Only one engine can exist at a time. The failed attempt leaves the first one working.
        EXPECT_THROW(Engine second, std::logic_error);
        AddProbe(GameObject::Create("a"), log);
        GameObject* kept = GameObject::Create("kept");
        Object::DontDestroyOnLoad(kept);
        AddProbe(kept, log);
        log.clear();
    }
    EXPECT_THAT(log, ElementsAre("a.OnDisable", "a.OnDestroy", "kept.OnDisable", "kept.OnDestroy"));
    EXPECT_FALSE(Engine::HasCurrent());
    EXPECT_THROW(GameObject::Create("late"), std::logic_error);
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// A type of its own, so that an execution order can be set for it without moving the plain probes.
// Clone is overridden because the inherited one could not know to build an EarlyProbe.
class EarlyProbe : public Probe {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<EarlyProbe>(*this); }
};

std::vector<std::string> Updates(const std::vector<std::string>& log) {
    std::vector<std::string> updates;
    for (const std::string& line : log) {
        // The dot is part of the match: "A.FixedUpdate" ends in "dUpdate" and is dropped. The size
        // test comes first because size() - 7 would wrap around on a shorter line.
        if (line.size() > 7 && line.compare(line.size() - 7, 7, ".Update") == 0) updates.push_back(line);
    }
    return updates;
}

// The frame stages keep their list between frames; a hierarchy change must
// still show in the next frame, and an execution order goes before the scene order.
// Components that replace one of the three per-step hooks each.
class LoggingComponent : public Component {
public:
    std::vector<std::string>* log = nullptr;
    std::function<void()> action;

protected:
    // Logs before it acts, so a hook's own line precedes whatever its action causes. There is no
    // null check on log, so it must be set before the first step.
    void Write(const char* hook) {
        log->push_back(gameObject()->name() + "." + hook);
        if (action) action();
    }
};

class FixedOnly : public LoggingComponent {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<FixedOnly>(*this); }

protected:
    void FixedUpdate() override { Write("FixedUpdate"); }
};

class UpdateOnly : public LoggingComponent {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<UpdateOnly>(*this); }

protected:
    void Update() override { Write("Update"); }
};

class LateOnly : public LoggingComponent {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<LateOnly>(*this); }

protected:
    void LateUpdate() override { Write("LateUpdate"); }
};

template <typename T>
T* AddLogging(GameObject* object, std::vector<std::string>& log) {
    auto component = std::make_unique<T>();
    component->log = &log;
    // The move has emptied component, so the pointer is taken from the result. The cast is sound
    // because the object was made as a T above.
    return static_cast<T*>(object->AddComponent(std::move(component)));
}

// A stage must reach exactly the components replacing its hook, in scene
// order, and see changes a hook makes to that set within the same step.
TEST_F(SceneLifecycleTest, EachStageCallsTheComponentsThatReplaceItsHookInSceneOrder) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* c = GameObject::Create("C");
    AddLogging<LateOnly>(a, log);
    FixedOnly* fixedA = AddLogging<FixedOnly>(a, log);
    AddLogging<UpdateOnly>(b, log);
    AddProbe(b, log);
    FixedOnly* fixedC = AddLogging<FixedOnly>(c, log);
    AddLogging<UpdateOnly>(c, log);
    // A warm-up frame that takes the probe's Start out of the way before the log is compared.
    Frame(0.02f, 1);
    log.clear();
    Frame(0.02f, 1);
    // B.Update appears twice because B carries both an UpdateOnly and a probe.
    EXPECT_THAT(log, ElementsAre("A.FixedUpdate", "B.FixedUpdate", "C.FixedUpdate", "B.Update", "B.Update",
                                 "C.Update", "A.LateUpdate", "B.LateUpdate"));

    // Switched off by an earlier one in the same stage: skipped at once and
    // in the later stages of the step.
    fixedA->action = [&] { c->SetActive(false); };
    log.clear();
    Frame(0.02f, 1);
    EXPECT_THAT(log, ElementsAre("A.FixedUpdate", "B.FixedUpdate", "B.Update", "B.Update", "A.LateUpdate",
                                 "B.LateUpdate"));

    // Without this reset, A's next FixedUpdate would switch C off again.
    fixedA->action = nullptr;
    c->SetActive(true);
    Object::DestroyImmediate(fixedC);
    log.clear();
    Frame(0.02f, 1);
    Frame(0.02f, 1);
    // C keeps its UpdateOnly, so two frames give two Update lines, while its destroyed FixedOnly
    // gives none.
    EXPECT_EQ(std::count(log.begin(), log.end(), "C.FixedUpdate"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "C.Update"), 2);
}

TEST_F(SceneLifecycleTest, StagesFollowTheExecutionOrderAndTheSceneOrderAsItChanges) {
    // The early object is created last, so only this order can put it ahead of A and B.
    SetExecutionOrder(typeid(EarlyProbe), -5);
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* early = GameObject::Create("Early");
    AddProbe(a, log);
    AddProbe(b, log);
    auto probe = std::make_unique<EarlyProbe>();
    probe->log = &log;
    early->AddComponent(std::move(probe));
    Frame();
    log.clear();
    Frame();
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"Early.Update", "A.Update", "B.Update"}));
    // Reordering siblings swaps A and B but does not lift B over the lower execution order.
    b->transform()->SetAsFirstSibling();
    log.clear();
    Frame();
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"Early.Update", "B.Update", "A.Update"}));
    a->SetActive(false);
    log.clear();
    Frame();
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"Early.Update", "B.Update"}));
}

}  // namespace
}  // namespace engine::test
