/*
 * Keeps a list of lights that cast flares and, late in each frame, works out where every flare's
 * sprites sit on the screen, how far it has faded, and draws it as a mesh of textured quads. The
 * light references, their fade states and their meshes are three lists matched by index, so they
 * are filled together and emptied together. The late update first refreshes the camera, the screen
 * centre and the states, and only then builds the meshes, which read all of these. The vertex, UV,
 * colour and index buffers are scratch space refilled for each light in turn.
 */
#include "tracks/LensFlareManager.h"

#include "core/log/Logger.h"
#include "engine/debug/Debug.h"
#include "engine/math/Mathf.h"
#include "engine/loop/Time.h"
#include "engine/rendering/ColorSpace.h"
#include "engine/rendering/Graphics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

using engine::Mathf;
using engine::Vector2;
using engine::Vector3;

KILN_ENUM(LensFlareAsset::FlareTexModel, _2x2, _4x4, _Mega, _1L4S, _1L2M8S)
KILN_DECLARE_VALUE_RECORD(LensFlareAsset::SpriteData)
KILN_VALUE_FIELD_TABLE(LensFlareAsset::SpriteData, nullptr, KILN_FIELD(useLightColor), KILN_FIELD(useRotation),
                       KILN_FIELD(fadeWithDistance), KILN_FIELD(index), KILN_FIELD(block), KILN_FIELD(scale),
                       KILN_FIELD(offset), KILN_FIELD(color))
KILN_FIELD_TABLE(LensFlareAsset, engine::DataAsset, KILN_FIELD(flareSprite), KILN_FIELD(fadeWithScale),
                 KILN_FIELD(fadeWithAlpha), KILN_FIELD(spriteBlocks), KILN_FIELD(flareTexModel))
KILN_FIELD_TABLE(LensFlareLightSource, engine::Reflected, KILN_FIELD(directionalLight), KILN_FIELD(useLightIntensity),
                 KILN_FIELD(asset), KILN_FIELD(lightSource))
KILN_FIELD_TABLE(LensFlareManager, engine::Reflected, KILN_FIELD(DebugMode), KILN_FIELD(fadeoutTime))

LensFlareManager::LensFlareManager() = default;

// Copies the settings and the material but not the lights, their states, the meshes or the raycast
// callback. The meshes are held by shared pointers, so copying that list would make two managers
// write into the same ones. A clone therefore starts empty and needs its own Initialise and
// AddLight calls.
LensFlareManager::LensFlareManager(const LensFlareManager& other)
    : engine::Component(other),
      engine::Reflected(other),
      DebugMode(other.DebugMode),
      fadeoutTime(other.fadeoutTime),
      material(other.material) {}

// With an empty callback nothing can hide a flare behind scenery; only the screen and depth tests
// remain. Lights that are already registered stay, since RemoveAllLights is what drops them.
void LensFlareManager::Initialise(PerformRaycastCallback raycastCallback) {
    _raycastCallback = std::move(raycastCallback);
    // The buffers are made with the component and reused; only the light list is fresh.
    _propertyBlock.Clear();
}

// Registers a light and sizes its list of sprite centres from the asset as it is now; sprite
// blocks added to the asset later get no centre and are not drawn. Duplicates are not looked for,
// so a light added twice has two entries.
void LensFlareManager::AddLight(LensFlareLightSource& source) {
    if (DebugMode) Logger::Log("Add Light " + source.gameObject()->name() + " to FlareList");
    // Checked before any list is touched, so a refused light leaves the three lists the same
    // length.
    if (_totalMesh.Full()) {
        Logger::LogWarning("Lens Flare : no room for the light " + source.gameObject()->name() + " (at most " +
                           std::to_string(MaxMeshCount) + " lights)");
        return;
    }
    const std::size_t blocks = source.asset ? source.asset->spriteBlocks.size() : 0;
    // Only a warning: the light is still added with a centre for each of its blocks, and the limit
    // is applied when the mesh is built.
    if (blocks > static_cast<std::size_t>(MaxSpriteBlocks)) {
        Logger::LogWarning("Lens Flare : the light " + source.gameObject()->name() + " has " + std::to_string(blocks) +
                           " sprite blocks; only the first " + std::to_string(MaxSpriteBlocks) + " are drawn");
    }
    lightSource.emplace_back(&source);
    // A new state starts at scale 0 and fading in, so a light that is visible at once still comes
    // up gradually.
    FlareState state;
    state.flareWorldPosCenter.assign(blocks, Vector3::Zero());
    flareDatas.push_back(std::move(state));
    // A mesh left by an emptied light is reused.
    std::shared_ptr<engine::Mesh>& slot = _totalMesh.Items()[_totalMesh.Count];
    if (!slot) slot = std::make_shared<engine::Mesh>();
    // A reused mesh would otherwise show the former light's shape through FlareMesh until the next
    // draw.
    slot->Clear();
    ++_totalMesh.Count;
}

