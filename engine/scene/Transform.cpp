/*
 * Keeps each transform's world pose and matrices as caches over its local values and parent chain.
 * A write marks the transform and its descendants stale; the next read refreshes the pose and
 * gives it a new stamp. Each matrix remembers the stamp it was built under and is rebuilt when the
 * two differ. Changes of parent and sibling order are handed to the World.
 */
#include "engine/scene/Transform.h"

#include <stdexcept>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

// The members left out keep their defaults, so the copy starts stale and computes its own world
// pose on first read. mUnitScale must travel with the scale, since DivideByLocalScale trusts it.
Transform::Transform(const Transform& other)
    : Component(other),
      mLocalPosition(other.mLocalPosition),
      mLocalRotation(other.mLocalRotation),
      mLocalScale(other.mLocalScale),
      mUnitScale(other.mUnitScale) {}

Transform::~Transform() = default;

std::uint64_t Transform::NextStamp() {
    static std::uint64_t last = 0;
    // The first stamp is 1, which leaves 0 free to mean a matrix not made yet.
    return ++last;
}

void Transform::MarkSubtreeStale() {
    // Set before visiting the children; each child stops at once if it is already stale.
    mWorldStale = true;
    for (Transform* child : mChildren) {
        child->MarkWorldStale();
    }
}

const Transform::WorldPose& Transform::RefreshWorld() const {
    // The same expressions as reading the chain afresh, so the same bits.
    if (mParent != nullptr) {
        mWorld.Position = mParent->TransformPoint(mLocalPosition);
        // Reading the parent's rotation also refreshes the parent, which TransformPoint does not
        // do. So a fresh transform has fresh ancestors, and MarkWorldStale can rely on that when
        // it stops early.
        mWorld.Rotation = mParent->rotation() * mLocalRotation;
    } else {
        mWorld.Position = mLocalPosition;
        mWorld.Rotation = mLocalRotation;
    }
    mWorld.Stamp = NextStamp();
    mWorldStale = false;
    return mWorld;
}

void Transform::SetLocalPosition(Vector3 position) {
    mLocalPosition = position;
    Touch();
    // The hook runs after the value is stored, because an override reads localPosition(), as
    // RectTransform does to update its anchored position.
    OnLocalPositionWritten();
}

void Transform::SetLocalScale(Vector3 scale) { WriteLocalScale(scale); }

void Transform::SetPosition(Vector3 position) {
    // Goes through SetLocalPosition so that the hook runs for world writes too.
    SetLocalPosition(mParent != nullptr ? mParent->InverseTransformPoint(position) : position);
}

Vector3 Transform::lossyScale() const {
    if (mParent == nullptr) {
        return mLocalScale;
    }
    // Undoing the world rotation leaves the scale on the diagonal: unrotated, a scale of 3 under a
    // parent scale of 2 reads 6.
    const Matrix4x4 m = Matrix4x4::Rotate(Quaternion::Inverse(rotation())) * localToWorldMatrix();
    return {m(0, 0), m(1, 1), m(2, 2)};
}

Matrix4x4 Transform::localToWorldMatrix() const {
    // World() must come first, as it may issue a new stamp. It returns a reference to mWorld, so
    // the comparison sees the current values.
    const WorldPose& world = World();
    if (world.LocalToWorldStamp != world.Stamp) {
        const Matrix4x4 local = Matrix4x4::TRS(mLocalPosition, mLocalRotation, mLocalScale);
        mWorld.LocalToWorld = mParent != nullptr ? mParent->localToWorldMatrix() * local : local;
        mWorld.LocalToWorldStamp = world.Stamp;
    }
    return mWorld.LocalToWorld;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
    const WorldPose& world = World();
    if (world.WorldToLocalStamp != world.Stamp) {
        const Vector3 inverseScale(1.0f / mLocalScale.x, 1.0f / mLocalScale.y, 1.0f / mLocalScale.z);
        // The inverse applies the steps of TRS backwards: translate back, rotate back, then divide
        // by the scale, so a scale of 4 becomes a factor of 0.25. The parent's inverse goes on the
        // right, to act first.
        const Matrix4x4 local = Matrix4x4::Scale(inverseScale) *
                                Matrix4x4::Rotate(Quaternion::Inverse(mLocalRotation)) *
                                Matrix4x4::Translate(-mLocalPosition);
        mWorld.WorldToLocal = mParent != nullptr ? local * mParent->worldToLocalMatrix() : local;
        mWorld.WorldToLocalStamp = world.Stamp;
    }
    return mWorld.WorldToLocal;
}

// Out of line: only a chain deeper than the buffer comes here.
Vector3 Transform::InverseTransformPointFromRoot(Vector3 point) const { return InverseTransformPoint(point); }

// For a chain of 20, the caller buffers the lowest 16 and this call handles the 4 above them
// before the caller unwinds its own.
Vector3 Transform::InverseTransformVectorFromRoot(Vector3 vector) const { return InverseTransformVector(vector); }

Vector3 Transform::TransformDirection(Vector3 direction) const { return rotation() * direction; }

Vector3 Transform::InverseTransformDirection(Vector3 direction) const {
    return Quaternion::Inverse(rotation()) * direction;
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->mParent != nullptr) {
        t = t->mParent;
    }
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    // With three children, index 3 throws and the message gives the range 0..2.
    if (index < 0 || index >= childCount()) {
        throw std::out_of_range("Transform::GetChild: index " + std::to_string(index) + " outside 0.." +
                                std::to_string(childCount() - 1) + " on '" + gameObject()->name() + "'");
    }
    return mChildren[static_cast<std::size_t>(index)];
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t != nullptr; t = t->mParent) {
        // The walk starts at this transform, so it counts as a child of itself. A null ancestor
        // gives false, as the loop ends before comparing with null.
        if (t == ancestor) {
            return true;
        }
    }
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    detail::World::Current().SetParent(this, parent, worldPositionStays);
}

int Transform::GetSiblingIndex() const { return detail::World::Current().GetSiblingIndex(this); }

void Transform::SetSiblingIndex(int index) { detail::World::Current().SetSiblingIndex(this, index); }

void Transform::SetAsLastSibling() {
    const std::vector<Transform*>& siblings = detail::World::Current().Siblings(this);
    // Among four siblings the index is 3.
    SetSiblingIndex(static_cast<int>(siblings.size()) - 1);
}

void Transform::SetEnabled(bool enabled) {
    // Passing true is accepted and changes nothing.
    if (!enabled) {
        throw std::invalid_argument("Transform::SetEnabled: a transform cannot be disabled");
    }
}

}  // namespace engine
