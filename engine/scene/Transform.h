#pragma once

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
// read and kept until this transform or one above it changes (each write
// takes a new stamp; a read compares the stamps up the chain), so they always
// agree with the local values and come out in the same bits as computing
// them afresh. Main thread only, like the rest of the scene.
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
    void SetLocalRotation(Quaternion rotation);
    Vector3 localScale() const { return mLocalScale; }
    void SetLocalScale(Vector3 scale);
    Vector3 localEulerAngles() const { return mLocalRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

    // World pose.
    Vector3 position() const { return World().Position; }
    void SetPosition(Vector3 position);
    Quaternion rotation() const { return World().Rotation; }
    void SetRotation(Quaternion rotation);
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
    Vector3 TransformPoint(Vector3 point) const;
    Vector3 InverseTransformPoint(Vector3 point) const;
    // Rotation only.
    Vector3 TransformDirection(Vector3 direction) const;
    Vector3 InverseTransformDirection(Vector3 direction) const;
    // Rotation and scale, no translation.
    Vector3 TransformVector(Vector3 vector) const;
    Vector3 InverseTransformVector(Vector3 vector) const;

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

    // The world pose as last computed, and what it was computed from.
    struct WorldPose {
        Vector3 Position;
        Quaternion Rotation;
        // Unique over all transforms, so a reused parent address never matches.
        std::uint64_t Stamp = 0;
        std::uint64_t LocalStamp = 0;
        std::uint64_t ParentStamp = 0;
        const Transform* Parent = nullptr;
        // The stamps the matrices were made for (0: not made).
        std::uint64_t LocalToWorldStamp = 0;
        std::uint64_t WorldToLocalStamp = 0;
        Matrix4x4 LocalToWorld;
        Matrix4x4 WorldToLocal;
    };

    static std::uint64_t NextStamp();
    // A local value changed. The scene writes the parent link directly; the
    // cache sees that by the parent it was made under.
    void Touch() { mLocalStamp = NextStamp(); }
    // The world pose, brought up to date first.
    const WorldPose& World() const {
        if (mParent == nullptr ? mWorld.Parent == nullptr && mWorld.LocalStamp == mLocalStamp
                               : IsWorldCurrentUnder(*mParent)) {
            return mWorld;
        }
        return RefreshWorld();
    }
    bool IsWorldCurrentUnder(const Transform& parent) const {
        const std::uint64_t parentStamp = parent.World().Stamp;
        return mWorld.Parent == &parent && mWorld.ParentStamp == parentStamp && mWorld.LocalStamp == mLocalStamp;
    }
    const WorldPose& RefreshWorld() const;

    std::uint64_t mLocalStamp = NextStamp();
    mutable WorldPose mWorld;
};

}  // namespace engine