void LensFlareManager::RemoveAllLights() {
    lightSource.clear();
    flareDatas.clear();
    _totalMesh.Clear();
}

// Gives null for an index outside the registered lights. A light that has faded out keeps the mesh
// it was last drawn with, so a mesh returned here need not be on the screen.
const engine::Mesh* LensFlareManager::FlareMesh(int index) const {
    return index >= 0 && index < _totalMesh.Count ? _totalMesh[index].get() : nullptr;
}

// Runs the cheap tests first and the raycast last. The light's own point must lie within the
// camera's pixel rectangle, edges included, so the flare starts to fade when that point leaves the
// screen even if some of its sprites are still on it.
bool LensFlareManager::IsVisible(const LensFlareLightSource& source, const engine::Light& light, Vector3 position,
                                 const FlareState& state) const {
    const engine::Rect rect = _camera->pixelRect();
    const Vector3 s = state.sourceCoordinate;
    if (s.x < rect.x || s.y < rect.y || s.x > rect.x + rect.width || s.y > rect.y + rect.height) return false;
    const engine::Transform& eye = *_camera->transform();
    // A point behind the camera can also project into the rectangle, so its depth along the view
    // direction is tested as well; it must be at least 0.25.
    if (Vector3::Dot(position - eye.position(), eye.forward()) < 0.25f) return false;
    if (!_raycastCallback) return true;
    // A directional light has no real position, so the ray runs straight against its direction.
    // The far point made up in LateUpdate would be slightly off, as it also depends on where the
    // light object stands.
    const Vector3 direction = source.directionalLight ? -light.transform()->forward() : position - eye.position();
    RaycastResult hit;
    return !_raycastCallback(eye.position(), direction, 10000.0f, hit);
}

// The main camera is looked up afresh each frame. Without one, nothing is drawn and the fades
// stand still where they were.
void LensFlareManager::LateUpdate() {
    _camera = engine::Camera::main();
    if (_camera != nullptr) {
        const engine::Rect rect = _camera->pixelRect();
        // This is the viewport's centre in screen pixels, not half its size: a rectangle starting
        // at x = 100 and 800 wide gives 500. The integer division drops half a pixel for odd
        // sizes.
        _halfScreen = {static_cast<float>(static_cast<int>(rect.x) + _camera->scaledPixelWidth() / 2),
                       static_cast<float>(static_cast<int>(rect.y) + _camera->scaledPixelHeight() / 2)};
        // The share of a full fade made in this frame: with a fadeout time of 0.5 and a frame of
        // 0.02 it is 0.04, so a fade takes 25 frames. A time of zero or less fades fully in one
        // frame and avoids the division.
        const float step = fadeoutTime > 0.0f ? engine::Time::deltaTime() / fadeoutTime : 1.0f;
        for (std::size_t i = 0; i < lightSource.size(); ++i) {
            const LensFlareLightSource* source = lightSource[i].Get();
            const engine::Light* light = source != nullptr ? source->GetComponent<engine::Light>() : nullptr;
            if (light == nullptr) continue;
            // A working copy, written back at the end of the loop body. Leaving early for a hidden
            // light therefore keeps its stored state untouched.
            FlareState state = flareDatas[i];
            Vector3 position = light->transform()->position();
            if (source->directionalLight) position = position - light->transform()->forward() * 10000.0f;
            const Vector3 screen = _camera->WorldToScreenPoint(position);
            // The projected depth is replaced by a fixed distance, so that the flare is later
            // placed just in front of the camera however far away the light is.
            state.sourceCoordinate = {screen.x, screen.y, DISTANCE};
            const bool visible = IsVisible(*source, *light, position, state);
            const float s = state.fadeoutScale;
            // The direction is chosen from the scale before this frame's step, so a light that is
            // covered halfway through its fade-in turns round from where it is. A fully shown
            // light keeps state 1, and the clamp holds it at 1.
            if (visible && s < 1.0f) state.fadeState = 1;
            if (!visible && s > 0.0f) state.fadeState = 2;
            if (!visible && s <= 0.0f) continue;  // hidden: nothing changes, nothing drawn
            const std::vector<LensFlareAsset::SpriteData>& blocks = source->asset->spriteBlocks;
            for (std::size_t k = 0; k < state.flareWorldPosCenter.size() && k < blocks.size(); ++k) {
                // Places the sprite on the line through the light and the screen centre. With the
                // centre at (960, 540) and the light at (1360, 740), an offset of 0.5 gives (1160,
                // 640), and -1 gives the mirrored point (560, 340).
                const Vector2 c = _halfScreen + (Vector2(state.sourceCoordinate.x, state.sourceCoordinate.y) - _halfScreen) *
                                                    blocks[k].offset;
                state.flareWorldPosCenter[k] = {c.x, c.y, DISTANCE};
            }
            if (state.fadeState == 2) state.fadeoutScale = Mathf::Clamp(s - step, 0.0f, 1.0f);
            if (state.fadeState == 1) state.fadeoutScale = Mathf::Clamp(s + step, 0.0f, 1.0f);
            flareDatas[i] = std::move(state);
        }
        if (!lightSource.empty()) BuildAndDraw();
    }
    if (DebugMode) {
        Logger::Log("Lens Flare : " + std::to_string(lightSource.size()) + " lights");
        if (_camera != nullptr) {
            for (const FlareState& state : flareDatas) {
                // The centres are screen points with a depth, so they are turned into world points
                // before a line can be drawn to them.
                for (const Vector3& centre : state.flareWorldPosCenter) {
                    engine::Debug::DrawLine(_camera->transform()->position(), _camera->ScreenToWorldPoint(centre),
                                            engine::Color::Yellow());
                }
            }
        }
    }
}

