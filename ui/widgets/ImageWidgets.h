#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>
#include <vector>

#include "engine/rendering/ParticleSystem.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

struct ImageUtils {
    // Fits the image's texture, keeping its aspect, into the rectangle of the
    // nearest rect transform from the image up (its own first), less the
    // padding fraction; a quarter-turned image fits the swapped box.
    static void SizeToParent(engine::RawImage& image, float padding);
};

// Shows a texture that may arrive later, with a loading animation and an
// aspect-keeping fit once the layout has settled.
class ImageLoadingWidget : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(ImageLoadingWidget)

public:
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* LoadingAnimationTransition = "Transition_LoadingToIdle";
    static constexpr const char* LoadingAnimationState = "State_Loading";

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ImageLoadingWidget>(*this); }

    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<engine::RawImage> _thumbnail;
    int _padding = 0;
    bool _preserveAspect = true;

    // No texture shows the loading state until SetLoadingFinished.
    void Setup(std::shared_ptr<const engine::Texture> texture);
    void SetLoadingFinished(std::shared_ptr<const engine::Texture> texture);
    bool HasThumbnail() const;
    // Loading, or a fit still pending.
    bool IsLoading() const { return mIsLoading || mResizeTextureInFrameCount >= 0; }
    void CompleteLoad();

protected:
    void LateUpdate() override;

private:
    void Play(const char* name);

    std::shared_ptr<const engine::Texture> mLoadedTexture;
    engine::Ref<engine::RectTransform> mThumbnailRectTransform;
    engine::Vector2 mOriginalSizeDelta;
    int mResizeTextureInFrameCount = -1;
    bool mIsLoading = false;
};

// Cycles one image widget through several textures; the out-transition's
// "SwapImage" marker swaps the image.
class ImageLoadingWidgetCycler : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(ImageLoadingWidgetCycler)

public:
    enum class State { Idle = 0, Hold = 1, Processing = 2, Transition = 3 };
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* OutAnimationTransition = "Transition_Out";
    static constexpr const char* AnimationEventName = "SwapImage";

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ImageLoadingWidgetCycler>(*this);
    }

    engine::Ref<ImageLoadingWidget> _imageLoadingWidget;
    engine::Ref<PlayablesController> _playablesController;
    float _holdDuration = 2.0f;

    void Setup();
    void Add(std::shared_ptr<const engine::Texture> texture);
    bool IsCycling() const { return mTextures.size() > 1; }
    State CurrentState() const { return mState; }
    int CurrentImageIndex() const { return mCurrentImageIndex; }

    void OnTimelineEvent(const TimelineEventMarker& marker);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

private:
    std::vector<std::shared_ptr<const engine::Texture>> mTextures;
    State mState = State::Idle;
    float mCurrentHeldTime = 0.0f;
    int mCurrentImageIndex = 0;
    bool mListening = false;
};

// Turns a loading indicator, on unscaled time so it turns while the game is paused.
class Spinner : public UIViewComponent, public engine::Reflected {
    KILN_REFLECT(Spinner)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Spinner>(*this); }

    float RotationSpeed = 200.0f;  // degrees a second

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    engine::Ref<engine::RectTransform> RectTransfrorm;
};

// Steps particle systems by hand, so that they move in the menus while the
// game's time scale is 0 and in step with the race's fixed steps.
class ParticleUpdate : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ParticleUpdate)

public:
    enum class UpdateModes { NormalUpdate = 0, LateFrameUpdate = 1, FixedStepUpdate = 2 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ParticleUpdate>(*this); }

    std::vector<engine::Ref<engine::ParticleSystem>> ParticleSystems;
    UpdateModes UpdateMode = UpdateModes::NormalUpdate;

    // Advances every system of the list, with its children, without restarting it.
    void UpdateParticles(float dt);

protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
};

KILN_ENUM(ParticleUpdate::UpdateModes, NormalUpdate, LateFrameUpdate, FixedStepUpdate)

}  // namespace kiln
