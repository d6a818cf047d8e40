/*
 * Checks how a label turns a string id, numeric parameters and localisation data into the text it
 * shows. Localise looks up the pattern for the id and renders it with the parameters stored so
 * far; later parameter changes render it again. Scripted labels skip the lookup and get their
 * pattern from SetText or SetLocalisedText. The tests compare the shown text, the number of times
 * it was set and the logged warnings.
 */
#include <gtest/gtest.h>

#include "data/LocalisationData.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "tests/support/AllocationCounter.h"
#include "ui/widgets/LocalisedText.h"

#include <memory>
#include <string>

namespace kiln {
namespace {

class LocalisedTextTest : public ::testing::Test {
protected:
    // LABEL_EMPTY exists with no text, while LABEL_NOPE, used below, is absent, so both ways for a
    // lookup to fail can be tested.
    LocalisedTextTest() {
        localisation.LocalisationStrings["LABEL_LAP"] = "Lap {0}/{1}";
        localisation.LocalisationStrings["LABEL_PLAIN"] = "Braces {0} stay";
        localisation.LocalisationStrings["LABEL_DISTANCE"] = "{0} {km_mi}";
        localisation.LocalisationStrings["LABEL_EMPTY"] = "";
    }

    // Id and scripted flag are set before the label is attached, because it reacts to them right
    // then: it shows its unlocalised marker or warns about a missing id.
    LocalisedText* Make(const std::string& id, bool scripted = false) {
        auto text = std::make_unique<LocalisedText>();
        text->_stringId = id;
        text->ScriptedText = scripted;
        engine::GameObject* object = engine::GameObject::Create("Label");
        return static_cast<LocalisedText*>(object->AddComponent(std::move(text)));
    }
    // The text shown for one placeholder pattern and value.
    std::string Format(const std::string& pattern, float value) {
        // A new label for each call keeps parameters and separators of one case out of the next.
        LocalisedText* text = Make("", true);
        text->SetText(pattern, value);
        return text->text();
    }

    engine::LogCapture capture;
    engine::Engine engine;
    LocalisationData localisation;
};

TEST_F(LocalisedTextTest, TheNumberWriterRoundsExactlyAndGroupsDigits) {
    struct Case {
        const char* pattern;
        float value;
        const char* shown;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, and negative zero loses its
    // sign. An exact 2 keeps the decimals of its pattern, while 1.995, which reaches 2 by
    // rounding, shows none. An index past the parameters, as in {8}, writes nothing.
    const Case cases[] = {
        {"{0:0.0}", 12.34f, "12.3"},
        {"{0:0}", 2.5f, "3"},
        {"{0:0}", -2.5f, "-3"},
        {"{0:000}", 5.0f, "005"},
        {"{0}", 1234.5f, "1 234.5"},  // the group separator before the first localisation is a space
        {"{0:0.00}", 2.0f, "2.00"},
        {"{0:0.00}", 1.995f, "2"},
        {"{0}", 0.1f, "0.1"},
        {"{0}", 3.0f, "3"},
        {"{0}", 0.0f, "0"},
        {"{0}", -0.0f, "0"},
        {"{0:#,0}", 1200000.0f, "1 200 000"},
        {"{0:0000}", 12.0f, "0 012"},  // separators between padding zeros too
        {"{8}", 5.0f, ""},
        {"x}y", 7.0f, "x7y"},  // a lone closing brace writes value 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.pattern, c.value), c.shown) << c.pattern << " of " << c.value;
    }
}

TEST_F(LocalisedTextTest, MarkersForUnlocalisedMissingAndEmptyIds) {
    LocalisedText* fresh = Make("LABEL_DEFAULT");
    EXPECT_EQ(fresh->text(), "<[XXX_LABEL_DEFAULT_XXX]>");

    LocalisedText* missing = Make("LABEL_NOPE");
    // A failed lookup still counts as localised. The marker changes from the <[ ]> form to #[ ]#,
    // which tells a missing string from a label not yet localised.
    missing->Localise(localisation);
    EXPECT_EQ(missing->text(), "#[XXX_LABEL_NOPE_XXX]#");
    EXPECT_TRUE(missing->IsLocalised());
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning,
                                 "Missing or empty localisation string for LABEL_NOPE; \nat /Label."));

    // This warning comes when the label is attached, before Localise is called.
    LocalisedText* noId = Make("");
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "LocalisedText Field has no StringId; \nat /Label."));
    noId->Localise(localisation);
    EXPECT_EQ(noId->text(), "#[XXX_" + std::string(8, '_') + "_XXX]#");
}

