#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

#include <array>

namespace engine {

// An L2 spherical-harmonics probe of ambient light: nine coefficients for
// each of the red, green and blue channels (27 in all), in the usual real
// basis order (l0; l1: y, z, x; l2: xy, yz, 3z²-1, xz, x²-y²). The scale of
// the coefficients follows the common convention that an ambient colour c
// evaluates to c in every direction.
class SphericalHarmonicsL2 {
public:
    static constexpr int kCoefficientCount = 9;

    SphericalHarmonicsL2() { Clear(); }

    void Clear() { mCoefficients.fill(0.0f); }
    // Light of one colour from every direction.
    void AddAmbientLight(Color color);
    // Light arriving from `direction` (the direction the light travels is its
    // reverse); direction is expected normalised.
    void AddDirectionalLight(Vector3 direction, Color color, float intensity);

    float& operator()(int rgb, int coefficient) { return mCoefficients[static_cast<std::size_t>(rgb * kCoefficientCount + coefficient)]; }
    float operator()(int rgb, int coefficient) const {
        return mCoefficients[static_cast<std::size_t>(rgb * kCoefficientCount + coefficient)];
    }
    // The irradiance of the probe seen by a surface facing `direction`.
    Color Evaluate(Vector3 direction) const;

    friend SphericalHarmonicsL2 operator*(const SphericalHarmonicsL2& a, float s);
    friend SphericalHarmonicsL2 operator*(float s, const SphericalHarmonicsL2& a) { return a * s; }
    friend SphericalHarmonicsL2 operator+(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b);
    friend bool operator==(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) {
        return a.mCoefficients == b.mCoefficients;
    }
    friend bool operator!=(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) { return !(a == b); }

private:
    std::array<float, 27> mCoefficients;
};

}  // namespace engine
