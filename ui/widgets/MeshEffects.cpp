/*
 * Distorts a graphic by shifting its vertices just before it is drawn. MoveVertices reads each
 * vertex, turns its position into a fraction of the rectangle, asks the virtual GetOffset for a
 * shift and writes the vertex back. The subclasses supply that shift as a corner blend or a shear,
 * and the last one also adjusts the shape data stored in the vertex. Setters mark the vertices
 * dirty so that a new value reaches the mesh.
 */
#include "ui/widgets/MeshEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

namespace kiln {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

engine::Vector2 LerpVector(engine::Vector2 a, engine::Vector2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

engine::RectTransform* BaseImageTransformer::RectTransform() {
    // Looked up on first use and kept. If the transform is not a RectTransform the cast gives
    // null, and the lookup is tried again next time.
    if (!_rectTransform) {
        _rectTransform = dynamic_cast<engine::RectTransform*>(transform());
    }
    return _rectTransform.Get();
}

void BaseImageTransformer::MoveVertices(engine::UIVertexList& vertices) {
    engine::RectTransform* rect = RectTransform();
    if (rect == nullptr) {
        return;
    }
    const engine::Rect box = rect->rect();
    for (int i = 0; i < vertices.currentVertCount(); ++i) {
        vertices.PopulateUIVertex(vert, i);
        // Measured from the rectangle's corner: with x = -50 and width 200, a vertex at 0 gives
        // 0.25.
        const engine::Vector2 normalized{(vert.position.x - box.x) / box.width, (vert.position.y - box.y) / box.height};
        const engine::Vector2 offset = GetOffset(normalized);
        vert.position.x += offset.x;
        vert.position.y += offset.y;
        vertices.SetUIVertex(vert, i);
    }
}

void BaseImageTransformer::ModifyMesh(engine::UIVertexList& vertices) { MoveVertices(vertices); }

void OffsetBasedImageTransformer::SetOffsetUpperLeft(engine::Vector2 value) {
    offsetUpperLeft = value;
    SetVerticesDirty();
}
void OffsetBasedImageTransformer::SetOffsetUpperRight(engine::Vector2 value) {
    offsetUpperRight = value;
    SetVerticesDirty();
}
void OffsetBasedImageTransformer::SetOffsetLowerRight(engine::Vector2 value) {
    offsetLowerRight = value;
    SetVerticesDirty();
}
void OffsetBasedImageTransformer::SetOffsetLowerLeft(engine::Vector2 value) {
    offsetLowerLeft = value;
    SetVerticesDirty();
}

engine::Vector2 OffsetBasedImageTransformer::GetOffset(engine::Vector2 p) {
    // Vertices outside the rectangle take the offset of the nearest edge instead of extrapolating.
    const float u = engine::Mathf::Clamp01(p.x);
    const float v = engine::Mathf::Clamp01(p.y);
    const engine::Vector2 bottom = LerpVector(offsetLowerLeft, offsetLowerRight, u);
    const engine::Vector2 top = LerpVector(offsetUpperLeft, offsetUpperRight, u);
    // If only the lower right offset is set, to (10, 0), the centre gets (5, 0) from the bottom
    // edge and (0, 0) from the top, so it moves by (2.5, 0).
    return LerpVector(bottom, top, v);
}

void ShearImage::SetAngle(float value) {
    // The tangent grows without bound towards 90 degrees, so the range stops short of it.
    angle = std::clamp(value, -89.0f, 89.0f);
    SetVerticesDirty();
}

void ShearImage::SetMode(TransformationMode value) {
    if (mode != value) {
        mode = value;
        SetVerticesDirty();
    }
}

engine::Vector2 ShearImage::GetOffset(engine::Vector2 p) {
    // Maps 0..1 to -1..1, so the centre of the rectangle stays where it is.
    const float x = 2.0f * p.x - 1.0f;
    const float y = 2.0f * p.y - 1.0f;
    engine::RectTransform* rect = RectTransform();
    const float h = rect != nullptr ? rect->rect().height : 0.0f;
    const float t = std::tan(angle * kDegreesToRadians);
    float k = y * t;
    // At 45 degrees and height 100 the centred shear moves the top by 50 and the bottom by -50.
    // Shrink holds the upper right and lower left corners and moves the other two inwards by 100;
    // Expand holds those two and moves the others outwards. The absolute value keeps this true for
    // negative angles.
    if (mode == TransformationMode::Shrink) {
        k = y * t - x * std::fabs(t);
    } else if (mode == TransformationMode::Expand) {
        k = y * t + x * std::fabs(t);
    }
    return {h / 2.0f * k, 0.0f};
}

void ShearProceduralUIImage::SetCompensate(bool value) {
    compensate = value;
    SetVerticesDirty();
}

void ShearProceduralUIImage::ModifyMesh(engine::UIVertexList& vertices) {
    MoveVertices(vertices);
    if (!compensate) {
        return;
    }
    engine::RectTransform* rect = RectTransform();
    const float h = rect != nullptr ? rect->rect().height : 0.0f;
    // The same width change that GetOffset produces in Shrink and Expand: h / 2 times 2 |tan|.
    const float widening = std::fabs(h * std::tan(angle * kDegreesToRadians));
    const float cosine = std::cos(angle * kDegreesToRadians);
    for (int i = 0; i < vertices.currentVertCount(); ++i) {
        vertices.PopulateUIVertex(vert, i);
        // Must be read before uv1.x changes, since the ratio below compares the smaller side
        // before and after.
        const float before = std::min(vert.uv1.x, vert.uv1.y);
        if (mode == TransformationMode::Shrink) {
            vert.uv1.x -= widening;
        } else if (mode == TransformationMode::Expand) {
            vert.uv1.x += widening;
        }
        // The distance straight across between the slanted sides is the width times the cosine.
        vert.uv1.x *= cosine;
        const float after = std::min(vert.uv1.x, vert.uv1.y);
        // A zero divisor would write a non-number into the shape data.
        if (after != 0.0f) {
            // With uv1 of (200, 100), height 100 and Shrink at 45 degrees, the smaller side goes
            // from 100 to about 70.7, so uv3.x grows by about 1.41.
            vert.uv3.x *= before / after;
        }
        vertices.SetUIVertex(vert, i);
    }
}

}  // namespace kiln
