// The track data file: the written document, reading it back, old layouts
// brought up to date, the editing operations, and documents refused.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/formats/Xml.h"
#include "engine/loop/Engine.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/Files.h"
#include "tracks/authoring/SegmentLibrary.h"
#include "tracks/authoring/TrackData.h"

namespace kiln::test {
namespace {

using SD = TrackData::SerializedData;

// Sets nothing but the id, so the entry still has SegmentVersion 0 and OBSOLETEDefaultDressing
// true. UpgradeToLatestFormat therefore treats it as an entry in the old layout.
SD::SegmentData Entry(const std::string& id) {
    SD::SegmentData s;
    s.SegmentId = id;
    return s;
}

// Compared as a whole string, so indentation, element order and the final newline all count. The
// unset EnvironmentId and SegmentLibId leave no element behind, while the empty lists still appear
// as self-closing ones. A new field or a changed default in the saved data means changing this
// text too.
constexpr const char* kFreshDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<SerializedData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
    "  <Version>1</Version>\n"
    "  <Series>Easy</Series>\n"
    "  <StartPosition>\n"
    "    <x>0</x>\n"
    "    <y>1</y>\n"
    "    <z>0</z>\n"
    "  </StartPosition>\n"
    "  <StartYHalfStep>false</StartYHalfStep>\n"
    "  <StartRotation>0</StartRotation>\n"
    "  <Segments />\n"
    "  <Dressing />\n"
    "</SerializedData>\n";

// The process id keeps test programs running side by side apart, but within one process the path
// is the same each time. Two of these alive at once would share a folder, and the first to go out
// of scope would delete the other's files.
struct TempFolder {
    std::filesystem::path Path = std::filesystem::temp_directory_path() / ("kiln-trackdata-" + std::to_string(::getpid()));
    TempFolder() { std::filesystem::create_directories(Path); }
    ~TempFolder() { std::filesystem::remove_all(Path); }
};

TEST(TrackDataFile, FreshSaveIsTheGoldenDocumentAndReadsBack) {
    engine::Engine engine;
    TempFolder folder;
    auto* data = engine::GameObject::Create("TrackData")->AddComponent<TrackData>();
    const std::string file = (folder.Path / "fresh.svtd_xml").string();
    // Has to exist before SaveToFile runs, because the line it checks for is logged during the
    // save.
    engine::LogCapture log;
    data->SaveToFile(file);
    EXPECT_TRUE(log.Contains(engine::LogType::Info, "SaveToFile: " + file));
    EXPECT_EQ(engine::ReadFileText(file), kFreshDocument);

    auto* loaded = engine::GameObject::Create("TrackData")->AddComponent<TrackData>();
    // A fresh track has Series Easy, so the target starts at Hard. Equality below then proves that
    // the load wrote the field and did not just find it already matching.
    loaded->Data.Series = TrackData::SeriesTypes::Hard;
    loaded->LoadFromFile(file);
    EXPECT_EQ(loaded->Data, data->Data);
    EXPECT_FALSE(loaded->Data.EnvironmentId.has_value());
    EXPECT_FALSE(loaded->Data.SegmentLibId.has_value());
}

// Compares the data after a write and a read with the original, using values that are easy to
// lose: null against empty strings, markup characters, an entry with nothing set, and extreme
// floats.
TEST(TrackDataFile, EverythingRoundTrips) {
    SD data;
    data.EnvironmentId = "usa_day";
    data.SegmentLibId = "";  // empty, not null: written as an empty element
    data.Series = TrackData::SeriesTypes::Expert;
    data.StartPosition = {-3, 0, 7};
    data.StartYHalfStep = true;
    data.StartRotation = 3;
    SD::SegmentData s;
    // The ampersand and angle brackets have to be escaped on writing and restored on reading, or
    // the document would not parse.
    s.SegmentId = "corner_left_r2 & <more>";
    s.SegmentVersion = 1;
    s.OBSOLETEDressingIds = {"a", "b"};
    s.Dressings = {{std::string("barrier_standard"), false}, {std::string("boost_pad"), true}};
    // The second entry is wholly default, so its null SegmentId must come back as null and not as
    // an empty string.
    data.Segments = {s, SD::SegmentData{}};
    // 0.1f has no exact binary form, so it survives only if enough digits are written. -1e-12f and
    // 3e38f test very small and very large exponents, and the infinities need a spelling of their
    // own that the reader accepts.
    data.Dressing = {{std::string("volume"), {0.1f, -1e-12f, 3e38f}, {INFINITY, -INFINITY, 90.0f}}};
    const SD read = TrackData::Read(TrackData::Write(data));
    EXPECT_EQ(read, data);
    EXPECT_EQ(read.SegmentLibId, std::optional<std::string>(""));
    // NaN never equals itself: compare the text.
    data.Dressing[0].Rotation.x = NAN;
    EXPECT_NE(TrackData::Write(data).find("<x>NaN</x>"), std::string::npos);
    EXPECT_TRUE(std::isnan(TrackData::Read(TrackData::Write(data)).Dressing[0].Rotation.x));
}

TEST(TrackDataFile, ReadingRules) {
    // Order does not matter, unknown elements are skipped, missing ones keep
    // their defaults, booleans take 1 and 0.
    const SD data = TrackData::Read(
        "<SerializedData><Unknown>9</Unknown><Segments><SegmentData><SegmentId>straight_1x1</SegmentId></SegmentData>"
        "</Segments><StartYHalfStep>1</StartYHalfStep><StartRotation>2</StartRotation></SerializedData>");
    // An assertion and not an expectation, because the lines below index the first entry and must
    // not run on an empty list.
    ASSERT_EQ(data.Segments.size(), 1u);
    // A document without the element reads as version 0, which is how entries from old layouts are
    // recognised when upgrading.
    EXPECT_EQ(data.Segments[0].SegmentVersion, 0);
    EXPECT_TRUE(data.Segments[0].OBSOLETEDefaultDressing);
    EXPECT_TRUE(data.StartYHalfStep);
    EXPECT_EQ(data.StartRotation, 2);
    EXPECT_EQ(data.StartPosition, (SD::Int3{0, 1, 0}));

    engine::Engine engine;
    auto* track = engine::GameObject::Create("TrackData")->AddComponent<TrackData>();
    // A marker that differs from the default 0. If a refused document reset the data or was
    // applied in part, the value 1 would be lost.
    track->Data.StartRotation = 1;
    // In turn: an unknown enum name, a fraction where an integer belongs, a word that is no
    // boolean, a wrong root element, a root that is never closed, and a document type declaring an
    // external entity.
    for (const char* bad : {"<SerializedData><Series>Easiest</Series></SerializedData>",
                            "<SerializedData><StartRotation>1.5</StartRotation></SerializedData>",
                            "<SerializedData><StartYHalfStep>yes</StartYHalfStep></SerializedData>",
                            "<TrackData><Version>1</Version></TrackData>", "<SerializedData><Version>1</Version>",
                            "<!DOCTYPE SerializedData [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            "<SerializedData><SegmentLibId>&x;</SegmentLibId></SerializedData>"}) {
        EXPECT_ANY_THROW(track->LoadFromTextAsset(bad)) << bad;
        EXPECT_EQ(track->Data.StartRotation, 1) << bad;  // unchanged
    }
    EXPECT_EQ(TrackData::GetFileFormat("svtd_xml"), TrackData::FileFormat::BasicXML);
    // An extension the format list does not know falls back to BasicXML instead of failing.
    EXPECT_EQ(TrackData::GetFileFormat("txt"), TrackData::FileFormat::BasicXML);
    EXPECT_EQ(TrackData::GetFileExtension(static_cast<TrackData::FileFormat>(3)), "");
}

TEST(TrackDataFile, FailedSaveKeepsTheOldFile) {
    engine::Engine engine;
    TempFolder folder;
    const std::string file = (folder.Path / "kept.svtd_xml").string();
    engine::WriteFileTextAtomic(file, "old", engine::Bom::Without);
    auto* data = engine::GameObject::Create("TrackData")->AddComponent<TrackData>();
    // Makes the write fail partway through SaveToFile. The old text can survive only if the target
    // is left alone until the new content is complete.
    engine::SetAtomicWriteHookForThisThread([](const std::filesystem::path&) { throw std::runtime_error("disk full"); });
    EXPECT_ANY_THROW(data->SaveToFile(file));
    // The hook stays set on the thread, so leaving it in place would make later atomic writes in
    // this process fail as well. EXPECT_ANY_THROW does not end the test, so this line is reached
    // even when the check above fails.
    engine::SetAtomicWriteHookForThisThread({});
    EXPECT_EQ(engine::ReadFileText(file), "old");
    EXPECT_ANY_THROW(data->LoadFromFile((folder.Path / "missing.svtd_xml").string()));
}

// Gives each test a new engine, segment library, rename database and empty track. The engine is a
// member, so it is constructed before SetUp creates objects and destroyed after TearDown.
class TrackDataUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        library = SegmentLibrary::Build();
        db = SegmentLibrary::BuildDatabase(library);
        track = engine::GameObject::Create("TrackData")->AddComponent<TrackData>();
        track->Data.SegmentLibId = SegmentLibrary::LibraryName;
    }
    // The static pointer outlives the fixture, so it is cleared while the engine still exists and
    // the next test does not start with a database from this one.
    void TearDown() override { TrackEditorDB::Instance = nullptr; }

