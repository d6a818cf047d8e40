/*
 * Plays UI sounds and music through the sound engine and follows views so that their animation
 * markers can trigger sounds. Initialise creates the audio object, subscribes to the view cache
 * and fills the name lookups. From then on each created view is watched for component changes, and
 * its players with audio markers get one shared listener, which leads to OnMarkerEvent and the
 * mapped event. Subscriptions are recorded per view, so they can be undone when the view goes or
 * when the manager is destroyed.
 */
#include "ui/audio/WwiseSoundManager.h"

#include <algorithm>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "engine/fields/TypeRegistry.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

KILN_VALUE_FIELD_TABLE(WwiseSoundManager::AKSoundMapping, nullptr, KILN_FIELD(Name), KILN_FIELD(Event))
KILN_FIELD_TABLE(WwiseSoundManager, engine::DataAsset, KILN_SAVED_FIELD(_audioObjectTemplate), KILN_SAVED_FIELD(_banks),
                 KILN_SAVED_FIELD(_events))

namespace {

constexpr const char* kMusicEvent = "Play_Music";
constexpr const char* kApplicationStateGroup = "ApplicationState";

}  // namespace

// Views and players may outlive the manager: nothing of theirs may call back into it.
WwiseSoundManager::~WwiseSoundManager() {
    // Dropping the cache subscription first means no new view can be added to the records while
    // the loops below undo them.
    OnDisable();
    for (auto& [uniqueId, players] : mViewSubscriptions) {
        for (const engine::Ref<PlayablesController>& player : players) {
            if (PlayablesController* alive = player.Get(); alive != nullptr) {
                alive->RemoveListener(mOnMarkerEventDelegate);
            }
        }
    }
    for (ViewTokens& tokens : mViewTokens) {
        if (UIView* view = tokens.View.Get(); view != nullptr) {
            view->OnViewWillBeDestroyed.Unsubscribe(tokens.Destroyed);
            view->OnViewComponentsChanged.Unsubscribe(tokens.ComponentsChanged);
            view->OnViewDidAddChild.Unsubscribe(tokens.ChildAdded);
        }
    }
}

void WwiseSoundManager::Initialise(KilnApplication& application) {
    // If the screen manager does not implement IUIScreenManager, the cache is null: banks and
    // music still work, but no views are followed.
    auto* screens = dynamic_cast<IUIScreenManager*>(application.ScreenManager());
    Initialise(application.transform(), screens != nullptr ? screens->GetUIViewCache() : nullptr);
}

void WwiseSoundManager::Initialise(engine::Transform* audioParent, UIViewCache* viewCache) {
    if (engine::GameObject* audioTemplate = _audioObjectTemplate.Get(); audioTemplate != nullptr) {
        mAudioObject = engine::Object::Instantiate(audioTemplate, audioParent);
    }
    // Must be set before any view is followed, because this same delegate is handed to players and
    // later used to remove the listener from them.
    mOnMarkerEventDelegate = EventHandlerDelegate<AudioEventMarker>(this, &WwiseSoundManager::OnMarkerEvent);
    mUIViewCache = viewCache;
    // OnEnable returns early while mUIViewCache is null, so it is called here once the cache is
    // known. If it had already subscribed, the token check would stop a second subscription.
    OnEnable();

    // Two banks or mappings of one name: the first stays.
    for (const engine::SoundBankReference& bank : _banks) {
        if (bank.IsValid()) {
            mBankMap.emplace(bank.Name, bank);
        } else {
            Logger::LogError("Invalid bank: " + bank.Name);
        }
    }
    for (const AKSoundMapping& mapping : _events) {
        mEventMap.emplace(mapping.Name, mapping.Event);
    }
}

void WwiseSoundManager::OnEnable() {
    UIViewCache* cache = mUIViewCache.Get();
    // A token of 0 stands for not subscribed; OnDisable relies on the same convention.
    if (cache == nullptr || mViewCreatedToken != 0) {
        return;
    }
    mViewCreatedToken = cache->OnViewCreated.Subscribe([this](UIView& view) { OnViewCreated(view); });
}

void WwiseSoundManager::OnDisable() {
    UIViewCache* cache = mUIViewCache.Get();
    if (cache != nullptr && mViewCreatedToken != 0) {
        cache->OnViewCreated.Unsubscribe(mViewCreatedToken);
    }
    // Cleared even when the cache is already gone, otherwise a later OnEnable would take the old
    // token for a live subscription.
    mViewCreatedToken = 0;
}

void WwiseSoundManager::LoadBank(const std::string& bankName, std::function<void()> onFinished) {
    auto it = mBankMap.find(bankName);
    if (it == mBankMap.end()) {
        if (onFinished) {
            onFinished();
        }
        return;
    }
    // The callback owns onFinished and does not capture the manager, so it does not depend on the
    // manager still existing when the load ends.
    engine::SoundEngine::LoadBank(it->second.Name,
                                  [onFinished = std::move(onFinished)](const std::string&, engine::BankLoadResult) {
                                      if (onFinished) {
                                          onFinished();
                                      }
                                  });
}

