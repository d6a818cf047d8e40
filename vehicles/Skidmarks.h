#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/fields/Reflected.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/rendering/DynamicMesh.h"
#include "engine/rendering/Material.h"
#include "engine/scene/Component.h"

namespace kiln {

// The race scene's one mesh of tyre marks: a ring of sections, each a point
// on a mark strip, written in place into fixed arrays made once, with one
// block of triangles per surface material. Every car's effects add to it;
// the ghost recorder draws the racing line with it too.
class Skidmarks : public engine::Component, public engine::Reflected {
    KILN_REFLECT(Skidmarks)

public:
    static constexpr float DistanceBetweenMarks = 0.5f;
    static constexpr float MaxIntensity = 1.0f;

    struct Section {
        engine::Vector3 Position;
        engine::Vector3 Normal;
        engine::Vector4 Tangent;
        engine::Vector3 PositionLeft;
        engine::Vector3 PositionRight;
        engine::Color Color{0.0f, 0.0f, 0.0f, 0.0f};
        std::uint8_t Intensity = 0;
        int LastIndex = 0;  // previous section of the strip, -1 at a strip's start
        int MaterialIndex = 0;
        float MarkWidth = 0.0f;
        bool Flip = false;
    };

    Skidmarks() = default;
    Skidmarks(const Skidmarks& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Skidmarks>(*this); }

    // One per surface type, indexed by its value.
    std::vector<engine::Material> _materials;
    int MaxMarksNumber = 1024;
    float GroundDistance = 0.02f;

    // The new section's index, or lastIndex when none was added (closer than
    // DistanceBetweenMarks to the strip's last mark).
    int AddSkidMark(engine::Vector3 position, engine::Vector3 normal, engine::Color color, float intensity,
                    int materialIndex, float markWidth, bool flipUV, int lastIndex);
    // Every section and array zeroed, the mesh rebuilt at once.
    void Clear();

    const Section& GetSection(int index) const { return mSections.at(static_cast<std::size_t>(index)); }
    int RingIndex() const { return mMarkIndex; }
    const engine::DynamicMesh& Mesh() const { return mMesh; }
    // The block of triangle indices of one material (the single block with fewer than two).
    const int* TriangleBlock(int materialIndex) const;
    int TriangleBlockLength() const { return 6 * MaxMarksNumber; }
    bool MeshChanged() const { return mMeshUpdated; }
    // Hands the arrays to the mesh when they changed; the engine calls it late in each frame.
    void UploadMesh();

protected:
    void Awake() override;
    void LateUpdate() override { UploadMesh(); }

private:
    int MaterialBlockCount() const { return _materials.size() < 2 ? 1 : static_cast<int>(_materials.size()); }
    void UpdateSkidmarksMesh(int index);

    std::vector<Section> mSections;
    int mMarkIndex = 0;
    std::vector<engine::Vector3> mVertices;
    std::vector<engine::Vector3> mNormals;
    std::vector<engine::Vector4> mTangents;
    std::vector<engine::Color32> mColors;
    std::vector<engine::Vector2> mUvs;
    std::vector<int> mTriangles;
    engine::DynamicMesh mMesh;
    bool mMeshUpdated = false;
    bool mHaveSetBounds = false;
    bool mCreated = false;
};

}  // namespace kiln
