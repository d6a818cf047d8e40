/*
 * Checks what component and object searches find, and in which order, on a small tree with an
 * inactive branch. The fixture builds that tree, and the helpers turn results into name lists so
 * that an expectation reads as an order. Searches start at one object, go down, go up or cover the
 * loaded scenes, by class, base class or interface. The remaining tests cover scene unloading,
 * creation of components by registered name, and calls that must be refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Scene.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Not derived from Component, so it shows that searches also accept a plain interface.
class INamed {
public:
    virtual ~INamed() = default;
    virtual std::string Name() const = 0;
};

class Tagged : public Component, public INamed {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Tagged>(*this); }
    // Gives "a" without a suffix and "a/special" with one, which tells two components on the same
    // object apart. It reads the object's name, so the component must be attached.
    std::string Name() const override { return gameObject()->name() + (suffix.empty() ? "" : "/" + suffix); }
    std::string suffix;
};

// Derived from Tagged, so a search for Tagged finds it as well.
class Special : public Tagged {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Special>(*this); }
};

// Keeps the order of the search result, because the order is what the tests compare.
template <typename T>
std::vector<std::string> Names(const std::vector<T*>& found) {
    std::vector<std::string> names;
    for (const T* item : found) {
        names.push_back(item->Name());
    }
    return names;
}

std::vector<std::string> ObjectNames(const std::vector<GameObject*>& found) {
    std::vector<std::string> names;
    for (const GameObject* item : found) {
        names.push_back(item->name());
    }
    return names;
}

Tagged* AddTagged(GameObject* object, std::string suffix = {}) {
    Tagged* tagged = object->AddComponent<Tagged>();
    tagged->suffix = std::move(suffix);
    return tagged;
}

// a > (b > d), (c, inactive > e); every object carries a Tagged, a carries two.
class SceneQueryTest : public SceneTest {
protected:
    SceneQueryTest() {
        a = GameObject::Create("a");
        b = Child(a, "b");
        d = Child(b, "d");
        c = Child(a, "c");
        e = Child(c, "e");
        for (GameObject* object : {a, b, c, d, e}) {
            AddTagged(object);
        }
        // Added after a's plain Tagged, so "a" comes before "a/special" in the results.
        a->AddComponent<Special>()->suffix = "special";
        // Switches off c alone; e keeps its own setting but is inactive through its parent.
        c->SetActive(false);
    }

    GameObject *a, *b, *c, *d, *e;
};

// A single search returns the first match in the order of attachment, so Tagged and INamed both
// give "a" although the Special matches too.
TEST_F(SceneQueryTest, ComponentsOnOneObjectByClassOrInterfaceInOrder) {
    EXPECT_EQ(a->GetComponent<Tagged>()->Name(), "a");
    EXPECT_EQ(a->GetComponent<Special>()->Name(), "a/special");
    EXPECT_EQ(a->GetComponent<INamed>()->Name(), "a");
    EXPECT_THAT(Names(a->GetComponents<INamed>()), ElementsAre("a", "a/special"));
    EXPECT_EQ(a->GetComponent<Transform>(), a->transform());
    EXPECT_EQ(b->GetComponent<Special>(), nullptr);
    EXPECT_EQ(c->GetComponent<Tagged>()->Name(), "c");  // inactive objects still answer for themselves
}

// Depth first: d, the child of b, comes before c, the sibling of b. Inactive objects are left out
// unless true is passed, and that holds for the starting object too, so a search from c finds
// nothing.
TEST_F(SceneQueryTest, ChildrenInPreOrderWithTheObjectFirst) {
    EXPECT_THAT(Names(a->GetComponentsInChildren<Tagged>()), ElementsAre("a", "a/special", "b", "d"));
    EXPECT_THAT(Names(a->GetComponentsInChildren<Tagged>(true)), ElementsAre("a", "a/special", "b", "d", "c", "e"));
    EXPECT_THAT(Names(c->GetComponentsInChildren<INamed>()), IsEmpty());
    EXPECT_EQ(b->GetComponentInChildren<Tagged>()->Name(), "b");
    EXPECT_EQ(a->GetComponentInChildren<Special>()->Name(), "a/special");
    EXPECT_EQ(c->GetComponentInChildren<Tagged>(), nullptr);
    EXPECT_EQ(c->GetComponentInChildren<Tagged>(true)->Name(), "c");
}

// The search begins with the object itself and climbs: from d it passes b and reaches the Special
// on a.
TEST_F(SceneQueryTest, ParentSearchIsNearestFirst) {
    EXPECT_EQ(d->GetComponentInParent<Tagged>()->Name(), "d");
    EXPECT_EQ(d->GetComponentInParent<Special>()->Name(), "a/special");
    // Inactive objects on the way up are passed over, not a dead end.
    EXPECT_EQ(e->GetComponentInParent<Tagged>()->Name(), "a");
    EXPECT_EQ(e->GetComponentInParent<Tagged>(true)->Name(), "e");
    // Asked through a component, the search starts from that component's object.
    EXPECT_EQ(d->GetComponent<Tagged>()->GetComponentInParent<Special>()->Name(), "a/special");
}

TEST_F(SceneQueryTest, WholeSceneQueriesFollowSceneTreeOrder) {
    GameObject* kept = GameObject::Create("kept");
    AddTagged(kept);
    Object::DontDestroyOnLoad(kept);
    Scene second = SceneManager::CreateScene("Second");
    // New objects go into the active scene, so "later" and "z" land in Second.
    SceneManager::SetActiveScene(second);
    AddTagged(GameObject::Create("later"));
    GameObject* z = GameObject::Create("z");
    AddTagged(z);
    // Puts z ahead of the older "later", so the expected order can only come from the tree and not
    // from creation.
    z->transform()->SetAsFirstSibling();

    // The scenes follow in load order, and kept comes last although it was created before both
    // objects of Second.
    EXPECT_THAT(Names(Object::FindObjectsOfType<Tagged>()),
                ElementsAre("a", "a/special", "b", "d", "z", "later", "kept"));
    EXPECT_THAT(Names(Object::FindObjectsOfType<Tagged>(true)),
                ElementsAre("a", "a/special", "b", "d", "c", "e", "z", "later", "kept"));
    EXPECT_EQ(Object::FindObjectOfType<Special>()->Name(), "a/special");
    EXPECT_EQ(Object::FindObjectOfType<Transform>(), a->transform());

    for (GameObject* object : {d, c, e, z, kept}) {
        object->SetTag("Wall");
    }
    // c and e carry the tag too but are inactive, so they are not found.
    EXPECT_THAT(ObjectNames(GameObject::FindGameObjectsWithTag("Wall")), ElementsAre("d", "z", "kept"));
    EXPECT_THAT(ObjectNames(GameObject::FindGameObjectsWithTag("None")), IsEmpty());
    EXPECT_TRUE(d->CompareTag("Wall"));
    EXPECT_TRUE(d->GetComponent<Tagged>()->CompareTag("Wall"));
    EXPECT_THROW(d->SetTag(""), std::invalid_argument);
    EXPECT_THROW(d->SetLayer(32), std::out_of_range);
}

TEST_F(SceneQueryTest, UnloadingASceneDestroysItsObjectsButNotTheKeptOnes) {
    Scene main = SceneManager::GetActiveScene();
    EXPECT_EQ(main.name(), "Main");
    EXPECT_THROW(SceneManager::UnloadScene(main), std::logic_error);  // the last loaded scene

    GameObject* kept = GameObject::Create("kept");
    AddProbe(kept, log);
    // Passing a component keeps the object it sits on.
    Object::DontDestroyOnLoad(kept->GetComponent<Probe>());
    EXPECT_EQ(kept->scene().name(), "DontDestroyOnLoad");
    EXPECT_THROW(Object::DontDestroyOnLoad(b), std::invalid_argument);  // not a root
    AddProbe(b, log);
    Ref<GameObject> bRef(b);
    // Drops the lines the probes logged on waking, so that only the unloading is compared below.
    log.clear();

    Scene next = SceneManager::CreateScene("Next");
    EXPECT_THROW(SceneManager::CreateScene("Next"), std::invalid_argument);
    // Counts Main and Next; the scene holding the kept object is not included.
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetSceneAt(1), next);
    SceneManager::UnloadScene(main);
    // The kept object has a probe as well, so its absence here shows that it was left alone.
    EXPECT_THAT(log, ElementsAre("b.OnDisable", "b.OnDestroy"));
    EXPECT_FALSE(bRef);
    EXPECT_FALSE(main.IsValid());
    // Main was the active scene, so its unloading passes that role to the remaining one.
    EXPECT_EQ(SceneManager::GetActiveScene(), next);
    EXPECT_EQ(SceneManager::GetSceneByName("Main").IsValid(), false);
    EXPECT_TRUE(kept->IsAlive());
    EXPECT_EQ(kept->scene().name(), "DontDestroyOnLoad");

    // Children follow their parent's scene.
    GameObject* newcomer = GameObject::Create("newcomer");
    EXPECT_EQ(newcomer->scene(), next);
    // Moves newcomer out of Next, which then has no roots left.
    newcomer->transform()->SetParent(kept->transform());
    EXPECT_EQ(newcomer->scene().name(), "DontDestroyOnLoad");
    EXPECT_THAT(ObjectNames(next.GetRootGameObjects()), IsEmpty());

    // A scene unloaded from a destroy hook of its own objects stays loaded.
    Scene third = SceneManager::CreateScene("Third");
    // Must be active before "last" is created, or the object would belong to Next and the hook
    // would not be unloading its own scene.
    SceneManager::SetActiveScene(third);
    GameObject* last = GameObject::Create("last");
    auto probe = std::make_unique<Probe>();
    probe->onDestroy = [third](Probe&) { SceneManager::UnloadScene(third); };
    last->AddComponent(std::move(probe));
    // The refusal is thrown inside OnDestroy, so it ends up in the reports and does not reach this
    // call.
    Object::DestroyImmediate(last);
    EXPECT_TRUE(third.IsValid());
    EXPECT_THAT(Reports(), ElementsAre("OnDestroy of engine::test::Probe on 'last': UnloadScene: 'Third' is unloaded "
                                       "from a hook of its own objects' destroy"));
}

// A name can be registered once and must not be empty. Adding by an unknown name throws and does
// not return null.
TEST_F(SceneQueryTest, RegistryCreatesComponentsByTypeName) {
    ComponentRegistry::Register<Tagged>("test.Tagged");
    EXPECT_THROW(ComponentRegistry::Register<Tagged>("test.Tagged"), std::invalid_argument);
    EXPECT_THROW(ComponentRegistry::Register("", [] { return std::unique_ptr<Component>(); }), std::invalid_argument);
    EXPECT_TRUE(ComponentRegistry::IsRegistered("test.Tagged"));
    EXPECT_FALSE(ComponentRegistry::IsRegistered("test.Missing"));

    Component* made = d->AddComponent("test.Tagged");
    // Creation by name returns a plain Component, so the cast proves that the right type was
    // built.
    EXPECT_NE(dynamic_cast<Tagged*>(made), nullptr);
    EXPECT_EQ(made->gameObject(), d);
    EXPECT_THROW(d->AddComponent("test.Missing"), std::invalid_argument);
    EXPECT_THAT(ComponentRegistry::Names(), ::testing::Contains("test.Tagged"));
}

TEST_F(SceneQueryTest, BrokenAddComponentContractsAreRefused) {
    EXPECT_THROW(a->AddComponent(std::unique_ptr<Component>()), std::invalid_argument);
    EXPECT_THROW(a->AddComponent(std::make_unique<Transform>()), std::invalid_argument);
    Tagged* attached = b->GetComponent<Tagged>();
    // The count is one past the last index: a holds its transform, a Tagged and a Special, so
    // index 3 is refused. The transform sits at index 0.
    EXPECT_THROW(a->GetComponentAtIndex(a->componentCount()), std::out_of_range);
    EXPECT_EQ(a->GetComponentAtIndex(0), a->transform());
    EXPECT_NE(attached, nullptr);
}

}  // namespace
}  // namespace engine::test
