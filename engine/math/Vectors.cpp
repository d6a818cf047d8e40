/*
 * Holds the checked component access and the angle functions of the vector types. The writable
 * index operators do the range check and the const ones forward to them. Signed angles take their
 * size from Angle and their sign from a cross product.
 */
#include <stdexcept>
#include <string>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

namespace {

// Being noreturn, it lets the index switches end in a default case without a return value.
[[noreturn]] void ThrowBadIndex(const char* type, int i) {
    throw std::out_of_range(std::string(type) + ": component index " + std::to_string(i) + " out of range");
}

}  // namespace

float& Vector2::operator[](int i) {
    switch (i) {
        case 0: return x;
        case 1: return y;
        default: ThrowBadIndex("Vector2", i);
    }
}
// Casting const away is sound here because the reference is only read, and the copy returned
// cannot change the vector.
float Vector2::operator[](int i) const { return const_cast<Vector2&>(*this)[i]; }

float Vector2::Angle(Vector2 from, Vector2 to) {
    const float denominator = Mathf::Sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) {
        return 0.0f;
    }
    // Rounding can push the quotient of parallel vectors just past 1, where Acos gives NaN.
    const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return Mathf::Acos(cosine) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(Vector2 from, Vector2 to) {
    // From (1, 0) to (0, -2) the cross term is -2, so the 90 degrees become -90.
    const float sign = Mathf::Sign(from.x * to.y - from.y * to.x);
    return Angle(from, to) * sign;
}

float& Vector3::operator[](int i) {
    switch (i) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: ThrowBadIndex("Vector3", i);
    }
}
float Vector3::operator[](int i) const { return const_cast<Vector3&>(*this)[i]; }

float Vector3::Angle(Vector3 from, Vector3 to) {
    const float denominator = Mathf::Sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) {
        return 0.0f;
    }
    const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return Mathf::Acos(cosine) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // Only the side that axis points to matters, not its length.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

float& Vector4::operator[](int i) {
    switch (i) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: ThrowBadIndex("Vector4", i);
    }
}
float Vector4::operator[](int i) const { return const_cast<Vector4&>(*this)[i]; }

}  // namespace engine
