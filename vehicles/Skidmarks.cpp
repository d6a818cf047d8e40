/*
 * Draws tyre marks as strips of quads kept in a ring of sections with fixed-size buffers.
 * AddSkidMark stores a section and returns its index, which the caller passes back as lastIndex to
 * continue the strip; -1 starts a new one. A section with a predecessor gets a quad joining the
 * two, written to the arrays by UpdateSkidmarksMesh. UploadMesh later copies the arrays to the
 * mesh if anything changed, so many marks can share one upload.
 */
#include "vehicles/Skidmarks.h"

#include <algorithm>
#include <cmath>

#include "engine/fields/FieldTable.h"
#include "engine/math/Mathf.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/GameObject.h"

namespace kiln {

KILN_FIELD_TABLE(Skidmarks, engine::Reflected, KILN_FIELD(MaxMarksNumber), KILN_FIELD(GroundDistance))

Skidmarks::Skidmarks(const Skidmarks& other)
    : engine::Component(other),
      engine::Reflected(other),
      _materials(other._materials),
      MaxMarksNumber(other.MaxMarksNumber),
      GroundDistance(other.GroundDistance) {}

void Skidmarks::Awake() {
    // Sizes the buffers once. AddSkidMark and Clear also call this, so either may come before the
    // engine's own Awake.
    if (mCreated) return;
    mCreated = true;
    // At least one section, as the ring index is taken modulo this number.
    MaxMarksNumber = std::max(MaxMarksNumber, 1);
    const auto sections = static_cast<std::size_t>(MaxMarksNumber);
    mSections.assign(sections, Section{});
    // Four vertices and, per material block, six indices for each section. Quads share no
    // vertices, so overwriting one leaves its neighbours intact.
    mVertices.assign(sections * 4, engine::Vector3::Zero());
    mNormals.assign(sections * 4, engine::Vector3::Zero());
    mTangents.assign(sections * 4, engine::Vector4());
    mColors.assign(sections * 4, engine::Color32());
    mUvs.assign(sections * 4, engine::Vector2());
    mTriangles.assign(sections * 6 * static_cast<std::size_t>(MaterialBlockCount()), 0);
    mMesh.SetSubMeshCount(MaterialBlockCount());
    // With fewer than two materials the renderer keeps what it already has.
    if (_materials.size() >= 2) {
        if (auto* renderer = gameObject()->GetComponent<engine::MeshRenderer>()) renderer->materials() = _materials;
    }
}

// Points into mTriangles, which has its size only after Awake. An index outside the blocks is
// clamped: 5 of two blocks gives block 1.
const int* Skidmarks::TriangleBlock(int materialIndex) const {
    const int block = MaterialBlockCount() == 1 ? 0 : std::clamp(materialIndex, 0, MaterialBlockCount() - 1);
    return mTriangles.data() + static_cast<std::size_t>(block) * static_cast<std::size_t>(TriangleBlockLength());
}

int Skidmarks::AddSkidMark(engine::Vector3 position, engine::Vector3 normal, engine::Color color, float intensity,
                           int materialIndex, float markWidth, bool flipUV, int lastIndex) {
    if (!mCreated) Awake();
    if (lastIndex < -1 || lastIndex >= MaxMarksNumber) lastIndex = -1;  // not a section of this ring
    // A previous index of 0 skips the spacing test.
    if (lastIndex >= 1 &&
        (position - mSections[static_cast<std::size_t>(lastIndex)].Position).SqrMagnitude() <
            DistanceBetweenMarks * DistanceBetweenMarks) {
        // Too close to the previous mark: nothing is stored, and the caller goes on from the same
        // section until the distance is enough.
        return lastIndex;
    }
    const int index = mMarkIndex;
    Section& current = mSections[static_cast<std::size_t>(index)];
    // Lifted along the normal to sit just off the surface.
    current.Position = position + normal * GroundDistance;
    current.Normal = normal;
    current.Color = color;
    current.Flip = flipUV;
    current.MarkWidth = markWidth;
    current.LastIndex = lastIndex;
    current.MaterialIndex = materialIndex;
    // Becomes the vertex alpha. The cast truncates: intensity 0.5 with an opaque colour gives 127.
    current.Intensity = static_cast<std::uint8_t>(engine::Mathf::Clamp01(intensity) * color.a * 255.0f);

    if (lastIndex != -1) {
        Section& last = mSections[static_cast<std::size_t>(lastIndex)];
        const engine::Vector3 direction = current.Position - last.Position;
        // Sideways on the surface, at right angles to both travel and normal. Each edge lies
        // markWidth from the centre, so a markWidth of 0.1 makes a strip 0.2 wide.
        const engine::Vector3 across = engine::Vector3::Cross(direction, normal).Normalized();
        current.PositionLeft = current.Position + across * markWidth;
        current.PositionRight = current.Position - across * markWidth;
        current.Tangent = engine::Vector4(across.x, across.y, across.z, 1.0f);
        // A strip's first section was stored without a direction, so its edges and tangent can be
        // set only now that a second point exists.
        if (last.LastIndex == -1) {
            // The strip's first quad has no area: its start takes the new section's edges.
            last.Tangent = current.Tangent;
            last.PositionLeft = current.Position + across * markWidth;
            last.PositionRight = current.Position - across * markWidth;
            last.MaterialIndex = current.MaterialIndex;
            last.Flip = current.Flip;
        }
        UpdateSkidmarksMesh(index);
    }
    // Wraps to 0 after the last section, so the oldest marks are the first to be replaced.
    mMarkIndex = (mMarkIndex + 1) % MaxMarksNumber;
    return index;
}

// Needs a section whose LastIndex is not -1, since that index is used unchecked; AddSkidMark calls
// it only then.
void Skidmarks::UpdateSkidmarksMesh(int index) {
    const Section& current = mSections[static_cast<std::size_t>(index)];
    const Section& last = mSections[static_cast<std::size_t>(current.LastIndex)];
    // The quad belongs to the newer section: section 3 owns vertices 12 to 15, the first two at
    // the older end.
    const std::size_t v = static_cast<std::size_t>(index) * 4;
    mVertices[v + 0] = last.PositionLeft;
    mVertices[v + 1] = last.PositionRight;
    mVertices[v + 2] = current.PositionLeft;
    mVertices[v + 3] = current.PositionRight;
    mNormals[v + 0] = last.Normal;
    mNormals[v + 1] = last.Normal;
    mNormals[v + 2] = current.Normal;
    mNormals[v + 3] = current.Normal;
    mTangents[v + 0] = last.Tangent;
    mTangents[v + 1] = last.Tangent;
    mTangents[v + 2] = current.Tangent;
    mTangents[v + 3] = current.Tangent;
    // The colour is clamped before the cast, as converting an out-of-range float to a byte is
    // undefined. Each end has its own intensity, so a mark can fade along the quad.
    const auto toColor32 = [](const Section& section) {
        return engine::Color32(static_cast<std::uint8_t>(engine::Mathf::Clamp01(section.Color.r) * 255.0f),
                               static_cast<std::uint8_t>(engine::Mathf::Clamp01(section.Color.g) * 255.0f),
                               static_cast<std::uint8_t>(engine::Mathf::Clamp01(section.Color.b) * 255.0f),
                               section.Intensity);
    };
    mColors[v + 0] = toColor32(last);
    mColors[v + 1] = toColor32(last);
    mColors[v + 2] = toColor32(current);
    mColors[v + 3] = toColor32(current);
    // The flip of the older section serves both ends; mixing the two would twist the texture
    // within the quad. The texture runs once from the older end to the newer.
    const float u0 = last.Flip ? 1.0f : 0.0f;
    const float u1 = last.Flip ? 0.0f : 1.0f;
    mUvs[v + 0] = engine::Vector2(u0, 0.0f);
    mUvs[v + 1] = engine::Vector2(u1, 0.0f);
    mUvs[v + 2] = engine::Vector2(u0, 1.0f);
    mUvs[v + 3] = engine::Vector2(u1, 1.0f);

    const int first = static_cast<int>(v);
    // Two triangles sharing the diagonal: section 3 gives 12, 14, 13 and 14, 15, 13.
    const int triangles[6] = {first, first + 2, first + 1, first + 2, first + 3, first + 1};
    const int blocks = MaterialBlockCount();
    const int material = blocks == 1 ? 0 : std::clamp(current.MaterialIndex, 0, blocks - 1);
    // The slot is written in all blocks. Zeros make triangles without area, so a reused section
    // that changes material disappears from its former block.
    for (int block = 0; block < blocks; ++block) {
        const std::size_t start = static_cast<std::size_t>(block) * static_cast<std::size_t>(TriangleBlockLength()) +
                                  static_cast<std::size_t>(index) * 6;
        for (std::size_t k = 0; k < 6; ++k) mTriangles[start + k] = block == material ? triangles[k] : 0;
    }
    mMeshUpdated = true;
}

void Skidmarks::UploadMesh() {
    // Cheap to call when no mark has been added since the last upload.
    if (!mMeshUpdated) return;
    mMeshUpdated = false;
    mMesh.vertices = mVertices;
    mMesh.normals = mNormals;
    mMesh.tangents = mTangents;
    mMesh.colors = mColors;
    mMesh.uv = mUvs;
    for (int block = 0; block < MaterialBlockCount(); ++block) {
        mMesh.SetTriangles(TriangleBlock(block), TriangleBlockLength(), block);
    }
    // Set once as a huge box about the origin, so the bounds need no update as marks spread.
    if (!mHaveSetBounds) {
        mMesh.SetBounds(engine::Bounds(engine::Vector3::Zero(), engine::Vector3(10000.0f, 10000.0f, 10000.0f)));
        mHaveSetBounds = true;
    }
    ++mMesh.uploadCount;
}

// Empties the ring but keeps the buffer sizes. Indices handed out earlier now name blank sections,
// so a strip should start again from -1.
void Skidmarks::Clear() {
    if (!mCreated) Awake();
    mMarkIndex = 0;
    std::fill(mSections.begin(), mSections.end(), Section{});
    std::fill(mVertices.begin(), mVertices.end(), engine::Vector3::Zero());
    std::fill(mNormals.begin(), mNormals.end(), engine::Vector3::Zero());
    std::fill(mTangents.begin(), mTangents.end(), engine::Vector4());
    std::fill(mColors.begin(), mColors.end(), engine::Color32());
    std::fill(mUvs.begin(), mUvs.end(), engine::Vector2());
    std::fill(mTriangles.begin(), mTriangles.end(), 0);
    // Forces the upload, so that the old marks leave the mesh at once and not with the next new
    // mark.
    mMeshUpdated = true;
    UploadMesh();
}

}  // namespace kiln
