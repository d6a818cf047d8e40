/*
 * Keeps all sound state of the process in one SoundState, which the methods reach through State().
 * Initialize reserves the event buffers before any post is accepted, and PostEvent then records
 * views of names held by KeptName. LoadBank counts a reference and queues a request;
 * CompletePendingBankLoads, run by the dispatcher or called directly, later settles the result and
 * calls back. Parameters and switches are keyed by name and object id together, so a global value
 * and an object's value never replace each other.
 */
#include "engine/audio/SoundEngine.h"

#include "engine/log/Log.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace engine {
namespace {

// An entry stays in the list at count 0 and is dropped only by Reset, so a bank that is unloaded
// and loaded again keeps its first position.
struct Bank {
    std::string Name;
    int References = 0;     // loads requested minus unloads, pending loads included
    bool Loaded = false;    // a load completed while references remained
};

struct PendingLoad {
    std::string Name;
    SoundEngine::BankCallback OnLoaded;
};

// Orders (name, object) keys and compares them with a name view, so the
// per-frame parameter sets build no string once a key exists.
struct ScopedKeyLess {
    using is_transparent = void;
    using View = std::pair<std::string_view, SoundObjectId>;
    static View AsView(const std::pair<std::string, SoundObjectId>& key) { return {key.first, key.second}; }
    static View AsView(const View& key) { return key; }
    // Both sides become views first, so a stored key can be compared with a lookup key in either
    // order. Pairs order by name and then by object: ("a", 7) comes before ("b", 0).
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const { return AsView(a) < AsView(b); }
};

struct SoundState {
    bool Initialized = false;
    // Stays true while initialisation is held, which is how the release knows that Initialize was
    // already called.
    bool InitializationRequested = false;
    bool HoldInitialization = false;
    bool HoldBankLoads = false;
    // True while a completion waits in the dispatcher, so ten loads in a row post one task.
    bool CompletionPosted = false;
    std::vector<Bank> Banks;  // first-load order
    std::set<std::string, std::less<>> FailingBanks;
    std::vector<PendingLoad> Pending;
    PlayingId NextPlayingId = 1;
    std::vector<SoundEngine::PostedEvent> Events;
    // Each distinct event name once, for the records to view: its characters
    // in an arena reserved at initialisation, so a name posted for the first
    // time mid-race allocates nothing; past the reserve, in Overflow.
    std::vector<std::string_view> EventNames;
    std::vector<char> NameArena;
    // A deque, because adding at its end leaves the existing strings where they are, and
    // EventNames and Events hold views into them.
    std::deque<std::string> OverflowNames;
    std::vector<SoundEngine::StateChange> StateChanges;
    std::vector<SoundObjectId> StopAllCalls;
    std::int64_t RTPCSets = 0;
    std::map<std::pair<std::string, SoundObjectId>, float, ScopedKeyLess> Parameters;
    std::map<std::string, std::string, std::less<>> States;
    std::map<std::pair<std::string, SoundObjectId>, std::string, ScopedKeyLess> Switches;
};

SoundState& State() {
    static SoundState state;
    return state;
}

constexpr std::size_t kEventNameCapacity = 512;
constexpr std::size_t kNameArenaBytes = 32 * 1024;

// Gives a view that stays valid until Reset, whatever happens to the caller's buffer. The search
// compares contents, so equal names from different buffers share one copy, and later posts of a
// known name store nothing new.
std::string_view KeptName(SoundState& state, std::string_view name) {
    for (std::string_view kept : state.EventNames) {
        if (kept == name) {
            return kept;
        }
    }
    std::string_view kept;
    // Appending within the reserve never moves the arena, so earlier views stay.
    if (state.EventNames.size() < state.EventNames.capacity() &&
        name.size() <= state.NameArena.capacity() - state.NameArena.size()) {
        // The old size is where the new name starts: with 100 characters stored, a name of 6 takes
        // offsets 100 to 105. No terminator is stored, so the view's length alone marks the end.
        const std::size_t at = state.NameArena.size();
        state.NameArena.insert(state.NameArena.end(), name.begin(), name.end());
        kept = std::string_view(state.NameArena.data() + at, name.size());
    } else {
        kept = state.OverflowNames.emplace_back(name);
    }
    state.EventNames.push_back(kept);
    return kept;
}

// The pointer leads into the Banks vector, so a LoadBank that adds a bank can invalidate it. Use
// it before running a callback and look the bank up again afterwards.
Bank* FindBank(std::string_view name) {
    auto& banks = State().Banks;
    auto it = std::find_if(banks.begin(), banks.end(), [&](const Bank& bank) { return bank.Name == name; });
    return it == banks.end() ? nullptr : &*it;
}

// Lookup by (name, object) without building a std::string each frame.
template <typename Map>
auto FindScoped(Map& map, std::string_view name, SoundObjectId object) {
    return map.find(ScopedKeyLess::View(name, object));
}

// Without a current engine nothing is posted and the loads stay pending until a later LoadBank
// posts a task or CompletePendingBankLoads is called directly.
void PostCompletion() {
    auto& state = State();
    if (state.HoldBankLoads || state.CompletionPosted || !Engine::HasCurrent()) {
        return;
    }
    state.CompletionPosted = true;
    Engine::Current().dispatcher().Post([] {
        // Cleared before the loads complete, so a callback that calls LoadBank can post the next
        // task; cleared afterwards, its request would find the flag set and be left waiting.
        State().CompletionPosted = false;
        // Checked again because a hold may have begun after the task was posted. The loads then
        // stay queued, and releasing the hold posts a new task.
        if (!State().HoldBankLoads) {
            SoundEngine::CompletePendingBankLoads();
        }
    });
}

}  // namespace

