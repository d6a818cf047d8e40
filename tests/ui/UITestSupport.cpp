/*
 * Builds the world that each UI test starts in: component types registered by name, an asset
 * system over the ui fixtures, and a root canvas object whose view cache is also handed to the
 * fake screen manager.
 */
#include "tests/ui/UITestSupport.h"

namespace kiln::test {

KILN_FIELD_TABLE(RecordingTabView, UITabView)

void RegisterUITestTypes() {
    RegisterUIViewComponents();
    RegisterUIControllerTypes();
    // The registry outlives a single fixture and this runs for each test, so later calls must not
    // register again. One name is checked for both types because they are registered together.
    if (!engine::ComponentRegistry::IsRegistered("TestViewComponent")) {
        engine::ComponentRegistry::Register<TestViewComponent>("TestViewComponent");
        engine::ComponentRegistry::Register<RecordingTabView>("RecordingTabView");
    }
    if (!engine::ComponentRegistry::IsRegistered("Button")) {
        engine::ComponentRegistry::Register<engine::Button>("Button");
    }
}

UITest::UITest() : AssetTest(std::filesystem::path(KILN_FIXTURES_DIR) / "ui") {
    RegisterUITestTypes();
    rootObject = engine::GameObject::Create<engine::RectTransform>("RootCanvas");
    rootObject->AddComponent<engine::Canvas>();
    cache = rootObject->AddComponent<UIViewCache>();
    cache->CurrentScene = "Main";
    screenManager.cache = cache;
    screenManager.root = rootObject->transform();
}

UIView* UITest::Template(const std::string& address) {
    // The handle is stored before the wait, so the returned pointer stays backed by it after this
    // call.
    templates.push_back(assetSystem->LoadAssetAsync<UIView>(address));
    UIView* loaded = templates.back().WaitForCompletion();
    if (loaded == nullptr) {
        ADD_FAILURE() << "no view template at " << address;
    }
    return loaded;
}

std::vector<std::string> UITest::Lines(engine::LogType type) const {
    std::vector<std::string> lines;
    for (const engine::LogLine& line : capture.Lines()) {
        if (line.Type == type) {
            lines.push_back(line.Message);
        }
    }
    return lines;
}

}  // namespace kiln::test
