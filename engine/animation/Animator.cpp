/*
 * Stores named parameters in a flat list and guards each typed access by name and type. The
 * setters and getters go through Typed, which looks the name up and returns null after logging a
 * mismatch. Setters then do nothing and getters return zero or false. Find is the silent lookup,
 * used where a missing name is no error.
 */
#include "engine/animation/Animator.h"

#include <stdexcept>

#include "engine/log/Log.h"

namespace engine {

void Animator::AddParameter(const std::string& name, AnimatorParameterType type) {
    if (Find(name) != nullptr) {
        throw std::invalid_argument("Animator: parameter \"" + name + "\" is already declared");
    }
    // The value fields keep their defaults, so a new parameter reads as zero or false until it is
    // set.
    mParameters.push_back({name, type});
}

const Animator::Parameter* Animator::Find(const std::string& name) const {
    for (const Parameter& parameter : mParameters) {
        if (parameter.name == name) return &parameter;
    }
    return nullptr;
}

// Self is deduced as const or non-const, so one body serves getters and setters. Its return type
// is deduced too, which is why the definition must stand before the methods that call it.
template <typename Self>
auto* Animator::Typed(Self& self, const std::string& name, AnimatorParameterType type,
                      AnimatorParameterType alternative) {
    // Becomes a pointer to const when self is const. It points into the vector, so it must not be
    // kept across AddParameter, which may reallocate.
    decltype(&self.mParameters[0]) found = nullptr;
    for (auto& parameter : self.mParameters) {
        if (parameter.name == name) {
            found = &parameter;
            break;
        }
    }
    if (found == nullptr) {
        Log::Warning("Animator: parameter \"" + name + "\" does not exist");
    } else if (found->type != type && found->type != alternative) {
        Log::Warning("Animator: parameter \"" + name + "\" has another type");
        found = nullptr;
    }
    return found;
}

void Animator::SetFloat(const std::string& name, float value) {
    if (Parameter* p = Typed(*this, name, AnimatorParameterType::Float, AnimatorParameterType::Float)) p->floatValue = value;
}
float Animator::GetFloat(const std::string& name) const {
    const Parameter* p = Typed(*this, name, AnimatorParameterType::Float, AnimatorParameterType::Float);
    return p ? p->floatValue : 0.0f;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (Parameter* p = Typed(*this, name, AnimatorParameterType::Int, AnimatorParameterType::Int)) p->intValue = value;
}
int Animator::GetInteger(const std::string& name) const {
    const Parameter* p = Typed(*this, name, AnimatorParameterType::Int, AnimatorParameterType::Int);
    return p ? p->intValue : 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (Parameter* p = Typed(*this, name, AnimatorParameterType::Bool, AnimatorParameterType::Bool)) p->boolValue = value;
}
bool Animator::GetBool(const std::string& name) const {
    // Trigger is accepted only for reading; SetBool on a trigger warns and leaves it unchanged.
    // Reading does not clear the trigger, which stays set until ResetTrigger.
    const Parameter* p = Typed(*this, name, AnimatorParameterType::Bool, AnimatorParameterType::Trigger);
    return p ? p->boolValue : false;
}
void Animator::SetTrigger(const std::string& name) {
    if (Parameter* p = Typed(*this, name, AnimatorParameterType::Trigger, AnimatorParameterType::Trigger)) p->boolValue = true;
}
void Animator::ResetTrigger(const std::string& name) {
    if (Parameter* p = Typed(*this, name, AnimatorParameterType::Trigger, AnimatorParameterType::Trigger)) p->boolValue = false;
}

}  // namespace engine
