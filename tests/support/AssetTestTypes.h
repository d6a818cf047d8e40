#pragma once

// Component and data-asset classes that the content fixtures under
// tests/fixtures/assets/ name, and a fixture that runs an engine with an asset
// system over that folder (or another).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetReference.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/DataAsset.h"
#include "engine/fields/FieldTable.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace kiln::test {

class TestLabel : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TestLabel)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TestLabel>(*this); }

    std::string _text;
    int _size = 0;
    int awakeCount = 0;

protected:
    void Awake() override { ++awakeCount; }
};

class TestPalette;

class TestWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TestWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TestWidget>(*this); }

    engine::Ref<TestLabel> _label;
    engine::Ref<engine::GameObject> _child;
    engine::Ref<TestLabel> _childLabel;
    engine::Ref<engine::Transform> _self;
    engine::Ref<engine::Texture2D> _icon;
    engine::Ref<engine::GameObject> _prefab;
    engine::Ref<TestPalette> _palette;
    engine::AssetReference _later;
    float _speed = 0.0f;
};

class TestPalette : public engine::DataAsset {
    KILN_REFLECT(TestPalette)

public:
    std::vector<std::string> _colors;
    engine::Ref<engine::Texture2D> _icon;
    int enableCount = 0;
    int disableCount = 0;

protected:
    void OnEnable() override { ++enableCount; }
    void OnDisable() override { ++disableCount; }
};

// A class with a field table that is no data asset.
struct TestRecord : engine::Reflected {
    KILN_REFLECT(TestRecord)
    int _value = 0;
};

// Registers the classes above once per program.
void RegisterAssetTestTypes();

std::filesystem::path AssetFixtures();

// A running engine and an asset system over `root`, the lines written to the
// log meanwhile, and frames of a fixed length.
class AssetTest : public ::testing::Test {
protected:
    explicit AssetTest(std::filesystem::path root = AssetFixtures());

    void Frame(int count = 1) {
        for (int i = 0; i < count; ++i) {
            engine.RunFrame(0.02f, 0.02, 0);
        }
    }
    // Error and exception lines.
    std::vector<std::string> Reports() const;
    bool Warned(const std::string& message) const { return capture.Contains(engine::LogType::Warning, message); }

    engine::LogCapture capture;
    engine::Engine engine;
    std::unique_ptr<engine::AssetSystem> assetSystem;
};

}  // namespace kiln::test
