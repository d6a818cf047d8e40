#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// A material reduced to what game code reads and writes without a GPU: its
// name, the name of its shader (empty: no shader), named float, colour,
// vector and texture properties, keywords, the render queue, override tags
// and per-pass switches. Lookups take a view so that a per-step write of an
// existing property allocates nothing. A property "exists" once it was set
// (authored materials set every property their shader offers).
//
// Integers are stored as floats, as engines with float-backed shader
// properties do: SetInt(p, 5) then GetFloat(p) reads 5.
class Material {
public:
    // One recorded write, for tests that check what code set and in which order.
    struct Write {
        enum class Kind { Float, Color, Vector, Texture, EnableKeyword, DisableKeyword, RenderQueue, Tag, ShaderPass };
        Kind kind;
        std::string name;
        Vector4 value;  // float in x, colour as rgba, queue in x, pass switch in x
        std::string text;  // tag value
    };

    // The render queue a material uses when none was set: its shader's.
    static constexpr int kShaderRenderQueue = -1;

    Material() = default;
    explicit Material(std::string name) : mName(std::move(name)) {}
    Material(std::string name, std::string shaderName) : mName(std::move(name)), mShaderName(std::move(shaderName)) {}

    const std::string& name() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }
    bool hasShader() const { return !mShaderName.empty(); }
    const std::string& shaderName() const { return mShaderName; }
    void SetShaderName(std::string shaderName) { mShaderName = std::move(shaderName); }

    bool HasProperty(std::string_view property) const {
        return FindIn(mColors, property) != nullptr || FindIn(mFloats, property) != nullptr ||
               FindIn(mVectors, property) != nullptr || FindIn(mTextures, property) != nullptr;
    }
    // Black for a property the material lacks.
    Color GetColor(std::string_view property) const {
        const Color* color = FindIn(mColors, property);
        return color != nullptr ? *color : Color::Black();
    }
    // Adds the property when the material lacks it.
    void SetColor(std::string_view property, Color color) {
        SetIn(mColors, property, color);
        Record(Write::Kind::Color, property, {color.r, color.g, color.b, color.a});
    }
    // 0 for a property the material lacks.
    float GetFloat(std::string_view property) const {
        const float* value = FindIn(mFloats, property);
        return value != nullptr ? *value : 0.0f;
    }
    void SetFloat(std::string_view property, float value) {
        SetIn(mFloats, property, value);
        Record(Write::Kind::Float, property, {value, 0.0f, 0.0f, 0.0f});
    }
    int GetInt(std::string_view property) const { return static_cast<int>(GetFloat(property)); }
    void SetInt(std::string_view property, int value) { SetFloat(property, static_cast<float>(value)); }
    Vector4 GetVector(std::string_view property) const {
        const Vector4* value = FindIn(mVectors, property);
        return value != nullptr ? *value : Vector4{};
    }
    void SetVector(std::string_view property, Vector4 value) {
        SetIn(mVectors, property, value);
        Record(Write::Kind::Vector, property, value);
    }
    // Textures are engine objects (Texture2D, Cubemap); null when unset.
    Object* GetTexture(std::string_view property) const {
        const Ref<Object>* value = FindIn(mTextures, property);
        return value != nullptr ? value->Get() : nullptr;
    }
    void SetTexture(std::string_view property, Object* texture) {
        SetIn(mTextures, property, Ref<Object>(texture));
        Record(Write::Kind::Texture, property, {});
    }
    // The main texture and colour are the shader's "_MainTex" and "_Color".
    Object* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(Object* texture) { SetTexture("_MainTex", texture); }
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color value) { SetColor("_Color", value); }

    void EnableKeyword(std::string_view keyword) {
        if (!IsKeywordEnabled(keyword)) mKeywords.emplace_back(keyword);
        Record(Write::Kind::EnableKeyword, keyword, {});
    }
    void DisableKeyword(std::string_view keyword) {
        for (auto it = mKeywords.begin(); it != mKeywords.end(); ++it) {
            if (*it == keyword) {
                mKeywords.erase(it);
                break;
            }
        }
        Record(Write::Kind::DisableKeyword, keyword, {});
    }
    bool IsKeywordEnabled(std::string_view keyword) const {
        for (const std::string& k : mKeywords) {
            if (k == keyword) return true;
        }
        return false;
    }
    // Enabled keywords in the order they were first enabled.
    const std::vector<std::string>& shaderKeywords() const { return mKeywords; }

    int renderQueue() const { return mRenderQueue; }
    void SetRenderQueue(int queue) {
        mRenderQueue = queue;
        Record(Write::Kind::RenderQueue, "renderQueue", {static_cast<float>(queue), 0.0f, 0.0f, 0.0f});
    }

    // "" for a tag never set.
    std::string GetTag(std::string_view tag) const {
        const std::string* value = FindIn(mTags, tag);
        return value != nullptr ? *value : std::string();
    }
    void SetOverrideTag(std::string_view tag, std::string_view value) {
        SetIn(mTags, tag, std::string(value));
        Write write{Write::Kind::Tag, std::string(tag), {}, std::string(value)};
        if (mRecording) mWrites.push_back(std::move(write));
    }

    // Passes are on unless switched off.
    bool GetShaderPassEnabled(std::string_view pass) const {
        const bool* value = FindIn(mPasses, pass);
        return value == nullptr || *value;
    }
    void SetShaderPassEnabled(std::string_view pass, bool enabled) {
        SetIn(mPasses, pass, enabled);
        Record(Write::Kind::ShaderPass, pass, {enabled ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f});
    }

    // Recording is off by default so that the per-step writes of a race
    // allocate nothing; tests switch it on to read the writes in order.
    void SetRecording(bool recording) { mRecording = recording; }
    const std::vector<Write>& writes() const { return mWrites; }
    void ClearWrites() { mWrites.clear(); }

private:
    template <typename V>
    using Table = std::vector<std::pair<std::string, V>>;

    template <typename V>
    static V* FindIn(Table<V>& table, std::string_view key) {
        for (auto& [name, value] : table) {
            if (name == key) return &value;
        }
        return nullptr;
    }
    template <typename V>
    static const V* FindIn(const Table<V>& table, std::string_view key) {
        for (const auto& [name, value] : table) {
            if (name == key) return &value;
        }
        return nullptr;
    }
    template <typename V>
    static void SetIn(Table<V>& table, std::string_view key, V value) {
        if (V* existing = FindIn(table, key)) {
            *existing = std::move(value);
            return;
        }
        table.emplace_back(std::string(key), std::move(value));
    }
    void Record(Write::Kind kind, std::string_view name, Vector4 value) {
        if (mRecording) mWrites.push_back({kind, std::string(name), value, {}});
    }

    std::string mName;
    std::string mShaderName;
    Table<Color> mColors;
    Table<float> mFloats;
    Table<Vector4> mVectors;
    Table<Ref<Object>> mTextures;
    Table<std::string> mTags;
    Table<bool> mPasses;
    std::vector<std::string> mKeywords;
    int mRenderQueue = kShaderRenderQueue;
    bool mRecording = false;
    std::vector<Write> mWrites;
};

}  // namespace engine
