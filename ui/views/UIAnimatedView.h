/*
 * Lets a view hand out the animation-sequence player on its own object through one interface, so
 * that a caller need not know whether it holds a plain or a tab view. Both classes look the player
 * up in Awake, so the getter gives null before that and on an object without a player.
 */
#pragma once

#include "ui/sequences/PlayablesController.h"
#include "ui/views/UITabView.h"
#include "ui/views/UIView.h"

namespace kiln {

// A view whose transitions play segments on its animation-sequence player.
class IUIAnimatedView {
public:
    virtual ~IUIAnimatedView() = default;
    virtual kiln::PlayablesController* PlayablesController() const = 0;
};

// Views that cache the player on their own object when created.
class UIAnimatedView : public UIView, public IUIAnimatedView {
    KILN_REFLECT(UIAnimatedView)

public:
    UIAnimatedView() = default;
    // The player stays out of the copy, since it sits on the source's object; a clone finds its
    // own in Awake.
    UIAnimatedView(const UIAnimatedView& other) : UIView(other) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UIAnimatedView>(*this); }
    kiln::PlayablesController* PlayablesController() const override { return mPlayablesController.Get(); }

protected:
    void Awake() override;

private:
    engine::Ref<kiln::PlayablesController> mPlayablesController;
};

class UIAnimatedTabView : public UITabView, public IUIAnimatedView {
    KILN_REFLECT(UIAnimatedTabView)

public:
    UIAnimatedTabView() = default;
    UIAnimatedTabView(const UIAnimatedTabView& other) : UITabView(other) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UIAnimatedTabView>(*this); }
    kiln::PlayablesController* PlayablesController() const override { return mPlayablesController.Get(); }

protected:
    void Awake() override;

private:
    engine::Ref<kiln::PlayablesController> mPlayablesController;
};

}  // namespace kiln