    engine::Engine engine;
    TrackSegmentLibrary* library = nullptr;
    TrackEditorDB* db = nullptr;
    TrackData* track = nullptr;
};

TEST_F(TrackDataUpgrade, OldDressingChoicesBecomeExplicitEntries) {
    SD::SegmentData s;
    s.SegmentId = "corner_left_r2";
    s.OBSOLETEDressingId = "standard_arrow_left";
    s.OBSOLETEDressingIds = {"trees_overhead"};
    track->Data.Segments = {s};
    track->UpgradeToLatestFormat();
    // A reference into the Segments vector, good only until Segments is assigned again further
    // down.
    const SD::SegmentData& u = track->Data.Segments[0];
    EXPECT_EQ(u.SegmentVersion, 1);
    EXPECT_EQ(u.OBSOLETEDressingId, std::optional<std::string>(""));
    EXPECT_TRUE(u.OBSOLETEDressingIds.empty());
    // B on, A on, then the template's other ambient non-newer pieces off.
    const std::vector<SD::SegmentDressingData> expected = {{std::string("trees_overhead"), true},
                                                           {std::string("standard_arrow_left"), true},
                                                           {std::string("barrier_standard"), false},
                                                           {std::string("standard_arrow_right"), false}};
    // Vector equality also checks order: the entry from the old list comes first, then the one
    // from the old single id, then the pieces switched off.
    EXPECT_EQ(u.Dressings, expected);
    // Running it again changes nothing.
    const SD before = track->Data;
    track->UpgradeToLatestFormat();
    EXPECT_EQ(track->Data, before);

    // A fresh entry: version 1, no dressing entries. An unknown template warns.
    SD::SegmentData unknown;
    unknown.SegmentId = "nowhere";
    // Differs from the fresh entry beside it, which keeps the default dressing and so gains no
    // explicit choices.
    unknown.OBSOLETEDefaultDressing = false;
    track->Data.Segments = {Entry("straight_1x1"), unknown};
    engine::LogCapture log;
    track->UpgradeToLatestFormat();
    EXPECT_TRUE(track->Data.Segments[0].Dressings.empty());
    EXPECT_EQ(track->Data.Segments[0].SegmentVersion, 1);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "WARNING: failed to find a track segment to upgrade track data: nowhere"));
}

