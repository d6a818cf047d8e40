/*
 * Describes the car's components and their nested records to the field system, and registers the
 * types by name so that car files can create them. The tables above the registration function say
 * which members a file may set: references, curves, limits and switches. RegisterVehicleComponents
 * then guards each component name it registers itself, and hands the rendering and customisation
 * types to their own registration functions. It has to run before a car is loaded, since a loader
 * can make a component by name once that name is registered.
 */
#include "vehicles/VehicleComponents.h"

#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/splines/Spline.h"
#include "physics/ChassisShape.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/rendering/ParticleSystem.h"
#include "engine/rendering/RenderingComponents.h"
#include "vehicles/CameraController.h"
#include "vehicles/CustomisationAssets.h"
#include "vehicles/PerformanceSettings.h"
#include "vehicles/Skidmarks.h"
#include "vehicles/ThumbnailRenderer.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehicleModel.h"
#include "vehicles/VehiclePreview.h"

namespace kiln {

// The tables list tuning and leave out state that changes while driving. The wheel record has mass
// and tireRadius but not steerAngle or angularVelocity, the spring has maxLength but not length,
// and the friction record has its two coefficients but not slip or force. The controller's inputs
// SteeringAngle, ThrottlePosition and BrakePosition are absent for the same reason. A new tuning
// member must be added to its table before files can set it. Names are spelled as the members are,
// including forms such as AirboneDriftStartWindow, so renaming a member means checking the files
// that use it.
KILN_ENUM(SimulationModes, Physics, Ghost)
KILN_ENUM(VehicleController::DrivingModels, Grip, TriggeredDrift)
KILN_ENUM(VehicleController::AngularVelocityDampingModes, Proportional, Constant)
KILN_ENUM(WheelController::Side, Left, Center, Right, Auto)

KILN_VALUE_FIELD_TABLE(PowerTrain, nullptr, KILN_FIELD(SpeedCurve), KILN_FIELD(ReversingSpeedCurve), KILN_FIELD(MinRPM),
                       KILN_FIELD(MaxRPM), KILN_FIELD(MaxRPMVelocityPerSecond), KILN_FIELD(MinDriftingRPM),
                       KILN_FIELD(GearChangeSpeeds), KILN_FIELD(DriftAccelerationMultiplier),
                       KILN_FIELD(WheelSpinFactor))

KILN_VALUE_FIELD_TABLE(DriftAngleSpeedLossCurve::SpeedLossCurve, nullptr, KILN_FIELD(DriftAngle),
                       KILN_FIELD(SpeedToSpeedLossLookup))
KILN_VALUE_FIELD_TABLE(DriftAngleSpeedLossCurve, nullptr, KILN_FIELD(_SpeedLossCurves))

KILN_VALUE_FIELD_TABLE(VehicleController::SurfaceModifier, nullptr, KILN_FIELD(AccelerationScale),
                       KILN_FIELD(BrakingScale), KILN_FIELD(SteeringGripScale), KILN_FIELD(DriftGripScale),
                       KILN_FIELD(BrakingDriftGripScale), KILN_FIELD(AutoDrift))

KILN_VALUE_FIELD_TABLE(VehiclePhysicsSettings, nullptr, KILN_FIELD(GroundChassisRestitution),
                       KILN_FIELD(WallChassisRestitution), KILN_FIELD(WallFrictionCoefficient),
                       KILN_FIELD(ChassisBottomGroundFrictionCoefficient),
                       KILN_FIELD(ChassisSideGroundFrictionCoefficient), KILN_FIELD(RoofGroundFrictionCoefficient),
                       KILN_FIELD(BumpStopBounciness), KILN_FIELD(MaxBumpStopConstraintRestitutionSpeed),
                       KILN_FIELD(BumpStopCollisionLength), KILN_FIELD(MagneticAcceleration),
                       KILN_FIELD(MagneticFieldGravityDamping), KILN_FIELD(DoApplyMagneticForce),
                       KILN_FIELD(DrawMagneticForce), KILN_FIELD(DrawGravityDampForce))

KILN_VALUE_FIELD_TABLE(Axle, nullptr, KILN_FIELD(LeftWheel), KILN_FIELD(RightWheel), KILN_FIELD(Power),
                       KILN_FIELD(Steer))

KILN_VALUE_FIELD_TABLE(WheelController::Wheel, nullptr, KILN_FIELD(mass), KILN_FIELD(rimOffset),
                       KILN_FIELD(tireRadius), KILN_FIELD(width), KILN_FIELD(camberCurve))
KILN_VALUE_FIELD_TABLE(WheelController::Spring, nullptr, KILN_FIELD(maxLength), KILN_FIELD(forceCurve),
                       KILN_FIELD(maxForce), KILN_FIELD(maxForceMultiplier))
KILN_VALUE_FIELD_TABLE(WheelController::Damper, nullptr, KILN_FIELD(dampingCurve), KILN_FIELD(unitBumpForce),
                       KILN_FIELD(unitReboundForce))
KILN_VALUE_FIELD_TABLE(WheelController::Friction, nullptr, KILN_FIELD(forceCoefficient),
                       KILN_FIELD(slipCoefficient))

KILN_FIELD_TABLE(WheelController, engine::Reflected, KILN_FIELD(wheel), KILN_FIELD(spring), KILN_FIELD(damper),
                 KILN_FIELD(sFriction), KILN_FIELD(useRimCollider), KILN_FIELD(vehicleSide))

KILN_FIELD_TABLE(VehicleController, engine::Reflected, KILN_FIELD(DrivingModel),
                 KILN_FIELD(AngularVelocityDampingMode), KILN_FIELD(_simulationMode), KILN_FIELD(_rigidbody),
                 KILN_FIELD(Spline), KILN_FIELD(_axles), KILN_FIELD(CenterOfMass), KILN_FIELD(_chassisCollider),
                 KILN_FIELD(PowerTrain), KILN_FIELD(SurfaceModifiers), KILN_FIELD(CarDragCoefficient),
                 KILN_FIELD(AirborneDragCoefficient), KILN_FIELD(BrakeTorque), KILN_FIELD(TimeToEngageBrake),
                 KILN_FIELD(MaintainAngularMomentum), KILN_FIELD(SteeringAngleCurve),
                 KILN_FIELD(MaxSteeringYawSpeed), KILN_FIELD(SteeringYawSpeedForSpeedCurve),
                 KILN_FIELD(MaxSteeringTorque), KILN_FIELD(SteeringTorqueScaleForSteeringCurve),
                 KILN_FIELD(MaxGripImpulse), KILN_FIELD(SteeringRollDamping), KILN_FIELD(DriftAngleSpeedLossScale),
                 KILN_FIELD(MaxSteeringDeceleration), KILN_FIELD(SteeringDelecerationDecayRate),
                 KILN_FIELD(SteeringDecelerationScaleForSpeed), KILN_FIELD(SteeringDecelerationScaleForSteeringAngle),
                 KILN_FIELD(SteeringDecelerationScaleForGripLoss), KILN_FIELD(YawPitchVelocityDamping),
                 KILN_FIELD(MinAirbornePitchVelocityDampingSpeed), KILN_FIELD(AirbornePitchVelocityDamping),
                 KILN_FIELD(MinAirborneYawVelocityDampingSpeed), KILN_FIELD(AirborneYawVelocityDamping),
                 KILN_FIELD(MinAirborneRollVelocityDampingSpeed), KILN_FIELD(AirborneRollVelocityDamping),
                 KILN_FIELD(DownforceCurve), KILN_FIELD(Downforce), KILN_FIELD(AirControlDuration),
                 KILN_FIELD(WallCollisionPenaltyLookupKPH), KILN_FIELD(DriftStartWindow),
                 KILN_FIELD(AirboneDriftStartWindow), KILN_FIELD(DriftStartMinSpeedKPH), KILN_FIELD(DriftEndWindow),
                 KILN_FIELD(DriftEndAngleDegrees), KILN_FIELD(ForceDriftEndSpeedKPH),
                 KILN_FIELD(DriftFrictionCoefficientCurve), KILN_FIELD(DriftFrictionCoefficientCurveScale),
                 KILN_FIELD(DriftFrictionScaleForDriftAngleCurve), KILN_FIELD(DriftAngleBrakingForceScaleCurve),
                 KILN_FIELD(DriftBrakingScaleForSpeedCurve), KILN_FIELD(AdvancedDriftAngleBrackingForceScaleCurve),
                 KILN_FIELD(DriftBrakingForceCurveScale), KILN_FIELD(ApplyDriftSteeringSpeedLoss),
                 KILN_FIELD(DriftSteeringAngleToSpeedLossCurve), KILN_FIELD(DriftAngleToSpeedLossScaleCurve),
                 KILN_FIELD(DriftSteeringSpeedLossScale), KILN_FIELD(DriftBodyRollTorqueScale),
                 KILN_FIELD(AdditionalSteeringTorqueCurve), KILN_FIELD(DriftCounterSteerTorqueScale),
                 KILN_FIELD(MaxYawSpeedForDriftAngleCurve), KILN_FIELD(DriftYawPitchVelocityDamping),
                 KILN_FIELD(MaxFrameDriftDampingVelocity), KILN_FIELD(AdditionalDriftNoSteeringVelocityDamping),
                 KILN_FIELD(_physicsSettings), KILN_FIELD(DoApplyGravity), KILN_FIELD(DoApplyEngineForce),
                 KILN_FIELD(DoApplyTyreForces), KILN_FIELD(DoVelocityDamping), KILN_FIELD(DoApplyDownforce),
                 KILN_FIELD(ShowTelemetry), KILN_FIELD(DrawGravity), KILN_FIELD(DrawSplineSamples))

KILN_FIELD_TABLE(Vehicle, engine::Reflected, KILN_FIELD(_controller), KILN_FIELD(_audio), KILN_FIELD(_visuals),
                 KILN_FIELD(_telemetryDisplay))

namespace {

// Registers T under the given name unless the name is already taken. The test is on the name
// alone, so if another type holds it, that type stays and T is skipped without a message. This is
// what lets RegisterVehicleComponents run again, for example once at start and once more before a
// test loads a car.
template <typename T>
void RegisterOnce(const char* typeName) {
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

// The string beside each type is the name a template uses, and it need not be tied to the C++ name
// by anything but this list. Changing a string breaks the files that ask for the old one, while
// renaming a class and keeping its string does not. Most strings match the class name without its
// namespace: engine::Rigidbody is registered as plain Rigidbody.
void RegisterVehicleComponents() {
    RegisterOnce<Vehicle>("Vehicle");
    RegisterOnce<VehicleController>("VehicleController");
    RegisterOnce<WheelController>("WheelController");
    RegisterOnce<ChassisShape>("ChassisShape");
    RegisterOnce<engine::Rigidbody>("Rigidbody");
    RegisterOnce<engine::SplineProjector>("SplineProjector");
    RegisterOnce<VehicleVisuals>("VehicleVisuals");
    RegisterOnce<WheelVisuals>("WheelVisuals");
    RegisterOnce<VehicleEffects>("VehicleEffects");
    RegisterOnce<VehicleCollisionEffectCollection>("VehicleCollisionEffectCollection");
    RegisterOnce<VehicleTelemetryDisplay>("VehicleTelemetryDisplay");
    RegisterOnce<VehicleAudio>("VehicleAudio");
    RegisterOnce<VehicleModel>("VehicleModel");
    RegisterOnce<Skidmarks>("Skidmarks");
    // The base class is registered under its own name, so a template can name a behaviour.
    // Vehicle's field table does not list _behaviour, however; the reference is assigned through
    // SetBehaviour.
    RegisterOnce<RaceBehaviourBase>("RaceBehaviourBase");
    RegisterOnce<CameraController>("CameraController");
    RegisterOnce<engine::ParticleSystem>("ParticleSystem");
    RegisterOnce<ThumbnailSceneSettings>("ThumbnailSceneSettings");
    RegisterOnce<VehiclePreview>("VehiclePreview");
    RegisterOnce<VehicleReview>("VehicleReview");
    // These two calls are made every time, without the name check used above, so both functions
    // must themselves accept being called repeatedly. New rendering components or customisation
    // assets belong in those functions, not in this list.
    engine::RegisterRenderingComponents();
    RegisterCustomisationAssets();
    // These three go to the TypeRegistry rather than the ComponentRegistry, so RegisterOnce does
    // not apply to them, and a lookup by component name is not how they are found.
    engine::TypeRegistry::Register<VehicleLoader>();
    engine::TypeRegistry::Register<ThumbnailRenderer>();
    engine::TypeRegistry::Register<PerformanceSettings>();
}

}  // namespace kiln
