/*
 * Checks how records are named, saved and loaded through the settings store, plain JSON files and
 * the PlayFab form, in which each field value is itself JSON text inside a string. A test builds a
 * record from a template with Serializable::Instantiate, and Deserialize or Serialize then settles
 * its file name and hands the work to the shared serializer. The fixture supplies temporary
 * folders to write into and a log capture, because failed loads and saves return false and leave
 * their reason in the log. The later tests call the PlayFab result helper and FileUtils directly,
 * without a record.
 */
#include "core/records/FileUtils.h"
#include "core/records/JsonFileSerializer.h"
#include "core/records/PlayFabJsonSerializer.h"
#include "core/records/PlayFabSerializationHelper.h"
#include "core/records/PrefsSerializer.h"
#include "core/records/StorageError.h"
#include "engine/storage/Files.h"
#include "engine/text/Base64.h"
#include "tests/core/RecordFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kiln::testing {
namespace {

using engine::LogType;
using Source = JsonSourceSerializer::SourceDirectory;

// The example record: own fields Language and Count.
class Golden : public BaseRecord {
    KILN_REFLECT(Golden)

public:
    std::string Language;
    std::int32_t Count = 0;
};
// Language comes before Count here, matching the member order in the golden text. Inherited is
// listed in the table of BaseRecord instead, which is how the serializers can tell own fields from
// inherited ones.
KILN_FIELD_TABLE(Golden, BaseRecord, KILN_FIELD(Language), KILN_FIELD(Count))

// A field type the settings store cannot hold, between supported ones.
class Mixed : public Serializable {
    KILN_REFLECT(Mixed)

public:
    std::string Text;
    float Number = 0.0f;
    bool Flag = false;
    std::int32_t After = 0;
};
// The order matters: Text and Number are handled before Flag stops the pass, and After shows that
// nothing behind the unsupported field is reached.
KILN_FIELD_TABLE(Mixed, Serializable, KILN_FIELD(Text), KILN_FIELD(Number), KILN_FIELD(Flag), KILN_FIELD(After))

std::string RawFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as stored, including a leading byte order mark. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the next read. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

class RecordsTest : public ::testing::Test {
protected:
    // Builds a Settings record bound to the serializer. A version of -1 means the file name gets
    // no version suffix.
    std::unique_ptr<Settings> Record(std::shared_ptr<Serializer> serializer, const std::string& name = "Prefs",
                                     std::int32_t version = -1, bool readOnly = false) {
        std::unique_ptr<Serializable> made =
            Serializable::Instantiate(std::move(serializer), MakeRecord<Settings>(name, version, readOnly));
        // The downcast relies on Instantiate creating the exact class of its template, which the
        // first test checks. Ownership moves from the base pointer to the returned one.
        return std::unique_ptr<Settings>(static_cast<Settings*>(made.release()));
    }
    // The path is a folder below the source directory, empty for its root. With base64 set, the
    // file name loses its .json extension.
    std::shared_ptr<PlayFabJsonSerializer> PlayFab(Source source = Source::PersistentData, std::string path = {},
                                                   bool base64 = false) {
        return std::make_shared<PlayFabJsonSerializer>(mFolders.Data, mFolders.Resources, source, path, base64);
    }
    std::shared_ptr<JsonFileSerializer> JsonFile(Source source = Source::PersistentData, std::string path = {},
                                                 bool base64 = false) {
        return std::make_shared<JsonFileSerializer>(mFolders.Data, mFolders.Resources, source, path, base64);
    }

