/*
 * Builds and runs the test race. The constructor creates the objects and links them; Load then
 * gives the car its setup, passes car, track and ghost cars to the race root and resets it; Frame
 * advances the engine. Ghost cars have to be added before Load, because it passes on the list as
 * it stands. The spies on the car and on the race root write to one log, so a test can check the
 * order of calls between them.
 */
#include "tests/race/RaceFixture.h"

#include "tests/vehicles/ReferenceCar.h"

namespace kiln::test {

// The return after the switch covers a value outside the named stages, so the log always gets a
// printable string.
const char* StageName(RaceManager::RaceStage stage) {
    switch (stage) {
        case RaceManager::RaceStage::Countdown: return "Countdown";
        case RaceManager::RaceStage::Race: return "Race";
        case RaceManager::RaceStage::GameOver: return "GameOver";
    }
    return "?";
}

namespace {

// Makes a trigger box 12 wide, 3 high and 1 deep, centred at half its height. The name carries the
// tag and the distance, as in "Checkpoint@40"; the cast drops any fraction, so 40.5 gives the same
// name. The tag is what SpyRules logs when a car enters.
BoxShape* Gate(const std::string& tag, float z, engine::Transform* parent) {
    engine::GameObject* object = engine::GameObject::Create(tag + "@" + std::to_string(static_cast<int>(z)));
    object->SetTag(tag);
    object->transform()->SetParent(parent, false);
    object->transform()->SetLocalPosition({0.0f, 1.5f, z});
    object->transform()->SetLocalScale({12.0f, 3.0f, 1.0f});
    auto* box = object->AddComponent<BoxShape>();
    box->Trigger = true;
    return box;
}

}  // namespace

RaceFixture::RaceFixture(std::vector<float> checkpointZ, float finishZ) {
    engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
    ruleSettings = std::make_unique<RaceBehaviourSettings>();
    schemeSettings = std::make_unique<ControlSchemeCommonSettings>();
    // A straight line from (0, 0) to (1, 1), so within that range a lookup returns its input: 0.5
    // gives 0.5.
    schemeSettings->SteeringTimeToAngleLookup = Curve({engine::Keyframe(0, 0, 1, 1), engine::Keyframe(1, 1, 1, 1)});
    schemeSettings->SteeringInputToAngleLookup = schemeSettings->SteeringTimeToAngleLookup;

    // The track root: road mesh, spline, grid, gates, reset volume.
    engine::GameObject* root = engine::GameObject::Create("Track");
    auto* road = engine::GameObject::Create("Road");
    road->transform()->SetParent(root->transform(), false);
    road->AddComponent<BvhTriangleMeshShape>()->BVH = DriveRig::FlatRoadBVH();
    auto* splineObject = engine::GameObject::Create("NavigationSpline");
    splineObject->transform()->SetParent(root->transform(), false);
    auto* spline = splineObject->AddComponent<engine::Spline>();
    // The spline begins 50 m behind the grid slot, so a car at the start already has track behind
    // it.
    engine::SplinePoint start({0.0f, 0.0f, -50.0f});
    engine::SplinePoint end({0.0f, 0.0f, 1950.0f});
    start.size = end.size = 12.0f;
    spline->SetPoints({start, end});
    engine::GameObject* slot = engine::GameObject::Create("Grid0");
    slot->transform()->SetParent(root->transform(), false);
    slot->transform()->SetLocalPosition({0.0f, 0.0f, 0.0f});
    for (float z : checkpointZ) checkpoints.push_back(Gate("Checkpoint", z, root->transform()));
    finish = Gate("FinishLine", finishZ, root->transform());

    track = root->AddComponent<Track>();
    track->NavigationSpline = spline;
    track->StartGrid = {slot};
    // Centred at z 950 with a length of 2100, the volume covers -100 to 2000, which is 50 m beyond
    // each end of the spline.
    track->ResetVolume = engine::Bounds({0.0f, 0.0f, 950.0f}, {400.0f, 200.0f, 2100.0f});
    // The track gets the gates in the order of checkpointZ, the same order as in the checkpoints
    // member.
    for (BoxShape* box : checkpoints) track->CheckpointTriggers.push_back(box);

    // The player's car.
    car = BuildReferenceCar();
    vehicle = car->GetComponent<Vehicle>();
    effects = car->AddComponent<SpyEffects>();
    effects->Log = &log;
    auto* visuals = car->AddComponent<VehicleVisuals>();
    visuals->Effects = effects;
    vehicle->SetVisuals(visuals);
    rules = car->AddComponent<SpyRules>();
    rules->RaceBehaviourSettings = ruleSettings.get();
    rules->Log = &log;
    scheme = car->AddComponent<ControlScheme>();
    scheme->Settings = schemeSettings.get();
    // The scheme is given the address of the fixture's own binding, so a test steers the car by
    // writing to its fields.
    scheme->AddInputBinding(&binding);
    rules->ControlScheme = scheme;
    vehicle->SetBehaviour(rules);

    // The race root, wired as the template wires it.
    engine::GameObject* rootObject = engine::GameObject::Create("RaceComponents");
    // The root stays inactive while its components are added and linked, and is switched on only
    // when race has its manager, recorder and cameras.
    rootObject->SetActive(false);
    manager = rootObject->AddComponent<RaceManager>();
    auto* ghosts = rootObject->AddComponent<SpyGhostRecorder>();
    ghosts->Log = &log;
    auto* cameras = rootObject->AddComponent<SpyCameraManager>();
    cameras->Log = &log;
    race = rootObject->AddComponent<RaceComponents>();
    race->RaceManager = manager;
    race->GhostRecorder = ghosts;
    race->CameraManager = cameras;
    rootObject->SetActive(true);

    // No vehicle setup goes into the config, because Load hands the car its setup directly.
    config = RaceConfig::CreateDefaultConfig("test", "Test", nullptr, RaceType::Campaign, "p1", "Player");
}

RaceFixture::~RaceFixture() = default;

// The order matters: the vehicle is loaded before the race root receives it, and the reset comes
// last, when the root knows its track and cars.
void RaceFixture::Load() {
    vehicle->OnVehicleLoaded(ReadOnlyVehicleSetup(NullableText("reference_muscle"), NullableText("muscle"),
                                                  VehicleSetupData{}));
    std::vector<Vehicle*> players = {vehicle};
    race->OnRaceLoaded(nullptr, config, *track, players, ghostCars,
                       PhysicsSimulation::CollisionSystems::VennorCollision);
    race->ResetRace();
}

Vehicle* RaceFixture::AddGhostCar() {
    engine::GameObject* ghostObject = BuildReferenceCar();
    Vehicle* ghost = ghostObject->GetComponent<Vehicle>();
    auto* ghostRules = ghostObject->AddComponent<RaceBehaviour>();
    ghostRules->RaceBehaviourSettings = ruleSettings.get();
    ghost->SetBehaviour(ghostRules);
    // Ghost mode is set before the vehicle is loaded, so the load already finds the car in that
    // mode.
    ghost->Controller()._simulationMode = SimulationModes::Ghost;
    ghost->OnVehicleLoaded(ReadOnlyVehicleSetup(NullableText("reference_muscle"), NullableText("muscle"),
                                                VehicleSetupData{}));
    // Ten metres behind the grid slot and four to the side, so the ghost does not start inside the
    // player's car.
    ghostObject->transform()->SetPosition({4.0f, 0.5f, -10.0f});
    ghostCars.push_back(ghost);
    return ghost;
}

void RaceFixture::Frame(float dt) { engine.RunFrame(dt); }

}  // namespace kiln::test
