#include "data/FontManager.h"
#include "data/LocalisationData.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/storage/TextResources.h"
#include "engine/ui/Font.h"
#include "tests/support/AssetTestTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kiln {
namespace {

// The font addresses now in the fallback list, front first ("-" for a font
// that is gone).
std::vector<std::string> Fallbacks() {
    std::vector<std::string> names;
    for (const auto& font : engine::FallbackFontTable()) {
        names.push_back(font ? font->name() : "-");
    }
    return names;
}

// A localisation data whose current language is `code` (the only one listed,
// so no language record is needed to read it).
std::unique_ptr<LocalisationData> InLanguage(const std::string& code) {
    auto data = std::make_unique<LocalisationData>();
    engine::JsonObjectSerializer::OverwriteFromJson({{"_languages", {code}}}, *data);
    return data;
}

class FontManagerTest : public test::AssetTest {
protected:
    FontManagerTest() : AssetTest(std::filesystem::path(KILN_FIXTURES_DIR) / "fonts") {
        engine::FallbackFontTable().clear();
        Map("en-GB", "Fonts/Latin");
        Map("ja-JP", "Fonts/Japanese");
        Map("ru-RU", "Fonts/Cyrillic");
        Map("uk-UA", "Fonts/Cyrillic");
    }
    ~FontManagerTest() override { engine::FallbackFontTable().clear(); }

    void Map(const std::string& code, const std::string& address) {
        FontManager::FontLanguageMapping mapping;
        mapping.LangaugeCode = code;
        mapping.FontReference = engine::AssetReference(address);
        manager._fontLanguageMap.push_back(std::move(mapping));
    }
    void Switch(const std::string& code) { manager.OnLanguageChanged(*InLanguage(code)); }

    FontManager manager;
};

TEST_F(FontManagerTest, TheLanguagesFontGoesToTheFrontAndOtherLanguagesFontsAreReleased) {
    // A fallback the text system had before stays behind the chosen fonts.
    auto system = assetSystem->LoadAssetAsync<engine::Font>("Fonts/Latin");
    engine::FallbackFontTable().push_back(system.WaitForCompletion());

    Switch("ja-JP");
    EXPECT_EQ(Fallbacks(), (std::vector<std::string>{"Japanese", "Latin"}));
    EXPECT_EQ(assetSystem->ReferenceCount("Fonts/Japanese"), 1);
    Switch("ja-JP");
    EXPECT_EQ(Fallbacks(), (std::vector<std::string>{"Japanese", "Latin"}));

    // Every occurrence of a font of another language goes, and its load.
    engine::FallbackFontTable().push_back(engine::FallbackFontTable().front());
    Switch("ru-RU");
    EXPECT_EQ(Fallbacks(), (std::vector<std::string>{"Cyrillic", "Latin"}));
    EXPECT_EQ(assetSystem->ReferenceCount("Fonts/Japanese"), 0);

    // A font already in the list is not added again; its load is kept.
    Switch("en-GB");
    EXPECT_EQ(Fallbacks(), (std::vector<std::string>{"Latin"}));
    EXPECT_EQ(assetSystem->ReferenceCount("Fonts/Latin"), 2);
    EXPECT_EQ(assetSystem->ReferenceCount("Fonts/Cyrillic"), 0);
    EXPECT_TRUE(Reports().empty());
    system.Release();
}

TEST_F(FontManagerTest, AFontSharedWithTheNewLanguageStays) {
    Switch("ru-RU");
    Switch("uk-UA");
    EXPECT_EQ(Fallbacks(), (std::vector<std::string>{"Cyrillic"}));
    // Two mappings, two loads of the one font: the ru-RU one is kept as the
    // font just chosen.
    EXPECT_EQ(assetSystem->ReferenceCount("Fonts/Cyrillic"), 2);
}

TEST_F(FontManagerTest, WithoutAMappingOrAFontNothingIsAdded) {
    Switch("fr-FR");
    EXPECT_TRUE(Fallbacks().empty());

    FontManager empty;
    empty.OnLanguageChanged(*InLanguage("en-GB"));
    EXPECT_TRUE(Fallbacks().empty());

    // A font that does not load is reported by the asset system and left out.
    Map("de-DE", "Fonts/Missing");
    Switch("de-DE");
    EXPECT_TRUE(Fallbacks().empty());
    EXPECT_EQ(Reports().size(), 1u);
}

// The shipped content: every language of the seed's strings has a font.
class ContentFontsTest : public test::AssetTest {
protected:
    ContentFontsTest() : AssetTest(KILN_CONTENT_DIR) { engine::TypeRegistry::Register<FontManager>(); }
    ~ContentFontsTest() override { engine::FallbackFontTable().clear(); }
};

TEST_F(ContentFontsTest, EveryLanguageOfTheSeedResolvesToAFont) {
    auto manager = assetSystem->LoadAssetAsync<FontManager>("Data/FontManager");
    ASSERT_NE(manager.WaitForCompletion(), nullptr) << (Reports().empty() ? "" : Reports().front());

    const engine::TextResources resources(KILN_CONTENT_DIR);
    const engine::Json seed = engine::ParseJson(resources.Load("backend/TitleData")->Text);
    const engine::Json strings = engine::ParseJson(seed.at("LocalisationStrings").get<std::string>());
    int languages = 0;
    for (const auto& [code, table] : strings.items()) {
        if (code == "Global") continue;
        ++languages;
        engine::FallbackFontTable().clear();
        manager.Result()->OnLanguageChanged(*InLanguage(code));
        ASSERT_EQ(engine::FallbackFontTable().size(), 1u) << code;
        EXPECT_FALSE(engine::FallbackFontTable().front()->_scripts.empty()) << code;
    }
    EXPECT_GT(languages, 0);
    EXPECT_TRUE(Reports().empty());
    manager.Release();
}

}  // namespace
}  // namespace kiln