    // Every test gets a new fixture, so files and settings saved by one test are not seen by
    // another.
    StorageFolders mFolders;
    engine::LogCapture mLog;
};

TEST_F(RecordsTest, InstantiateCopiesTheTemplateIntoItsExactClass) {
    Settings asset = MakeRecord<Settings>("Prefs", 4);
    asset.Language = "fr";
    asset.Inherited = "base";
    auto serializer = std::make_shared<PrefsSerializer>(mFolders.Store);
    std::unique_ptr<Serializable> clone = Serializable::Instantiate(serializer, asset);
    // This has to hold before the static_cast below, which does no check of its own.
    ASSERT_TRUE(engine::IsExactly<Settings>(*clone));
    const auto& settings = static_cast<const Settings&>(*clone);
    EXPECT_EQ(settings.Name(), "Prefs");
    EXPECT_EQ(settings.Version(), 4);
    EXPECT_EQ(settings.Language, "fr");
    EXPECT_EQ(settings.Inherited, "base");
    // Instantiating does not name the record; that waits for the first load or save.
    EXPECT_EQ(settings.FileName(), "");
    EXPECT_EQ(settings.GetSerializer(), serializer);
}

TEST_F(RecordsTest, FileNameComesFromTheGivenNameOrTheRecordsNameAndTheVersion) {
    struct Case {
        std::int32_t Version;
        std::string Given;
        std::string Expected;
    };
    // Only a negative version drops the suffix: 0 still gives Prefs_0, while -1 gives plain Prefs.
    // A given name replaces the record's own but takes the same suffix, as in abc-Prefs_2.
    for (const Case& c : {Case{-1, "abc-Prefs", "abc-Prefs"}, Case{2, "abc-Prefs", "abc-Prefs_2"},
                          Case{2, "", "Prefs_2"}, Case{0, "", "Prefs_0"}, Case{-1, "", "Prefs"}}) {
        auto record = Record(std::make_shared<PrefsSerializer>(mFolders.Store), "Prefs", c.Version);
        EXPECT_TRUE(record->Deserialize(c.Given));
        EXPECT_EQ(record->FileName(), c.Expected) << c.Version << " " << c.Given;
        // Nothing was stored: the hook still runs so the record can set itself up.
        EXPECT_EQ(record->Deserialized, 1);
    }
}

// Every serializer form, saved into a temporary persistent folder and read
// back into a fresh instance.
TEST_F(RecordsTest, RecordsRoundTripThroughEverySerializer) {
    struct Form {
        std::string Label;
        std::function<std::shared_ptr<Serializer>()> Make;
        std::string File;  // below the persistent folder, empty for the settings store
    };
    const std::vector<Form> forms = {
        {"prefs", [&] { return std::make_shared<PrefsSerializer>(mFolders.Store); }, ""},
        {"json file", [&] { return JsonFile(); }, "Prefs_1.json"},
        {"json file base64", [&] { return JsonFile(Source::PersistentData, "Saves", true); }, "Saves/Prefs_1"},
        {"playfab json", [&] { return PlayFab(Source::PersistentData, "Saves/Deep"); }, "Saves/Deep/Prefs_1.json"},
        {"playfab json base64", [&] { return PlayFab(Source::PersistentData, "B64", true); }, "B64/Prefs_1"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.Label);
        std::shared_ptr<Serializer> serializer = form.Make();
        auto saved = Record(serializer, "Prefs", 1);
        // Nothing is stored yet, so this load only settles the file name, Prefs_1, and lets the
        // record set itself up.
        saved->Deserialize();
        // The two UTF-8 bytes and the inner quotes make each form prove its encoding and escaping.
        // In the PlayFab form the quotes are escaped twice, once for the value and once for the
        // string around it.
        saved->Language = "caf\xC3\xA9 \"quoted\"";
        saved->Count = -7;
        saved->Volume = 0.1f;
        ASSERT_TRUE(saved->Serialize());
        EXPECT_EQ(saved->BeforeSerialize, 1);
        EXPECT_EQ(saved->Serialized, 1);

        auto loaded = Record(serializer, "Prefs", 1);
        ASSERT_TRUE(loaded->Deserialize());
        EXPECT_EQ(loaded->Language, saved->Language);
        EXPECT_EQ(loaded->Count, -7);
        // An exact comparison is intended: 0.1f has no finite binary form, so the stored text must
        // carry enough digits to give back the same float.
        EXPECT_EQ(loaded->Volume, 0.1f);

        if (!form.File.empty()) {
            const std::string raw = RawFile(mFolders.Data.FullPath(form.File));
            // This must stop the test on failure, since substr(3) throws when the file is shorter
            // than the three-byte mark.
            ASSERT_TRUE(raw.starts_with("\xEF\xBB\xBF")) << form.File;
            const std::string body = raw.substr(3);
            if (form.File.ends_with(".json")) {
                EXPECT_EQ(body.front(), '{');
            } else {
                // No extension: Base64 of the JSON text.
                EXPECT_EQ(engine::Base64DecodeToString(body).front(), '{');
                EXPECT_FALSE(mFolders.Data.FileExists(form.File + ".json"));
            }
        }
    }
}

TEST_F(RecordsTest, ReadOnlyRecordRefusesToSave) {
    auto record = Record(JsonFile(), "Locked", -1, true);
    record->Deserialize();
    record->Count = 5;
    EXPECT_FALSE(record->Serialize());
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "Attempted to serialize ReadOnly serializable Locked."));
    // The refusal comes before any hook, so a read-only record gets no chance to change itself for
    // a save that will not happen.
    EXPECT_EQ(record->BeforeSerialize, 0);
    EXPECT_EQ(record->Serialized, 0);
    EXPECT_FALSE(mFolders.Data.FileExists("Locked.json"));
}

