/*
 * Checks the messages that faulty content files produce: a template, data asset, image or
 * catalogue must fail with text that names the culprit and the reason. A test writes files into
 * its own content folder and restarts the asset system so that they are catalogued. It then loads
 * an address through Failure, which turns the handle's exception into text for ExpectFailure.
 * Catalogue faults surface earlier, as a ContentError from the AssetSystem constructor. Other
 * tests cover what stays loaded after a failure and how a folder's own catalogue joins the root's.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "tests/support/AssetTestTypes.h"

namespace kiln::test {
namespace {

using engine::AssetHandle;
using engine::AsyncOperationStatus;
using ::testing::HasSubstr;

// Kept as a base class rather than a member of the fixture, so that the folder exists before the
// AssetTest base is constructed with its path.
struct TemporaryContent {
    engine::TemporaryFolder folder;

    // Replaces any earlier file of that path and creates missing parent folders, so
    // "Tracks/a_thumb.png" needs no preparation.
    void Write(const std::string& path, const std::string& text) const {
        const std::filesystem::path file = folder.Path() / path;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the caller goes on to load it.
        std::ofstream(file, std::ios::binary) << text;
    }
};

// A content folder of its own per test; the asset system is made again
// after the files are written, since the catalogue is read at start.
class ContentFilesTest : protected TemporaryContent, public AssetTest {
protected:
    // Relies on TemporaryContent standing before AssetTest in the base list; swapped,
    // folder.Path() would be called on a folder not yet constructed. The image is written only
    // after AssetTest is complete, so a test has to call Restart, or build a system itself, to
    // have it catalogued.
    ContentFilesTest() : AssetTest(folder.Path()) {
        Write("coin.png", ReadFixture("Icons/coin.png"));
    }

    // Binary mode keeps the image bytes as they are. A fixture that cannot be opened gives an
    // empty string here and not an error.
    static std::string ReadFixture(const std::string& path) {
        std::ifstream in(AssetFixtures() / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void Restart() {
        // Destroys the old system before the new one is built; assigning directly would have both
        // alive for a while.
        assetSystem.reset();
        assetSystem = std::make_unique<engine::AssetSystem>(folder.Path());
    }

    // The failure text of loading `address` at once.
    std::string Failure(const std::string& address) {
        // Asking for the base type Object keeps the requested type out of the way, so a template,
        // data asset or image fails for its own fault. A scene is refused even so, which one case
        // below relies on.
        AssetHandle<> handle = assetSystem->LoadAssetAsync(address, engine::AssetType::Of<engine::Object>());
        handle.WaitForCompletion();
        // Returned when the load succeeds, so that a missing failure shows up as a readable
        // mismatch in the comparison.
        std::string text = "(no failure)";
        if (handle.Status() == AsyncOperationStatus::Failed) {
            try {
                // An exception pointer gives no access to its text, so it is thrown again and
                // caught here.
                std::rethrow_exception(handle.OperationException());
            } catch (const std::exception& e) {
                text = e.what();
            }
        }
        // The text has been copied by now, so it does not depend on the exception that the handle
        // holds.
        handle.Release();
        return text;
    }
};

// Texts that start with "..." are matched as a part: the rest comes from a
// parser or names a chain of files.
void ExpectFailure(const std::string& actual, const std::string& expected) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The three dots are then cut off: "...Broken.png: " looks for "Broken.png: "
    // anywhere in the message.
    if (expected.rfind("...", 0) == 0) {
        EXPECT_THAT(actual, HasSubstr(expected.substr(3)));
    } else {
        EXPECT_EQ(actual, expected);
    }
}

// The argument is JSON text for the root object: {"layer": 40} becomes {"version": 1, "root":
// {"layer": 40}}.
std::string Template(const std::string& root) { return R"({"version": 1, "root": )" + root + "}"; }

TEST_F(ContentFilesTest, MalformedTemplatesFailWithTheFileAndTheElementNamed) {
    struct Case {
        std::string text;
        std::string failure;
    };
    // Apart from the text that breaks off, each case has a single fault, so the expected message
    // is unambiguous. It reads as file, path to the element, reason: an unknown member in the
    // first child is reported at root.children[0]. For a component the path also carries its type
    // in brackets, and a field's message adds the field's declared type.
    const std::vector<Case> cases = {
        {"{\"version\": 1, \"root\": ", "...Bad.template.json: "},
        {R"({"version": 2, "root": {}})", "Bad.template.json: version: must be 1"},
        {R"({"version": 1})", "Bad.template.json: document: a template needs a \"root\" object"},
        {R"({"version": 1, "root": {}, "extra": 0})", "Bad.template.json: document: unknown member \"extra\""},
        {Template(R"({"children": [{"colour": "red"}]})"),
         "Bad.template.json: root.children[0]: unknown member \"colour\""},
        {Template(R"({"layer": 40})"), "Bad.template.json: root.layer: expected an integer 0..31, found 40"},
        {Template(R"({"tag": ""})"), "Bad.template.json: root.tag: expected a non-empty string, found \"\""},
        {Template(R"({"transform": {"position": [1, 2]}})"),
         "Bad.template.json: root.transform.position: expected an array of 3 numbers, found [1,2]"},
        {Template(R"({"transform": {"rotation": [0, "a", 0]}})"),
         "Bad.template.json: root.transform.rotation: expected finite float numbers, found [0,\"a\",0]"},
        {Template(R"({"transform": {"anchorMin": [0, 0]}})"),
         "Bad.template.json: root.transform: unknown member \"anchorMin\""},
        {Template(R"({"transform": {"type": "Box"}})"),
         "Bad.template.json: root.transform.type: expected \"Transform\" or \"RectTransform\", found \"Box\""},
        {Template(R"({"components": [{"type": "Nope"}]})"),
         "Bad.template.json: root.components[0] (Nope): no component type is registered under \"Nope\""},
        {Template(R"({"components": [{"fields": {}}]})"),
         "Bad.template.json: root.components[0]: a component needs a \"type\""},
        {Template(R"({"components": [{"type": "TestLabel", "fields": {"_txt": "a"}}]})"),
         "Bad.template.json: root.components[0] (TestLabel).fields: TestLabel has no saved field \"_txt\""},
        {Template(R"({"components": [{"type": "TestLabel", "fields": {"_size": "big"}}]})"),
         "Bad.template.json: root.components[0] (TestLabel).fields: _size (int32): expected a number, found string"},
        {Template(R"({"components": [{"type": "TestWidget", "fields": {"_label": {"ref": "ghost"}}}]})"),
         "Bad.template.json: root.components[0] (TestWidget).fields: _label (Ref<TestLabel>): no object or "
         "component of the file has the id \"ghost\""},
        {Template(R"({"id": "self", "components": [{"type": "TestWidget", "fields": {"_label": {"ref": "self"}}}]})"),
         "Bad.template.json: root.components[0] (TestWidget).fields: _label (Ref<TestLabel>): {\"ref\": \"self\"} "
         "names 'Bad', which neither is nor holds a fitting object"},
        {Template(R"({"components": [{"type": "TestWidget", "fields": {"_label": "title"}}]})"),
         "Bad.template.json: root.components[0] (TestWidget).fields: _label (Ref<TestLabel>): expected null, "
         "{\"ref\": id} or {\"asset\": address}, found \"title\""},
        {Template(R"({"components": [{"type": "TestWidget", "fields": {"_icon": {"asset": "missing"}}}]})"),
         "Bad.template.json: root.components[0] (TestWidget).fields: _icon (Ref<Texture2D>): no asset has the "
         "address \"missing\""},
        {Template(R"({"id": "a", "children": [{"id": "a"}]})"),
         "Bad.template.json: root.children[0].id: the id \"a\" is used twice in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("Bad.template.json", c.text);
        // A fresh system for each case, because the file keeps its name while its text changes and
        // nothing from the previous load may answer for it.
        Restart();
        ExpectFailure(Failure("Bad"), c.failure);
    }
}

TEST_F(ContentFilesTest, AFailedLoadLeavesNothingBehind) {
    // The texture is taken while the file is read, then the file fails.
    Write("Bad.template.json",
          Template(R"({"components": [{"type": "TestWidget", "fields": {"_icon": {"asset": "coin"}, "_speed": "x"}}]})"));
    Restart();
    EXPECT_THAT(Failure("Bad"), HasSubstr("_speed (float): expected a number"));
    // The failed load gives up its use of the texture but does not unload it; that is left to the
    // clean-up of unused assets below.
    EXPECT_TRUE(assetSystem->IsLoaded("coin"));
    assetSystem->UnloadUnusedAssetsAsync();
    // The clean-up is asynchronous and is given a frame to finish before the checks.
    Frame();
    EXPECT_FALSE(assetSystem->IsLoaded("coin"));
    EXPECT_FALSE(assetSystem->IsLoaded("Bad"));
    // The widget whose field failed had already been named in the file, and no instance of it may
    // survive in the object list either.
    EXPECT_TRUE(engine::Object::FindObjectsOfType<TestWidget>(true).empty());
}

TEST_F(ContentFilesTest, MalformedDataAssetsScenesAndImagesFailClearly) {
    struct Case {
        std::string file;
        std::string text;
        std::string address;
        std::string failure;
    };
    // The address is the file name without its endings, so "P.asset.json" is loaded as "P". The
    // first cases go through one data asset: unregistered type, registered type of the wrong kind,
    // missing type, then two bad fields. A {"ref": id} is refused there because a data asset has
    // no objects to refer to.
    const std::vector<Case> cases = {
        {"P.asset.json", R"({"version": 1, "type": "Unknown"})", "P",
         "P.asset.json: type: no class is registered under \"Unknown\""},
        {"P.asset.json", R"({"version": 1, "type": "TestRecord"})", "P", "P.asset.json: type: TestRecord is no DataAsset"},
        {"P.asset.json", R"({"version": 1})", "P", "P.asset.json: document: a data asset needs a \"type\""},
        {"P.asset.json", R"({"version": 1, "type": "TestPalette", "fields": {"_icon": {"ref": "x"}}})", "P",
         "P.asset.json: document.fields: _icon (Ref<Texture2D>): {\"ref\": id} names objects of template and scene "
         "files; use {\"asset\": address}"},
        {"P.asset.json", R"({"version": 1, "type": "TestPalette", "fields": {"_colors": "red"}})", "P",
         "P.asset.json: document.fields: _colors (List<string>): expected an array, found string"},
        {"Broken.png", "not a picture", "Broken", "...Broken.png: "},
        {"A.template.json", Template(R"({"components": [{"type": "TestWidget", "fields": {"_prefab": {"asset": "B"}}}]})"),
         "A", "...A.template.json: the asset refers back to itself: \"A\" -> \"B\" -> \"A\""},
        {"S.scene.json", R"({"version": 1, "roots": [{}]})", "S",
         "\"S\" (S.scene.json) is a scene, which does not load as a Object; scenes load through LoadSceneAsync"},
    };
    // One half of the circle. It stays in the folder for all cases, and its reference to the
    // absent "A" does no harm as long as nothing loads "B"; only the case that writes
    // A.template.json closes the loop.
    Write("B.template.json", Template(R"({"components": [{"type": "TestWidget", "fields": {"_prefab": {"asset": "A"}}}]})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.text);
        Write(c.file, c.text);
        Restart();
        ExpectFailure(Failure(c.address), c.failure);
        // Without this, the file of one case would be catalogued again in the systems of the cases
        // after it.
        std::filesystem::remove(folder.Path() / c.file);
    }
}

TEST_F(ContentFilesTest, ABrokenCatalogueStopsTheSystemFromStartingWithTheReason) {
    struct Case {
        std::string text;
        std::string failure;
    };
    // Here the constructor does the checking, so no asset needs to be loaded. Only the first case
    // matches in part, since the words after "text: " come from the JSON parser. A clash of
    // addresses names both files and not a place in the catalogue.
    const std::vector<Case> cases = {
        {"[", "...catalogue.json: text: "},
        {R"({"version": 1, "groups": {}})", "catalogue.json: document: unknown member \"groups\""},
        {R"({"assets": {}})", "catalogue.json: version: must be 1"},
        {R"({"version": 1, "assets": {"gone.png": {}}})",
         "catalogue.json: assets[\"gone.png\"]: no such file under the content root"},
        {R"({"version": 1, "assets": {"coin.png": {"labels": ["a", "a"]}}})",
         "catalogue.json: assets[\"coin.png\"].labels[1]: label \"a\" is listed twice"},
        {R"({"version": 1, "assets": {"coin.png": {"address": ""}}})",
         "catalogue.json: assets[\"coin.png\"].address: expected a non-empty string"},
        {R"({"version": 1, "assets": {"coin.png": {"address": "Notes/a"}}})",
         "two assets have the address \"Notes/a\": Notes/a.txt and coin.png"},
    };
    // Needs no entry to get the address "Notes/a", its path without the extension, which the last
    // case then claims for coin.png.
    Write("Notes/a.txt", "text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("catalogue.json", c.text);
        // Lets go of the fixture's system first, so that the one built below is the only one.
        assetSystem.reset();
        try {
            // Built locally and not through Restart, because the constructor is expected to throw
            // and the exception is what the test examines.
            engine::AssetSystem system(folder.Path());
            ADD_FAILURE() << "no error";
        } catch (const engine::ContentError& e) {
            ExpectFailure(e.what(), c.failure);
        }
    }
}

// A tool writing a folder of assets declares them in that folder's own
// catalogue file, relative to the folder.
TEST_F(ContentFilesTest, AFoldersCatalogueDeclaresItsOwnFilesBesideTheRootsOne) {
    Write("catalogue.json", R"({"version": 1, "assets": {"coin.png": {"address": "coin"}}})");
    Write("Tracks/a_thumb.png", ReadFixture("Icons/coin.png"));
    // The key is relative to Tracks, whereas the InternalId checked below is relative to the
    // content root.
    Write("Tracks/catalogue.json",
          R"({"version": 1, "assets": {"a_thumb.png": {"address": "a_thumb", "labels": ["UI-TrackMenu"]}}})");
    Restart();
    const engine::AssetCatalogue& catalogue = assetSystem->Catalogue();
    // Stops the test on a null entry, because the next two lines read through the pointer.
    ASSERT_NE(catalogue.Find("a_thumb"), nullptr);
    EXPECT_EQ(catalogue.Find("a_thumb")->InternalId, "Tracks/a_thumb.png");
    EXPECT_EQ(catalogue.Find("a_thumb")->Labels, std::vector<std::string>{"UI-TrackMenu"});
    EXPECT_NE(catalogue.Find("coin"), nullptr);
    // Catalogue files are not assets themselves.
    EXPECT_EQ(catalogue.Find("Tracks/catalogue"), nullptr);
    EXPECT_EQ(catalogue.Find("catalogue"), nullptr);

    // One file declared by two catalogue files, and a path out of the folder, are refused by name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"version": 1, "assets": {"Tracks/a_thumb.png": {}}})",
         "...catalogue.json: assets[\"Tracks/a_thumb.png\"]: declared by another catalogue file as well"},
        {R"({"version": 1, "assets": {"../coin.png": {}}})",
         "catalogue.json: assets[\"../coin.png\"]: no such file under the content root"},
    };
    // Tracks/catalogue.json is still in place, so the first case declares a_thumb.png a second
    // time, now from the root. The second case names a path outside the folder and gets the same
    // message as a missing file.
    for (const auto& [root, failure] : cases) {
        SCOPED_TRACE(root);
        Write("catalogue.json", root);
        assetSystem.reset();
        try {
            engine::AssetSystem system(folder.Path());
            ADD_FAILURE() << "no error";
        } catch (const engine::ContentError& e) {
            ExpectFailure(e.what(), failure);
        }
    }
}

}  // namespace
}  // namespace kiln::test