SoundObjectId SoundObjectOf(const GameObject* object) {
    return object == nullptr ? kGlobalSoundObject : object->GetInstanceID();
}

void SoundEngine::Initialize() {
    auto& state = State();
    state.InitializationRequested = true;
    // Reserved even while initialisation is held, so the buffers are ready whenever posts begin to
    // be accepted. A repeated call finds the capacity there and moves nothing.
    state.Events.reserve(SoundEngine::RecordedEventLimit);
    state.EventNames.reserve(kEventNameCapacity);
    state.NameArena.reserve(kNameArenaBytes);
    if (!state.HoldInitialization) {
        state.Initialized = true;
    }
}

bool SoundEngine::IsInitialized() { return State().Initialized; }

void SoundEngine::LoadBank(std::string_view bankName, BankCallback onLoaded) {
    auto& state = State();
    Bank* bank = FindBank(bankName);
    if (bank == nullptr) {
        state.Banks.push_back(Bank{std::string(bankName), 0, false});
        bank = &state.Banks.back();
    }
    // Counted at the request, not at completion, so an UnloadBank that arrives in between has a
    // reference to take back.
    ++bank->References;
    state.Pending.push_back(PendingLoad{std::string(bankName), std::move(onLoaded)});
    PostCompletion();
}

bool SoundEngine::UnloadBank(std::string_view bankName) {
    Bank* bank = FindBank(bankName);
    if (bank == nullptr || bank->References <= 0) {
        return false;
    }
    // With two loads completed, the first unload leaves the count at 1 and the bank loaded; the
    // second brings it to 0 and clears Loaded.
    if (--bank->References == 0) {
        bank->Loaded = false;
    }
    return true;
}

bool SoundEngine::IsBankLoaded(std::string_view bankName) {
    const Bank* bank = FindBank(bankName);
    return bank != nullptr && bank->Loaded;
}

int SoundEngine::BankReferenceCount(std::string_view bankName) {
    const Bank* bank = FindBank(bankName);
    return bank == nullptr ? 0 : bank->References;
}

std::vector<std::string> SoundEngine::LoadedBanks() {
    std::vector<std::string> names;
    for (const Bank& bank : State().Banks) {
        if (bank.Loaded) {
            names.push_back(bank.Name);
        }
    }
    return names;
}

