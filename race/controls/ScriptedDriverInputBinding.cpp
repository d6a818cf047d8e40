/*
 * Runs the driving law on the first read of a frame and caches the result, so steering, throttle
 * and brake come from the same evaluation.
 */
#include "race/controls/ScriptedDriverInputBinding.h"

#include "engine/loop/Time.h"
#include "tracks/Track.h"
#include "vehicles/Vehicle.h"

namespace kiln {

ScriptedDriverInputBinding::ScriptedDriverInputBinding(Vehicle& vehicle, Track& track, TrackDriver driver)
    : mVehicle(&vehicle), mSpline(track.NavigationSpline), mDriver(driver) {}

const TrackDriver::Inputs& ScriptedDriverInputBinding::Current() const {
    const int frame = engine::Time::frameCount();
    if (frame != mFrame) {
        mFrame = frame;
        // Without a vehicle or spline the driver is not called and default inputs are cached.
        mInputs = (mVehicle && mSpline) ? mDriver.Drive(mVehicle->Controller(), *mSpline) : TrackDriver::Inputs{};
    }
    return mInputs;
}

}  // namespace kiln
