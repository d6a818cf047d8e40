/*
 * Shows textures that may arrive late, cycles through a list of them, and drives a spinner and
 * particle systems from the frame callbacks. The loading widget stores an incoming texture, waits
 * briefly if the aspect must be kept, then assigns it, shows it and fits its size. The cycler sits
 * on top of that widget and goes from hold to transition to processing and back: a timer starts
 * the out animation, its marker swaps the image, and the animation resumes once the widget has
 * finished loading. Calling the cycler's Setup before the first Add empties the list and puts the
 * widget in its loading state.
 */
#include "ui/widgets/ImageWidgets.h"

#include <cmath>

#include "engine/loop/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

// ---- ImageUtils ----

void ImageUtils::SizeToParent(engine::RawImage& image, float padding) {
    engine::RectTransform* box = nullptr;
    for (engine::Transform* node = image.transform(); node != nullptr && box == nullptr; node = node->parent()) {
        box = dynamic_cast<engine::RectTransform*>(node);
    }
    const std::shared_ptr<const engine::Texture>& texture = image.texture();
    auto* own = dynamic_cast<engine::RectTransform*>(image.transform());
    // A texture without size has no aspect to keep.
    if (box == nullptr || own == nullptr || texture == nullptr || texture->width <= 0 || texture->height <= 0) {
        return;
    }
    float w = box->rect().width;
    float h = box->rect().height;
    // Rounding absorbs small float errors in the angle; 90 and 270 both leave 90 here, so width
    // and height trade places.
    const int degrees = static_cast<int>(std::nearbyint(own->localEulerAngles().z));
    if (degrees % 180 == 90) {
        std::swap(w, h);
    }
    // The height is filled first and the width follows; if that is too wide, the width is filled
    // instead. A 400x100 texture in a 200x100 box with padding 0.1 starts at 360x90, exceeds 180
    // and ends at 180x45.
    const float f = 1.0f - padding;
    const float aspect = static_cast<float>(texture->width) / static_cast<float>(texture->height);
    float height = f * h;
    float width = aspect * height;
    if (width > f * w) {
        width = f * w;
        height = width / aspect;
    }
    own->SetSizeDelta({width, height});
}

// ---- ImageLoadingWidget ----

void ImageLoadingWidget::Play(const char* name) {
    if (PlayablesController* controller = _playablesController.Get(); controller != nullptr) {
        controller->Play(name);
    }
}

bool ImageLoadingWidget::HasThumbnail() const {
    const engine::RawImage* thumbnail = _thumbnail.Get();
    return thumbnail != nullptr && thumbnail->texture() != nullptr;
}

void ImageLoadingWidget::Setup(std::shared_ptr<const engine::Texture> texture) {
    // Setting the texture already held is a no-op, so the image does not flicker; null still goes
    // through and restarts the loading state.
    if (mLoadedTexture != nullptr && mLoadedTexture == texture) {
        return;
    }
    engine::RawImage* thumbnail = _thumbnail.Get();
    if (_preserveAspect && thumbnail != nullptr) {
        // The first call remembers the original size and later calls restore it. SizeToParent
        // measures the image's own rectangle first, so without the restore a new texture would be
        // fitted into the box left by the previous one.
        if (!mThumbnailRectTransform) {
            mThumbnailRectTransform = dynamic_cast<engine::RectTransform*>(thumbnail->transform());
            if (mThumbnailRectTransform) {
                mOriginalSizeDelta = mThumbnailRectTransform->sizeDelta();
            }
        } else {
            mThumbnailRectTransform->SetSizeDelta(mOriginalSizeDelta);
        }
    }
    if (thumbnail != nullptr) {
        thumbnail->SetEnabled(false);
        thumbnail->SetTexture(nullptr);
    }
    mLoadedTexture = std::move(texture);
    if (_preserveAspect && mLoadedTexture != nullptr) {
        // LateUpdate counts 1 to 0, then 0 to -1, so the image appears on the second LateUpdate
        // from here. IsLoading stays true meanwhile.
        mResizeTextureInFrameCount = 1;
    } else if (mLoadedTexture == nullptr) {
        mIsLoading = true;
        Play(LoadingAnimationState);
    } else {
        CompleteLoad();
    }
}

void ImageLoadingWidget::SetLoadingFinished(std::shared_ptr<const engine::Texture> texture) {
    mLoadedTexture = std::move(texture);
    if (_preserveAspect && mLoadedTexture != nullptr) {
        mResizeTextureInFrameCount = 1;
    } else {
        CompleteLoad();
    }
}

void ImageLoadingWidget::CompleteLoad() {
    engine::RawImage* thumbnail = _thumbnail.Get();
    if (thumbnail != nullptr) {
        thumbnail->SetTexture(mLoadedTexture);
    }
    // The flag picks the clip, so it is cleared only after this call: a widget that was loading
    // plays the transition, one that was not goes straight to idle.
    Play(mIsLoading ? LoadingAnimationTransition : IdleAnimationState);
    if (thumbnail != nullptr) {
        thumbnail->SetEnabled(true);
    }
    mIsLoading = false;
}

void ImageLoadingWidget::LateUpdate() {
    if (mResizeTextureInFrameCount < 0) {
        return;
    }
    --mResizeTextureInFrameCount;
    if (mResizeTextureInFrameCount < 0) {
        // CompleteLoad must come first, because SizeToParent reads the texture from the image
        // itself.
        CompleteLoad();
        if (engine::RawImage* thumbnail = _thumbnail.Get(); thumbnail != nullptr) {
            ImageUtils::SizeToParent(*thumbnail, static_cast<float>(_padding));
        }
    }
}