int SoundEngine::PendingBankLoads() { return static_cast<int>(State().Pending.size()); }

int SoundEngine::CompletePendingBankLoads() {
    // Callbacks may request further loads; those wait for the next completion.
    std::vector<PendingLoad> pending;
    // The swap also keeps the loop valid: a LoadBank inside a callback grows the shared queue, not
    // the vector being walked.
    pending.swap(State().Pending);
    for (PendingLoad& load : pending) {
        auto& state = State();
        Bank* bank = FindBank(load.Name);
        BankLoadResult result = BankLoadResult::Success;
        // Both conditions are read at completion, so a load requested before Initialize can still
        // succeed if initialisation finishes first.
        if (!state.Initialized || state.FailingBanks.contains(load.Name)) {
            result = BankLoadResult::Failed;
            // Gives back the reference LoadBank took. Loaded is left alone, so a bank held by an
            // earlier load stays loaded when a second load fails: its count goes from 2 back to 1.
            if (bank != nullptr && bank->References > 0) {
                --bank->References;
            }
        } else if (bank != nullptr && bank->References > 0) {
            // Reached only with a reference left; a bank unloaded while its load was pending has
            // count 0 and is not marked loaded.
            bank->Loaded = true;
        }
        if (load.OnLoaded) {
            load.OnLoaded(load.Name, result);
        }
    }
    return static_cast<int>(pending.size());
}

PlayingId SoundEngine::PostEvent(std::string_view eventName, const GameObject* object) {
    return PostEvent(eventName, SoundObjectOf(object));
}

PlayingId SoundEngine::PostEvent(std::string_view eventName, SoundObjectId object) {
    auto& state = State();
    if (!state.Initialized) {
        Log::Warning("Sound engine not initialised; event dropped: " + std::string(eventName));
        return kInvalidPlayingId;
    }
    // Taken after the initialisation check, so a dropped event uses up no id.
    const PlayingId id = state.NextPlayingId++;
    const std::string_view name = KeptName(state, eventName);
    // Forgetting the older half at once keeps the trim rare and within the reserve.
    if (state.Events.size() >= RecordedEventLimit) {
        // When 4096 records are held, the next post drops the oldest 2048 and then appends,
        // leaving 2049. Their names stay kept, so a later post can reuse them.
        state.Events.erase(state.Events.begin(),
                           state.Events.begin() + static_cast<std::ptrdiff_t>(RecordedEventLimit / 2));
    }
    state.Events.push_back(PostedEvent{id, name, object, false});
    return id;
}

// Marks records instead of removing them, so the history still shows what was posted. Only events
// already recorded are affected; a later post on the same object starts unstopped.
void SoundEngine::StopAll(const GameObject* object) {
    auto& state = State();
    const SoundObjectId target = SoundObjectOf(object);
    state.StopAllCalls.push_back(target);
    for (PostedEvent& event : state.Events) {
        if (target == kGlobalSoundObject || event.Object == target) {
            event.Stopped = true;
        }
    }
}

// An id with no record gives false, which covers 0 as well as events trimmed or cleared from the
// record. Nothing ends an event by itself, so a recorded one counts as playing until StopAll
// reaches it.
bool SoundEngine::IsPlaying(PlayingId id) {
    for (const PostedEvent& event : State().Events) {
        if (event.Id == id) {
            return !event.Stopped;
        }
    }
    return false;
}

void SoundEngine::SetRTPCValue(std::string_view name, float value, const GameObject* object) {
    auto& state = State();
    const SoundObjectId scope = SoundObjectOf(object);
    ++state.RTPCSets;
    // Searching with a view first means the key string is built only when this name and scope are
    // set for the first time.
    auto it = FindScoped(state.Parameters, name, scope);
    if (it != state.Parameters.end()) {
        it->second = value;
    } else {
        state.Parameters.emplace(std::make_pair(std::string(name), scope), value);
    }
}