TEST_F(RecordsTest, PlayFabFormMatchesTheGoldenText) {
    auto serializer = PlayFab();
    Golden asset = MakeRecord<Golden>("Golden");
    asset.Language = "en";
    asset.Count = 3;
    asset.Inherited = "inherited fields are not written";
    std::unique_ptr<Serializable> record = Serializable::Instantiate(serializer, asset);
    record->Deserialize();
    // Each value is turned into JSON text and then stored as a string: en becomes "en" with its
    // quotes escaped, and 3 becomes "3". The inherited field is left out.
    EXPECT_EQ(serializer->SerializeData(*record), R"({"Language":"\"en\"","Count":"3"})");

    ASSERT_TRUE(record->Serialize());
    // The file holds the same text behind a byte order mark, which SerializeData itself does not
    // add.
    EXPECT_EQ(RawFile(mFolders.Data.FullPath("Golden.json")), "\xEF\xBB\xBF" R"({"Language":"\"en\"","Count":"3"})");
}

TEST_F(RecordsTest, PlayFabReadTakesOnlyStringMembersAndAppliesInheritedPublicFields) {
    auto serializer = PlayFab();
    auto record = Record(serializer);
    // Reading is wider than writing: Inherited is applied although a save omits it. Unknown has no
    // matching field and is skipped without an error.
    serializer->DeserializeData(*record, R"({"Count":"3","Inherited":"\"from base\"","Unknown":"1","_name":"\"x\""})");
    EXPECT_EQ(record->Count, 3);
    EXPECT_EQ(record->Inherited, "from base");
    EXPECT_EQ(record->Name(), "Prefs");  // not public

    // A number is not a JSON text; members before it stay applied.
    EXPECT_THROW(serializer->DeserializeData(*record, R"({"Language":"\"de\"","Count":4})"), StorageError);
    // Members are applied one by one with no rollback, so Language changed before the number 4
    // raised the error, and Count keeps the 3 from the first call.
    EXPECT_EQ(record->Language, "de");
    EXPECT_EQ(record->Count, 3);

    // Through a file the failure is logged and reported, and the hook still runs.
    WriteRaw(mFolders.Data.FullPath("Prefs.json"), R"({"Count":"oops"})");
    // The value oops is a string, as required, but its content is not valid JSON.
    EXPECT_FALSE(record->Deserialize());
    EXPECT_EQ(mLog.Count(LogType::Exception), 1);
    // One run in total: the direct DeserializeData calls above do not trigger the hook, only the
    // load through Deserialize does.
    EXPECT_EQ(record->Deserialized, 1);
}

TEST_F(RecordsTest, PrefsStoresTextFloatAndIntAndStopsAtAnyOtherType) {
    auto serializer = std::make_shared<PrefsSerializer>(mFolders.Store);
    std::unique_ptr<Serializable> record = Serializable::Instantiate(serializer, MakeRecord<Mixed>("Mix"));
    auto& mixed = static_cast<Mixed&>(*record);
    // The load fails at Flag, yet the name abc is already set by then and the save below uses it.
    mixed.Deserialize("abc");
    EXPECT_TRUE(HasLine(mLog, LogType::Exception, "abc.Flag has unspported type bool."));
    // Both directions log the same text, so the load's line has to go before the save's line can
    // be checked.
    mLog.Clear();
    mixed.Text = "t";
    mixed.Number = 2.5f;
    mixed.After = 9;
    EXPECT_FALSE(mixed.Serialize());
    EXPECT_TRUE(HasLine(mLog, LogType::Exception, "abc.Flag has unspported type bool."));
    EXPECT_EQ(mFolders.Store.GetString("abc.Text"), "t");
    EXPECT_EQ(mFolders.Store.GetFloat("abc.Number"), 2.5f);
    EXPECT_FALSE(mFolders.Store.Has("abc.After"));
    // The values before Flag exist only in the store's memory; the failure ends the save before
    // the store is written to its file.
    EXPECT_FALSE(std::filesystem::exists(mFolders.Store.File()));  // not flushed
}

