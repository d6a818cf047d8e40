/*
 * Blends timeline clips into the colour, canvas alpha, scale, size, rotation and position of a
 * bound UI object, and restores its defaults afterwards. A track stamps each clip asset with the
 * bound object and clip length before asking it for a behaviour, and gives its mixer bindings that
 * remember the object's values from when they were made. Per frame the mixer adds up the weighted
 * outputs of its inputs, combines them with those defaults and writes the result through the
 * bindings. A separate component controller track enables or disables a component according to
 * whether any clip has weight.
 */
#include "ui/animation/UIAnimation.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "engine/animation/SequenceDirector.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"

namespace kiln {

KILN_VALUE_FIELD_TABLE(UIAnimationClip::CurveBinding, nullptr, KILN_FIELD(PropertyName), KILN_FIELD(Curve))
KILN_FIELD_TABLE(UIAnimationClip, engine::DataAsset, KILN_SAVED_FIELD(_version), KILN_SAVED_FIELD(_curveBindings))

namespace {

// Multiplies per axis, which turns fractions of a reference size into lengths: {0.5, 0.25} of
// {200, 100} is {100, 25}.
engine::Vector2 Scale(engine::Vector2 a, engine::Vector2 b) { return {a.x * b.x, a.y * b.y}; }

}  // namespace

// ---- Clip asset ----

const std::vector<UIAnimationChannel>& UIAnimationClip::UIAnimationActiveChannels() {
    // Channels() walks this list, so a channel missing here is never reported for a clip, even if
    // it has curves. Being static, the list is built once and the returned reference stays valid.
    static const std::vector<UIAnimationChannel> channels = {
        UIAnimationChannel::Color,    UIAnimationChannel::CanvasAlpha, UIAnimationChannel::Scale,
        UIAnimationChannel::Translation, UIAnimationChannel::Rotation, UIAnimationChannel::ColorWeight,
        UIAnimationChannel::Size};
    return channels;
}

const std::vector<UIAnimationColorTintChannel>& UIAnimationClip::UIAnimationColorTintActiveChannels() {
    static const std::vector<UIAnimationColorTintChannel> channels = {UIAnimationColorTintChannel::RGB,
                                                                      UIAnimationColorTintChannel::A};
    return channels;
}

// These names must match the ones the Process methods of UIAnimationReferenceBehaviour look up. If
// they differ, a channel can be reported active while its value stays at the default. A combined
// flag matches no case and gets the empty list.
const std::vector<std::string>& UIAnimationClip::ChannelCurveNames(UIAnimationChannel channel) {
    static const std::vector<std::string> color = {"_tint.r", "_tint.g", "_tint.b", "_tint.a"};
    static const std::vector<std::string> alpha = {"_canvasAlpha"};
    static const std::vector<std::string> scale = {"_scale.x", "_scale.y"};
    static const std::vector<std::string> translation = {"_translation.x", "_translation.y"};
    static const std::vector<std::string> rotation = {"_rotation"};
    static const std::vector<std::string> colorWeight = {"_colorWeight"};
    static const std::vector<std::string> size = {"_size.x", "_size.y"};
    static const std::vector<std::string> none;
    switch (channel) {
        case UIAnimationChannel::Color: return color;
        case UIAnimationChannel::CanvasAlpha: return alpha;
        case UIAnimationChannel::Scale: return scale;
        case UIAnimationChannel::Translation: return translation;
        case UIAnimationChannel::Rotation: return rotation;
        case UIAnimationChannel::ColorWeight: return colorWeight;
        case UIAnimationChannel::Size: return size;
        default: return none;
    }
}

// _colorWeight stands in both lists because it blends in the clip's target colour, which has rgb
// as well as alpha. A clip with only that curve therefore reports both tint channels.
const std::vector<std::string>& UIAnimationClip::ChannelCurveNames(UIAnimationColorTintChannel channel) {
    static const std::vector<std::string> rgb = {"_tint.r", "_tint.g", "_tint.b", "_colorWeight"};
    static const std::vector<std::string> a = {"_tint.a", "_colorWeight"};
    static const std::vector<std::string> none;
    switch (channel) {
        case UIAnimationColorTintChannel::RGB: return rgb;
        case UIAnimationColorTintChannel::A: return a;
        default: return none;
    }
}

// One non-empty curve is enough. With keys for _scale.x alone the Scale channel is active, and y
// reads its default of 1. A binding whose curve has no keys counts as absent, the same test
// EvaluateCurve makes.
bool UIAnimationClip::HasAnyCurve(const std::vector<std::string>& propertyNames) const {
    for (const CurveBinding& binding : _curveBindings) {
        if (binding.Curve.length() > 0 &&
            std::find(propertyNames.begin(), propertyNames.end(), binding.PropertyName) != propertyNames.end()) {
            return true;
        }
    }
    return false;
}

UIAnimationChannel UIAnimationClip::Channels() const {
    UIAnimationChannel channels = UIAnimationChannel::None;
    for (UIAnimationChannel channel : UIAnimationActiveChannels()) {
        if (HasAnyCurve(ChannelCurveNames(channel))) {
            channels = channels | channel;
        }
    }
    return channels;
}

// Narrower than Channels(): a clip that animates just _tint.a has the Color channel there but only
// A here, so the mixer leaves the object's rgb at its default.
UIAnimationColorTintChannel UIAnimationClip::ColorChannels() const {
    UIAnimationColorTintChannel channels = UIAnimationColorTintChannel::None;
    for (UIAnimationColorTintChannel channel : UIAnimationColorTintActiveChannels()) {
        if (HasAnyCurve(ChannelCurveNames(channel))) {
            channels = channels | channel;
        }
    }
    return channels;
}

float UIAnimationClip::Duration() const {
    float duration = 0.0f;
    for (const CurveBinding& binding : _curveBindings) {
        if (binding.Curve.length() > 0) {
            // Takes the last key as the latest, which relies on keys being in time order. Curves
            // ending at 0.5 and 1.2 give 1.2; a clip without keys gives 0.
            duration = std::max(duration, binding.Curve.keys().back().time);
        }
    }
    return duration;
}

// ---- Reference behaviour ----

void UIAnimationReferenceBehaviour::SetUIAnimationClip(std::shared_ptr<const UIAnimationClip> clip) {
    // A null clip leaves the earlier clip, duration and curve map in place rather than clearing
    // them.
    if (clip == nullptr) {
        return;
    }
    // The map below holds pointers to curves inside this clip, so the behaviour must share
    // ownership of it for as long as the map is used. Changing the clip's list of bindings
    // meanwhile could leave them dangling.
    mClip = std::move(clip);
    mDuration = mClip->Duration();
    mCurveMap.clear();
    for (const UIAnimationClip::CurveBinding& binding : mClip->CurveBindings()) {
        mCurveMap.emplace(binding.PropertyName, &binding.Curve);
    }
}

// The caller's default stands for a missing or empty curve, so a clip needs curves only for the
// properties it changes.
float UIAnimationReferenceBehaviour::EvaluateCurve(std::string_view curveName, float clipTime, float defaultValue) const {
    auto it = mCurveMap.find(curveName);
    if (it == mCurveMap.end() || it->second->length() == 0) {
        return defaultValue;
    }
    return it->second->Evaluate(clipTime);
}

engine::Color UIAnimationReferenceBehaviour::ProcessColor(float w, float nt) {
    // nt is the position within the timeline clip and mDuration the length of the curves, so the
    // curves stretch to fit: with 1.2 s of curves, nt 0.5 reads at 0.6 s however long the timeline
    // clip is.
    const float t = mDuration * nt;
    // Without curves the tint is opaque black. Like the other Process methods, this returns the
    // value already multiplied by the weight, so the mixer can simply add the results.
    return engine::Color{EvaluateCurve("_tint.r", t, 0.0f), EvaluateCurve("_tint.g", t, 0.0f),
                         EvaluateCurve("_tint.b", t, 0.0f), EvaluateCurve("_tint.a", t, 1.0f)} *
           w;
}
float UIAnimationReferenceBehaviour::ProcessCanvasAlpha(float w, float nt) {
    // The default of 1 means full opacity, so a clip without this curve does not fade the group
    // when it mixes with one that has it.
    return EvaluateCurve("_canvasAlpha", mDuration * nt, 1.0f) * w;
}
engine::Vector2 UIAnimationReferenceBehaviour::ProcessScale(float w, float nt) {
    const float t = mDuration * nt;
    // A missing axis reads as 1, the neutral scale; 0 would collapse it.
    return engine::Vector2{EvaluateCurve("_scale.x", t, 1.0f), EvaluateCurve("_scale.y", t, 1.0f)} * w;
}
float UIAnimationReferenceBehaviour::ProcessRotation(float w, float nt) {
    return EvaluateCurve("_rotation", mDuration * nt, 0.0f) * w;
}
engine::Vector2 UIAnimationReferenceBehaviour::ProcessTranslation(float w, float nt) {
    const float t = mDuration * nt;
    // A fraction of the reference size, not a length; the mixer multiplies it by ReferenceSize.
    return engine::Vector2{EvaluateCurve("_translation.x", t, 0.0f), EvaluateCurve("_translation.y", t, 0.0f)} * w;
}
float UIAnimationReferenceBehaviour::ProcessColorWeight(float w, float nt) {
    return EvaluateCurve("_colorWeight", mDuration * nt, 0.0f) * w;
}
engine::Vector2 UIAnimationReferenceBehaviour::ProcessSize(float w, float nt) {
    // Also a fraction: the mixer scales it, so a curve value of 1 means the full reference size.
    const float t = mDuration * nt;
    return engine::Vector2{EvaluateCurve("_size.x", t, 0.0f), EvaluateCurve("_size.y", t, 0.0f)} * w;
}

// ---- Clip assets ----

void UIAnimationTimelineClipBase::InitializeBehaviour(engine::PlayableGraph& graph, engine::GameObject* owner,
                                                      UIAnimationBehaviourBase& behaviour, UIAnimationChannel channels,
                                                      UIAnimationColorTintChannel colorChannels) {
    behaviour.Channels = channels;
    behaviour.ColorChannels = colorChannels;
    // TimelineDuration was stamped on the asset by CreateClipBehaviour just before. The mixer
    // divides local time by it to get the normalised time.
    behaviour.Duration = TimelineDuration;
    // The size comes from the first source that works: the fixed value, the referenced component,
    // then the bound object or, without one, the owner. If none gives a RectTransform, the
    // behaviour keeps the ReferenceSize it already had.
    if (UseReferenceSize) {
        behaviour.ReferenceSize = ReferenceSize;
    } else {
        const engine::RectTransform* reference = nullptr;
        if (!ReferenceComponent.empty()) {
            bool valid = false;
            // The cast decides, not the valid flag: a missing reference and one of another type
            // both end as null and take the fallback below.
            reference = dynamic_cast<engine::RectTransform*>(graph.director().GetReferenceValue(ReferenceComponent, valid));
        }
        if (reference == nullptr) {
            engine::GameObject* object = ClipBoundObject ? ClipBoundObject.Get() : owner;
            reference = object != nullptr ? dynamic_cast<engine::RectTransform*>(object->transform()) : nullptr;
        }
        if (reference != nullptr) {
            // Measured once, when the behaviour is created. Later resizing, including by the
            // animation itself, does not change the reference, so fractions keep their meaning
            // while the clip plays.
            const engine::Rect box = reference->rect();
            behaviour.ReferenceSize = {box.width, box.height};
        }
    }
    behaviour.TargetColor = UsePaletteColor ? PaletteTargetColor.ToColor() : TargetColor;
}

std::unique_ptr<engine::PlayableBehaviour> UIAnimationTimelineClip::CreateBehaviour(engine::PlayableGraph& graph,
                                                                                    engine::GameObject* owner) {
    // Starts from the asset's Template; the call below then overwrites the channels, duration and
    // target colour with the asset's own settings.
    auto behaviour = std::make_unique<UIAnimationBehaviour>(Template);
    InitializeBehaviour(graph, owner, *behaviour, Channels, ColorChannels);
    return behaviour;
}

double UIAnimationReferenceTimelineClip::duration() const {
    // The fallback is for an unset clip only; a clip that is set but has no keys reports 0.
    return AnimationClip != nullptr ? static_cast<double>(AnimationClip->Duration()) : DefaultDuration;
}

std::unique_ptr<engine::PlayableBehaviour> UIAnimationReferenceTimelineClip::CreateBehaviour(
    engine::PlayableGraph& graph, engine::GameObject* owner) {
    auto behaviour = std::make_unique<UIAnimationReferenceBehaviour>();
    // With no clip this call changes nothing, and the channels below are None, so the input
    // activates nothing in the mixer although its weight is still summed.
    behaviour->SetUIAnimationClip(AnimationClip);
    InitializeBehaviour(graph, owner, *behaviour,
                        AnimationClip != nullptr ? AnimationClip->Channels() : UIAnimationChannel::None,
                        AnimationClip != nullptr ? AnimationClip->ColorChannels() : UIAnimationColorTintChannel::None);
    return behaviour;
}

std::unique_ptr<engine::PlayableBehaviour> UIAnimationSpacerTimelineClip::CreateBehaviour(engine::PlayableGraph&,
                                                                                          engine::GameObject*) {
    // Skips InitializeBehaviour, so the behaviour keeps its own initial values and takes no
    // settings from the asset.
    return std::make_unique<UIAnimationBehaviour>();
}

// ---- Bindings ----

GraphicTrackBinding::GraphicTrackBinding(engine::Graphic* graphic)
    : TrackComponentBinding(graphic), mDefaultColor(graphic->color()) {}

void GraphicTrackBinding::TargetColor(engine::Color value) {
    if (engine::Graphic* graphic = Component.Get(); graphic != nullptr) {
        graphic->SetColor(value);
    }
}

void GraphicTrackBinding::Reset() {
    if (engine::Graphic* graphic = Component.Get(); graphic != nullptr) {
        graphic->SetColor(mDefaultColor);
    }
}

// Reads the default at construction, so the group must not be null and must not yet carry an
// animated value, or Reset would restore that value instead.
CanvasGroupTrackBinding::CanvasGroupTrackBinding(engine::CanvasGroup* group)
    : TrackComponentBinding(group), mDefaultAlpha(group->alpha) {}

void CanvasGroupTrackBinding::TargetAlpha(float value) {
    if (engine::CanvasGroup* group = Component.Get(); group != nullptr) {
        group->alpha = value;
    }
}

void CanvasGroupTrackBinding::Reset() {
    if (engine::CanvasGroup* group = Component.Get(); group != nullptr) {
        group->alpha = mDefaultAlpha;
    }
}

// Captures every default in one go, before the first write. The size is kept both as the resolved
// rect and as sizeDelta, because TargetSize needs the two to convert between them.
RectTransformTrackBinding::RectTransformTrackBinding(engine::RectTransform* rect, engine::RectTransform* rebuildLayoutTarget)
    : TrackComponentBinding(rect),
      mDefaultSize{rect->rect().width, rect->rect().height},
      mDefaultSizeDelta(rect->sizeDelta()),
      mDefaultScale{rect->localScale().x, rect->localScale().y},
      mDefaultEulerAngles(rect->localEulerAngles().z),
      mDefaultPosition(rect->anchoredPosition()),
      mRebuildLayoutTarget(rebuildLayoutTarget) {}

// Without a target the size change is written and no layout is forced.
void RectTransformTrackBinding::Rebuild() {
    if (engine::RectTransform* target = mRebuildLayoutTarget.Get(); target != nullptr) {
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*target);
    }
}