// Builds and draws one mesh per light that is still showing. It uses the camera without checking
// it and relies on the screen centre and states of the current frame, so it must run after the
// loop in LateUpdate.
void LensFlareManager::BuildAndDraw() {
    if (_totalMesh.Count == 0) {
        Logger::Log("Not enough source");
        return;
    }
    const engine::Transform& eye = *_camera->transform();
    // The vertices are stored relative to this point and the mesh is drawn there with no rotation,
    // as they already have world directions.
    const Vector3 origin = eye.position() + eye.forward() * 0.1f;
    for (std::size_t i = 0; i < lightSource.size() && static_cast<int>(i) < _totalMesh.Count; ++i) {
        _totalVert.Clear();
        _totalUv.Clear();
        _totalColor.Clear();
        _totalTriangle.Clear();
        const FlareState& state = flareDatas[i];
        const LensFlareLightSource* source = lightSource[i].Get();
        const engine::Light* light = source != nullptr ? source->GetComponent<engine::Light>() : nullptr;
        // Skips a light whose fade reached 0 in this very frame, since its state was still written
        // back.
        if (state.fadeoutScale <= 0.0f || light == nullptr || !source->asset) continue;
        const LensFlareAsset& asset = *source->asset;
        const Vector2 toSource = Vector2(state.sourceCoordinate.x, state.sourceCoordinate.y) - _halfScreen;
        const float angle = Vector2::SignedAngle({0.0f, 1.0f}, toSource);
        // The 45 degrees turn the direction to the light into the direction of a corner. With the
        // light straight above the centre the angle is 0, and corner 0 lands at the upper left,
        // just where the unrotated branch puts it for a square block.
        const float rot = (angle + 45.0f) / 180.0f * Mathf::PI;
        const engine::Texture2D* sprite = asset.flareSprite.Get();
        const float textureWidth = sprite != nullptr ? static_cast<float>(sprite->width()) : 0.0f;
        const float textureHeight = sprite != nullptr ? static_cast<float>(sprite->height()) : 0.0f;
        // The asset may have gained or lost blocks since the light was added, so the shorter list
        // decides. Eight blocks fill the buffers exactly: 8 x 4 = 32 vertices and 8 x 6 = 48
        // indices.
        const std::size_t blocks = std::min<std::size_t>(
            {asset.spriteBlocks.size(), state.flareWorldPosCenter.size(), static_cast<std::size_t>(MaxSpriteBlocks)});
        for (std::size_t k = 0; k < blocks; ++k) {
            const LensFlareAsset::SpriteData& data = asset.spriteBlocks[k];
            const int c = static_cast<int>(4 * k);
            // The size fades only between half and full: a fade scale of 0.2 gives 0.6. Vanishing
            // completely is left to the alpha or to the skip above.
            const float f = asset.fadeWithScale ? state.fadeoutScale * 0.5f + 0.5f : 1.0f;
            // The block is a fraction of the texture, so a width of 0.5 on a 256-pixel texture is
            // 128 pixels and half of that is 64. With no sprite the size is 0 and the quad
            // collapses to a point.
            const float hw = data.block.width * textureWidth * 0.5f * data.scale * f;
            const float hh = data.block.height * textureHeight * 0.5f * data.scale * f;
            const float cx = state.flareWorldPosCenter[k].x;
            const float cy = state.flareWorldPosCenter[k].y;
            Vector2 corners[4];
            if (data.useRotation) {
                const float r = Mathf::Sqrt(hw * hw + hh * hh);
                const float sn = Mathf::Sin(rot);
                const float cs = Mathf::Cos(rot);
                corners[0] = {cx - r * sn, cy + r * cs};
                corners[1] = {cx - r * cs, cy - r * sn};
                corners[2] = {cx + r * cs, cy + r * sn};
                corners[3] = {cx + r * sn, cy - r * cs};
            } else {
                corners[0] = {cx - hw, cy + hh};
                corners[1] = {cx - hw, cy - hh};
                corners[2] = {cx + hw, cy + hh};
                corners[3] = {cx + hw, cy - hh};
            }
            for (const Vector2& corner : corners) {
                _totalVert.Add(_camera->ScreenToWorldPoint({corner.x, corner.y, DISTANCE}) - origin);
            }
            const engine::Rect& b = data.block;
            // The UVs must be added in the order of the corners: u grows from corner 0 to corner
            // 1, v from corner 0 to corner 2.
            _totalUv.Add({b.x, b.y});
            _totalUv.Add({b.x + b.width, b.y});
            _totalUv.Add({b.x, b.y + b.height});
            _totalUv.Add({b.x + b.width, b.y + b.height});
            // Two triangles sharing the edge from corner 0 to corner 3, both wound the same way.
            // The second block starts at vertex 4 and adds 4, 7, 5 and 4, 6, 7.
            for (int index : {c, c + 3, c + 1, c, c + 2, c + 3}) _totalTriangle.Add(index);
            engine::Color base = data.useLightColor ? light->color : engine::Color::White();
            if (source->useLightIntensity) {
                base = {base.r * light->intensity, base.g * light->intensity, base.b * light->intensity,
                        base.a * light->intensity};
            }
            float d = 1.0f;
            if (data.fadeWithDistance) {
                const float fromCentre = (Vector2(cx, cy) - _halfScreen).Magnitude();
                // Sprites fade both with their own offset and with their distance from the screen
                // centre. An offset of 1 gives 0.5 / 1.5, about 0.33, and a centre halfway out
                // halves that to about 0.17. The inner minimum keeps the second factor from going
                // below 0 for sprites off the screen.
                d = (1.5f - Mathf::Abs(data.offset)) / 1.5f * (1.0f - Mathf::Min(1.0f, fromCentre / _halfScreen.Magnitude()));
            }
            const float a = asset.fadeWithAlpha ? state.fadeoutScale : 1.0f;
            // The tints are multiplied first and the product converted once; converting only some
            // of the factors would change the colour.
            const engine::Color colour = engine::GammaToLinear(
                {data.color.r * base.r, data.color.g * base.g, data.color.b * base.b, data.color.a * d * a});
            for (int v = 0; v < 4; ++v) _totalColor.Add(colour);
        }
        engine::Mesh& mesh = *_totalMesh[static_cast<int>(i)];
        // Emptied first because the number of quads can shrink between frames, and old indices
        // could then point past the new vertices. The vertices go in before the triangles that
        // refer to them.
        mesh.Clear();
        mesh.SetVertices({_totalVert.Items(), static_cast<std::size_t>(_totalVert.Count)});
        mesh.SetUVs(0, {_totalUv.Items(), static_cast<std::size_t>(_totalUv.Count)});
        mesh.SetTriangles({_totalTriangle.Items(), static_cast<std::size_t>(_totalTriangle.Count)}, 0, true);
        mesh.SetColors(std::span<const engine::Color>(_totalColor.Items(), static_cast<std::size_t>(_totalColor.Count)));
        // The material is shared by all lights, so each light's own texture is passed through the
        // property block just before its draw.
        _propertyBlock.SetTexture("_BaseMap", asset.flareSprite.Get());
        engine::Graphics::DrawMesh(mesh, origin, engine::Quaternion::Identity(), &material, 0, _camera, &_propertyBlock);
    }
}

}  // namespace kiln
