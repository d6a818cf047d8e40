/*
 * Stores light as radiance in nine basis coefficients per colour channel and turns it into a
 * surface colour only on evaluation. Adding a light accumulates into what is already there, so
 * lights can be added in sequence or as separate probes that are scaled and summed coefficient by
 * coefficient. The cosine weighting is applied in Evaluate alone; applying it while adding light
 * as well would count it twice.
 */
#include "engine/rendering/SphericalHarmonicsL2.h"

namespace engine {

namespace {

// Real SH basis constants for bands 0..2.
constexpr float kY00 = 0.282095f;
constexpr float kY1 = 0.488603f;
constexpr float kY2 = 1.092548f;
constexpr float kY20 = 0.315392f;
constexpr float kY22 = 0.546274f;

// Convolution with the clamped cosine lobe per band (pi, 2pi/3, pi/4),
// divided by pi so that irradiance reads as the radiance's colour.
constexpr float kA0 = 1.0f;
constexpr float kA1 = 2.0f / 3.0f;
constexpr float kA2 = 0.25f;

// Expects a unit vector: the -1 in out[6] stands for the squared length, and a longer vector would
// scale the linear and quadratic terms differently. The order here fixes the meaning of each
// stored coefficient.
void Basis(Vector3 d, float (&out)[9]) {
    out[0] = kY00;
    out[1] = kY1 * d.y;
    out[2] = kY1 * d.z;
    out[3] = kY1 * d.x;
    out[4] = kY2 * d.x * d.y;
    out[5] = kY2 * d.y * d.z;
    out[6] = kY20 * (3.0f * d.z * d.z - 1.0f);
    out[7] = kY2 * d.x * d.z;
    out[8] = kY22 * (d.x * d.x - d.y * d.y);
}

}  // namespace

void SphericalHarmonicsL2::AddAmbientLight(Color color) {
    // Only the constant band: c = coefficient * Y00 * A0 must give the colour.
    const float k = 1.0f / kY00;
    (*this)(0, 0) += color.r * k;
    (*this)(1, 0) += color.g * k;
    (*this)(2, 0) += color.b * k;
}

// The light is projected at full strength, with no normalisation to its colour. A white light of
// intensity 1 from +z evaluates at +z to about 0.080 + 0.159 + 0.099 = 0.338, and at -z to about
// 0.020.
void SphericalHarmonicsL2::AddDirectionalLight(Vector3 direction, Color color, float intensity) {
    float basis[9];
    Basis(direction, basis);
    const float channels[3] = {color.r * intensity, color.g * intensity, color.b * intensity};
    for (int rgb = 0; rgb < 3; ++rgb) {
        for (int i = 0; i < kCoefficientCount; ++i) {
            (*this)(rgb, i) += channels[rgb] * basis[i];
        }
    }
}

Color SphericalHarmonicsL2::Evaluate(Vector3 direction) const {
    float basis[9];
    Basis(direction, basis);
    // One weight for the constant term, three for the linear and five for the quadratic ones, in
    // the order Basis writes them.
    const float bands[9] = {kA0, kA1, kA1, kA1, kA2, kA2, kA2, kA2, kA2};
    float result[3] = {0.0f, 0.0f, 0.0f};
    for (int rgb = 0; rgb < 3; ++rgb) {
        for (int i = 0; i < kCoefficientCount; ++i) {
            result[rgb] += (*this)(rgb, i) * basis[i] * bands[i];
        }
    }
    // The sums are not clamped, and alpha is fixed at 1 whatever the lights' alpha was.
    return {result[0], result[1], result[2], 1.0f};
}

SphericalHarmonicsL2 operator*(const SphericalHarmonicsL2& a, float s) {
    SphericalHarmonicsL2 result;
    for (std::size_t i = 0; i < a.mCoefficients.size(); ++i) result.mCoefficients[i] = a.mCoefficients[i] * s;
    return result;
}

SphericalHarmonicsL2 operator+(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) {
    SphericalHarmonicsL2 result;
    for (std::size_t i = 0; i < a.mCoefficients.size(); ++i) {
        result.mCoefficients[i] = a.mCoefficients[i] + b.mCoefficients[i];
    }
    return result;
}

}  // namespace engine