TEST_F(RecordsTest, PrefsKeepsOnlyOwnPublicFieldsAndLoadsDefaultsWhenNeverSaved) {
    auto record = Record(std::make_shared<PrefsSerializer>(mFolders.Store), "Prefs", 2);
    record->Language = "stale";
    record->Count = 4;
    record->Volume = 1.0f;
    ASSERT_TRUE(record->Deserialize());
    // A settings key that was never saved loads as the type's default, replacing what the record
    // held. JSON files differ here: a field they do not mention keeps its value.
    EXPECT_EQ(record->Language, "");
    EXPECT_EQ(record->Count, 0);
    EXPECT_EQ(record->Volume, 0.0f);

    record->Inherited = "ignored";
    record->Count = 12;
    ASSERT_TRUE(record->Serialize());
    // Keys are the file name, a dot and the field name, so the version suffix keeps different
    // versions of a record apart.
    EXPECT_EQ(mFolders.Store.GetInt("Prefs_2.Count"), 12);
    EXPECT_FALSE(mFolders.Store.Has("Prefs_2.Inherited"));
    EXPECT_FALSE(mFolders.Store.Has("Prefs_2._name"));
    // Flushed: a new store reads it from the file.
    engine::SettingsStore reopened(mFolders.Store.File());
    EXPECT_EQ(reopened.GetInt("Prefs_2.Count"), 12);
}

TEST_F(RecordsTest, ARecordSavedBeforeItsFirstLoadUsesTheNameTheLoadWouldSet) {
    auto prefs = Record(std::make_shared<PrefsSerializer>(mFolders.Store), "Prefs", 2);
    prefs->Count = 6;
    // No load came first, so Serialize has to settle the name itself.
    ASSERT_TRUE(prefs->Serialize());
    EXPECT_EQ(prefs->FileName(), "Prefs_2");
    EXPECT_EQ(mFolders.Store.GetInt("Prefs_2.Count"), 6);
    // An unset name would have produced this key, which every unnamed record would share.
    EXPECT_FALSE(mFolders.Store.Has(".Count"));

    auto json = Record(JsonFile(), "Device");
    // The JSON form follows the same rule, and with version -1 the name is plain Device.
    json->Count = 3;
    ASSERT_TRUE(json->Serialize());
    EXPECT_TRUE(mFolders.Data.FileExists("Device.json"));
}

TEST_F(RecordsTest, AnEditedFileCannotChangeTheAccessMode) {
    for (bool base64 : {false, true}) {
        SCOPED_TRACE(base64);
        auto serializer = JsonFile(Source::PersistentData, {}, base64);
        const std::string text = R"({"_accessMode":0,"Count":4})";
        // Written without a byte order mark, which a hand-edited file may lack; the load accepts
        // it all the same.
        WriteRaw(mFolders.Data.FullPath(base64 ? "Locked" : "Locked.json"),
                 base64 ? engine::Base64Encode(text) : text);
        auto locked = Record(serializer, "Locked", -1, true);
        ASSERT_TRUE(locked->Deserialize());
        // Only the access mode is held back. The rest of the edited file still loads, even into a
        // read-only record.
        EXPECT_EQ(locked->Count, 4);
        EXPECT_EQ(locked->AccessMode(), Serializable::SerializableAccessMode::ReadOnly);
        EXPECT_FALSE(locked->Serialize());

        // Nor the other way: a writable record stays writable.
        WriteRaw(mFolders.Data.FullPath(base64 ? "Open" : "Open.json"),
                 base64 ? engine::Base64Encode(R"({"_accessMode":1})") : R"({"_accessMode":1})");
        auto open = Record(serializer, "Open");
        ASSERT_TRUE(open->Deserialize());
        EXPECT_EQ(open->AccessMode(), Serializable::SerializableAccessMode::ReadWrite);
    }
}

TEST_F(RecordsTest, JsonFileWritesTheSavedFieldsOfSerializableAndKeepsUnmentionedFieldsOnRead) {
    auto serializer = JsonFile();
    auto record = Record(serializer, "Device", 3);
    record->Deserialize();
    record->Count = 8;
    ASSERT_TRUE(record->Serialize());
    // The text read here still begins with the byte order mark, and ParseJson accepts it.
    const engine::Json written = engine::ParseJson(RawFile(mFolders.Data.FullPath("Device_3.json")));
    // Unlike the PlayFab form, this one also writes the non-public fields of Serializable, such as
    // _name and _version.
    EXPECT_EQ(written["_name"], "Device");
    EXPECT_EQ(written["_version"], 3);
    EXPECT_EQ(written["Count"], 8);

    WriteRaw(mFolders.Data.FullPath("Device_3.json"), R"({"Language":"it"})");
    // Set only in memory: the file now mentions Language alone, so a load that reset the record
    // first would lose the 99.
    record->Count = 99;
    ASSERT_TRUE(record->Deserialize());
    EXPECT_EQ(record->Language, "it");
    EXPECT_EQ(record->Count, 99);
}

