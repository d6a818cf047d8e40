#include "ui/sequences/PlayablesController.h"

namespace kiln {

PlayablesController::PlayablesController(const PlayablesController& other)
    : UIViewComponent(other),
      IUIPreloadViewComponent(other),
      engine::INotificationReceiver(other),
      _playOnAwake(other._playOnAwake),
      _rebuildLayoutTarget(other._rebuildLayoutTarget),
      _playables(other._playables) {}

PlayablesController::~PlayablesController() = default;

void PlayablesController::Play(const std::string&) {}
bool PlayablesController::TryPlay(const std::string&) { return false; }
void PlayablesController::Set(const std::string&) {}
void PlayablesController::Pause() {}
void PlayablesController::Resume() {}
void PlayablesController::Stop() {}
void PlayablesController::SetTime(double, bool) {}
bool PlayablesController::HasAnimation(const std::string&) { return false; }
bool PlayablesController::HasPlayable(const std::string&) const { return false; }
void PlayablesController::Load() {}
void PlayablesController::OnNotify(engine::SequenceDirector&, const engine::INotification&, engine::Object*) {}
bool PlayablesController::IsFinished() { return true; }
bool PlayablesController::Playing() { return false; }
bool PlayablesController::IsLooping() const { return false; }
engine::SequenceDirector& PlayablesController::Director() { return *mDirector; }
void PlayablesController::OnEnable() {}
void PlayablesController::OnDisable() {}
void PlayablesController::OnDestroy() {}
void PlayablesController::Warn(std::string_view) const {}
void PlayablesController::ReportNotInitialised() const {}
PlayablesController::Listeners* PlayablesController::FindListeners(std::type_index) { return nullptr; }
const std::vector<const engine::Marker*>* PlayablesController::FindCachedMarkers(std::type_index) const {
    return nullptr;
}

}  // namespace kiln
