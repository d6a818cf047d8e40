/*
 * Two frame-driven components that show a long text by moving it. Public fields are the settings,
 * which a field table can fill by name, while the private members carry progress from one Update
 * to the next. Clone uses the copy constructor, so a copy takes over the progress and the
 * references of its source as well as its settings.
 */
#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

// Scrolls a child text sideways; with wrapping a clone follows it so the loop closes.
class TextMarquee : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(TextMarquee)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TextMarquee>(*this); }

    engine::Ref<engine::Text> _text;
    bool _overflowOnly = true;
    bool _wrapText = true;
    float _scrollSpeed = 50.0f;
    float _wrapPadding = 20.0f;

    // The reference starts out empty, so the pointer can be null and callers have to test it.
    engine::Text* TextClone() const { return mTextClone.Get(); }
    float ScrollOffset() const { return mScrollOffset; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Place(engine::RectTransform* rect, float x);

    engine::Ref<engine::Text> mTextClone;
    engine::Ref<engine::RectTransform> mRectTransform;
    engine::Ref<engine::RectTransform> mCloneRectTransform;
    engine::Vector3 mStartPosition;
    float mScrollOffset = 0.0f;
    float mWidth = 0.0f;
    bool mValid = false;
};

// Shows the start of a text too long for its box, slides to its end, holds,
// fades out and in, and starts again.
class TextOverflow : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(TextOverflow)

public:
    // None is the starting value, so State() reports it until a later step moves the cycle on.
    enum class OverflowState { None = 0, LeftAligned = 1, Resizing = 2, RightAligned = 3, FadeOut = 4, FadeIn = 5 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TextOverflow>(*this); }

    float _resizeSpeed = 50.0f;
    float _holdDuration = 2.0f;
    float _fadeDuration = 1.0f;

    OverflowState State() const { return mOverflowState; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void RestoreSize();

    engine::Ref<engine::Text> mText;
    engine::Ref<engine::RectTransform> mRectTransform;
    engine::TextAlignment mInitialAlignment = engine::TextAlignment::Left;
    engine::Vector2 mInitialPivot;
    engine::Vector2 mInitialSize;
    OverflowState mOverflowState = OverflowState::None;
    float mInitialAlpha = 1.0f;
    // Starts at half of the default _fadeDuration, 0.5 of 1.0.
    float mFadeStepDuration = 0.5f;
    float mDuration = 0.0f;
};

}  // namespace kiln
