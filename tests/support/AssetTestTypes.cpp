/*
 * Gives the fixture classes their field tables and registers them by type or name, so that content
 * naming them can be loaded. AssetTest registers them before it creates its asset system, and
 * Reports reads back what the log captured.
 */
#include "tests/support/AssetTestTypes.h"

#include "engine/fields/TypeRegistry.h"
#include "engine/scene/ComponentRegistry.h"

namespace kiln::test {

KILN_FIELD_TABLE(TestLabel, engine::Reflected, KILN_SAVED_FIELD(_text), KILN_SAVED_FIELD(_size))
KILN_FIELD_TABLE(TestWidget, engine::Reflected, KILN_SAVED_FIELD(_label), KILN_SAVED_FIELD(_child),
                 KILN_SAVED_FIELD(_childLabel), KILN_SAVED_FIELD(_self), KILN_SAVED_FIELD(_icon),
                 KILN_SAVED_FIELD(_prefab), KILN_SAVED_FIELD(_palette), KILN_SAVED_FIELD(_later),
                 KILN_SAVED_FIELD(_speed))
KILN_FIELD_TABLE(TestPalette, engine::DataAsset, KILN_SAVED_FIELD(_colors), KILN_SAVED_FIELD(_icon))
KILN_FIELD_TABLE(TestRecord, engine::Reflected, KILN_SAVED_FIELD(_value))

void RegisterAssetTestTypes() {
    // Each AssetTest calls this, so the components are guarded; TestLabel's presence stands for
    // both. The two registrations below the guard are repeated every time.
    if (!engine::ComponentRegistry::IsRegistered("TestLabel")) {
        engine::ComponentRegistry::Register<TestLabel>("TestLabel");
        engine::ComponentRegistry::Register<TestWidget>("TestWidget");
    }
    engine::TypeRegistry::Register<TestPalette>();
    engine::TypeRegistry::Register<TestRecord>();
}

std::filesystem::path AssetFixtures() { return std::filesystem::path(KILN_FIXTURES_DIR) / "assets"; }

AssetTest::AssetTest(std::filesystem::path root) {
    RegisterAssetTestTypes();
    // Created in the body, when the log capture and the engine already exist.
    assetSystem = std::make_unique<engine::AssetSystem>(std::move(root));
}

std::vector<std::string> AssetTest::Reports() const {
    std::vector<std::string> lines;
    for (const engine::LogLine& line : capture.Lines()) {
        // Warnings are left out; Warned looks for those.
        if (line.Type == engine::LogType::Error || line.Type == engine::LogType::Exception) {
            lines.push_back(line.Message);
        }
    }
    return lines;
}

}  // namespace kiln::test