std::optional<float> SoundEngine::GetRTPCValue(std::string_view name, const GameObject* object) {
    return GetRTPCValue(name, SoundObjectOf(object));
}

// There is no fallback to the global scope: a parameter set only globally reads as nullopt for an
// object.
std::optional<float> SoundEngine::GetRTPCValue(std::string_view name, SoundObjectId object) {
    auto& parameters = State().Parameters;
    auto it = FindScoped(parameters, name, object);
    if (it == parameters.end()) {
        return std::nullopt;
    }
    return it->second;
}

void SoundEngine::SetState(std::string_view group, std::string_view state) {
    auto& sound = State();
    // Recorded even when the group already has this value, so setting the same state twice gives
    // two changes but one entry in States.
    sound.StateChanges.push_back(StateChange{std::string(group), std::string(state)});
    sound.States.insert_or_assign(std::string(group), std::string(state));
}

std::optional<std::string> SoundEngine::GetState(std::string_view group) {
    auto& states = State().States;
    auto it = states.find(group);
    if (it == states.end()) {
        return std::nullopt;
    }
    return it->second;
}

// A null object stores the switch under the global id, and GetSwitch with null reads that same
// entry.
void SoundEngine::SetSwitch(std::string_view group, std::string_view value, const GameObject* object) {
    State().Switches.insert_or_assign(std::make_pair(std::string(group), SoundObjectOf(object)), std::string(value));
}

std::optional<std::string> SoundEngine::GetSwitch(std::string_view group, const GameObject* object) {
    auto& switches = State().Switches;
    auto it = FindScoped(switches, group, SoundObjectOf(object));
    if (it == switches.end()) {
        return std::nullopt;
    }
    return it->second;
}

// A reference to the live record, not a snapshot: a later post may trim it and ClearRecords
// empties it, so copy what must outlast those calls.
const std::vector<SoundEngine::PostedEvent>& SoundEngine::PostedEvents() { return State().Events; }

std::vector<std::string> SoundEngine::PostedEventNames(SoundObjectId object) {
    std::vector<std::string> names;
    for (const PostedEvent& event : State().Events) {
        if (event.Object == object) {
            names.emplace_back(event.Name);
        }
    }
    return names;
}

const std::vector<SoundEngine::StateChange>& SoundEngine::StateChanges() { return State().StateChanges; }

const std::vector<SoundObjectId>& SoundEngine::StopAllCalls() { return State().StopAllCalls; }

std::int64_t SoundEngine::RTPCSetCount() { return State().RTPCSets; }

// IsPlaying gives false for earlier events afterwards. The id counter is not reset, and the kept
// names remain, so posting them again needs no new storage.
void SoundEngine::ClearRecords() {
    auto& state = State();
    state.Events.clear();
    state.StateChanges.clear();
    state.StopAllCalls.clear();
    state.RTPCSets = 0;
}

// Holding after initialisation does not undo it; the hold only delays an Initialize call still to
// come.
void SoundEngine::HoldInitialization(bool hold) {
    auto& state = State();
    state.HoldInitialization = hold;
    if (!hold && state.InitializationRequested) {
        state.Initialized = true;
    }
}

// Looked up when a load completes, so marking a bank also affects loads already pending, while a
// bank already loaded stays loaded.
void SoundEngine::SetBankFails(std::string_view bankName, bool fails) {
    auto& failing = State().FailingBanks;
    if (fails) {
        failing.insert(std::string(bankName));
    } else if (auto it = failing.find(bankName); it != failing.end()) {
        failing.erase(it);
    }
}

void SoundEngine::HoldBankLoads(bool hold) {
    State().HoldBankLoads = hold;
    // Loads queued during the hold posted no task of their own, so the release has to post one for
    // them.
    if (!hold && !State().Pending.empty()) {
        PostCompletion();
    }
}

// Pending callbacks are discarded without being called, and the name storage goes too, so a
// PostedEvent copied earlier must not have its Name read after this.
void SoundEngine::Reset() { State() = SoundState{}; }

}  // namespace engine
