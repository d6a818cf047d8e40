/*
 * Declares the pieces that animate UI objects from a timeline. Clip assets create behaviours that
 * turn a weight and a normalized time into channel values, and a track creates a mixer whose
 * binding slots read and write the scene components. The channel bindings hold default values
 * beside the component they drive, so an animated value can be told from its baseline. Tracks
 * cache those bindings by object id, and mixers hold them through shared pointers. A smaller,
 * separate set of types switches a component on and off and uses none of the channel machinery.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/palette/PaletteLibrary.h"
#include "engine/animation/Sequence.h"
#include "engine/assets/DataAsset.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"

namespace engine {
// Forward declarations are enough because this header names these types only through pointers,
// references and Ref. A source file that calls their members needs the full headers.
class CanvasGroup;
class Graphic;
class SequenceDirector;
}  // namespace engine

namespace kiln {

// Each channel is one bit, so a set of them fits in one int. The bits start at 2, and All is the
// sum 2+4+8+16+32+64+128 = 254. A new channel needs an unused bit and a larger All.
enum class UIAnimationChannel : int {
    None = 0,
    Color = 2,
    CanvasAlpha = 4,
    Scale = 8,
    Rotation = 16,
    Translation = 32,
    ColorWeight = 64,
    Size = 128,
    All = 254,
};
// Splits the Color channel into its parts. The numbers overlap with UIAnimationChannel, where 2 is
// Color and 4 is CanvasAlpha, so the two masks must not be mixed through int.
enum class UIAnimationColorTintChannel : int { None = 0, RGB = 2, A = 4, All = 6 };

// A scoped enum has no built-in bitwise operators, so this goes through int and back. Color |
// Scale gives 2 | 8 = 10, a value with no enumerator of its own; test it with HasFlag, not with
// ==.
constexpr UIAnimationChannel operator|(UIAnimationChannel a, UIAnimationChannel b) {
    return static_cast<UIAnimationChannel>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr UIAnimationColorTintChannel operator|(UIAnimationColorTintChannel a, UIAnimationColorTintChannel b) {
    return static_cast<UIAnimationColorTintChannel>(static_cast<int>(a) | static_cast<int>(b));
}

struct UIAnimation {
    // True when the two masks share at least one bit, not when all bits of flag are present. For
    // flags 10 (Color and Scale), asking for Color | Size (130) is true because bit 2 matches.
    // Asking for None is false for any mask.
    static bool HasFlag(UIAnimationChannel flags, UIAnimationChannel flag) {
        return (static_cast<int>(flags) & static_cast<int>(flag)) != 0;
    }
    static bool HasFlag(UIAnimationColorTintChannel flags, UIAnimationColorTintChannel flag) {
        return (static_cast<int>(flags) & static_cast<int>(flag)) != 0;
    }
};

// A shared clip of UI animation curves, stored by property name.
class UIAnimationClip : public engine::DataAsset {
    KILN_REFLECT(UIAnimationClip)

public:
    static constexpr int UIAnimationClipVersion = 1;

    // Bindings sit in a plain vector, so nothing in the container itself prevents two entries with
    // the same PropertyName.
    struct CurveBinding {
        std::string PropertyName;
        engine::AnimationCurve Curve;
    };

    // The channels in table order, and the tint channels.
    static const std::vector<UIAnimationChannel>& UIAnimationActiveChannels();
    static const std::vector<UIAnimationColorTintChannel>& UIAnimationColorTintActiveChannels();
    static const std::vector<std::string>& ChannelCurveNames(UIAnimationChannel channel);
    // The overload is picked by enum type alone. Casting a tint channel to UIAnimationChannel
    // would select the other table without a compile error.
    static const std::vector<std::string>& ChannelCurveNames(UIAnimationColorTintChannel channel);

    int _version = UIAnimationClipVersion;
    std::vector<CurveBinding> _curveBindings;

    const std::vector<CurveBinding>& CurveBindings() const { return _curveBindings; }
    int Version() const { return _version; }
    // The class has no mask field, so changing the bindings leaves no stored channel set to keep
    // in step.
    UIAnimationChannel Channels() const;
    UIAnimationColorTintChannel ColorChannels() const;
    // The latest last-key time over all curves; 0 without keyed curves.
    float Duration() const;
    bool HasAnyCurve(const std::vector<std::string>& propertyNames) const;
};

KILN_DECLARE_VALUE_RECORD(UIAnimationClip::CurveBinding)

// ---- Behaviours: one per clip, made when the director builds its graph ----

class UIAnimationBehaviourBase : public engine::PlayableBehaviour {
public:
    engine::Vector2 ReferenceSize;
    engine::Color TargetColor = engine::Color::White();
    // Starts at 0, so code that divides by it has to allow for zero.
    double Duration = 0.0;
    // With None, HasFlag fails for every channel, so a behaviour claims no channel until this is
    // set.
    UIAnimationChannel Channels = UIAnimationChannel::None;
    UIAnimationColorTintChannel ColorChannels = UIAnimationColorTintChannel::None;

    // The defaults let a subclass override only the channels it supports. Zero in all four
    // components adds nothing when weighted colours are summed.
    virtual engine::Color ProcessColor(float /*inputWeight*/, float /*normalizedTime*/) { return {0, 0, 0, 0}; }
    // The neutral value here is 1 whatever the weight, while the other defaults return zero. An
    // override that scales by weight therefore differs from this one even at weight 0.
    virtual float ProcessCanvasAlpha(float /*inputWeight*/, float /*normalizedTime*/) { return 1.0f; }
    virtual engine::Vector2 ProcessScale(float /*inputWeight*/, float /*normalizedTime*/) { return {0, 0}; }
    virtual float ProcessRotation(float /*inputWeight*/, float /*normalizedTime*/) { return 0.0f; }
    virtual engine::Vector2 ProcessTranslation(float /*inputWeight*/, float /*normalizedTime*/) { return {0, 0}; }
    virtual float ProcessColorWeight(float /*inputWeight*/, float /*normalizedTime*/) { return 0.0f; }
    virtual engine::Vector2 ProcessSize(float /*inputWeight*/, float /*normalizedTime*/) { return {0, 0}; }
};