void RectTransformTrackBinding::TargetScale(engine::Vector2 value) {
    if (engine::RectTransform* rect = Component.Get(); rect != nullptr) {
        // Only x and y are animated; z is set to 1 here and in Reset, whatever it was before.
        rect->SetLocalScale({value.x, value.y, 1.0f});
    }
}

void RectTransformTrackBinding::TargetSize(engine::Vector2 value) {
    if (engine::RectTransform* rect = Component.Get(); rect != nullptr) {
        // sizeDelta is relative to the anchors, so it equals the size only when they coincide.
        // Adding the change in size works for stretched rects too: default size 200 with delta -40
        // and a wanted 250 gives -40 + 50 = 10.
        rect->SetSizeDelta(mDefaultSizeDelta + (value - mDefaultSize));
    }
    Rebuild();
}

void RectTransformTrackBinding::TargetEulerAngles(float value) {
    if (engine::RectTransform* rect = Component.Get(); rect != nullptr) {
        // Takes x and y from the current rotation, so tilts set elsewhere survive; only z belongs
        // to the animation.
        const engine::Vector3 euler = rect->localEulerAngles();
        rect->SetLocalEulerAngles({euler.x, euler.y, value});
    }
}

void RectTransformTrackBinding::TargetPosition(engine::Vector2 value) {
    if (engine::RectTransform* rect = Component.Get(); rect != nullptr) {
        rect->SetAnchoredPosition(value);
    }
}

