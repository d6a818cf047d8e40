/*
 * Checks how palette colours are looked up, cached by fields, painted on graphics and read from
 * JSON. A lookup goes from palette id to swatch, by index or by name, and the first one builds the
 * library's table and logs any palettes it leaves out. Most tests share a fixture that fills the
 * palettes directly and reads warnings from a log capture. When a test changes the palettes after
 * a lookup, it calls Initialize again before the next one.
 */
#include <gtest/gtest.h>

#include "core/palette/PaletteLibrary.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

#include <memory>

namespace kiln {
namespace {

PaletteLibrary::Swatch MakeSwatch(int index, std::string name, engine::Color color) {
    PaletteLibrary::Swatch swatch;
    swatch._index = index;
    swatch._name = std::move(name);
    swatch._color = color;
    return swatch;
}

PaletteLibrary::Palette MakePalette(std::string id, std::vector<PaletteLibrary::Swatch> swatches) {
    PaletteLibrary::Palette palette;
    palette._id = std::move(id);
    palette._swatches = std::move(swatches);
    return palette;
}

// Gives each test a fresh library whose palettes are set but not yet initialised, so a test's
// first lookup does that work. The data holds a repeated id, a palette without swatches, and
// swatch indexes 0, 5 and 9 that differ from their positions in the list.
class PaletteLibraryTest : public ::testing::Test {
protected:
    PaletteLibraryTest() {
        library = std::make_unique<PaletteLibrary>();
        library->_palettes = {
            MakePalette("Results", {MakeSwatch(0, "Positive", engine::Color::Green()),
                                    MakeSwatch(5, "Negative", engine::Color::Red()),
                                    MakeSwatch(9, "Warning", engine::Color::Yellow())}),
            MakePalette("Results", {MakeSwatch(0, "Other", engine::Color::Blue())}),
            MakePalette("Empty", {}),
        };
    }

    // Members are built in this order and destroyed in reverse, so the capture is in place before
    // the engine and library exist and outlives both.
    engine::LogCapture capture;
    engine::Engine engine;
    std::unique_ptr<PaletteLibrary> library;
};

TEST_F(PaletteLibraryTest, InitializeWarnsOnceForDuplicateAndEmptyPalettes) {
    engine::Color color;
    EXPECT_TRUE(library->TryGetColor("Results", 0, color));  // first lookup initialises
    EXPECT_EQ(color, engine::Color::Green());                // the first palette of the id wins
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "Palette Results key already exists in Library."));
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "Ignoring Palette Empty with no swatches."));
    // The list still holds the repeated and the empty palette; only lookups pass over them.
    EXPECT_EQ(library->Palettes().size(), 3u);

    EXPECT_FALSE(library->TryGetColor("Empty", 0, color));
    // A failed lookup overwrites the output with white, so the green from the earlier call does
    // not remain.
    EXPECT_EQ(color, engine::Color::White());
    EXPECT_EQ(capture.Lines().size(), 2u);  // lookups do not warn again
}