// The values of an inline clip, each times the input weight.
class UIAnimationBehaviour : public UIAnimationBehaviourBase {
public:
    engine::Vector2 _translation;
    engine::Vector2 _scale;
    float _rotation = 0.0f;
    float _canvasAlpha = 1.0f;
    engine::Color _tint = engine::Color::White();
    float _colorWeight = 0.0f;
    engine::Vector2 _size;

    // These overrides ignore normalized time, so a value stays constant along the clip and only
    // the weight changes it. A rotation of 90 at weight 0.25 yields 22.5, and a canvas alpha of
    // 0.5 at weight 0.5 yields 0.25.
    engine::Color ProcessColor(float w, float) override { return _tint * w; }
    float ProcessCanvasAlpha(float w, float) override { return _canvasAlpha * w; }
    engine::Vector2 ProcessScale(float w, float) override { return _scale * w; }
    float ProcessRotation(float w, float) override { return _rotation * w; }
    engine::Vector2 ProcessTranslation(float w, float) override { return _translation * w; }
    float ProcessColorWeight(float w, float) override { return _colorWeight * w; }
    engine::Vector2 ProcessSize(float w, float) override { return _size * w; }
};

// The curves of a shared clip, evaluated at the clip time.
class UIAnimationReferenceBehaviour : public UIAnimationBehaviourBase {
public:
    // A null clip changes nothing; the behaviour keeps the clip it reads.
    void SetUIAnimationClip(std::shared_ptr<const UIAnimationClip> clip);
    // The curve's value at the clip time, or the default for a missing or empty curve.
    float EvaluateCurve(std::string_view curveName, float clipTime, float defaultValue) const;

    // These overrides receive normalized time while EvaluateCurve takes clip time, so nt must be
    // converted before it is passed on.
    engine::Color ProcessColor(float w, float nt) override;
    float ProcessCanvasAlpha(float w, float nt) override;
    engine::Vector2 ProcessScale(float w, float nt) override;
    float ProcessRotation(float w, float nt) override;
    engine::Vector2 ProcessTranslation(float w, float nt) override;
    float ProcessColorWeight(float w, float nt) override;
    engine::Vector2 ProcessSize(float w, float nt) override;

    // Separate from the inherited Duration, which is a double. Assigning one does not change the
    // other.
    float mDuration = 0.0f;
    // The transparent comparator std::less<> lets EvaluateCurve look up a string_view without
    // building a std::string. The map does not own the curves: a pointer to a curve inside a
    // clip's binding vector dangles once that vector reallocates or the clip is freed.
    std::map<std::string, const engine::AnimationCurve*, std::less<>> mCurveMap;

private:
    // Shared ownership keeps the clip alive for as long as the map may point into it. Replace the
    // clip and the map together.
    std::shared_ptr<const UIAnimationClip> mClip;
};

