/*
 * Fades views by changing the alpha of their canvas groups. Beginning a phase records the group, a
 * start alpha, zero elapsed time and a length; updates add the frame's unscaled time and write the
 * interpolated alpha until the length is reached. The screen transition keeps one list for leaving
 * and arriving groups, while the overlay one holds a single fade in plain members.
 */
#include "ui/transitions/CanvasAlphaTransitionController.h"

#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Canvas.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"

namespace kiln {

KILN_FIELD_TABLE(CanvasAlphaTransitionController, UITransitionController, KILN_SAVED_FIELD(_waitForOutTransition),
                 KILN_SAVED_FIELD(_fadeInLength), KILN_SAVED_FIELD(_fadeOutLength), KILN_SAVED_FIELD(_targetAlpha))
KILN_FIELD_TABLE(CanvasAlphaOverlayTransitionController, UIOverlayTransitionController,
                 KILN_SAVED_FIELD(_fadeInLength), KILN_SAVED_FIELD(_fadeOutLength), KILN_SAVED_FIELD(_targetAlpha))

namespace {

engine::CanvasGroup* CanvasGroupOf(const UIView* view) { return view != nullptr ? view->CanvasGroup() : nullptr; }

// Elapsed time is capped at the length, so the last step lands exactly on the
// end value; a zero length ends at once.
float FadeFraction(float elapsed, float length) { return length > 0.0f ? elapsed / length : 1.0f; }

}  // namespace

// The current alpha is the start value, so a group already at 0.6 fades from 0.6 without a jump.
// Controllers without a view or a canvas group add no entry and are not waited for.
void CanvasAlphaTransitionController::FadeOut() {
    const int count = GetOutControllerCount();
    for (int index = 0; index < count; ++index) {
        UIViewController* controller = GetOutControllerAtIndex(index);
        engine::CanvasGroup* group = controller != nullptr ? CanvasGroupOf(controller->View()) : nullptr;
        if (group != nullptr) {
            mCanvasGroups.push_back({engine::Ref<engine::CanvasGroup>(group), FadeDirection::Out, group->alpha, 0.0f,
                                     _fadeOutLength});
        }
    }
}

// The alpha recorded here does not shape the fade: UpdateFades starts an In fade from 0.
void CanvasAlphaTransitionController::FadeIn() {
    UIViewController* controller = InController();
    engine::CanvasGroup* group = controller != nullptr ? CanvasGroupOf(controller->View()) : nullptr;
    if (group != nullptr) {
        mCanvasGroups.push_back(
            {engine::Ref<engine::CanvasGroup>(group), FadeDirection::In, group->alpha, 0.0f, _fadeInLength});
    }
}

// Both directions share mCanvasGroups, so when the leaving side is not waited for, the arriving
// phase also lasts until the leftover fades out are done. With no entries the result is true at
// once.
bool CanvasAlphaTransitionController::UpdateFades() {
    const float step = engine::Time::unscaledDeltaTime();
    for (std::size_t index = mCanvasGroups.size(); index-- > 0;) {
        CanvasFadeGroup& fade = mCanvasGroups[index];
        // With a length of 1 and steps of 0.4 the elapsed time goes 0.4, 0.8, 1.0, and a fade out
        // from 0.5 shows 0.3, 0.1, 0.
        fade.FadeDuration = engine::Mathf::Min(fade.FadeDuration + step, fade.FadeLength);
        const float t = FadeFraction(fade.FadeDuration, fade.FadeLength);
        if (engine::CanvasGroup* group = fade.CanvasGroup.Get(); group != nullptr) {
            group->alpha = fade.Direction == FadeDirection::Out ? engine::Mathf::Lerp(fade.Alpha, 0.0f, t)
                                                                : engine::Mathf::Lerp(0.0f, _targetAlpha, t);
        }
        // An entry whose group is gone is dropped early so that it cannot hold up the phase. The
        // erase comes last because it invalidates `fade`.
        if (fade.FadeDuration >= fade.FadeLength || !fade.CanvasGroup) {
            mCanvasGroups.erase(mCanvasGroups.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    return mCanvasGroups.empty();
}

void CanvasAlphaOverlayTransitionController::OnReset() {
    mCanvasGroup = engine::Ref<engine::CanvasGroup>();
    mDirection = FadeDirection::In;
    mAlpha = 1.0f;
    mFadeDuration = 0.0f;
    mFadeLength = 1.0f;
}

// Overwrites the whole fade state, so nothing of an earlier fade carries over. The overlay must be
// set by then, since it is dereferenced here.
void CanvasAlphaOverlayTransitionController::Begin(FadeDirection direction, float length) {
    engine::CanvasGroup* group = CanvasGroupOf(OverlayController()->View());
    mCanvasGroup = engine::Ref<engine::CanvasGroup>(group);
    mAlpha = group != nullptr ? group->alpha : 1.0f;
    mFadeDuration = 0.0f;
    mFadeLength = length;
    mDirection = direction;
}

// The end depends on time alone: an overlay without a canvas group still takes mFadeLength
// seconds, unlike the screen version, which ends at once.
bool CanvasAlphaOverlayTransitionController::UpdateFade() {
    mFadeDuration = engine::Mathf::Min(mFadeDuration + engine::Time::unscaledDeltaTime(), mFadeLength);
    const float t = FadeFraction(mFadeDuration, mFadeLength);
    if (engine::CanvasGroup* group = mCanvasGroup.Get(); group != nullptr) {
        group->alpha = mDirection == FadeDirection::Out ? engine::Mathf::Lerp(mAlpha, 0.0f, t)
                                                        : engine::Mathf::Lerp(0.0f, _targetAlpha, t);
    }
    return mFadeDuration >= mFadeLength;
}

}  // namespace kiln
