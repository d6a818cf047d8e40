#pragma once

// A track as data: the ordered segments of a segment library with their
// dressing choices, free-standing dressing pieces and the start cell; read
// and written as the track data file (XML, extension "svtd_xml"), and brought
// up to the current layout from older files. TrackEditorDB is the authoring
// database the upgrade and the builder consult.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace kiln {

class TrackSegment;
class TrackSegmentLibrary;

class TrackData : public engine::Component {
public:
    enum class SeriesTypes { Easy = 0, Medium = 1, Hard = 2, Expert = 3 };
    enum class FileFormat { BasicXML = 0 };

    struct SerializedData {
        struct SegmentDressingData {
            std::optional<std::string> DressingId;
            bool Enabled = false;
            friend bool operator==(const SegmentDressingData&, const SegmentDressingData&) = default;
        };
        struct SegmentData {
            std::optional<std::string> SegmentId;
            int SegmentVersion = 0;
            std::optional<std::string> OBSOLETEDressingId = std::string();
            bool OBSOLETEDefaultDressing = true;
            std::vector<std::string> OBSOLETEDressingIds;
            std::vector<SegmentDressingData> Dressings;
            friend bool operator==(const SegmentData&, const SegmentData&) = default;
        };
        struct DressingData {
            std::optional<std::string> DressingId;
            engine::Vector3 Position = engine::Vector3::Zero();
            engine::Vector3 Rotation = engine::Vector3::Zero();
            friend bool operator==(const DressingData& a, const DressingData& b) {
                return a.DressingId == b.DressingId && a.Position.x == b.Position.x && a.Position.y == b.Position.y &&
                       a.Position.z == b.Position.z && a.Rotation.x == b.Rotation.x && a.Rotation.y == b.Rotation.y &&
                       a.Rotation.z == b.Rotation.z;
            }
        };
        struct Int3 {
            int x = 0, y = 0, z = 0;
            friend bool operator==(const Int3&, const Int3&) = default;
        };

        int Version = 1;
        std::optional<std::string> EnvironmentId;
        std::optional<std::string> SegmentLibId;
        SeriesTypes Series = SeriesTypes::Easy;
        Int3 StartPosition{0, 1, 0};
        bool StartYHalfStep = false;
        int StartRotation = 0;
        std::vector<SegmentData> Segments;
        std::vector<DressingData> Dressing;
        friend bool operator==(const SerializedData&, const SerializedData&) = default;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackData>(*this); }

    SerializedData Data;

    static std::string GetFileExtension(FileFormat fileFormat);
    static FileFormat GetFileFormat(const std::string& fileExtension);

    // The document as text, and read from text. Reading throws
    // std::runtime_error naming the position of what is wrong and leaves
    // Data unchanged.
    static std::string Write(const SerializedData& data);
    static SerializedData Read(std::string_view text);

    // Saving replaces the file atomically (a temporary file, then a rename),
    // so a failed save keeps the previous file. Both throw on failure.
    void SaveToFile(const std::string& filename, FileFormat format = FileFormat::BasicXML);
    void LoadFromFile(const std::string& filename, FileFormat format = FileFormat::BasicXML);
    void LoadFromTextAsset(std::string_view textAsset) { Data = Read(textAsset); }
    bool IsLatestFormat() const { return false; }
    void UpgradeToLatestFormat();

    void ClearSegments() { Data.Segments.clear(); }
    void InsertSegment(const TrackSegment& segment, int position);
    void AppendSegment(const TrackSegment& segment);
    void RemoveSegment(int index);
    void RemoveLastSegment();
    void ReplaceSegment(int index, const TrackSegment& segment);
    void SetSegmentDressing(int index, const std::string& dressingId, std::optional<bool> enabled);
    std::optional<bool> GetSegmentDressing(int index, const std::string& dressingId) const;
    void ClearDressing() { Data.Dressing.clear(); }
    void AddDressing(const engine::GameObject& piece);
    void RemoveDressing(int index);
};

// The authoring database: environments, segment libraries, segment renames.
class TrackEditorDB : public engine::Component {
public:
    struct RenamePair {
        std::string From, To;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackEditorDB>(*this); }

    std::vector<engine::Ref<engine::GameObject>> TrackEnvironments;
    std::vector<engine::Ref<TrackSegmentLibrary>> SegmentLibraries;
    std::vector<RenamePair> SegmentRenames;

    // The program's built-in database, set up by the tool that loads the
    // libraries; none until then (callers go on without one).
    static inline engine::Ref<TrackEditorDB> Instance;
    static TrackEditorDB* Get() { return Instance.Get(); }
    void AddSegmentRename(std::string from, std::string to) { SegmentRenames.push_back({std::move(from), std::move(to)}); }
};

}  // namespace kiln