// ---- Clip assets ----

class UIAnimationTimelineClipBase : public engine::SequenceClipAsset {
public:
    bool UseReferenceSize = false;
    engine::Vector2 ReferenceSize;
    // The name of the director's exposed reference to a rect transform.
    std::string ReferenceComponent;
    bool UsePaletteColor = false;
    engine::Color TargetColor = engine::Color::White();
    PaletteColorField PaletteTargetColor;
    // Written by the track before the behaviour is made.
    double TimelineDuration = 0.0;
    engine::Ref<engine::GameObject> ClipBoundObject;

    // The channel masks are parameters because this base class has no channel fields;
    // UIAnimationTimelineClip stores its own, and the reference clip has none. The behaviour is
    // passed by reference, so the caller keeps ownership.
    void InitializeBehaviour(engine::PlayableGraph& graph, engine::GameObject* owner, UIAnimationBehaviourBase& behaviour,
                             UIAnimationChannel channels, UIAnimationColorTintChannel colorChannels);
};

class UIAnimationTimelineClip : public UIAnimationTimelineClipBase {
public:
    // Held by value and owned by the clip. CreateBehaviour returns a unique_ptr, so it must hand
    // out a separate object: wrapping the address of this member would delete memory that was not
    // allocated on its own.
    UIAnimationBehaviour Template;
    UIAnimationChannel Channels = UIAnimationChannel::None;
    UIAnimationColorTintChannel ColorChannels = UIAnimationColorTintChannel::None;

    int clipCaps() const override { return 58; }
    std::unique_ptr<engine::PlayableBehaviour> CreateBehaviour(engine::PlayableGraph& graph,
                                                               engine::GameObject* owner) override;
};

class UIAnimationReferenceTimelineClip : public UIAnimationTimelineClipBase {
public:
    static constexpr double DefaultDuration = 0.25;
    // May be null, in which case the clip lasts DefaultDuration, 0.25. The behaviour accepts a
    // pointer to const, so it can share this asset but not alter it through that pointer.
    std::shared_ptr<UIAnimationClip> AnimationClip;

    int clipCaps() const override { return 18; }
    // The clip asset's duration, or the default without one.
    double duration() const;
    std::unique_ptr<engine::PlayableBehaviour> CreateBehaviour(engine::PlayableGraph& graph,
                                                               engine::GameObject* owner) override;
};

// Derives directly from SequenceClipAsset, so it has no TimelineDuration, reference size or target
// colour. Track code must not assume that every clip asset is a UIAnimationTimelineClipBase.
class UIAnimationSpacerTimelineClip : public engine::SequenceClipAsset {
public:
    int clipCaps() const override { return 2; }
    std::unique_ptr<engine::PlayableBehaviour> CreateBehaviour(engine::PlayableGraph& graph,
                                                               engine::GameObject* owner) override;
};

// ---- Channel bindings ----

class IColorChannelBinding {
public:
    // The virtual destructor lets a binding be destroyed through its interface, which is the type
    // the slots hold.
    virtual ~IColorChannelBinding() = default;
    virtual engine::Color DefaultColor() const = 0;
    // A setter despite the noun name; the matching getter returns the default, not the current
    // value.
    virtual void TargetColor(engine::Color value) = 0;
    virtual void Reset() = 0;
};
// Each channel has its own interface, so one component can serve several slots and a slot can stay
// empty when the object lacks that component.
class ICanvasAlphaChannelBinding {
public:
    virtual ~ICanvasAlphaChannelBinding() = default;
    virtual float DefaultAlpha() const = 0;
    virtual void TargetAlpha(float value) = 0;
    virtual void Reset() = 0;
};
class ISizeChannelBinding {
public:
    virtual ~ISizeChannelBinding() = default;
    virtual engine::Vector2 DefaultSize() const = 0;
    virtual void TargetSize(engine::Vector2 value) = 0;
    virtual void Reset() = 0;
};
class IScaleChannelBinding {
public:
    virtual ~IScaleChannelBinding() = default;
    virtual engine::Vector2 DefaultScale() const = 0;
    virtual void TargetScale(engine::Vector2 value) = 0;
    virtual void Reset() = 0;
};
class IRotationChannelBinding {
public:
    virtual ~IRotationChannelBinding() = default;
    virtual float DefaultEulerAngles() const = 0;
    virtual void TargetEulerAngles(float value) = 0;
    virtual void Reset() = 0;
};
class ITranslationChannelBinding {
public:
    virtual ~ITranslationChannelBinding() = default;
    virtual engine::Vector2 DefaultPosition() const = 0;
    virtual void TargetPosition(engine::Vector2 value) = 0;
    virtual void Reset() = 0;
};

