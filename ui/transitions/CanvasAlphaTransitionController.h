/*
 * Declares the screen and overlay transitions that fade by canvas group alpha. The base classes
 * decide when a phase begins and is updated; the overrides here map both leaving and losing focus
 * to a fade out, and both arriving and regaining focus to a fade in, so a focus change looks the
 * same as a full transition.
 */
#pragma once

#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "ui/transitions/UIOverlayTransitionController.h"
#include "ui/transitions/UITransitionController.h"

namespace kiln {

enum class FadeDirection { In = 0, Out = 1 };

// Fades the canvas groups of the leaving views to 0 and of the arriving view
// from 0 to _targetAlpha, linearly over unscaled time (so fades run at their
// set speed whatever the time scale).
class CanvasAlphaTransitionController : public UITransitionController {
    KILN_REFLECT(CanvasAlphaTransitionController)

public:
    // One running fade. Its length is copied in when it begins, so a later change to the settings
    // does not alter it.
    struct CanvasFadeGroup {
        // Once this is null, UpdateFades drops the entry.
        engine::Ref<engine::CanvasGroup> CanvasGroup;
        FadeDirection Direction = FadeDirection::In;
        float Alpha = 1.0f;         // when the fade began
        float FadeDuration = 0.0f;  // seconds elapsed
        // In seconds; zero ends the fade on its first update.
        float FadeLength = 1.0f;
    };

    CanvasAlphaTransitionController() = default;

    // False lets the arriving fade start while the leaving one is still running.
    bool _waitForOutTransition = true;
    float _fadeInLength = 1.0f;
    float _fadeOutLength = 1.0f;
    // Read on each update of a fade in; a fade out ends at 0 regardless.
    float _targetAlpha = 1.0f;

    const std::vector<CanvasFadeGroup>& CanvasGroups() const { return mCanvasGroups; }

protected:
    bool WaitForOutTransition() const override { return _waitForOutTransition; }
    void OnReset() override { mCanvasGroups.clear(); }
    void OnBeginDefocus() override { FadeOut(); }
    void OnBeginTransitionOut() override { FadeOut(); }
    void OnBeginRegainFocus() override { FadeIn(); }
    void OnBeginTransitionIn() override { FadeIn(); }
    bool OnUpdateTransitionOut() override { return UpdateFades(); }
    bool OnUpdateLosingFocus() override { return UpdateFades(); }
    bool OnUpdateRegainingFocus() override { return UpdateFades(); }
    bool OnUpdateTransitionIn() override { return UpdateFades(); }

private:
    void FadeOut();
    void FadeIn();
    // True when no group is left.
    bool UpdateFades();

    std::vector<CanvasFadeGroup> mCanvasGroups;
};

// Holds one fade at a time, since a transition either shows or hides its single overlay.
class CanvasAlphaOverlayTransitionController : public UIOverlayTransitionController {
    KILN_REFLECT(CanvasAlphaOverlayTransitionController)

public:
    CanvasAlphaOverlayTransitionController() = default;

    float _fadeInLength = 1.0f;
    float _fadeOutLength = 1.0f;
    float _targetAlpha = 1.0f;

protected:
    void OnReset() override;
    void OnBeginTransitionIn() override { Begin(FadeDirection::In, _fadeInLength); }
    void OnBeginTransitionOut() override { Begin(FadeDirection::Out, _fadeOutLength); }
    bool OnUpdateTransitionOut() override { return UpdateFade(); }
    bool OnUpdateTransitionIn() override { return UpdateFade(); }

private:
    void Begin(FadeDirection direction, float length);
    bool UpdateFade();

    // Null if the overlay has no canvas group; the fade then just counts time.
    engine::Ref<engine::CanvasGroup> mCanvasGroup;
    FadeDirection mDirection = FadeDirection::In;
    // Used by a fade out; a fade in starts from 0.
    float mAlpha = 1.0f;
    float mFadeDuration = 0.0f;
    float mFadeLength = 1.0f;
};

}  // namespace kiln
