// The reference car file: it loads through the asset system into the same car
// as the one built in code, and a broken copy fails with a clear message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

#include <unistd.h>

#include "engine/json/FieldJson.h"
#include "engine/json/Json.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/Files.h"
#include "tests/vehicles/ReferenceCar.h"

namespace kiln::test {
namespace {

// Builds the path from the leaf upward, putting each parent's name in front, so a wheel under Body
// under Car gives "/Car/Body/Wheel". A null transform gives an empty string.
std::string PathOf(const engine::Transform* t) {
    std::string path;
    for (; t != nullptr; t = t->parent()) path = "/" + t->gameObject()->name() + path;
    return path;
}

// A component's saved fields as JSON, with references written as the path of
// what they point at, so that two copies of a tree compare equal.
engine::Json Describe(const engine::TypeDescriptor& type, const void* value) {
    using engine::TypeKind;
    // Lists and records call back into this function for their parts, so references nested at any
    // depth are also written as paths rather than as addresses, which would differ between two
    // copies.
    switch (type.Kind()) {
        case TypeKind::Reference: {
            const engine::Object* target = type.GetReference(value);
            if (target == nullptr) return nullptr;
            // Components are tried first. Several can sit on one object and share its path, so the
            // concrete type's name is added after a "#" to tell them apart.
            if (const auto* component = dynamic_cast<const engine::Component*>(target)) {
                return PathOf(component->transform()) + "#" + typeid(*component).name();
            }
            if (const auto* object = dynamic_cast<const engine::GameObject*>(target)) return PathOf(object->transform());
            return target->name();
        }
        case TypeKind::List: {
            engine::Json list = engine::Json::array();
            for (std::size_t i = 0; i < type.Count(value); ++i) list.push_back(Describe(type.Element(), type.ListAt(value, i)));
            return list;
        }
        case TypeKind::Record: {
            engine::Json record = engine::Json::object();
            for (const engine::FieldInfo& field : type.Record().Fields()) {
                // Unsaved fields are left out, because a loaded car and one built in code need to
                // agree only on what the file can hold.
                if (field.IsSaved()) record[field.Name()] = Describe(field.Type(), field.Address(value));
            }
            return record;
        }
        default: return engine::detail::WriteFieldValue(type, value, engine::JsonStyle::ObjectSerializer);
    }
}

// The whole tree: names, local poses, components in order with their fields.
engine::Json Describe(const engine::Transform* t) {
    engine::Json node = engine::Json::object();
    node["name"] = t->gameObject()->name();
    const engine::Vector3 p = t->localPosition();
    node["position"] = {p.x, p.y, p.z};
    engine::Json components = engine::Json::array();
    for (const engine::Component* component : t->gameObject()->GetComponents<engine::Component>()) {
        engine::Json entry = engine::Json::object();
        entry["type"] = typeid(*component).name();
        // A component that is not Reflected adds only its type name, so its presence and place in
        // the order still count.
        if (const auto* reflected = dynamic_cast<const engine::Reflected*>(component)) {
            const engine::FieldTable& table = engine::FieldTable::Of(*reflected);
            // Field addresses are taken from the pointer Cast returns, since the Reflected base
            // may lie at another address inside the object.
            const void* object = table.Cast(*reflected);
            for (const engine::FieldInfo& field : table.Fields()) {
                if (field.IsSaved()) entry["fields"][field.Name()] = Describe(field.Type(), field.Address(object));
            }
        }
        components.push_back(entry);
    }
    node["components"] = components;
    engine::Json children = engine::Json::array();
    // Children are written in index order, so the same children in another order compare as
    // different.
    for (int i = 0; i < t->childCount(); ++i) children.push_back(Describe(t->GetChild(i)));
    node["children"] = children;
    return node;
}

// The members are built before the constructor body runs, so the components are registered with
// the engine already alive. The capture is declared first and so outlives the engine, covering its
// shutdown.
class ReferenceCarFile : public ::testing::Test {
protected:
    ReferenceCarFile() { RegisterVehicleComponents(); }

