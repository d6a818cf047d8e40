#pragma once

// What the application object needs of the services it owns, starts and
// steps. Each service is built on its own (data managers, resources, screens,
// store, profile, the signed-in session) and implements the interface here,
// so the application's fixed orders do not depend on how a service works
// and tests can stand in for any of them.

#include <optional>
#include <string>
#include <typeinfo>

#include "core/app/ApplicationEvent.h"

namespace engine {
class Reflected;
class Transform;
}  // namespace engine

namespace kiln {

class Database;
class KilnApplication;
class Serializable;

// The application data manager and the per-login data manager (DataManager).
class IDataManager {
public:
    virtual ~IDataManager() = default;
    virtual void Initialize() = 0;
    virtual void CreateInstances() = 0;
    virtual void DestroyInstances() = 0;
    // The per-frame step, with the frame's unscaled time step in seconds.
    virtual void Update(float unscaledDeltaTime) = 0;
    // The first working instance, saved record or database, whose class is
    // exactly `type`; null when there is none.
    virtual engine::Reflected* FindInstance(const std::type_info& type) const = 0;
    // The working instance under `key`; null when absent.
    virtual Serializable* GetSerializable(const std::string& key) const = 0;
    virtual Database* GetDatabase(const std::string& key) const = 0;
};

class IResourceManager {
public:
    virtual ~IResourceManager() = default;
    virtual void Initialize() = 0;
};

class IScreenManager {
public:
    virtual ~IScreenManager() = default;
    // Once, at start-up; the views hang below viewRoot.
    virtual void Initialize(KilnApplication& application, engine::Transform* viewRoot,
                            const std::optional<std::string>& launchControllerName) = 0;
    // Once a frame, right after the frame's first fixed step.
    virtual void EarlyUpdate() = 0;
    // Once a frame, last in the application's per-frame step.
    virtual void Update() = 0;
    virtual void HandleApplicationEvent(ApplicationEvent applicationEvent) = 0;
    // A named screen event ("ApplicationReauthenticate").
    virtual void PostCustomEvent(const std::string& eventName) = 0;
    // On quit and when the application object is destroyed; may run twice.
    virtual void Shutdown() = 0;
};

class IStoreManager {
public:
    virtual ~IStoreManager() = default;
    virtual void Initialize() = 0;
};

// The signed-in player's profile; cleared at log-out.
class IPlayerProfile {
public:
    virtual ~IPlayerProfile() = default;
    virtual void Initialize() = 0;
    virtual void Clear() = 0;
};

// The leaderboard page cache; every page is dropped at log-out.
class ILeaderboardManager {
public:
    virtual ~ILeaderboardManager() = default;
    virtual void ClearCaches() = 0;
};

// A database connection whose request queues the application drives.
class IManagedDatabaseConnection {
public:
    virtual ~IManagedDatabaseConnection() = default;
    // The per-frame tick, with the frame's scaled time step in seconds.
    virtual void ProcessRequests(float deltaTime) = 0;
};

}  // namespace kiln