TEST_F(PaletteLibraryTest, LookupsByIndexAndName) {
    struct Case {
        const char* palette;
        int index;
        bool found;
        engine::Color color;
    };
    const Case cases[] = {
        {"Results", 0, true, engine::Color::Green()},
        {"Results", 5, false, engine::Color::White()},  // 5 is not below the three swatches
        {"Results", 2, false, engine::Color::White()},  // below the count, but no swatch has it
        {"Results", -1, false, engine::Color::White()},
        {"", 0, false, engine::Color::White()},
        {"Unknown", 0, false, engine::Color::White()},
    };
    for (const Case& c : cases) {
        // Black is not expected by any row, so white proves that the failed lookup wrote to it.
        engine::Color color = engine::Color::Black();
        EXPECT_EQ(library->TryGetColor(c.palette, c.index, color), c.found) << c.palette << " " << c.index;
        EXPECT_EQ(color, c.color) << c.palette << " " << c.index;
    }

    const PaletteLibrary::Swatch* swatch = nullptr;
    // Here index 5 is found, although TryGetColor turns it down above: this lookup matches the
    // swatch's own index without comparing it to the count.
    EXPECT_TRUE(library->TryGetSwatch("Results", 5, swatch));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->Name(), "Negative");
    EXPECT_FALSE(library->TryGetSwatch("Results", 7, swatch));
    // The pointer still held the swatch found before, so a failed lookup must clear it.
    EXPECT_EQ(swatch, nullptr);

    engine::Color color;
    // A lookup by name is not held to the count either: this swatch has index 9 in a palette of
    // three.
    EXPECT_TRUE(library->TryGetColor("Results", "Warning", color));
    EXPECT_EQ(color, engine::Color::Yellow());
    EXPECT_FALSE(library->TryGetColor("Results", "warning", color));  // exact match only
}

TEST_F(PaletteLibraryTest, ColorFieldCachesSuccessAndRetriesFailure) {
    PaletteColorField unknown(library.get(), "Nope", 0);
    // White is only the fallback for this call and is not cached, which lets the field succeed
    // later.
    EXPECT_EQ(unknown.ToColor(), engine::Color::White());
    library->_palettes.push_back(MakePalette("Nope", {MakeSwatch(0, "A", engine::Color::Blue())}));
    library->Initialize();  // the field looks again and now finds it
    EXPECT_EQ(unknown.ToColor(), engine::Color::Blue());

    PaletteColorField field(library.get(), "Results", 0);
    EXPECT_EQ(field.ToColor(), engine::Color::Green());
    // With no palettes left, green can only come from the field itself.
    library->_palettes.clear();
    library->Initialize();
    EXPECT_EQ(field.ToColor(), engine::Color::Green());  // cached for the field's life
    // A null field is allowed and gives the same white as a failed lookup.
    EXPECT_EQ(PaletteColorField::ToColor(nullptr), engine::Color::White());
}

TEST_F(PaletteLibraryTest, PaletteColorPaintsTheGraphicOrWarns) {
    engine::GameObject* painted = engine::GameObject::Create("Label");
    auto* image = painted->AddComponent<engine::Image>();
    // The colour field has to be set before the component joins the object, because joining is
    // what paints the image: it is green with no frame run in between. The raw pointer gives
    // access to the field meanwhile, and ownership returns to a unique_ptr in the AddComponent
    // call.
    auto* component = std::make_unique<PaletteColor>().release();
    component->_paletteColor = PaletteColorField(library.get(), "Results", 0);
    painted->AddComponent(std::unique_ptr<engine::Component>(component));
    EXPECT_EQ(image->color(), engine::Color::Green());

    engine::GameObject* bare = engine::GameObject::Create("Bare");
    // This object has no Graphic, so adding the component logs a warning that ends with the
    // object's path in the scene.
    bare->AddComponent<PaletteColor>();
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "PaletteColor requires a Graphic to work; \nat /Bare"));
}

TEST_F(PaletteLibraryTest, AssetFilesSetPalettesAndColours) {
    PaletteLibrary fromFile;
    // The JSON keys are the field names with their underscores, so renaming a field breaks stored
    // palettes. The library is filled before its first lookup, which then builds the table from
    // the loaded data.
    engine::JsonObjectSerializer::Overwrite(
        R"({"_palettes": [{"_id": "Rank", "_swatches": [{"_index": 0, "_name": "Gold",
            "_color": {"r": 1, "g": 0.8, "b": 0, "a": 1}}]}]})",
        fromFile);
    engine::Color color;
    EXPECT_TRUE(fromFile.TryGetColor("Rank", "Gold", color));
    EXPECT_EQ(color, engine::Color(1.0f, 0.8f, 0.0f, 1.0f));
}

}  // namespace
}  // namespace kiln
