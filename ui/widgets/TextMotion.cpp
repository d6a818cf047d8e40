/*
 * Moves text sideways so that more of it can be read than fits its box, in two separate ways.
 * TextMarquee shifts a child text each frame, with an optional copy following to close the loop.
 * TextOverflow steps through states on its own object: hold the start, widen the box until the end
 * shows, hold, fade out, reset, fade in. Both record the layout in OnEnable and put it back in
 * OnDisable, so that the next enable does not record a half-moved one.
 */
#include "ui/widgets/TextMotion.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "core/scene/RectTransformUtils.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

// ---- TextMarquee ----

void TextMarquee::Awake() {
    engine::Text* text = _text.Get();
    const std::string path = framework::ComponentUtils::GetPath(transform());
    if (text == nullptr) {
        Logger::LogError("TextMarquee: no text component found; \nat " + path + ".");
        return;
    }
    // The copy below is made from the text's object. If that object also held this marquee, the
    // copy would bring a marquee of its own.
    if (text->gameObject() == gameObject()) {
        Logger::LogError("TextMarquee must be a parent of its target text; \nat " + path + ".");
        return;
    }
    mRectTransform = dynamic_cast<engine::RectTransform*>(text->transform());
    if (_wrapText) {
        engine::GameObject* copy = engine::Object::Instantiate(text->gameObject(), transform());
        copy->transform()->SetLocalScale({1.0f, 1.0f, 1.0f});
        mTextClone = copy->GetComponent<engine::Text>();
        mCloneRectTransform = dynamic_cast<engine::RectTransform*>(copy->transform());
    }
    // Stays false after the early returns above, which keeps the other methods idle.
    mValid = mRectTransform.IsAlive();
}

void TextMarquee::OnEnable() {
    engine::RectTransform* rect = mRectTransform.Get();
    if (!mValid || rect == nullptr) {
        return;
    }
    mWidth = rect->rect().width;
    mStartPosition = rect->localPosition();
    if (engine::RectTransform* clone = mCloneRectTransform.Get(); clone != nullptr) {
        clone->SetLocalPosition(mStartPosition);
        clone->SetSizeDelta(rect->sizeDelta());
    }
    mScrollOffset = 0.0f;
}

void TextMarquee::OnDisable() {
    if (engine::RectTransform* rect = mRectTransform.Get(); mValid && rect != nullptr) {
        rect->SetLocalPosition(mStartPosition);
    }
}

void TextMarquee::Place(engine::RectTransform* rect, float x) {
    if (rect != nullptr) {
        rect->SetLocalPosition({x, mStartPosition.y, mStartPosition.z});
    }
}

void TextMarquee::Update() {
    engine::Text* text = _text.Get();
    engine::RectTransform* rect = mRectTransform.Get();
    if (!mValid || text == nullptr || rect == nullptr) {
        return;
    }
    engine::Text* clone = mTextClone.Get();
    if (text->contentChanged() && clone != nullptr) {
        clone->SetText(text->text());
        text->ClearContentChanged();
    }
    const float preferred = text->preferredWidth();
    if (_overflowOnly && preferred < mWidth) {
        if (mScrollOffset > 0.0f) {
            Place(rect, mStartPosition.x);
            Place(mCloneRectTransform.Get(), mStartPosition.x);
        }
        return;
    }
    Place(rect, mStartPosition.x - mScrollOffset);
    // The copy trails by the text's width plus the padding. With a width of 300 and a padding of
    // 20, it stands at the start position when the offset is 320.
    Place(mCloneRectTransform.Get(), mStartPosition.x - mScrollOffset + preferred + _wrapPadding);
    mScrollOffset += _scrollSpeed * engine::Time::deltaTime();
    if (_wrapText) {
        if (mScrollOffset > preferred + _wrapPadding) {
            // The copy has now reached the place where the text started, so going back to 0 swaps
            // one for the other with hardly a visible jump.
            mScrollOffset = 0.0f;
        }
    } else if (mScrollOffset > preferred) {
        // Without a copy, the text has moved by its whole width. A box of 200 sets the offset to
        // -200, so the text comes back in from 200 to the right of its start.
        mScrollOffset = -mWidth;
    }
}

// ---- TextOverflow ----

void TextOverflow::Awake() {
    mText = gameObject()->GetComponent<engine::Text>();
    mRectTransform = dynamic_cast<engine::RectTransform*>(transform());
    if (!mText) {
        Logger::LogError("TextOverflow: no text component found; \nat " + framework::ComponentUtils::GetPath(transform()) +
                         ".");
    }
}