// Restores all four properties, not just one. UIAnimationTrack shares one such binding between its
// scale, size, rotation and translation slots, so the mixer may call this several times; repeating
// it sets the same values.
void RectTransformTrackBinding::Reset() {
    if (engine::RectTransform* rect = Component.Get(); rect != nullptr) {
        rect->SetLocalScale({mDefaultScale.x, mDefaultScale.y, 1.0f});
        const engine::Vector3 euler = rect->localEulerAngles();
        rect->SetLocalEulerAngles({euler.x, euler.y, mDefaultEulerAngles});
        rect->SetAnchoredPosition(mDefaultPosition);
        rect->SetSizeDelta(mDefaultSizeDelta);
        // Runs after the size is back, so that the layout is computed from the restored size.
        Rebuild();
    }
}

// ---- Mixer ----

void UIAnimationMixerBehaviour::ProcessFrame(const engine::FrameData& frame, engine::Object* boundObject) {
    auto* bound = dynamic_cast<engine::GameObject*>(boundObject);
    if (bound == nullptr || !bound->IsAlive()) {
        return;
    }
    float A = 0.0f, B = 0.0f, Wa = 0.0f, Sa = 0.0f, Sr = 0.0f;
    engine::Color C{0, 0, 0, 0};
    engine::Color T{0, 0, 0, 0};
    engine::Vector2 Wz, Sz, Ws, Ss, St;
    UIAnimationColorTintChannel tint = UIAnimationColorTintChannel::None;
    for (const engine::MixerInput& input : frame.inputs) {
        auto* b = dynamic_cast<UIAnimationBehaviourBase*>(input.behaviour);
        if (b == nullptr) {
            continue;
        }
        const float w = input.weight;
        // A clip without length has no time to read curves at: its start.
        const float nt = b->Duration > 0.0 ? static_cast<float>(input.localTime / b->Duration) : 0.0f;
        // Kept across frames, so a channel stays active after its clips stop contributing and the
        // object is still written each frame, back towards its default. tint starts afresh each
        // frame.
        mActiveChannels = mActiveChannels | b->Channels;
        tint = tint | b->ColorChannels;

        A += w;
        C = C + b->ProcessColor(w, nt);
        // The curve value times the clip's weight: a curve at 0.4 in a clip at weight 0.5 gives
        // the target colour a share of 0.2.
        const float cw = b->ProcessColorWeight(w, nt);
        B += cw;
        T = T + b->TargetColor * cw;
        Wa += w;
        Sa += b->ProcessCanvasAlpha(w, nt);
        Sr += b->ProcessRotation(w, nt);
        const engine::Vector2 p = b->ProcessSize(w, nt);
        Wz += p * w;
        Sz += Scale(p, b->ReferenceSize);
        Ws += engine::Vector2{w, w};
        Ss += b->ProcessScale(w, nt);
        St += Scale(b->ProcessTranslation(w, nt), b->ReferenceSize);
    }

    // A is the weight of the tints and B that of the target colours; the default colour gets what
    // they leave. With A = 0.5 and B = 0.2 its share is 0.3.
    if ((UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Color) ||
         UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::ColorWeight)) &&
        ColorBinding) {
        const engine::Color D = ColorBinding->DefaultColor();
        // Each group is first capped at a total of 1, with its colour scaled to match, so
        // overlapping clips average instead of over-brightening.
        if (A > 1.0f) {
            C = C * (1.0f / A);
            A = 1.0f;
        }
        if (B > 1.0f) {
            T = T * (1.0f / B);
            B = 1.0f;
        }
        engine::Color S = C + T + D * (1.0f - std::min(1.0f, A + B));
        // Both groups can be at 1 together. With A = 1 and B = 0.5 the sum is divided by 1.5,
        // which leaves the tint two thirds and the target colour one third.
        if (A + B > 1.0f) {
            S = S * (1.0f / (A + B));
        }
        const bool rgb = UIAnimation::HasFlag(tint, UIAnimationColorTintChannel::RGB);
        const bool alpha = UIAnimation::HasFlag(tint, UIAnimationColorTintChannel::A);
        // A component that no input claims this frame is written as the default, so an alpha-only
        // clip cannot disturb rgb.
        ColorBinding->TargetColor({rgb ? S.r : D.r, rgb ? S.g : D.g, rgb ? S.b : D.b, alpha ? S.a : D.a});
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::CanvasAlpha) && CanvasAlphaBinding) {
        // Alpha is absolute, so the default fills the missing weight: a curve at 0.2 with weight
        // 0.5 and a default of 1 gives 0.1 + 0.5 = 0.6. Above a total weight of 1 the default
        // drops out, but the sum is not scaled down.
        CanvasAlphaBinding->TargetAlpha(Sa + CanvasAlphaBinding->DefaultAlpha() * (1.0f - std::min(Wa, 1.0f)));
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Rotation) && RotationBinding) {
        // Rotation is an offset from the default and needs no fill; less weight simply means a
        // smaller offset. A curve at 90 with weight 0.5 and a default of 10 gives 55.
        RotationBinding->TargetEulerAngles(Sr + RotationBinding->DefaultEulerAngles());
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Size) && SizeBinding) {
        const engine::Vector2 D = SizeBinding->DefaultSize();
        SizeBinding->TargetSize({Sz.x + D.x * (1.0f - std::min(Wz.x, 1.0f)), Sz.y + D.y * (1.0f - std::min(Wz.y, 1.0f))});
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Scale) && ScaleBinding) {
        const engine::Vector2 D = ScaleBinding->DefaultScale();
        // Absolute like alpha: a curve at 2 with weight 0.25 and a default of 1 gives 0.5 + 0.75 =
        // 1.25.
        ScaleBinding->TargetScale({Ss.x + D.x * (1.0f - std::min(Ws.x, 1.0f)), Ss.y + D.y * (1.0f - std::min(Ws.y, 1.0f))});
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Translation) && TranslationBinding) {
        // An offset like rotation, in lengths by now: 0.5 of a 200 wide reference at full weight
        // moves the object 100 from its default.
        TranslationBinding->TargetPosition(St + TranslationBinding->DefaultPosition());
    }
}