TEST_F(RecordsTest, MissingFilesKeepTheRecordAndMalformedOnesAreLogged) {
    for (bool base64 : {false, true}) {
        SCOPED_TRACE(base64);
        mLog.Clear();
        auto record = Record(JsonFile(Source::PersistentData, "Saves", base64), "Absent");
        record->Count = 6;
        // A missing file counts as success, so a first start is not reported as a failure, and the
        // record keeps its current values.
        EXPECT_TRUE(record->Deserialize());
        const std::string path = mFolders.Data.FullPath(base64 ? "Saves/Absent" : "Saves/Absent.json").string();
        EXPECT_TRUE(mLog.Contains(LogType::Info, "No existing file to load at: " + path));
        EXPECT_EQ(record->Count, 6);
        EXPECT_EQ(record->Deserialized, 1);

        // Each form gets its own kind of damage: characters outside the Base64 alphabet, or an
        // object cut off after its first key.
        WriteRaw(path, base64 ? "not base64!" : "{\"Count\":");
        EXPECT_FALSE(record->Deserialize());
        EXPECT_EQ(mLog.Count(LogType::Exception), 1);
        // A failed read leaves the field as it was, still 6 from before the missing-file load.
        EXPECT_EQ(record->Count, 6);
    }
}

TEST_F(RecordsTest, ResourcesAreReadByPathWithoutExtensionAndNeverWritten) {
    // The two files differ in form and extension, .json with quoted values and .txt with plain
    // JSON, yet both are found as Lang_1 in their folder.
    WriteRaw(mFolders.Content("Strings/Lang_1.json"), "\xEF\xBB\xBF" R"({"Language":"\"de\"","Count":"2"})");
    WriteRaw(mFolders.Content("Defaults/Lang_1.txt"), R"({"Language":"fi"})");
    struct Case {
        std::shared_ptr<JsonSourceSerializer> Serializer;
        std::string Folder;
        std::string Language;
        std::int32_t Count;
    };
    // The second case expects Count 0 because its file mentions only Language and the template's
    // value stays.
    for (const Case& c : {Case{PlayFab(Source::Resources, "Strings"), "Strings", "de", 2},
                          Case{JsonFile(Source::Resources, "Defaults"), "Defaults", "fi", 0}}) {
        SCOPED_TRACE(c.Folder);
        mLog.Clear();
        auto record = Record(c.Serializer, "Lang", 1);
        ASSERT_TRUE(record->Deserialize());
        EXPECT_EQ(record->Language, c.Language);
        EXPECT_EQ(record->Count, c.Count);
        EXPECT_FALSE(record->Serialize());
        EXPECT_TRUE(HasLine(mLog, LogType::Exception, "Cannot write to the resources folder."));

        auto missing = Record(c.Serializer, "Nothing");
        // As with persistent files, an absent resource is no failure and only leaves an
        // information line.
        EXPECT_TRUE(missing->Deserialize());
        EXPECT_TRUE(mLog.Contains(LogType::Info, "No resource file to load at: " + c.Folder));
    }
}

// File names come from device and player ids: none may reach another folder.
TEST_F(RecordsTest, FileNamesThatWouldLeaveTheirFolderAreRefused) {
    // The explicit length of 5 keeps the embedded null character; built from the literal alone,
    // the string would end at nul.
    const std::vector<std::string> names = {"../escaped", "sub/inner", "..", ".", std::string("nul\0x", 5)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const std::shared_ptr<Serializer>& serializer : std::vector<std::shared_ptr<Serializer>>{
                 JsonFile(Source::PersistentData, "Saves"), PlayFab(Source::PersistentData, {}, true)}) {
            mLog.Clear();
            auto record = Record(serializer);
            EXPECT_FALSE(record->Deserialize(name));
            // The save is refused as well, after the name was rejected on load. Each of the two
            // calls logs one exception, which gives the count of 2.
            EXPECT_FALSE(record->Serialize());
            EXPECT_EQ(mLog.Count(LogType::Exception), 2);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(mFolders.Temp.Path() / "escaped.json"));
    // From the Saves folder, ../escaped would land here, one level up but still inside the
    // persistent folder, so staying below that root is not enough.
    EXPECT_FALSE(std::filesystem::exists(mFolders.Data.FullPath("escaped.json")));
    EXPECT_FALSE(mFolders.Data.DirectoryExists("Saves/sub"));
}

