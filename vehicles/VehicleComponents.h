#pragma once

#include "engine/fields/FieldTable.h"
#include "vehicles/DriftAngleSpeedLossCurve.h"
#include "vehicles/PowerTrain.h"
#include "vehicles/VehicleController.h"
#include "vehicles/WheelController.h"

namespace kiln {

// Registers the components a car template names (Vehicle, VehicleController,
// WheelController, ChassisShape, Rigidbody, SplineProjector, the visuals,
// effects, telemetry, model and skid-mark components, and the rendering
// stand-ins) with the engine's ComponentRegistry, and the customisation item
// assets and the vehicle loader with the TypeRegistry, so that car files can
// make them by name. Safe to call more than once; the game calls it at start,
// tests before loading a car.
void RegisterVehicleComponents();

// The records inside the car components that files set through their fields:
// tuning only, never the run-time state beside it.
KILN_DECLARE_VALUE_RECORD(PowerTrain)
KILN_DECLARE_VALUE_RECORD(DriftAngleSpeedLossCurve)
KILN_DECLARE_VALUE_RECORD(DriftAngleSpeedLossCurve::SpeedLossCurve)
KILN_DECLARE_VALUE_RECORD(VehicleController::SurfaceModifier)
KILN_DECLARE_VALUE_RECORD(VehiclePhysicsSettings)
KILN_DECLARE_VALUE_RECORD(Axle)
KILN_DECLARE_VALUE_RECORD(WheelController::Wheel)
KILN_DECLARE_VALUE_RECORD(WheelController::Spring)
KILN_DECLARE_VALUE_RECORD(WheelController::Damper)
KILN_DECLARE_VALUE_RECORD(WheelController::Friction)

}  // namespace kiln