void UIAnimationMixerBehaviour::OnPlayableDestroy() {
    Previewable = false;
    // Resets only through bindings whose channels were active at some time, so properties this
    // mixer did not animate are left alone, except those sharing a RectTransform binding.
    if ((UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Color) ||
         UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::ColorWeight)) &&
        ColorBinding) {
        ColorBinding->Reset();
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::CanvasAlpha) && CanvasAlphaBinding) {
        CanvasAlphaBinding->Reset();
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Rotation) && RotationBinding) {
        RotationBinding->Reset();
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Size) && SizeBinding) {
        SizeBinding->Reset();
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Scale) && ScaleBinding) {
        ScaleBinding->Reset();
    }
    if (UIAnimation::HasFlag(mActiveChannels, UIAnimationChannel::Translation) && TranslationBinding) {
        TranslationBinding->Reset();
    }
    // Cleared last, as the tests above read it. A second call then finds no active channel to
    // restore.
    mActiveChannels = UIAnimationChannel::None;
}

// ---- Tracks ----

engine::GameObject* UIAnimationTrackBase::GetBoundObject(const engine::SequenceDirector* director) const {
    if (director == nullptr) {
        return nullptr;
    }
    // A nested track follows its parents up to the outermost track of this kind, whose binding
    // serves the whole group; a binding set on the nested track itself is not consulted.
    if (const auto* parentTrack = dynamic_cast<const UIAnimationTrackBase*>(parent()); parentTrack != nullptr) {
        return parentTrack->GetBoundObject(director);
    }
    return dynamic_cast<engine::GameObject*>(director->GetGenericBinding(this));
}

