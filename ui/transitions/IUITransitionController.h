#pragma once

namespace kiln {

// How the screen manager drives both kinds of transition (screen and overlay):
// StartTransition until it succeeds, Update once a frame until it returns
// true, then Reset before the clone goes back to the pool.
class IUITransitionController {
public:
    virtual ~IUITransitionController() = default;

    // The instance id of the template this clone was made from.
    virtual int ParentInstanceId() const = 0;
    virtual bool IsComplete() const = 0;
    // A blocking transition that has not finished keeps older ones waiting.
    virtual bool IsBlocking() const = 0;
    // False: not started (yet).
    virtual bool StartTransition() = 0;
    virtual void Reset() = 0;
    // True once the transition is complete.
    virtual bool Update() = 0;
};

}  // namespace kiln