// The component a binding drives.
template <typename C>
class TrackComponentBinding {
public:
    // This base has no virtual destructor, so bindings should be owned through a channel interface
    // or their concrete type, not through a raw pointer to this one.
    explicit TrackComponentBinding(C* component) : Component(component) {}
    engine::Ref<C> Component;
};

// The six slots a track fills for one bound object, captured once.
struct TrackMixerBinding {
    bool Previewable = false;
    // Slots start out null and stay so until a track fills them. Being shared pointers, copies of
    // this struct refer to the same binding and therefore to the same stored defaults.
    std::shared_ptr<IColorChannelBinding> ColorBinding;
    std::shared_ptr<ICanvasAlphaChannelBinding> CanvasAlphaBinding;
    std::shared_ptr<IScaleChannelBinding> ScaleBinding;
    std::shared_ptr<IRotationChannelBinding> RotationBinding;
    std::shared_ptr<ITranslationChannelBinding> TranslationBinding;
    std::shared_ptr<ISizeChannelBinding> SizeBinding;
};

class GraphicTrackBinding : public TrackComponentBinding<engine::Graphic>, public IColorChannelBinding {
public:
    explicit GraphicTrackBinding(engine::Graphic* graphic);
    // Returns the stored colour instead of asking the component, whose colour may already be an
    // animated one.
    engine::Color DefaultColor() const override { return mDefaultColor; }
    void TargetColor(engine::Color value) override;
    void Reset() override;

private:
    engine::Color mDefaultColor;
};

class CanvasGroupTrackBinding : public TrackComponentBinding<engine::CanvasGroup>, public ICanvasAlphaChannelBinding {
public:
    explicit CanvasGroupTrackBinding(engine::CanvasGroup* group);
    float DefaultAlpha() const override { return mDefaultAlpha; }
    void TargetAlpha(float value) override;
    void Reset() override;

private:
    float mDefaultAlpha = 1.0f;
};

class RectTransformTrackBinding : public TrackComponentBinding<engine::RectTransform>,
                                  public IScaleChannelBinding,
                                  public ISizeChannelBinding,
                                  public IRotationChannelBinding,
                                  public ITranslationChannelBinding {
public:
    // The two transforms are held in separate references, Component and mRebuildLayoutTarget, so
    // they may be different objects.
    RectTransformTrackBinding(engine::RectTransform* rect, engine::RectTransform* rebuildLayoutTarget);
    engine::Vector2 DefaultScale() const override { return mDefaultScale; }
    engine::Vector2 DefaultSize() const override { return mDefaultSize; }
    float DefaultEulerAngles() const override { return mDefaultEulerAngles; }
    engine::Vector2 DefaultPosition() const override { return mDefaultPosition; }
    void TargetScale(engine::Vector2 value) override;
    void TargetSize(engine::Vector2 value) override;
    void TargetEulerAngles(float value) override;
    void TargetPosition(engine::Vector2 value) override;
    // This one override implements Reset for all four interfaces. If the same object fills the
    // scale, rotation, translation and size slots, resetting each slot runs it four times, so it
    // must give the same result when repeated.
    void Reset() override;

private:
    void Rebuild();

    engine::Vector2 mDefaultSize;
    // Kept apart from mDefaultSize, which is the one DefaultSize returns. The two need not be
    // equal, so one cannot stand in for the other.
    engine::Vector2 mDefaultSizeDelta;
    engine::Vector2 mDefaultScale;
    float mDefaultEulerAngles = 0.0f;
    engine::Vector2 mDefaultPosition;
    engine::Ref<engine::RectTransform> mRebuildLayoutTarget;
};

// ---- Mixer and tracks ----

class UIAnimationMixerBehaviour : public engine::PlayableBehaviour {
public:
    bool Previewable = false;
    // These six slots mirror those of TrackMixerBinding. A new channel needs a slot in both types
    // and a matching transfer in BindBehaviour. Any slot can be null, so test it before use.
    std::shared_ptr<IColorChannelBinding> ColorBinding;
    std::shared_ptr<ICanvasAlphaChannelBinding> CanvasAlphaBinding;
    std::shared_ptr<IScaleChannelBinding> ScaleBinding;
    std::shared_ptr<IRotationChannelBinding> RotationBinding;
    std::shared_ptr<ITranslationChannelBinding> TranslationBinding;
    std::shared_ptr<ISizeChannelBinding> SizeBinding;