std::unique_ptr<engine::PlayableBehaviour> UIAnimationTrackBase::CreateClipBehaviour(engine::PlayableGraph& graph,
                                                                                     engine::GameObject* owner,
                                                                                     const engine::SequenceClip& clip) {
    engine::GameObject* bound = GetBoundObject(&graph.director());
    // The asset must be stamped before CreateBehaviour below, since InitializeBehaviour reads both
    // fields. A null asset also fails this cast, so the null check can follow.
    if (auto* uiClip = dynamic_cast<UIAnimationTimelineClipBase*>(clip.asset.get()); uiClip != nullptr) {
        uiClip->ClipBoundObject = bound;
        uiClip->TimelineDuration = clip.duration;
    }
    if (clip.asset == nullptr) {
        return nullptr;
    }
    return clip.asset->CreateBehaviour(graph, owner);
}

// Starts from an empty binding; a slot that Bind leaves empty makes the mixer skip that channel.
TrackMixerBinding UIAnimationTrackBase::BindObject(engine::GameObject& bindingObject, engine::SequenceDirector& director) {
    TrackMixerBinding binding;
    Bind(binding, bindingObject, director);
    return binding;
}

// Hands over the cached binding objects themselves, so successive mixers for one object share the
// same remembered defaults.
void UIAnimationTrackBase::BindBehaviour(UIAnimationMixerBehaviour& mixer, const TrackMixerBinding& binding) {
    mixer.Previewable = binding.Previewable;
    mixer.ColorBinding = binding.ColorBinding;
    mixer.CanvasAlphaBinding = binding.CanvasAlphaBinding;
    mixer.ScaleBinding = binding.ScaleBinding;
    mixer.RotationBinding = binding.RotationBinding;
    mixer.TranslationBinding = binding.TranslationBinding;
    mixer.SizeBinding = binding.SizeBinding;
}

