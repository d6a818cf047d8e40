#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

// The animation state machine's parameters, by name. Nothing is animated
// headless; the game sets parameters and tests read them. Parameters are
// declared (authored) before use; using an undeclared name or the wrong type
// logs a warning and changes nothing.
class Animator : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Animator>(*this); }

    // Throws std::invalid_argument for a name already declared.
    void AddParameter(const std::string& name, AnimatorParameterType type);
    bool HasParameter(const std::string& name) const { return Find(name) != nullptr; }
    int parameterCount() const { return static_cast<int>(mParameters.size()); }

    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    // Also reads a trigger.
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);

private:
    struct Parameter {
        std::string name;
        AnimatorParameterType type;
        float floatValue = 0.0f;
        int intValue = 0;
        bool boolValue = false;
    };
    const Parameter* Find(const std::string& name) const;
    // The parameter when it exists with one of the types, else null and a warning.
    template <typename Self>
    static auto* Typed(Self& self, const std::string& name, AnimatorParameterType type,
                       AnimatorParameterType alternative);

    std::vector<Parameter> mParameters;
};

}  // namespace engine