TEST_F(LocalisedTextTest, ParametersRenderOnlyWhenTheyChange) {
    LocalisedText* plain = Make("LABEL_PLAIN");
    plain->Localise(localisation);
    EXPECT_EQ(plain->text(), "Braces {0} stay");  // no parameters: shown as it stands

    LocalisedText* lap = Make("LABEL_LAP");
    lap->SetParameter(2.0f, 0);  // stored while not localised
    lap->SetParameter(3.0f, 1);
    lap->Localise(localisation);
    EXPECT_EQ(lap->text(), "Lap 2/3");

    // The set count shows whether a render took place even when the text would come out the same.
    const int sets = lap->setCount();
    lap->SetParameter(3.0f, 1);
    EXPECT_EQ(lap->setCount(), sets);
    lap->SetParameter(4.0f, 1);
    EXPECT_EQ(lap->text(), "Lap 2/4");
    EXPECT_EQ(lap->setCount(), sets + 1);

    // A rejected index must leave the stored parameters and the shown text as they were.
    lap->SetParameter(9.0f, 8);
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Invalid index specified to LocalisedText."));
    EXPECT_EQ(lap->text(), "Lap 2/4");
    lap->SetParameter(9.0f, -1);
    EXPECT_EQ(lap->text(), "Lap 2/4");

    // The comparison is by content: this is a different array, but its 2 and 4 equal the current
    // values.
    lap->SetParameters(std::make_shared<std::vector<float>>(std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(lap->setCount(), sets + 1);  // an equal sequence does not re-render
    auto held = std::make_shared<std::vector<float>>(std::vector<float>{5.0f, 6.0f});
    lap->SetParameters(held);
    EXPECT_EQ(lap->text(), "Lap 5/6");
    EXPECT_EQ(lap->Parameters(), held);  // held, not copied

    // The label shares its array with the caller, so a clone needs one of its own; otherwise the 9
    // would turn up in held.
    std::unique_ptr<engine::Component> copy = lap->Clone();
    static_cast<LocalisedText*>(copy.get())->SetParameter(9.0f, 0);
    EXPECT_EQ((*held)[0], 5.0f);  // a copy does not write into the original's array

    // A new id clears the localised state but does not look up the new string by itself.
    lap->SetStringId("LABEL_PLAIN");
    EXPECT_FALSE(lap->IsLocalised());
    EXPECT_EQ(lap->text(), "Lap 5/6");  // until the next localisation
}

TEST_F(LocalisedTextTest, LocalisationTakesSeparatorsAndUnitWords) {
    LocalisedText* distance = Make("LABEL_DISTANCE");
    // The distance rule is what fills {km_mi} with the word for the current unit system.
    distance->_rules = LocalisedText::LocalisationRules::Distance;
    distance->SetParameter(1200000.0f, 0);
    distance->Localise(localisation);
    EXPECT_EQ(distance->text(), "1,200,000 km");  // the invariant culture groups with commas
    localisation.SetUnits(UnitSystem::Imperial);
    // Localising again picks up the changed unit; the stored parameter is kept.
    distance->Localise(localisation);
    EXPECT_EQ(distance->text(), "1,200,000 mi");
}

TEST_F(LocalisedTextTest, ScriptedAndEmptyStrings) {
    LocalisedText* scripted = Make("", true);
    scripted->SetLocalisedText("Player {0}");
    EXPECT_EQ(scripted->text(), "Player {0}");
    // A scripted label takes an empty text as it is, whereas an id whose table entry is empty gets
    // the marker, as checked below.
    scripted->SetLocalisedText(std::string());
    EXPECT_EQ(scripted->text(), "");

    LocalisedText* keeps = Make("LABEL_LAP");
    keeps->Localise(localisation);
    keeps->SetStringId("LABEL_EMPTY");
    keeps->Localise(localisation);
    EXPECT_EQ(keeps->text(), "#[XXX_LABEL_EMPTY_XXX]#");
}

TEST_F(LocalisedTextTest, FormattedRendersAllocateNothingOnceTheBufferExists) {
    LocalisedText* speed = Make("", true);
    speed->SetLocalisedText("{0:0} km/h {1:0.00}");
    // These first renders run outside the counter, so that the buffer already exists when counting
    // begins.
    speed->SetParameter(100.0f, 0);
    speed->SetParameter(1.0f, 1);
    std::size_t allocations = 0;
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 200; ++i) {
            speed->SetParameter(static_cast<float>(i % 10), 0);
            speed->SetParameter(static_cast<float>(i) * 0.25f, 1);
        }
        // The count is read inside the block, and compared outside it, so that the test macros add
        // nothing to it.
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    // The last round has i = 199: 199 % 10 = 9 and 199 * 0.25 = 49.75.
    EXPECT_EQ(speed->text(), "9 km/h 49.75");

    // A text longer than the buffer grows it instead of losing its tail.
    const std::string longText(300, 'a');
    speed->SetText(longText + "{0}", 1.0f);
    EXPECT_EQ(speed->text(), longText + "1");
}

}  // namespace
}  // namespace kiln
