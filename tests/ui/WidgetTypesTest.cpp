/*
 * Creates widgets by their registered names and checks that JSON can fill their fields, which is
 * how view files build them. Each test registers the widget types first, then asks the component
 * registry for an instance and casts it to the type it needs. The registry hands over ownership,
 * so the cast pointers are valid only while the owning pointer lives.
 */
#include <gtest/gtest.h>

#include "engine/fields/FieldTable.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/loop/Engine.h"
#include "engine/scene/ComponentRegistry.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/WidgetTypes.h"

#include <memory>
#include <string>

namespace kiln {
namespace {

TEST(WidgetTypesTest, ViewFilesCanMakeWidgetsAndSetTheirFields) {
    engine::Engine engine;
    RegisterWidgetTypes();
    RegisterWidgetTypes();  // once is enough; again does nothing

    std::unique_ptr<engine::Component> made = engine::ComponentRegistry::Create("LocalisedText");
    auto* text = dynamic_cast<LocalisedText*>(made.get());
    ASSERT_NE(text, nullptr);
    // The keys are the field names, underscore included, and an enum is written as its number: 2
    // becomes Speed.
    engine::JsonObjectSerializer::Overwrite(R"({"_stringId": "LABEL_SPEED", "_rules": 2, "ScriptedText": false})",
                                            *text);
    EXPECT_EQ(text->StringId(), "LABEL_SPEED");
    EXPECT_EQ(text->_rules, LocalisedText::LocalisationRules::Speed);

    std::unique_ptr<engine::Component> button = engine::ComponentRegistry::Create("PlayablesButton");
    auto* playables = dynamic_cast<PlayablesButton*>(button.get());
    ASSERT_NE(playables, nullptr);
    // Covers a list of structures: one array element must become one button state with its own
    // named fields filled.
    engine::JsonObjectSerializer::Overwrite(
        R"({"_longPressDuration": 1.5, "_buttonStates": [{"Name": "New", "Idle": "New_Idle", "Pressed": "New_Pressed",
            "Disabled": "", "Selected": "", "Highlighted": ""}]})",
        *playables);
    EXPECT_FLOAT_EQ(playables->_longPressDuration, 1.5f);
    ASSERT_EQ(playables->_buttonStates.size(), 1u);
    EXPECT_EQ(playables->_buttonStates[0].Idle, "New_Idle");
}

TEST(WidgetTypesTest, EveryRegisteredWidgetHasItsOwnFieldTable) {
    engine::Engine engine;
    RegisterWidgetTypes();
    // The list is written by hand, so a newly registered widget is covered only once its name is
    // added here.
    for (const char* name :
         {"LocalisedText", "CounterText", "TimeText", "CountdownTimerText", "RecyclingScrollRect", "LongPressButton",
          "PlayablesButton", "AnimatedToggle", "ExpandableWidget", "ImageLoadingWidget", "Spinner", "ParticleUpdate", "TextMarquee",
          "TextOverflow", "RectTransformCollection", "FlexibleGrid", "DraggablePanel", "OffsetBasedImageTransformer",
          "ShearImage", "ShearProceduralUIImage", "FillTimerWidget", "SliderFillTimerWidget", "EventTimerWidget",
          "ImageLoadingWidgetCycler", "AddressableAssetImage", "PaletteColor"}) {
        std::unique_ptr<engine::Component> made = engine::ComponentRegistry::Create(name);
        auto* reflected = dynamic_cast<engine::Reflected*>(made.get());
        // A name that yields no component also ends up here, since casting a null pointer gives
        // null. The assertion stops the test before the dereference below and prints the name that
        // failed.
        ASSERT_NE(reflected, nullptr) << name;
        EXPECT_FALSE(reflected->GetFieldTable().Fields().empty()) << name;
    }
}

}  // namespace
}  // namespace kiln
