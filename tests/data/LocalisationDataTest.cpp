/*
 * Runs LocalisationData against small language files written to a temporary folder, and checks
 * language fallback, text lookup, unit rules and notifications. Choosing a language loads its
 * record through the serializer, after which lookups read from that record and subscribers are
 * told. The fixture therefore fills the language list and attaches the serializer before any
 * language is set. A separate test covers the control character check of StringUtils.
 */
#include "core/records/JsonFileSerializer.h"
#include "data/LocalisationData.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/Files.h"
#include "tests/engine/StorageTestSupport.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/TextResources.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kiln::testing {
namespace {

using engine::LogType;

// Records each notification, so a test can tell a repeated call from a real change. The class name
// matters too: the duplicate subscription warning prints it.
class CountingSubscriber final : public ILocalisationSubscriber {
public:
    void OnLanguageChanged(LocalisationData& data) override { Languages.push_back(data.Language()); }
    void OnUnitSystemChanged(LocalisationData&) override { ++UnitChanges; }
    std::vector<std::string> Languages;
    int UnitChanges = 0;
};

// Language records "Strings/<code>.json" among the built-in resources.
class LocalisationDataTest : public ::testing::Test {
protected:
    LocalisationDataTest() {
        std::filesystem::create_directories(mResourcesRoot.Path() / "Strings");
        for (const char* code : {"en-GB", "fr-FR", "de-DE"}) {
            // Each file puts its own code into HELLO, so the looked-up text proves which record
            // was loaded. DIST holds the same token twice to show that a rule replaces more than
            // the first.
            std::ofstream(mResourcesRoot.Path() / "Strings" / (std::string(code) + ".json"))
                << R"({"LocalisationStrings":{"HELLO":"hello )" << code << R"(","DIST":"{km_mi} and {km_mi}"}})";
        }
        mSerializer = std::make_shared<JsonFileSerializer>(mPersistent, mResources,
                                                           JsonSourceSerializer::SourceDirectory::Resources, "Strings",
                                                           false);
        engine::JsonObjectSerializer::OverwriteFromJson(
            {{"_name", "Localisation"}, {"_languages", {"en-GB", "fr-FR", "de-DE"}}, {"_useRegionDefaultUnits", true}},
            mData);
        mData.SetSerializer(mSerializer);
        mData.Subscribe(mSubscriber);
    }

    // The two folders are declared before the stores that take their paths, since members are
    // initialised in declaration order.
    engine::TemporaryFolder mPersistentRoot;
    engine::TemporaryFolder mResourcesRoot;
    engine::PersistentData mPersistent{mPersistentRoot.Path()};
    engine::TextResources mResources{mResourcesRoot.Path()};
    std::shared_ptr<JsonFileSerializer> mSerializer;
    LocalisationData mData;
    CountingSubscriber mSubscriber;
    engine::LogCapture mLog;
};

TEST_F(LocalisationDataTest, LanguageFallsBackByPrefixThenToTheFirst) {
    // No listed language starts with "pt" and none is loaded yet, so the first of the list, en-GB,
    // is taken.
    mData.SetLanguage("pt-BR");
    EXPECT_TRUE(mLog.Contains(LogType::Info, "Unsupported language (pt-BR), attempting to find default language pt."));
    EXPECT_TRUE(mLog.Contains(LogType::Info, "Falling back to default language: en-GB"));
    EXPECT_EQ(mData.Language(), "en-GB");
    EXPECT_EQ(mData.GetLocalisedText("HELLO", true), "hello en-GB");
    EXPECT_EQ(mData.CurrentCulture().Name, "en-GB");

    mData.SetLanguage("fr-CA");
    EXPECT_TRUE(mLog.Contains(LogType::Info, "Falling back to default language for: fr (fr-FR)"));
    EXPECT_EQ(mData.GetLocalisedText("HELLO", true), "hello fr-FR");
    mData.SetLanguage("fr-FR");  // already current: nobody is told
    // Four calls have made only two real changes so far, or three calls counting from the first,
    // so two notifications are expected.
    EXPECT_EQ(mSubscriber.Languages, (std::vector<std::string>{"en-GB", "fr-FR"}));

    // Once a language is loaded, an unsupported one without a match keeps it.
    mData.SetLanguage("pt-BR");
    EXPECT_EQ(mData.Language(), "fr-FR");
    // Nothing stands before the dash, so there is no prefix to search with and the whole code is
    // reported.
    mData.SetLanguage("-x");
    EXPECT_TRUE(mLog.Contains(LogType::Info, "No supported language for: -x"));
}

TEST_F(LocalisationDataTest, MissingIdsAreMarkedAndRulesReplaceEveryToken) {
    mData.SetLanguage("en-GB");
    EXPECT_EQ(mData.GetLocalisedText("NOPE", true), "#[XXX_NOPE_XXX]#");
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "Missing or empty localisation string for NOPE"));
    // The flag decides only what a missing id returns: a visible marker with true, an empty string
    // with false.
    EXPECT_EQ(mData.GetLocalisedText("NOPE", false), "");
    EXPECT_EQ(mData.GetLocalisedText("", true), "");
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Invalid StringId  passed to GetLocalisedText."));

    const LocalisationData::RuleList km{&mData.KilometersLocalisationRule};
    EXPECT_EQ(mData.GetLocalisedText("DIST", true, km), "km and km");
    // A rule whose token does not occur leaves the text as it is.
    EXPECT_EQ(mData.GetLocalisedText("HELLO", true, km), "hello en-GB");
    mData.SetUnits(UnitSystem::Metric);  // already preferred: nobody is told
    EXPECT_EQ(mSubscriber.UnitChanges, 0);
    mData.SetUnits(UnitSystem::Imperial);
    EXPECT_EQ(mSubscriber.UnitChanges, 1);
    // The same rule now gives "mi": the unit is chosen at lookup time, so the rule list need not
    // be rebuilt after a change of units.
    EXPECT_EQ(mData.GetLocalisedText("DIST", true, km), "mi and mi");

    // Added strings replace entries with the same id and join the rest.
    mData.AddLocalisationStrings({{"HELLO", "hi"}, {"NEW", "new"}});
    EXPECT_EQ(mData.GetLocalisedText("HELLO", true), "hi");
    EXPECT_EQ(mData.GetLocalisedText("NEW", true), "new");

    mData.Subscribe(mSubscriber);
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "Subscribers already contains entry for CountingSubscriber"));
}

TEST(StringUtilsTest, ControlCharactersAreCategoryCc) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The text is judged by code point, not by byte. C2 85 encodes U+0085, a control character,
    // while the emoji contains the bytes 9F, 98 and 80, which would look like controls if taken
    // singly.
    for (const Case& c : {Case{"a\tb", true}, Case{"line\n", true}, Case{"\x7f", true}, Case{"\xC2\x85", true},
                          Case{"Abc 123", false}, Case{"\xF0\x9F\x98\x80 caf\xC3\xA9", false}, Case{"", false}}) {
        EXPECT_EQ(StringUtils::ContainsControlChars(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace kiln::testing