// ---- ImageLoadingWidgetCycler ----

void ImageLoadingWidgetCycler::OnEnable() {
    // The flag keeps a repeated enable from registering the handler twice; OnDisable removes it
    // with the same object and method pair.
    if (PlayablesController* controller = _playablesController.Get(); controller != nullptr && !mListening) {
        controller->AddListener<TimelineEventMarker>({this, &ImageLoadingWidgetCycler::OnTimelineEvent});
        mListening = true;
    }
}

void ImageLoadingWidgetCycler::OnDisable() {
    if (PlayablesController* controller = _playablesController.Get(); controller != nullptr && mListening) {
        controller->RemoveListener<TimelineEventMarker>({this, &ImageLoadingWidgetCycler::OnTimelineEvent});
    }
    mListening = false;
}

void ImageLoadingWidgetCycler::Setup() {
    mTextures.clear();
    if (ImageLoadingWidget* widget = _imageLoadingWidget.Get(); widget != nullptr) {
        widget->Setup(nullptr);
    }
    if (PlayablesController* controller = _playablesController.Get(); controller != nullptr) {
        controller->Play(IdleAnimationState);
    }
    mState = State::Idle;
    mCurrentHeldTime = 0.0f;
    mCurrentImageIndex = 0;
}

void ImageLoadingWidgetCycler::Add(std::shared_ptr<const engine::Texture> texture) {
    if (texture == nullptr) {
        return;
    }
    mTextures.push_back(std::move(texture));
    if (mState != State::Idle) {
        return;
    }
    // The first texture just ends the loading state. The second starts the hold timer, and later
    // ones join the list without disturbing the running cycle.
    if (mTextures.size() == 1) {
        if (ImageLoadingWidget* widget = _imageLoadingWidget.Get(); widget != nullptr) {
            widget->SetLoadingFinished(mTextures.front());
        }
    } else {
        mState = State::Hold;
    }
}

void ImageLoadingWidgetCycler::Update() {
    if (mState != State::Hold) {
        return;
    }
    mCurrentHeldTime += engine::Time::deltaTime();
    if (mCurrentHeldTime > _holdDuration) {
        mState = State::Transition;
        mCurrentHeldTime = 0.0f;
        if (PlayablesController* controller = _playablesController.Get(); controller != nullptr) {
            controller->Play(OutAnimationTransition);
        }
    }
}

void ImageLoadingWidgetCycler::OnTimelineEvent(const TimelineEventMarker& marker) {
    // Markers that arrive outside the transition are ignored, so one out animation advances the
    // image at most once.
    if (marker.Name != AnimationEventName || mState != State::Transition || mTextures.empty()) {
        return;
    }
    mState = State::Processing;
    // With three textures the index runs 0, 1, 2 and wraps to 0.
    mCurrentImageIndex = (mCurrentImageIndex + 1) % static_cast<int>(mTextures.size());
    if (ImageLoadingWidget* widget = _imageLoadingWidget.Get(); widget != nullptr) {
        widget->Setup(mTextures[static_cast<std::size_t>(mCurrentImageIndex)]);
    }
}

void ImageLoadingWidgetCycler::LateUpdate() {
    if (mState != State::Processing) {
        return;
    }
    ImageLoadingWidget* widget = _imageLoadingWidget.Get();
    // Without a widget there is nothing to wait for, and the cycle moves on. The hold time was
    // zeroed when the transition began, so the new image gets a full hold.
    if (widget == nullptr || !widget->IsLoading()) {
        if (PlayablesController* controller = _playablesController.Get(); controller != nullptr) {
            controller->Resume();
        }
        mState = State::Hold;
    }
}

// ---- Spinner ----

void Spinner::Awake() { RectTransfrorm = dynamic_cast<engine::RectTransform*>(transform()); }

void Spinner::OnEnable() {
    if (engine::RectTransform* rect = RectTransfrorm.Get(); rect != nullptr) {
        rect->SetLocalRotation(engine::Quaternion::Euler(0.0f, 0.0f, 0.0f));
    }
}

void Spinner::Update() {
    if (engine::RectTransform* rect = RectTransfrorm.Get(); rect != nullptr) {
        const float step = RotationSpeed * engine::Time::unscaledDeltaTime();
        // The step is multiplied onto the current rotation: at 200 degrees a second, a 0.02 s
        // frame adds 4 degrees.
        rect->SetLocalRotation(rect->localRotation() * engine::Quaternion::Euler(0.0f, 0.0f, step));
    }
}

// ---- ParticleUpdate ----

void ParticleUpdate::UpdateParticles(float dt) {
    for (const engine::Ref<engine::ParticleSystem>& system : ParticleSystems) {
        if (engine::ParticleSystem* particles = system.Get(); particles != nullptr) {
            particles->Simulate(dt, true);
        }
    }
}

// The three callbacks test the same mode, so one of them advances the systems and the same time is
// not applied twice.
void ParticleUpdate::Update() {
    if (UpdateMode == UpdateModes::NormalUpdate) UpdateParticles(engine::Time::deltaTime());
}

void ParticleUpdate::LateUpdate() {
    if (UpdateMode == UpdateModes::LateFrameUpdate) UpdateParticles(engine::Time::deltaTime());
}

void ParticleUpdate::FixedUpdate() {
    if (UpdateMode == UpdateModes::FixedStepUpdate) UpdateParticles(engine::Time::fixedDeltaTime());
}

}  // namespace kiln
