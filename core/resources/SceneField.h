#pragma once

#include <string>

#include "engine/fields/FieldTable.h"

namespace kiln {

// A scene chosen in the editor, kept as its name: {"_sceneName": "Menu"} in a
// content file.
class SceneField : public engine::Reflected {
    KILN_REFLECT(SceneField)

public:
    SceneField() = default;
    explicit SceneField(std::string sceneName) : _sceneName(std::move(sceneName)) {}

    const std::string& SceneName() const { return _sceneName; }
    operator const std::string&() const { return _sceneName; }

private:
    std::string _sceneName;
};

}  // namespace kiln
