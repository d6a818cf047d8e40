#pragma once

namespace kiln {

// The application's life as services hear it.
enum class ApplicationEvent : int {
    Pause = 0,
    Resume = 1,
    FocusLost = 2,
    FocusGained = 3,
    Quit = 4,
};

// Services that react to pause, resume, focus and quit subscribe at the
// application object (KilnApplication::Subscribe) and hear each event before
// the screen manager does.
class IApplicationEventSubscriber {
public:
    virtual ~IApplicationEventSubscriber() = default;
    virtual void OnApplicationEvent(ApplicationEvent applicationEvent) = 0;
};

}  // namespace kiln
