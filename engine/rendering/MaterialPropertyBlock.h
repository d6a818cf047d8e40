#pragma once

#include "engine/math/Vector4.h"
#include "engine/rendering/SphericalHarmonicsL2.h"
#include "engine/scene/Object.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Per-renderer overrides of material properties, applied on top of the
// renderer's materials when it draws. Clearing keeps the storage, so a block
// refilled every frame allocates nothing once warm.
class MaterialPropertyBlock {
public:
    // The property names under which the engine passes a renderer its
    // reflection cubemap and that cubemap's decode parameters.
    static constexpr std::string_view kReflectionCubemapProperty = "unity_SpecCube0";
    static constexpr std::string_view kReflectionCubemapHDRProperty = "unity_SpecCube0_HDR";

    void Clear() {
        mFloats.clear();
        mVectors.clear();
        mTextures.clear();
        mProbe.reset();
    }
    bool isEmpty() const { return mFloats.empty() && mVectors.empty() && mTextures.empty() && !mProbe; }

    void SetFloat(std::string_view name, float value) { SetIn(mFloats, name, value); }
    void SetVector(std::string_view name, Vector4 value) { SetIn(mVectors, name, value); }
    void SetTexture(std::string_view name, Object* texture) { SetIn(mTextures, name, Ref<Object>(texture)); }
    // The ambient-light coefficients of the renderers the block is set on.
    void CopySHCoefficientArraysFrom(const SphericalHarmonicsL2& probe) { mProbe = probe; }

    bool HasFloat(std::string_view name) const { return FindIn(mFloats, name) != nullptr; }
    bool HasVector(std::string_view name) const { return FindIn(mVectors, name) != nullptr; }
    bool HasTexture(std::string_view name) const { return FindIn(mTextures, name) != nullptr; }
    float GetFloat(std::string_view name) const {
        const float* v = FindIn(mFloats, name);
        return v != nullptr ? *v : 0.0f;
    }
    Vector4 GetVector(std::string_view name) const {
        const Vector4* v = FindIn(mVectors, name);
        return v != nullptr ? *v : Vector4{};
    }
    Object* GetTexture(std::string_view name) const {
        const Ref<Object>* v = FindIn(mTextures, name);
        return v != nullptr ? v->Get() : nullptr;
    }
    const std::optional<SphericalHarmonicsL2>& shCoefficients() const { return mProbe; }

private:
    template <typename V>
    using Table = std::vector<std::pair<std::string, V>>;
    template <typename V>
    static const V* FindIn(const Table<V>& table, std::string_view key) {
        for (const auto& [name, value] : table) {
            if (name == key) return &value;
        }
        return nullptr;
    }
    template <typename V>
    static void SetIn(Table<V>& table, std::string_view key, V value) {
        for (auto& [name, existing] : table) {
            if (name == key) {
                existing = std::move(value);
                return;
            }
        }
        table.emplace_back(std::string(key), std::move(value));
    }

    Table<float> mFloats;
    Table<Vector4> mVectors;
    Table<Ref<Object>> mTextures;
    std::optional<SphericalHarmonicsL2> mProbe;
};

}  // namespace engine