// Renames are applied in one pass in the order they were added. With A to B before B to C, an
// entry A becomes B and then C. With the two swapped, B to C finds nothing to match, A then
// becomes B, and the pass is over.
TEST_F(TrackDataUpgrade, RenamesChainForwardAndCornerAbbreviationsChange) {
    db->SegmentRenames.clear();
    db->AddSegmentRename("A", "B");
    db->AddSegmentRename("B", "C");
    // A rename from the empty name must leave entries that have a name untouched.
    db->AddSegmentRename("", "X");
    track->Data.Segments = {Entry("A"), Entry("x_cnr_y_crn_z")};
    track->UpgradeToLatestFormat();
    EXPECT_EQ(track->Data.Segments[0].SegmentId, std::optional<std::string>("C"));
    EXPECT_EQ(track->Data.Segments[1].SegmentId, std::optional<std::string>("x_cor_y_cor_z"));
    db->SegmentRenames.clear();
    db->AddSegmentRename("B", "C");
    db->AddSegmentRename("A", "B");
    track->Data.Segments = {Entry("A")};
    track->UpgradeToLatestFormat();
    EXPECT_EQ(track->Data.Segments[0].SegmentId, std::optional<std::string>("B"));
}

TEST_F(TrackDataUpgrade, EditingOperations) {
    TrackSegment* straight = library->FindSegment("straight_1x1");
    TrackSegment* corner = library->FindSegment("corner_left_r1");
    track->AppendSegment(*straight);
    // Inserting at 0 puts the corner before the straight, so index 0 below means the corner.
    track->InsertSegment(*corner, 0);
    EXPECT_THROW(track->InsertSegment(*corner, 5), std::out_of_range);
    track->SetSegmentDressing(0, "boost_pad", std::nullopt);  // nothing to remove
    EXPECT_TRUE(track->Data.Segments[0].Dressings.empty());
    track->SetSegmentDressing(0, "boost_pad", true);
    // Setting the same dressing again changes the existing entry, so the list holds one entry with
    // the latest value and not two.
    track->SetSegmentDressing(0, "boost_pad", false);
    ASSERT_EQ(track->Data.Segments[0].Dressings.size(), 1u);
    EXPECT_EQ(track->GetSegmentDressing(0, "boost_pad"), std::optional<bool>(false));
    // Reading past the end gives no value, unlike InsertSegment, which throws for a bad index.
    EXPECT_EQ(track->GetSegmentDressing(7, "boost_pad"), std::nullopt);
    track->ReplaceSegment(0, *straight);  // drops the old entry's choices
    EXPECT_TRUE(track->Data.Segments[0].Dressings.empty());
    // An index past the end is ignored. The list still holds two entries here, and the next call
    // brings it down to one.
    track->RemoveSegment(9);
    track->RemoveLastSegment();
    ASSERT_EQ(track->Data.Segments.size(), 1u);
    track->RemoveLastSegment();
    // The list is already empty by now, so this call must do nothing.
    track->RemoveLastSegment();
    EXPECT_TRUE(track->Data.Segments.empty());
}

}  // namespace
}  // namespace kiln::test