std::unique_ptr<engine::PlayableBehaviour> UIAnimationTrackBase::CreateTrackMixer(engine::PlayableGraph& graph,
                                                                                  engine::GameObject* go,
                                                                                  int /*inputCount*/) {
    // Drops entries of dead objects before the lookup, so a cached binding is not used for an
    // object that is gone.
    std::erase_if(mTrackMixerBindings, [](const auto& entry) { return !entry.second.Object.IsAlive(); });
    engine::SequenceDirector& director = graph.director();
    engine::GameObject* bound = GetBoundObject(&director);
    auto mixer = std::make_unique<UIAnimationMixerBehaviour>();
    if (bound != nullptr) {
        // Reusing the entry matters for the defaults. A new binding made while the object is
        // mid-animation would remember the animated values as its defaults. In return, components
        // added after the first bind go unnoticed until the entry is dropped.
        auto it = mTrackMixerBindings.find(bound->GetInstanceID());
        if (it == mTrackMixerBindings.end()) {
            it = mTrackMixerBindings.emplace(bound->GetInstanceID(), CachedBinding{bound, BindObject(*bound, director)})
                     .first;
        }
        BindBehaviour(*mixer, it->second.Binding);
    } else {
        // The mixer is still returned, without bindings: it runs, but its writes are skipped. The
        // path tells which object in the scene to look at.
        const std::string path = go != nullptr ? framework::ComponentUtils::GetPath(go->transform()) : std::string();
        Logger::LogWarning(name + " has a null binding; \nat " + path + ".");
    }
    return mixer;
}

