/*
 * Checks the transition request record on its own, without running any transition. One test feeds
 * IsValid a table of controller combinations, one builds requests through the static factories and
 * compares the fields and the printed text, and one exercises the typed forms, whose own pointers
 * have to be brought in line with the untyped ones of their base when loading and saving. The two
 * controller classes supply names for the text and a class mismatch for the typed forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UITestSupport.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"

namespace kiln::test {
namespace {

// Adds nothing but a name, which ToString() prints after "To: " and "From: ".
class NamedController : public UIViewControllerOf<UIView> {
public:
    explicit NamedController(const std::string& controllerName) { SetName(controllerName); }
};

// A class of its own, so that a plain NamedController can stand in as a controller of the wrong
// class for forms typed on OtherController.
class OtherController : public NamedController {
public:
    using NamedController::NamedController;
};

using Type = UITransitionType;

struct ValidityCase {
    Type type;
    bool from;
    bool to;
    std::string error;  // empty: valid
};

TEST(UITransitionPropertiesTest, IsValidChecksWhichControllersEachTypeNeeds) {
    NamedController a("A");
    NamedController b("B");
    // Push needs a To and takes an optional From, while Pop accepts both or neither. The last row
    // casts a bare 42 to the enum and expects it to pass as valid with no message.
    const std::vector<ValidityCase> cases = {
        {Type::AddChild, false, true, ""},
        {Type::AddChild, true, true, "Improper AddChild Transition"},
        {Type::AddChild, false, false, "Improper AddChild Transition"},
        {Type::RemoveChild, true, false, ""},
        {Type::RemoveChild, true, true, "Improper RemoveChild Transition"},
        {Type::ReplaceChild, true, true, ""},
        {Type::ReplaceChild, false, true, "Improper ReplaceChild Transition"},
        {Type::ReplaceSelf, false, true, ""},
        {Type::ReplaceSelf, true, true, "Improper ReplaceSelf Transition"},
        {Type::RemoveSelf, false, false, ""},
        {Type::RemoveSelf, false, true, "Improper RemoveSelf Transition"},
        {Type::PushRoot, false, true, ""},
        {Type::PushRoot, true, true, "Improper PushRoot Transition"},
        {Type::Back, false, false, ""},
        {Type::Back, true, false, "Improper Back Transition"},
        {Type::Push, false, true, ""},
        {Type::Push, true, true, ""},
        {Type::Push, true, false, "Improper Push Transition"},
        {Type::Pop, false, false, ""},
        {Type::Pop, true, true, ""},
        {static_cast<Type>(42), true, false, ""},
    };
    for (const ValidityCase& c : cases) {
        UITransitionProperties properties;
        properties.TransitionType = c.type;
        properties.FromController = c.from ? &a : nullptr;
        properties.ToController = c.to ? &b : nullptr;
        // Starts non-empty so that a valid record must also clear the text: for AddChild with only
        // a To, it has to change from "stale" to "".
        std::string error = "stale";
        EXPECT_EQ(properties.IsValid(error), c.error.empty()) << properties.ToString();
        EXPECT_EQ(error, c.error) << properties.ToString();
    }
}

using UITransitionPropertiesFactoryTest = UITest;

TEST_F(UITransitionPropertiesFactoryTest, FactoriesSetOnlyTheirFieldsAndTextNamesThem) {
    NamedController a("A");
    NamedController b("B");
    // The rows need a real transform as view parent, hence the UITest fixture with its rootObject.
    engine::Transform* parent = rootObject->transform();
    struct Row {
        UITransitionProperties properties;
        Type type;
        UIViewController* from;
        UIViewController* to;
        std::string focusTag;
        engine::Transform* viewParent;
        std::string text;
    };
    // Argument order differs between factories: ReplaceChild takes From before To, while
    // PushToChild and PopReplaceChild take To first. All three must end with From A and To B. An
    // expected nullptr or "" marks a field the factory must leave unset.
    const std::vector<Row> rows = {
        {UITransitionProperties::AddChild(nullptr, &b, parent), Type::AddChild, nullptr, &b, "", parent,
         "Type: AddChild - To: B"},
        {UITransitionProperties::RemoveChild(nullptr, &a), Type::RemoveChild, &a, nullptr, "", nullptr,
         "Type: RemoveChild - From: A"},
        {UITransitionProperties::ReplaceChild(nullptr, &a, &b, parent), Type::ReplaceChild, &a, &b, "", parent,
         "Type: ReplaceChild - To: B - From: A"},
        {UITransitionProperties::Back(nullptr), Type::Back, nullptr, nullptr, "", nullptr, "Type: Back"},
        {UITransitionProperties::PushToChild(nullptr, &b, &a, "tag", parent), Type::Push, &a, &b, "tag", parent,
         "Type: Push - To: B - From: A"},
        {UITransitionProperties::PopFromChild(nullptr, &a), Type::Pop, &a, nullptr, "", nullptr, "Type: Pop - From: A"},
        {UITransitionProperties::PopReplaceChild(nullptr, &b, &a), Type::Pop, &a, &b, "", nullptr,
         "Type: Pop - To: B - From: A"},
        {UITransitionProperties::PushRoot(nullptr, &b, "", nullptr), Type::PushRoot, nullptr, &b, "", nullptr,
         "Type: PushRoot - To: B"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.properties.TransitionType, row.type) << row.text;
        // No factory is given a Block value here, yet each request must come out with it set.
        EXPECT_TRUE(row.properties.Block) << row.text;
        EXPECT_EQ(row.properties.FromController, row.from) << row.text;
        EXPECT_EQ(row.properties.ToController, row.to) << row.text;
        EXPECT_EQ(row.properties.FocusTag, row.focusTag) << row.text;
        EXPECT_EQ(row.properties.ViewParent(), row.viewParent) << row.text;
        EXPECT_EQ(row.properties.TransitionController, nullptr) << row.text;
        EXPECT_EQ(row.properties.ToString(), row.text);
        std::string error;
        // Ties the factories to the validity rules: what they build has to pass as it is.
        // PopFromChild adds a combination the table above lacks, a Pop with only a From.
        EXPECT_TRUE(row.properties.IsValid(error)) << row.text << ": " << error;
    }
}

TEST(UITransitionPropertiesTest, TypedFormsFollowTheirLoadRules) {
    NamedController general("General");
    OtherController other("Other");

    UITransitionToProperties<OtherController> to;
    to.ToController = &other;
    // The typed ToController hides the base field of the same name, so the qualified name is
    // needed to reach the base one.
    to.UITransitionProperties::ToController = &general;  // of another class
    // The To-only form tolerates a base pointer of another class on load: the typed pointer keeps
    // &other instead of being cleared. A null base pointer leaves it alone too.
    EXPECT_NO_THROW(to.OnAfterDeserialize());
    EXPECT_EQ(to.ToController, &other);
    to.UITransitionProperties::ToController = nullptr;
    to.OnAfterDeserialize();
    EXPECT_EQ(to.ToController, &other);

    UITransitionFromProperties<OtherController> from;
    from.UITransitionProperties::FromController = &general;
    // The From form is stricter: a controller of the wrong class makes the load throw. Null is
    // accepted and gives a null typed pointer.
    EXPECT_THROW(from.OnAfterDeserialize(), std::logic_error);
    from.UITransitionProperties::FromController = nullptr;
    from.OnAfterDeserialize();
    EXPECT_EQ(from.FromController, nullptr);

    UITransitionPropertiesOf<OtherController, OtherController> both;
    both.UITransitionProperties::ToController = &general;
    // With both sides typed, a To of the wrong class does throw.
    EXPECT_THROW(both.OnAfterDeserialize(), std::logic_error);

    both.FromController = &other;
    both.ToController = &other;
    // Saving goes the other way: the typed pointers are copied into the base fields, replacing the
    // &general set on the To side above.
    both.OnBeforeSerialize();
    EXPECT_EQ(both.UITransitionProperties::FromController, &other);
    EXPECT_EQ(both.UITransitionProperties::ToController, &other);
}

}  // namespace
}  // namespace kiln::test