    void ProcessFrame(const engine::FrameData& frame, engine::Object* boundObject) override;
    // Receives no bound object, so anything to be put back at teardown has to be reached through
    // the binding slots, which must still be set at this point.
    void OnPlayableDestroy() override;
    UIAnimationChannel ActiveChannels() const { return mActiveChannels; }

private:
    UIAnimationChannel mActiveChannels = UIAnimationChannel::None;
};

class UIAnimationTrackBase : public engine::SequenceTrack {
public:
    // TimelineDuration has to be on the clip asset before its CreateBehaviour runs, as a value
    // written later would miss the behaviour already made.
    std::unique_ptr<engine::PlayableBehaviour> CreateClipBehaviour(engine::PlayableGraph& graph, engine::GameObject* owner,
                                                                   const engine::SequenceClip& clip) override;
    std::unique_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph& graph, engine::GameObject* go,
                                                                int inputCount) override;

    // The scene object the director binds this track to (a sub-track uses its parent's).
    engine::GameObject* GetBoundObject(const engine::SequenceDirector* director) const;
    // Returns the binding by value, but the copy's shared pointers still refer to the same channel
    // bindings.
    TrackMixerBinding BindObject(engine::GameObject& bindingObject, engine::SequenceDirector& director);
    // Static, because it needs only its two arguments. The binding is const, so its slots cannot
    // be moved out and stay usable for the next mixer.
    static void BindBehaviour(UIAnimationMixerBehaviour& mixer, const TrackMixerBinding& binding);
    bool HasAnyChannelBinding(UIAnimationChannel channels) const;

    // The hook where a concrete track chooses which components to drive. It reports its result by
    // filling slots in trackMixerBinding; a slot it leaves alone keeps its earlier value, which is
    // null in a fresh struct.
    virtual void Bind(TrackMixerBinding& trackMixerBinding, engine::GameObject& bindingObject,
                      engine::SequenceDirector& director) = 0;

protected:
    // The map key is only an integer id, so the object reference is stored beside the binding to
    // tie the entry to an actual object.
    struct CachedBinding {
        engine::Ref<engine::GameObject> Object;
        TrackMixerBinding Binding;
    };
    // By bound object instance id; shared by every director that plays the track.
    std::map<int, CachedBinding> mTrackMixerBindings;
};

// Drives a rect transform, a graphic and a canvas group.
class UIAnimationTrack : public UIAnimationTrackBase {
public:
    // Static, so every track of this class uses the same identifier and cannot have one of its
    // own.
    static constexpr const char* RebuildLayoutTargetId = "RebuildLayoutTarget";
    bool _rebuildLayoutOnSizeDeltaChange = false;

    void Bind(TrackMixerBinding& trackMixerBinding, engine::GameObject& bindingObject,
              engine::SequenceDirector& director) override;
};

// Switches a component on while any of its clips is active.
class ComponentControllerTrack : public engine::SequenceTrack {
public:
    std::unique_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph& graph, engine::GameObject* go,
                                                                int inputCount) override;
    engine::Component* GetTrackBoundComponent(const engine::SequenceDirector* director) const;
};

// Adds no data or behaviour of its own: for this track, what matters is whether a clip is active,
// not any value it carries.
class ComponentControllerBehaviour : public engine::PlayableBehaviour {};

class ComponentControllerTimelineClip : public engine::SequenceClipAsset {
public:
    int clipCaps() const override { return 2; }
    // Each call makes a new object that the caller owns; neither the graph nor the owner is used.
    std::unique_ptr<engine::PlayableBehaviour> CreateBehaviour(engine::PlayableGraph&, engine::GameObject*) override {
        return std::make_unique<ComponentControllerBehaviour>();
    }
};

// Keeps its state in the mixer and not on the track, so two mixers made from one track do not
// overwrite each other's remembered component.
class ComponentControllerMixerBehaviour : public engine::PlayableBehaviour {
public:
    void ProcessFrame(const engine::FrameData& frame, engine::Object* boundObject) override;
    void OnPlayableDestroy() override;

private:
    bool mDefaultState = false;
    // OnPlayableDestroy takes no arguments, so this reference is how it can still reach the
    // component that ProcessFrame was given.
    engine::Ref<engine::Component> mTrackBinding;
};

}  // namespace kiln
