// Value records (vectors, curve keys, curves) inside field tables, and the
// checks that a table may run on what the object serialiser has read.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/curves/AnimationCurve.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace fixtures {

// A fixture with one field of each record kind plus a plain float. The defaults pass CheckTuning,
// because an empty curve has no last value to compare.
struct Tuning : engine::Reflected {
    KILN_REFLECT(Tuning)
    engine::Vector3 Size = engine::Vector3(1.0f, 2.0f, 3.0f);
    engine::Vector2 Roof;
    engine::AnimationCurve Curve;
    float Limit = 1.0f;
};

// Limit must stay above the curve's last value.
void CheckTuning(const Tuning& tuning) {
    const auto& keys = tuning.Curve.keys();
    // Written as a negated "greater than", so an equal value is refused and so is NaN, for which
    // every comparison is false.
    if (!keys.empty() && !(tuning.Limit > keys.back().value)) {
        throw std::invalid_argument("Limit must lie above the curve");
    }
}

// The check is registered with the table, so it runs as part of a read and can refuse values that
// are each valid alone.
KILN_CHECKED_FIELD_TABLE(Tuning, engine::Reflected, &CheckTuning, KILN_FIELD(Size), KILN_FIELD(Roof),
                         KILN_FIELD(Curve), KILN_FIELD(Limit))

}  // namespace fixtures

namespace {

using engine::Keyframe;
using fixtures::Tuning;

TEST(ValueRecords, VectorsAndCurvesRoundTripThroughTheirFields) {
    Tuning tuning;
    tuning.Size = {0.1f, -2.5f, 1e-7f};
    tuning.Roof = {1.4f, 2.0f};
    // The second key sets weights as well as tangents, so the round trip covers the optional parts
    // of a key.
    tuning.Curve.SetKeys({Keyframe(0.0f, 0.0f, 25.0f, 25.0f),
                          Keyframe(4.0f, 0.3f, 1.0f, 2.0f, 0.25f, 0.5f, engine::WeightedMode::Both)});
    tuning.Limit = 3.0f;
    const engine::Json json = engine::JsonObjectSerializer::RenderJson(tuning);
    EXPECT_EQ(json["Size"], engine::ParseJson(R"({"x":0.1,"y":-2.5,"z":1e-7})"));
    // The enum is stored as a number, so changing its values would change the meaning of stored
    // data.
    EXPECT_EQ(json["Curve"]["keys"][1]["weightedMode"], 3);

    Tuning copy;
    engine::JsonObjectSerializer::OverwriteFromJson(json, copy);
    EXPECT_EQ(copy.Size, tuning.Size);
    EXPECT_EQ(copy.Roof, tuning.Roof);
    ASSERT_EQ(copy.Curve.length(), 2u);
    // The keys run from 0 to 4, so -1 and 9 also compare the behaviour outside the curve.
    for (float t : {-1.0f, 0.5f, 2.0f, 3.9f, 9.0f}) EXPECT_EQ(copy.Curve.Evaluate(t), tuning.Curve.Evaluate(t));
    EXPECT_EQ(engine::JsonObjectSerializer::RenderJson(copy), json);
}

TEST(ValueRecords, RefusedValuesFailTheReadNamingThePathAndChangeNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Several rows hold a good field beside the bad one, such as Limit 5 or x = 9, so a reader
    // that wrote fields as it went would be caught by the comparison below.
    const Case cases[] = {
        {R"({"Limit": 5, "Curve": {"keys": [{"time": 1, "value": 0}, {"time": 1, "value": 1}]}})",
         "Curve (AnimationCurve): AnimationCurve: key 1 is not later than the key before it"},
        {R"({"Curve": {"keys": [{"time": 0, "value": 0, "inWeight": 2}]}})", "weight outside 0..1"},
        {R"({"Size": [1, 2, 3]})", "Size"},
        // The class's own check, after every field has read.
        {R"({"Size": {"x": 9}, "Limit": 0.5, "Curve": {"keys": [{"time": 0, "value": 1}]}})",
         "Tuning: Limit must lie above the curve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tuning tuning;
        // The whole object is rendered before the read, so a change to any field of the table
        // shows up as a different string.
        const std::string before = engine::JsonObjectSerializer::Render(tuning);
        try {
            engine::JsonObjectSerializer::Overwrite(c.text, tuning);
            // Reached when the read was accepted, which is itself the failure.
            ADD_FAILURE() << "read";
        } catch (const engine::JsonError& e) {
            // The message is matched as a substring, so rows can name just the path or the reason.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(engine::JsonObjectSerializer::Render(tuning), before);
    }
}

}  // namespace
