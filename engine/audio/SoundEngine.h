#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

// Sounds are played on sound objects: a scene object's instance id, or the
// global object (0) for sounds and parameters that belong to no object.
using SoundObjectId = int;
inline constexpr SoundObjectId kGlobalSoundObject = 0;
SoundObjectId SoundObjectOf(const GameObject* object);  // null gives the global object

// Names one posted event; 0 is never handed out and means "nothing played".
using PlayingId = std::uint32_t;
inline constexpr PlayingId kInvalidPlayingId = 0;

enum class BankLoadResult { Success, Failed };

// The sound engine. There is no audio device here, so it plays nothing: it
// keeps every bank, event, parameter, state and switch the game gives it, so
// tests and tools can read what would have sounded. Main thread only.
// The event record keeps the last RecordedEventLimit posts, so a long race
// neither grows it nor allocates for it; an event it forgot counts as done.
//
// Banks are reference counted: each load adds one, each unload removes one,
// and a bank stays loaded while its count is above 0. A load completes on a
// later frame (or when tests complete it), always through its callback.
class SoundEngine {
public:
    static constexpr std::size_t RecordedEventLimit = 4096;
    struct PostedEvent {
        PlayingId Id = kInvalidPlayingId;
        std::string_view Name;  // the engine keeps each distinct name once
        SoundObjectId Object = kGlobalSoundObject;
        bool Stopped = false;  // by StopAll on its object
    };
    struct StateChange {
        std::string Group;
        std::string State;
    };
    using BankCallback = std::function<void(const std::string& bankName, BankLoadResult result)>;

    // Initialisation completes at once unless tests hold it (see below).
    static void Initialize();
    static bool IsInitialized();

    // Banks. A load of a bank that tests marked as failing reports Failed and
    // leaves the count as it was. A callback may be empty.
    static void LoadBank(std::string_view bankName, BankCallback onLoaded);
    // Gives false (and changes nothing) when the bank has no loads to undo.
    static bool UnloadBank(std::string_view bankName);
    static bool IsBankLoaded(std::string_view bankName);
    static int BankReferenceCount(std::string_view bankName);
    // Loaded banks in the order they were first loaded.
    static std::vector<std::string> LoadedBanks();
    static int PendingBankLoads();

    // Events. Before initialisation nothing plays: a warning, and 0.
    static PlayingId PostEvent(std::string_view eventName, const GameObject* object = nullptr);
    static PlayingId PostEvent(std::string_view eventName, SoundObjectId object);
    // Stops every event playing on the object (the global object stops all).
    static void StopAll(const GameObject* object = nullptr);
    static bool IsPlaying(PlayingId id);

    // Real-time parameters, globally or per object; a read gives the value of
    // exactly that scope.
    static void SetRTPCValue(std::string_view name, float value, const GameObject* object = nullptr);
    static std::optional<float> GetRTPCValue(std::string_view name, const GameObject* object = nullptr);
    static std::optional<float> GetRTPCValue(std::string_view name, SoundObjectId object);

    // States (global) and switches (per object).
    static void SetState(std::string_view group, std::string_view state);
    static std::optional<std::string> GetState(std::string_view group);
    static void SetSwitch(std::string_view group, std::string_view value, const GameObject* object);
    static std::optional<std::string> GetSwitch(std::string_view group, const GameObject* object);

    // Records, in call order (events: the last RecordedEventLimit).
    static const std::vector<PostedEvent>& PostedEvents();
    // The names posted on one object (kGlobalSoundObject: posted globally).
    static std::vector<std::string> PostedEventNames(SoundObjectId object);
    static const std::vector<StateChange>& StateChanges();
    static const std::vector<SoundObjectId>& StopAllCalls();
    // How many parameter sets there were, all scopes together.
    static std::int64_t RTPCSetCount();
    // Forgets the records above; banks, parameters, states and switches stay.
    static void ClearRecords();

    // Test controls.
    static void HoldInitialization(bool hold);    // Initialize waits until released
    static void SetBankFails(std::string_view bankName, bool fails);
    static void HoldBankLoads(bool hold);         // loads wait for CompletePendingBankLoads
    // Completes every pending load now, in request order; gives how many.
    static int CompletePendingBankLoads();
    // Back to a fresh, uninitialised engine with no banks and no records.
    static void Reset();
};

}  // namespace engine
