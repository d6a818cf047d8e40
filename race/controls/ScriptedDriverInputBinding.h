#pragma once

#include "engine/splines/Spline.h"
#include "engine/scene/Object.h"
#include "race/controls/IInputBinding.h"
#include "tracks/TrackDriver.h"

namespace kiln {

class Track;
class Vehicle;

// The track's driving law as an input source, so a race runs without a
// person. It is asked once per rendered frame, like the touch buttons, and
// works the law out once per frame.
class ScriptedDriverInputBinding : public IInputBinding {
public:
    ScriptedDriverInputBinding(Vehicle& vehicle, Track& track, TrackDriver driver = TrackDriver());

    bool AutoAccelerate() const override { return false; }
    float Steering() const override { return Current().Steering; }
    float Throttle() const override { return Current().Throttle; }
    float Brake() const override { return Current().Brake; }
    bool Restart() const override { return false; }

private:
    const TrackDriver::Inputs& Current() const;

    engine::Ref<Vehicle> mVehicle;
    engine::Ref<engine::Spline> mSpline;
    TrackDriver mDriver;
    mutable TrackDriver::Inputs mInputs;
    mutable int mFrame = -1;
};

}  // namespace kiln
