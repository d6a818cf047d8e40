#pragma once

#include <memory>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"

namespace engine {

// A reflection probe's settings; nothing is rendered. Code that creates one
// at run time reads back what it set.
class ReflectionProbe : public Component, public Reflected {
    KILN_REFLECT(ReflectionProbe)
public:
    enum class ReflectionProbeMode : int { Baked = 0, Realtime = 1, Custom = 2 };
    enum class RefreshMode : int { OnAwake = 0, EveryFrame = 1, ViaScripting = 2 };
    enum class TimeSlicingMode : int { AllFacesAtOnce = 0, IndividualFaces = 1, NoTimeSlicing = 2 };

    std::unique_ptr<Component> Clone() const override { return std::make_unique<ReflectionProbe>(*this); }

    ReflectionProbeMode mode = ReflectionProbeMode::Baked;
    RefreshMode refreshMode = RefreshMode::OnAwake;
    TimeSlicingMode timeSlicingMode = TimeSlicingMode::AllFacesAtOnce;
    int cullingMask = -1;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float shadowDistance = 100.0f;
    float intensity = 1.0f;
};

}  // namespace engine