    engine::LogCapture capture;
    engine::Engine engine;
};

TEST_F(ReferenceCarFile, LoadsIntoTheSameCarAsTheOneBuiltInCode) {
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    engine::GameObject* loaded = LoadReferenceCar(assets);
    ASSERT_NE(loaded, nullptr);
    engine::GameObject* built = BuildReferenceCar();

    // Comparing indented text instead of Json values lets a failure show the lines that differ.
    EXPECT_EQ(engine::DumpJson(Describe(loaded->transform()), 1), engine::DumpJson(Describe(built->transform()), 1));

    // What the car works out from those values when it wakes.
    const auto* body = loaded->GetComponent<engine::Rigidbody>();
    EXPECT_EQ(body->mass(), 1200.0f);
    // These are the figures of a solid box 1.8 by 1.2 by 4.2 with a mass of 1200. About x, for
    // example: 1200 / 12 * (1.2² + 4.2²) = 100 * 19.08 = 1908.
    ExpectNear(body->inertiaTensor(), {1908.0f, 2088.0f, 468.0f}, 0.1f);
    ExpectNear(body->centerOfMass(), {0.0f, 0.45f, 0.0f});
    const auto* controller = loaded->GetComponent<VehicleController>();
    EXPECT_EQ(controller->WheelCount(), 4);
    EXPECT_EQ(controller->WheelRadius(), 0.35f);
    EXPECT_EQ(controller->PowerTrain.MaximumSpeed(), 250.0f);
    // Compared without a tolerance: both cars must arrive at exactly the same floats.
    EXPECT_EQ(body->inertiaTensor(), built->GetComponent<engine::Rigidbody>()->inertiaTensor());
}

TEST_F(ReferenceCarFile, BrokenValuesFailTheLoadWithAMessageNamingThem) {
    // The text in what labels a failure, change edits the parsed car file, and message is a part
    // of the exception text that must appear.
    struct Case {
        const char* what;
        std::function<void(engine::Json&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"falling curve keys",
         [](engine::Json& car) {
             // Key times must rise, so a second key at -1 breaks the order. The expected message
             // gives the field path as well as the key's index.
             car["root"]["components"][1]["fields"]["PowerTrain"]["SpeedCurve"]["keys"][1]["time"] = -1.0;
         },
         "PowerTrain.SpeedCurve (AnimationCurve): AnimationCurve: key 1 is not later"},
        {"zero mass", [](engine::Json& car) { car["root"]["components"][0]["fields"]["mass"] = 0.0; },
         "mass must be positive"},
        {"misspelt field", [](engine::Json& car) { car["root"]["components"][1]["fields"]["Downforse"] = 1.0; },
         "has no saved field \"Downforse\""},
        {"vector as a list",
         [](engine::Json& car) {
             car["root"]["children"][0]["components"][0]["fields"]["ChassisSize"] = engine::Json::array({1, 2, 3});
         },
         "ChassisSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is parsed anew for each case, so one case's damage does not carry over into the
        // next.
        engine::Json car = engine::ParseJson(
            engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR) / "cars" / "ReferenceCar.template.json"));
        c.change(car);
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kiln-broken-car-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "cars");
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before the asset system below opens it.
        std::ofstream(root / "cars" / "ReferenceCar.template.json") << engine::DumpJson(car);
        {
            // The inner block ends the asset system's life before its root folder is deleted.
            engine::AssetSystem assets(root);
            auto handle = assets.InstantiateAsync(kReferenceCarAddress);
            handle.WaitForCompletion();
            EXPECT_EQ(handle.Result(), nullptr);
            // This has to stop the test on null, because rethrowing an empty exception pointer is
            // undefined.
            ASSERT_NE(handle.OperationException(), nullptr);
            try {
                std::rethrow_exception(handle.OperationException());
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            handle.Release();
        }
        std::filesystem::remove_all(root);
    }
}

}  // namespace
}  // namespace kiln::test
