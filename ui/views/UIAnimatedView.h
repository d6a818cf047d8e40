#pragma once

namespace kiln {

class PlayablesController;

// A view whose transitions play segments on its animation-sequence player.
// UIAnimatedView and UIAnimatedTabView implement it (added with the player).
class IUIAnimatedView {
public:
    virtual ~IUIAnimatedView() = default;
    virtual kiln::PlayablesController* PlayablesController() const = 0;
};

}  // namespace kiln
