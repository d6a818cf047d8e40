#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

namespace engine {

namespace detail {
class World;
}

// Position, rotation and scale of a scene object relative to its parent, and
// the ordered children. World values are computed from the parent chain when
// read and kept until this transform or one above it changes (a write or a
// new parent marks the subtree stale), so they always agree with the local
// values and come out in the same bits as computing them afresh. Main thread
// only, like the rest of the scene.
// Rotation writes, local or world, are normalised.
class Transform : public Component {
public:
    Transform() = default;
    // Copies the local pose only; the copy has no parent and no children.
    Transform(const Transform& other);
    ~Transform() override;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Transform>(*this); }

    // Local pose.
    Vector3 localPosition() const { return mLocalPosition; }
    void SetLocalPosition(Vector3 position);
    Quaternion localRotation() const { return mLocalRotation; }
    // Inline, as are the world rotation write and the small math they call:
    // the wheels write rotations several times a step, and a call boundary
    // costs them more than the arithmetic.
    KILN_HOT_INLINE void SetLocalRotation(Quaternion rotation) {
        WriteLocalRotation(Quaternion::Normalize(rotation));
    }
    Vector3 localScale() const { return mLocalScale; }
    void SetLocalScale(Vector3 scale);
    Vector3 localEulerAngles() const { return mLocalRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

    // World pose.
    Vector3 position() const { return World().Position; }
    void SetPosition(Vector3 position);
    Quaternion rotation() const { return World().Rotation; }
    KILN_HOT_INLINE void SetRotation(Quaternion rotation) {
        const Quaternion world = Quaternion::Normalize(rotation);
        WriteLocalRotation(NormalizeUnlessUnit(mParent != nullptr ? Quaternion::Inverse(mParent->rotation()) * world
                                                                  : world));
    }
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // The world scale along the object's own axes: the diagonal of the world
    // rotation's inverse times the world rotation-and-scale matrix (exact when
    // no rotated object sits under a non-uniform scale).
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    // Changes whenever the world pose may have (this transform or one above
    // it was written) and never repeats, over all transforms: whatever was
    // worked out from the world pose under one stamp still holds, bit for bit.
    std::uint64_t worldStamp() const { return World().Stamp; }

    // Local point to world: scale, rotate, translate, up the parent chain.
    // Inline like the rotation writes: the wheels and contacts call these
    // many times a step, and passing vectors through a call costs them more
    // than the arithmetic.
    KILN_HOT_INLINE Vector3 TransformPoint(Vector3 point) const {
        for (const Transform* t = this; t != nullptr; t = t->mParent) {
            point = t->mLocalPosition + Rotate(t->LocalRotationMatrix(), Vector3::Scale(t->mLocalScale, point));
        }
        return point;
    }
    KILN_HOT_INLINE Vector3 InverseTransformPoint(Vector3 point) const {
        ChainToRoot chain(this);
        if (chain.Above != nullptr) {
            point = chain.Above->InverseTransformPointFromRoot(point);
        }
        while (chain.Depth > 0) {
            const Transform* down = chain.Links[--chain.Depth];
            point = down->DivideByLocalScale(RotateInverse(down->LocalRotationMatrix(), point - down->mLocalPosition));
        }
        return point;
    }
    // Rotation only.
    Vector3 TransformDirection(Vector3 direction) const;
    Vector3 InverseTransformDirection(Vector3 direction) const;
    // Rotation and scale, no translation.
    KILN_HOT_INLINE Vector3 TransformVector(Vector3 vector) const {
        for (const Transform* t = this; t != nullptr; t = t->mParent) {
            vector = Rotate(t->LocalRotationMatrix(), Vector3::Scale(t->mLocalScale, vector));
        }
        return vector;
    }
    KILN_HOT_INLINE Vector3 InverseTransformVector(Vector3 vector) const {
        ChainToRoot chain(this);
        if (chain.Above != nullptr) {
            vector = chain.Above->InverseTransformVectorFromRoot(vector);
        }
        while (chain.Depth > 0) {
            const Transform* down = chain.Links[--chain.Depth];
            vector = down->DivideByLocalScale(RotateInverse(down->LocalRotationMatrix(), vector));
        }
        return vector;
    }

    // Hierarchy.
    Transform* parent() const { return mParent; }
    Transform* root() const;
    int childCount() const { return static_cast<int>(mChildren.size()); }
    // Throws std::out_of_range outside 0..childCount-1.
    Transform* GetChild(int index) const;
    bool IsChildOf(const Transform* ancestor) const;
    // Moves this object under `parent` (null: the root of its scene) as the
    // last child. worldPositionStays keeps the world position, rotation and
    // (as far as the new parent allows) scale; otherwise the local values are
    // kept. A parent inside this object's own subtree is refused.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    // Index among the parent's children (or among the scene's roots).
    int GetSiblingIndex() const;
    // Clamped into the valid range.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // A transform cannot be switched off.
    void SetEnabled(bool enabled) override;

protected:
    // Hooks for transforms that derive their local position from other
    // values (RectTransform).
    virtual void OnLocalPositionWritten() {}
    virtual void OnParentChanged(bool /*worldPositionStays*/) {}

    // Writes the local position without the hook above.
    void StoreLocalPosition(Vector3 position) {
        mLocalPosition = position;
        Touch();
    }

private:
    friend class detail::World;
    friend class GameObject;

    Vector3 mLocalPosition = Vector3::Zero();
    Quaternion mLocalRotation = Quaternion::Identity();
    Vector3 mLocalScale = Vector3::One();

    Transform* mParent = nullptr;
    std::vector<Transform*> mChildren;

    // The world pose as last computed.
    struct WorldPose {
        Vector3 Position;
        Quaternion Rotation;
        // Unique over all transforms and refreshes.
        std::uint64_t Stamp = 0;
        // The stamps the matrices were made for (0: not made).
        std::uint64_t LocalToWorldStamp = 0;
        std::uint64_t WorldToLocalStamp = 0;
        Matrix4x4 LocalToWorld;
        Matrix4x4 WorldToLocal;
    };

    static std::uint64_t NextStamp();
    // A local value changed.
    void Touch() { MarkWorldStale(); }
    // Also called by the scene whenever it writes the parent link. A stale
    // transform has only stale descendants, so the walk stops at the first
    // one already marked: a run of writes between reads costs one step each.
    void MarkWorldStale() {
        if (!mWorldStale) {
            MarkSubtreeStale();
        }
    }
    void MarkSubtreeStale();
    // Quaternion::Normalize in the same bits: at a length of exactly one it
    // would divide by one.
    KILN_HOT_INLINE static Quaternion NormalizeUnlessUnit(Quaternion q) {
        return Mathf::Sqrt(Quaternion::Dot(q, q)) == 1.0f ? q : Quaternion::Normalize(q);
    }
    KILN_HOT_INLINE void WriteLocalRotation(Quaternion rotation) {
        mLocalRotation = rotation;
        mRotationMatrixStale = true;
        Touch();
    }
    void WriteLocalScale(Vector3 scale) {
        mLocalScale = scale;
        mUnitScale = scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f;
        Touch();
    }
    // The world pose, brought up to date first.
    const WorldPose& World() const { return mWorldStale ? RefreshWorld() : mWorld; }
    const WorldPose& RefreshWorld() const;
    // The rotation matrix of the local rotation, made once per rotation write
    // for the point and vector transforms; its transpose is, bit for bit, the
    // matrix of the inverse rotation (the conjugate only flips signs).
    using Rotation3 = std::array<std::array<float, 3>, 3>;
    const Rotation3& LocalRotationMatrix() const {
        if (mRotationMatrixStale) {
            mRotationMatrix = RotationMatrix(mLocalRotation);
            mRotationMatrixStale = false;
        }
        return mRotationMatrix;
    }
    // q * v and Inverse(q) * v from q's rotation matrix, in the same order of
    // operations as the quaternion products.
    KILN_HOT_INLINE static Vector3 Rotate(const Rotation3& r, Vector3 v) {
        return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z,
                r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
    }
    KILN_HOT_INLINE static Vector3 RotateInverse(const Rotation3& r, Vector3 v) {
        return {r[0][0] * v.x + r[1][0] * v.y + r[2][0] * v.z,
                r[0][1] * v.x + r[1][1] * v.y + r[2][1] * v.z,
                r[0][2] * v.x + r[1][2] * v.y + r[2][2] * v.z};
    }
    // The parent chain gathered from a transform up, so the inverse
    // transforms walk it from the root down without recursing; what lies
    // above a chain deeper than the buffer (Above) is walked out of line.
    struct ChainToRoot {
        static constexpr int Capacity = 16;
        explicit ChainToRoot(const Transform* t) {
            for (; t != nullptr && Depth < Capacity; t = t->mParent) {
                Links[Depth++] = t;
            }
            Above = t;
        }
        const Transform* Links[Capacity];
        int Depth = 0;
        const Transform* Above = nullptr;
    };
    Vector3 InverseTransformPointFromRoot(Vector3 point) const;
    Vector3 InverseTransformVectorFromRoot(Vector3 vector) const;
    // Division by an exact 1 returns its operand, so a unit scale skips it.
    Vector3 DivideByLocalScale(Vector3 v) const {
        return mUnitScale ? v : Vector3(v.x / mLocalScale.x, v.y / mLocalScale.y, v.z / mLocalScale.z);
    }

    mutable WorldPose mWorld;
    mutable Rotation3 mRotationMatrix{};
    mutable bool mWorldStale = true;
    mutable bool mRotationMatrixStale = true;
    bool mUnitScale = true;
};

}  // namespace engine
