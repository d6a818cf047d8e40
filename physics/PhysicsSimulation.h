#pragma once

#include "engine/math/Vector3.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/util/MulticastEvent.h"
#include "physics/CollisionManager.h"
#include "physics/CollisionTracker.h"
#include "physics/FixedSizeArray.h"
#include "physics/MagneticFieldForceCalculator.h"
#include "physics/PhysicsObjectTypes.h"
#include "physics/RaycastResult.h"
#include "physics/SequentialImpulseConstraintSolver.h"
#include "physics/SimplePhysicsPropManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace kiln {

class CollisionShape;
class IPhysicsVehicle;
class IPhysicsVehicleController;
class MagneticField;
class SimplePhysicsProp;

// The race's physics driver: turns frame time into fixed steps and runs each
// step in one order (pre-step event, magnetic pulls, the engine's integration,
// then the game's own contact work: triggers, each car's contacts, props;
// post-step event). It also answers the track raycasts. Main thread only;
// after Initialise and AddVehicle nothing here allocates.
class PhysicsSimulation {
public:
    enum class CollisionSystems : std::int32_t { BuiltIn = 0, VennorCollision = 1 };
    using PhysicsObjectTypes = kiln::PhysicsObjectTypes;
    using MagneticFieldForceCalculator = kiln::MagneticFieldForceCalculator;
    using VehicleTriggerEventHandler = engine::MulticastEvent<IPhysicsVehicle&, CollisionShape*>;
    using StepEventHandlers = engine::MulticastEvent<>;

    static constexpr int MaxContacts = 32;
    static constexpr int MaxOverlappingTriggers = 32;

    // One row of the vehicle table. Copies share everything with the original.
    class VehicleEntry {
    public:
        VehicleEntry() = default;
        explicit VehicleEntry(IPhysicsVehicle* vehicle);

        VehicleTriggerEventHandler& OnTriggerStart() const { return mState->OnTriggerStart; }
        kiln::CollisionTracker& CollisionTracker() const { return mState->Tracker; }
        IPhysicsVehicle* Vehicle() const { return mState ? mState->Vehicle : nullptr; }

        void SetColliding(PhysicsObjectTypes kind, bool colliding) const;
        bool GetColliding(PhysicsObjectTypes kind) const;

        void ClearOverlappingTriggersInContact() const;
        bool TryGetOverlappingTriggerIndex(const CollisionShape* shape, int& index) const;
        void SetOverlappingTriggerInContact(int index) const;
        bool GetOverlappingTriggerInContact(int index) const;
        CollisionShape* GetOverlappingTrigger(int index) const;
        int GetOverlappingTriggerCount() const;
        void SetOverlappingTriggers(const FixedSizeArray<CollisionShape*>& list) const;

        // The prop manager's subscription to OnTriggerStart.
        VehicleTriggerEventHandler::Token PropSubscription = 0;

    private:
        struct State {
            explicit State(IPhysicsVehicle* vehicle);
            VehicleTriggerEventHandler OnTriggerStart;
            kiln::CollisionTracker Tracker;
            std::array<bool, static_cast<int>(PhysicsObjectTypes::Count)> ContactTypeTracking{};
            FixedSizeArray<CollisionShape*> OverLappingTriggers;
            std::array<bool, MaxOverlappingTriggers> OverlappingTriggersInContact{};
            IPhysicsVehicle* Vehicle;
        };
        std::shared_ptr<State> mState;
    };

    PhysicsSimulation();

    // Once per race load, before any vehicle is added. Only the own system
    // builds the hierarchies, the constraint pool and the magnetic calculator.
    void Initialise(std::span<CollisionShape* const> environmentCollision,
                    std::span<MagneticField* const> magneticFields, CollisionSystems collisionSystem,
                    std::span<SimplePhysicsProp* const> props, int maxVehicles);

    // A null vehicle or a full table does nothing. std::logic_error before Initialise.
    void AddVehicle(IPhysicsVehicle* vehicle);
    // Removes the last entry of the vehicle; a null or unknown vehicle does
    // nothing. std::logic_error before Initialise.
    void RemoveVehicle(IPhysicsVehicle* vehicle);

    // Runs the due fixed steps (at most MaxFramesToSimulate), then every active
    // car's frame update. A negative deltaTime stands for the engine's frame time.
    void FrameUpdate(float deltaTime);
    void Step();

    // First hit against the track's triangle meshes; false with a cleared
    // result without a track hierarchy.
    bool Raycast(engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result);

    void OnRaceReset();
    void ResetSimplePhysicsProps();

    // The stages of Step, in its order, callable one by one for profiling.
    void ApplyMagneticFieldForces();
    void PerformTriggerPass(const VehicleEntry& entry);
    void ResolveVehicleContacts(const VehicleEntry& entry);
    void ResolveBumpStopConstraints(const VehicleEntry& entry);
    void PerformChassisCollisionDetection(const VehicleEntry& entry);
    void ResolveGroundContacts(const VehicleEntry& entry);
    void ResolveWallContacts(const VehicleEntry& entry);
    void StepProps() { mSimplePhysicsPropManager->PostTransformUpdateFixedUpdate(); }
    // Whether a step runs the own system's work (magnetic pulls and contacts).
    bool RunsOwnCollision() const;

    int MaxFramesToSimulate() const { return mMaxFramesToSimulate; }
    float TimeToSimulate() const { return mTimeToSimulate; }
    int VehicleCount() const { return mVehicles ? mVehicles->Count : 0; }
    const VehicleEntry& GetVehicleEntry(int index) const { return (*mVehicles)[index]; }
    CollisionManager& GetCollisionManager() { return *mCollisionManager; }
    SimplePhysicsPropManager& GetSimplePhysicsPropManager() { return *mSimplePhysicsPropManager; }

    bool ApplyBumpStopConstraints = true;
    CollisionSystems CollisionSystem = CollisionSystems::BuiltIn;
    std::unique_ptr<kiln::SequentialImpulseConstraintSolver> SequentialImpulseConstraintSolver;
    StepEventHandlers PreTransformUpdateEventHandlers;
    StepEventHandlers PostTransformUpdateEventHandlers;

private:
    using Constraint = kiln::SequentialImpulseConstraintSolver::Constraint;

    void ResolveManifold(const VehicleEntry& entry, PhysicsObjectTypes kind, const CollisionManifold& manifold,
                         float restitution, float frictionCoefficient);
    void BuildBumpStopConstraints(IPhysicsVehicleController& controller);
    void Solve(IPhysicsVehicleController& controller, kiln::SequentialImpulseConstraintSolver::SolverMode mode);

    std::unique_ptr<FixedSizeArray<VehicleEntry>> mVehicles;
    std::unique_ptr<CollisionManager> mCollisionManager;
    std::unique_ptr<FixedSizeArray<Constraint>> mConstraintPool;
    std::unique_ptr<MagneticFieldForceCalculator> mMagneticForceCalculator;
    std::unique_ptr<SimplePhysicsPropManager> mSimplePhysicsPropManager;
    float mTimeToSimulate = 0.0f;
    int mMaxFramesToSimulate = 5;
};

// Chooses the collision system of a race; the race loader passes the value of
// the first one it finds, or BuiltIn when there is none.
class CollisionSystemOverride : public engine::Component, public engine::Reflected {
    KILN_REFLECT(CollisionSystemOverride)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CollisionSystemOverride>(*this);
    }
    PhysicsSimulation::CollisionSystems CollisionSystem = PhysicsSimulation::CollisionSystems::VennorCollision;
};

}  // namespace kiln