void TextOverflow::OnEnable() {
    engine::Text* text = mText.Get();
    engine::RectTransform* rect = mRectTransform.Get();
    if (text == nullptr || rect == nullptr) {
        return;
    }
    mInitialPivot = rect->pivot();
    mInitialSize = rect->sizeDelta();
    mInitialAlignment = text->alignment();
    mInitialAlpha = text->alpha();
    mOverflowState = OverflowState::None;
    mDuration = 0.0f;
    // One fade duration covers both halves, out and in.
    mFadeStepDuration = _fadeDuration * 0.5f;
}

void TextOverflow::OnDisable() {
    engine::Text* text = mText.Get();
    engine::RectTransform* rect = mRectTransform.Get();
    if (text == nullptr || rect == nullptr) {
        return;
    }
    RectTransformUtils::SetPivot(*rect, mInitialPivot);
    rect->SetSizeDelta(mInitialSize);
    text->SetAlignment(mInitialAlignment);
    text->SetAlpha(mInitialAlpha);
}

void TextOverflow::RestoreSize() {
    if (engine::RectTransform* rect = mRectTransform.Get(); rect != nullptr) {
        rect->SetSizeDelta(mInitialSize);
    }
}

void TextOverflow::Update() {
    engine::Text* text = mText.Get();
    engine::RectTransform* rect = mRectTransform.Get();
    if (text == nullptr || rect == nullptr) {
        return;
    }
    const float dt = engine::Time::deltaTime();
    // Equality counts as overflowing, so Resizing goes on until the box is wider than the text.
    const bool overflowing = rect->rect().width <= text->preferredWidth();
    auto fade = [this](float from, float to) {
        // A zero fade time counts as finished, which avoids a division by zero. With a step of 0.5
        // s, 0.125 s into the fade out gives t = 0.25 and leaves three quarters of the initial
        // alpha.
        const float t = mFadeStepDuration > 0.0f ? std::min(1.0f, mDuration / mFadeStepDuration) : 1.0f;
        return from + (to - from) * t;
    };
    switch (mOverflowState) {
        case OverflowState::None:
            if (overflowing) {
                text->SetAlignment(engine::TextAlignment::Left);
                // With the pivot on the right edge, widening the box pushes its left edge
                // outwards. The left-aligned text moves with that edge, and this is what makes it
                // scroll.
                RectTransformUtils::SetPivot(*rect, {1.0f, rect->pivot().y});
                mOverflowState = OverflowState::LeftAligned;
            } else {
                text->SetAlignment(mInitialAlignment);
            }
            break;
        case OverflowState::LeftAligned:
            // The hold timer stands still while the text fits, and the state remains, since only
            // OnEnable sets None.
            if (overflowing) {
                mDuration += dt;
                if (mDuration >= _holdDuration) {
                    mOverflowState = OverflowState::Resizing;
                }
            }
            break;
        case OverflowState::Resizing:
            if (overflowing) {
                const engine::Vector2 size = rect->sizeDelta();
                rect->SetSizeDelta({size.x + _resizeSpeed * dt, size.y});
            } else {
                mOverflowState = OverflowState::RightAligned;
                mDuration = 0.0f;
            }
            break;
        case OverflowState::RightAligned:
            mDuration += dt;
            if (mDuration >= _holdDuration) {
                mOverflowState = OverflowState::FadeOut;
                mDuration = 0.0f;
            }
            break;
        case OverflowState::FadeOut:
            mDuration += dt;
            text->SetAlpha(fade(mInitialAlpha, 0.0f));
            if (mDuration >= mFadeStepDuration) {
                mOverflowState = OverflowState::FadeIn;
                mDuration = 0.0f;
                // The alpha has just reached zero, so the box returns to its first width unseen
                // and the text fades in from its beginning.
                RestoreSize();
            }
            break;
        case OverflowState::FadeIn:
            mDuration += dt;
            text->SetAlpha(fade(0.0f, mInitialAlpha));
            if (mDuration >= mFadeStepDuration) {
                // Goes back to the first hold and not to None, because the alignment and pivot are
                // still set for scrolling.
                mOverflowState = OverflowState::LeftAligned;
                mDuration = 0.0f;
                RestoreSize();
            }
            break;
    }
}

}  // namespace kiln