void WwiseSoundManager::UnloadBank(const std::string& bankName) {
    // Unknown names are ignored without a log entry.
    if (auto it = mBankMap.find(bankName); it != mBankMap.end()) {
        engine::SoundEngine::UnloadBank(it->second.Name);
    }
}

void WwiseSoundManager::PlayMusic() {
    if (mMusicPlaying) {
        return;
    }
    engine::SoundEngine::PostEvent(kMusicEvent, mAudioObject.Get());
    // Nothing in this class clears the flag, so the music event is posted at most once per
    // manager.
    mMusicPlaying = true;
}

void WwiseSoundManager::PlayMenuMusic() {
    PlayMusic();
    // Menu and race music differ only by this state: PlayMenuMusic followed by PlayRaceMusic posts
    // one music event and sets two states.
    engine::SoundEngine::SetState(kApplicationStateGroup, "Menu");
}

void WwiseSoundManager::PlayRaceMusic() {
    PlayMusic();
    engine::SoundEngine::SetState(kApplicationStateGroup, "Race");
}

void WwiseSoundManager::OnMarkerEvent(const AudioEventMarker& marker) {
    // The clip name carried by the marker must match a mapping's Name exactly; otherwise only a
    // warning is logged.
    auto it = mEventMap.find(marker.AudioClipName);
    if (it == mEventMap.end()) {
        Logger::LogWarning("No sound mapping found for clip: " + marker.AudioClipName);
        return;
    }
    it->second.Post(mAudioObject.Get());
}

void WwiseSoundManager::OnViewCreated(UIView& view) {
    // Players are not searched for here; they are picked up when the view reports a component
    // change.
    ViewTokens tokens;
    tokens.Identity = &view;
    tokens.View = &view;
    tokens.Destroyed = view.OnViewWillBeDestroyed.Subscribe([this](UIView& v) { OnViewWillBeDestroyed(v); });
    tokens.ComponentsChanged = view.OnViewComponentsChanged.Subscribe([this](UIView& v) { OnViewComponentsChanged(v); });
    // A child goes through the same method as its parent, so views added deeper down are followed
    // too.
    tokens.ChildAdded = view.OnViewDidAddChild.Subscribe([this](UIView& child) { OnViewCreated(child); });
    mViewTokens.push_back(std::move(tokens));
}

void WwiseSoundManager::OnViewComponentsChanged(UIView& view) {
    for (const engine::Ref<IUIViewComponent>& component : view.UIViewComponents()) {
        auto* player = dynamic_cast<PlayablesController*>(component.Get());
        if (player == nullptr || !player->HasMarkerOfType<AudioEventMarker>()) {
            continue;
        }
        auto& players = mViewSubscriptions[view.UniqueId()];
        // The whole component list is scanned at every change, so players already known must be
        // skipped or they would get the listener again.
        if (std::find(players.begin(), players.end(), player) != players.end()) {
            continue;
        }
        player->AddListener(mOnMarkerEventDelegate);
        players.emplace_back(player);
    }
}

void WwiseSoundManager::OnViewWillBeDestroyed(UIView& view) {
    if (auto it = mViewSubscriptions.find(view.UniqueId()); it != mViewSubscriptions.end()) {
        // Players go first, while their list is still in the map; those already gone are skipped.
        for (const engine::Ref<PlayablesController>& player : it->second) {
            if (PlayablesController* alive = player.Get(); alive != nullptr) {
                alive->RemoveListener(mOnMarkerEventDelegate);
            }
        }
        mViewSubscriptions.erase(it);
    }
    // Runs inside the view's own destruction event, so the handler removes its own subscription
    // while that event is being raised.
    UnsubscribeView(view);
}

void WwiseSoundManager::UnsubscribeView(UIView& view) {
    // The loop does not stop at the first match, so several records of one view are all removed.
    for (auto it = mViewTokens.begin(); it != mViewTokens.end();) {
        if (it->Identity == &view) {
            view.OnViewWillBeDestroyed.Unsubscribe(it->Destroyed);
            view.OnViewComponentsChanged.Unsubscribe(it->ComponentsChanged);
            view.OnViewDidAddChild.Unsubscribe(it->ChildAdded);
            it = mViewTokens.erase(it);
        } else if (!it->View.IsAlive()) {
            // Records of other views that have gone are dropped in passing; there is no view left
            // to unsubscribe from.
            it = mViewTokens.erase(it);
        } else {
            ++it;
        }
    }
}

void WwiseSoundManager::RegisterTypes() { engine::TypeRegistry::Register<WwiseSoundManager>(); }

}  // namespace kiln