// Looks at objects bound so far, so it returns false until CreateTrackMixer has cached one. A
// single object with a fitting binding is enough.
bool UIAnimationTrackBase::HasAnyChannelBinding(UIAnimationChannel channels) const {
    for (const auto& [id, cached] : mTrackMixerBindings) {
        const TrackMixerBinding& b = cached.Binding;
        if ((UIAnimation::HasFlag(channels, UIAnimationChannel::Color | UIAnimationChannel::ColorWeight) &&
             b.ColorBinding) ||
            (UIAnimation::HasFlag(channels, UIAnimationChannel::CanvasAlpha) && b.CanvasAlphaBinding) ||
            (UIAnimation::HasFlag(channels, UIAnimationChannel::Scale) && b.ScaleBinding) ||
            (UIAnimation::HasFlag(channels, UIAnimationChannel::Rotation) && b.RotationBinding) ||
            (UIAnimation::HasFlag(channels, UIAnimationChannel::Translation) && b.TranslationBinding) ||
            (UIAnimation::HasFlag(channels, UIAnimationChannel::Size) && b.SizeBinding)) {
            return true;
        }
    }
    return false;
}

void UIAnimationTrack::Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector& director) {
    // Each component is optional; a missing one just leaves its slot empty.
    if (auto* graphic = object.GetComponent<engine::Graphic>(); graphic != nullptr) {
        binding.ColorBinding = std::make_shared<GraphicTrackBinding>(graphic);
    }
    if (auto* group = object.GetComponent<engine::CanvasGroup>(); group != nullptr) {
        binding.CanvasAlphaBinding = std::make_shared<CanvasGroupTrackBinding>(group);
    }
    if (auto* rect = dynamic_cast<engine::RectTransform*>(object.transform()); rect != nullptr) {
        engine::RectTransform* rebuildTarget = nullptr;
        if (_rebuildLayoutOnSizeDeltaChange) {
            bool valid = false;
            rebuildTarget = dynamic_cast<engine::RectTransform*>(director.GetReferenceValue(RebuildLayoutTargetId, valid));
            // With rebuilding on but no usable target set, the animated rect itself is rebuilt.
            // With it off, the target stays null and Rebuild does nothing.
            if (rebuildTarget == nullptr) {
                rebuildTarget = rect;
            }
        }
        auto rectBinding = std::make_shared<RectTransformTrackBinding>(rect, rebuildTarget);
        // One binding serves the four slots, so the defaults are read together. Slots already
        // filled are kept.
        if (!binding.ScaleBinding) binding.ScaleBinding = rectBinding;
        if (!binding.SizeBinding) binding.SizeBinding = rectBinding;
        if (!binding.RotationBinding) binding.RotationBinding = rectBinding;
        if (!binding.TranslationBinding) binding.TranslationBinding = rectBinding;
    }
}