TEST_F(RecordsTest, SerializationHelperLogsFailuresAndLeavesTheOutput) {
    std::vector<int> output = {1};
    EXPECT_TRUE(PlayFabSerializationHelper::Deserialize("[2,3]", output));
    EXPECT_EQ(output, (std::vector<int>{2, 3}));
    // The element is a string where an int is needed. The output keeps 2 and 3 from the successful
    // call rather than being cleared or partly filled.
    EXPECT_FALSE(PlayFabSerializationHelper::Deserialize(R"(["x"])", output));
    EXPECT_EQ(output, (std::vector<int>{2, 3}));
    // The overload without an output parameter reports failure as an empty optional.
    EXPECT_EQ(PlayFabSerializationHelper::Deserialize<int>("{"), std::nullopt);
    // Each of the two failures logs an error line and its exception, hence two of both kinds.
    EXPECT_EQ(mLog.Count(LogType::Error), 2);
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Failed to deserialize json object."));
    EXPECT_EQ(mLog.Count(LogType::Exception), 2);
}

// Shaped like the client library's function result.
struct FunctionResultLike {
    // A value here marks the call as failed; nullopt means FunctionResult is to be read.
    std::optional<std::string> Error;
    engine::Json FunctionResult;
};

TEST_F(RecordsTest, FunctionResultsReadAsTheirTypeOrItsDefault) {
    using Helper = PlayFabSerializationHelper;
    EXPECT_EQ(Helper::DeserializeFunctionResult<int>(FunctionResultLike{std::nullopt, 7}), 7);
    EXPECT_EQ(Helper::DeserializeFunctionResult<std::vector<int>>(FunctionResultLike{std::nullopt, {1, 2}}),
              (std::vector<int>{1, 2}));
    // A string holds JSON text.
    EXPECT_EQ(Helper::DeserializeFunctionResult<int>(FunctionResultLike{std::nullopt, "12"}), 12);
    // A null result counts as no value, giving the default 0 instead of a conversion error.
    EXPECT_EQ(Helper::DeserializeFunctionResult<int>(FunctionResultLike{std::nullopt, nullptr}), 0);
    // An error gives the default without reading, even a value that would not read.
    EXPECT_EQ(Helper::DeserializeFunctionResult<int>(FunctionResultLike{"CloudScriptError", "not json"}), 0);
    // The stored true would read without trouble, so false shows that the error is checked first.
    EXPECT_FALSE(Helper::DeserializeFunctionResult<bool>(FunctionResultLike{"CloudScriptError", true}));
    // Without an error set, a string that is not valid JSON throws to the caller. This helper does
    // not log it and fall back to the default, unlike Deserialize above.
    EXPECT_THROW(Helper::DeserializeFunctionResult<int>(FunctionResultLike{std::nullopt, "x"}), engine::JsonError);
}

TEST_F(RecordsTest, FileUtilsSaveCreatesFoldersAndLogsFailures) {
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 255};
    // None of the folders Ghosts, a and b exist yet, so the save has to create all three levels.
    ASSERT_TRUE(FileUtils::Save(mFolders.Data, "Ghosts/a/b/file.bytes", bytes));
    EXPECT_EQ(engine::ReadFileBytes(mFolders.Data.FullPath("Ghosts/a/b/file.bytes")), bytes);

    // A file where a folder should be.
    EXPECT_FALSE(FileUtils::Save(mFolders.Data, "Ghosts/a/b/file.bytes/inner", bytes));
    EXPECT_TRUE(mLog.Contains(LogType::Info, "Could not save file: Ghosts/a/b/file.bytes/inner"));
    EXPECT_TRUE(HasLine(mLog, LogType::Info, "Exception: "));
    // The path would step out of the persistent folder into the temporary folder above it, and it
    // is refused before anything is written there.
    EXPECT_FALSE(FileUtils::Save(mFolders.Data, "../outside.bytes", bytes));
    EXPECT_FALSE(std::filesystem::exists(mFolders.Temp.Path() / "outside.bytes"));
}

}  // namespace
}  // namespace kiln::testing
