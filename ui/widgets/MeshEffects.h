/*
 * Declares mesh effects that bend or slant a user interface graphic. The base class owns the walk
 * over the vertices, and a subclass only has to say how far a point moves, given its place in the
 * rectangle. Values should be changed through the setters, which mark the vertices dirty; writing
 * a public field directly does not.
 */
#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>

#include "engine/math/Vector2.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/MeshEffect.h"

namespace kiln {

// Moves each vertex of its graphic by an offset computed from the vertex's
// normalised position in the graphic's rectangle.
class BaseImageTransformer : public engine::MeshEffect {
public:
    void ModifyMesh(engine::UIVertexList& vertices) override;
    // The argument is 0 to 1 inside the rectangle and is passed unclamped, so vertices outside it
    // give values beyond that range. The result is added to the vertex position.
    virtual engine::Vector2 GetOffset(engine::Vector2 normalizedPosition) = 0;

protected:
    engine::RectTransform* RectTransform();
    void MoveVertices(engine::UIVertexList& vertices);

    // Empty until RectTransform() is first called, so read it through that method.
    engine::Ref<engine::RectTransform> _rectTransform;
    // Scratch space for the vertex being edited; it holds nothing worth keeping between calls.
    engine::UIVertex vert;
};

// A bilinear blend of four corner offsets.
class OffsetBasedImageTransformer : public BaseImageTransformer, public engine::Reflected {
    KILN_REFLECT(OffsetBasedImageTransformer)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<OffsetBasedImageTransformer>(*this);
    }

    engine::Vector2 OffsetUpperLeft() const { return offsetUpperLeft; }
    engine::Vector2 OffsetUpperRight() const { return offsetUpperRight; }
    engine::Vector2 OffsetLowerRight() const { return offsetLowerRight; }
    engine::Vector2 OffsetLowerLeft() const { return offsetLowerLeft; }
    void SetOffsetUpperLeft(engine::Vector2 value);
    void SetOffsetUpperRight(engine::Vector2 value);
    void SetOffsetLowerRight(engine::Vector2 value);
    void SetOffsetLowerLeft(engine::Vector2 value);

    engine::Vector2 GetOffset(engine::Vector2 normalizedPosition) override;

    engine::Vector2 offsetUpperLeft;
    engine::Vector2 offsetUpperRight;
    engine::Vector2 offsetLowerRight;
    engine::Vector2 offsetLowerLeft;
};

// Shears the graphic horizontally by an angle.
class ShearImage : public BaseImageTransformer, public engine::Reflected {
    KILN_REFLECT(ShearImage)

public:
    // Centered keeps the width, Shrink narrows the graphic by height times the tangent of the
    // angle, and Expand widens it by as much.
    enum class TransformationMode { Centered = 0, Shrink = 1, Expand = 2 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ShearImage>(*this); }

    float Angle() const { return angle; }
    // Clamped to -89..89 degrees.
    void SetAngle(float value);
    TransformationMode Mode() const { return mode; }
    void SetMode(TransformationMode value);

    engine::Vector2 GetOffset(engine::Vector2 normalizedPosition) override;

    // At 0 the tangent is 0, so the graphic is not moved in any mode.
    float angle = 0.0f;
    TransformationMode mode = TransformationMode::Centered;
};

KILN_ENUM(ShearImage::TransformationMode, Centered, Shrink, Expand)

// The shear on the rounded image, correcting that image's shape data.
class ShearProceduralUIImage : public ShearImage {
    // Reflected is inherited through ShearImage; naming it as a base again would create a second,
    // ambiguous copy.
    KILN_REFLECT(ShearProceduralUIImage)

public:
    // Needed although ShearImage has a Clone: the inherited one would build a plain ShearImage and
    // lose the compensation.
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ShearProceduralUIImage>(*this);
    }

    bool Compensate() const { return compensate; }
    void SetCompensate(bool value);

    void ModifyMesh(engine::UIVertexList& vertices) override;

    // When false, only the positions are sheared and the shape data is left as it was.
    bool compensate = true;
};

}  // namespace kiln
