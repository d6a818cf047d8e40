#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/audio/SoundReferences.h"
#include "engine/scene/GameObject.h"
#include "engine/util/MulticastEvent.h"
#include "ui/EventHandlerDelegate.h"
#include "ui/sequences/PlayablesMarkers.h"

namespace kiln {

class KilnApplication;
class PlayablesController;
class UIView;
class UIViewCache;

// The game's link to the sound engine outside the cars' own sounds: the audio
// object UI sounds and music play on, banks by name, the music (started once,
// switched between menu and race by a state), and the sound markers of the
// views' animations. Registered with the application object, found by type.
class WwiseSoundManager : public engine::DataAsset {
    KILN_REFLECT(WwiseSoundManager)

public:
    // One sound name of the animations' markers and the event it plays.
    struct AKSoundMapping {
        std::string Name;
        engine::SoundEventReference Event;
    };

    WwiseSoundManager() = default;
    ~WwiseSoundManager() override;

    // Once, from the first loading screen.
    void Initialise(KilnApplication& application);
    // The same with the parent of the audio object and the view cache given.
    void Initialise(engine::Transform* audioParent, UIViewCache* viewCache);

    // An unknown (or invalid) bank calls onFinished at once; a known one when
    // the sound engine reports the load finished, whatever its result.
    void LoadBank(const std::string& bankName, std::function<void()> onFinished = {});
    void UnloadBank(const std::string& bankName);

    void PlayMusic();
    void PlayMenuMusic();
    void PlayRaceMusic();

    void OnMarkerEvent(const AudioEventMarker& marker);

    engine::GameObject* AudioObject() const { return mAudioObject.Get(); }
    bool MusicPlaying() const { return mMusicPlaying; }
    // Animation players listened on, per view unique id.
    const std::map<std::string, std::vector<engine::Ref<PlayablesController>>>& ViewSubscriptions() const {
        return mViewSubscriptions;
    }

    engine::Ref<engine::GameObject> _audioObjectTemplate;
    std::vector<engine::SoundBankReference> _banks;
    std::vector<AKSoundMapping> _events;

    static void RegisterTypes();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct ViewTokens {
        const UIView* Identity = nullptr;  // compared only: the view may read as gone while it is destroyed
        engine::Ref<UIView> View;
        engine::MulticastEvent<UIView&>::Token Destroyed = 0;
        engine::MulticastEvent<UIView&>::Token ComponentsChanged = 0;
        engine::MulticastEvent<UIView&>::Token ChildAdded = 0;
    };

    void OnViewCreated(UIView& view);
    void OnViewComponentsChanged(UIView& view);
    void OnViewWillBeDestroyed(UIView& view);
    void UnsubscribeView(UIView& view);

    std::map<std::string, engine::SoundBankReference> mBankMap;
    std::map<std::string, engine::SoundEventReference> mEventMap;
    std::map<std::string, std::vector<engine::Ref<PlayablesController>>> mViewSubscriptions;
    EventHandlerDelegate<AudioEventMarker> mOnMarkerEventDelegate;
    engine::Ref<UIViewCache> mUIViewCache;
    engine::MulticastEvent<UIView&>::Token mViewCreatedToken = 0;
    std::vector<ViewTokens> mViewTokens;
    engine::Ref<engine::GameObject> mAudioObject;
    bool mMusicPlaying = false;
};

KILN_DECLARE_VALUE_RECORD(WwiseSoundManager::AKSoundMapping)

}  // namespace kiln