// ---- Component controller ----

engine::Component* ComponentControllerTrack::GetTrackBoundComponent(const engine::SequenceDirector* director) const {
    if (director == nullptr) {
        return nullptr;
    }
    // The outermost controller track supplies the component for the nested ones, as GetBoundObject
    // does for animation tracks.
    if (const auto* parentTrack = dynamic_cast<const ComponentControllerTrack*>(parent()); parentTrack != nullptr) {
        return parentTrack->GetTrackBoundComponent(director);
    }
    return dynamic_cast<engine::Component*>(director->GetGenericBinding(this));
}

std::unique_ptr<engine::PlayableBehaviour> ComponentControllerTrack::CreateTrackMixer(engine::PlayableGraph&,
                                                                                      engine::GameObject*, int) {
    return std::make_unique<ComponentControllerMixerBehaviour>();
}

void ComponentControllerMixerBehaviour::ProcessFrame(const engine::FrameData& frame, engine::Object* boundObject) {
    auto* component = dynamic_cast<engine::Component*>(boundObject);
    if (component == nullptr || !component->IsAlive()) {
        return;
    }
    // On a change of target the old component gets its saved state back before mDefaultState is
    // overwritten. The new one's state is then saved before anything below can change it.
    if (mTrackBinding.Get() != component) {
        if (engine::Component* previous = mTrackBinding.Get(); previous != nullptr) {
            previous->SetEnabled(mDefaultState);
        }
        mDefaultState = component->enabled();
        mTrackBinding = component;
    }
    // Stays false for a frame without inputs, so the component is off wherever no clip plays. Any
    // weight above zero turns it on; there is no partial state.
    bool active = false;
    for (const engine::MixerInput& input : frame.inputs) {
        active = active || input.weight > 0.0f;
    }
    // Calls SetEnabled only when the state differs, not on every frame.
    if (component->enabled() != active) {
        component->SetEnabled(active);
    }
}

void ComponentControllerMixerBehaviour::OnPlayableDestroy() {
    // Null if no frame was processed with a live component, in which case there is no saved state
    // to put back.
    if (engine::Component* component = mTrackBinding.Get(); component != nullptr) {
        component->SetEnabled(mDefaultState);
    }
}

}  // namespace kiln
