/*
 * Holds the process-wide state behind RenderSettings, QualitySettings and Graphics, one
 * function-local static struct for each, built on first use. The static methods read and write
 * these structs directly, so a value set by one caller is seen by all until it is changed or
 * reset. Each Reset assigns a fresh struct, which makes the member initialisers the single place
 * for defaults.
 */
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/rendering/Graphics.h"
#include "engine/rendering/QualitySettings.h"
#include "engine/rendering/RenderSettings.h"

namespace engine {

KILN_FIELD_TABLE(Cubemap, DataAsset)

namespace {

struct RenderState {
    SphericalHarmonicsL2 ambientProbe;
    float ambientIntensity = 1.0f;
    DefaultReflectionMode reflectionMode = DefaultReflectionMode::Skybox;
    Ref<Cubemap> customReflection;
    float reflectionIntensity = 1.0f;
};

struct QualityState {
    std::vector<std::string> names{"Low", "Medium", "High"};
    // Index into names, so 2 is "High"; it must stay within the list.
    int level = 2;
    float lodBias = 1.0f;
    int maximumLODLevel = 0;
    float shadowDistance = 150.0f;
};

// Recording starts off, so drawing costs no memory unless a caller asks for the calls to be kept.
struct DrawState {
    bool recording = false;
    std::vector<Graphics::DrawMeshCall> calls;
};

RenderState& Render() {
    static RenderState state;
    return state;
}
QualityState& Quality() {
    static QualityState state;
    return state;
}
DrawState& Draws() {
    static DrawState state;
    return state;
}

}  // namespace

// Returned by reference: callers may edit the probe in place, and SetAmbientProbe writes through
// this too.
SphericalHarmonicsL2& RenderSettings::ambientProbe() { return Render().ambientProbe; }
float RenderSettings::ambientIntensity() { return Render().ambientIntensity; }
void RenderSettings::SetAmbientIntensity(float intensity) { Render().ambientIntensity = intensity; }
DefaultReflectionMode RenderSettings::defaultReflectionMode() { return Render().reflectionMode; }
void RenderSettings::SetDefaultReflectionMode(DefaultReflectionMode mode) { Render().reflectionMode = mode; }
Cubemap* RenderSettings::customReflection() { return Render().customReflection.Get(); }
void RenderSettings::SetCustomReflection(Cubemap* cubemap) { Render().customReflection = cubemap; }
float RenderSettings::reflectionIntensity() { return Render().reflectionIntensity; }
void RenderSettings::SetReflectionIntensity(float intensity) { Render().reflectionIntensity = intensity; }
// Assigns into the same static object, so a reference taken earlier from ambientProbe() stays
// valid and shows the cleared probe.
void RenderSettings::Reset() { Render() = RenderState(); }

const std::vector<std::string>& QualitySettings::names() { return Quality().names; }
void QualitySettings::SetNames(std::vector<std::string> names) {
    // Checked before anything is stored, so a refused call leaves the old list; an empty one would
    // turn the level into -1 below.
    if (names.empty()) throw std::invalid_argument("QualitySettings::SetNames: at least one level is needed");
    Quality().names = std::move(names);
    // A shorter list pulls the level down to its last entry: at level 2, two new names give level
    // 1. A longer list leaves the level alone.
    if (Quality().level >= static_cast<int>(Quality().names.size())) {
        Quality().level = static_cast<int>(Quality().names.size()) - 1;
    }
}
int QualitySettings::GetQualityLevel() { return Quality().level; }
void QualitySettings::SetQualityLevel(int level) {
    if (level < 0 || level >= static_cast<int>(Quality().names.size())) {
        throw std::out_of_range("QualitySettings::SetQualityLevel: no level " + std::to_string(level));
    }
    Quality().level = level;
}
float QualitySettings::lodBias() { return Quality().lodBias; }
void QualitySettings::SetLodBias(float bias) { Quality().lodBias = bias; }
int QualitySettings::maximumLODLevel() { return Quality().maximumLODLevel; }
void QualitySettings::SetMaximumLODLevel(int level) { Quality().maximumLODLevel = level; }
float QualitySettings::shadowDistance() { return Quality().shadowDistance; }
void QualitySettings::SetShadowDistance(float distance) { Quality().shadowDistance = distance; }
void QualitySettings::Reset() { Quality() = QualityState(); }

void Graphics::DrawMesh(const Mesh& mesh, Vector3 position, Quaternion rotation, const Material* material, int layer,
                        const Camera* camera, const MaterialPropertyBlock* properties) {
    if (!Draws().recording) return;
    // The mesh is held by address, so it must outlive the recorded call and later edits to it show
    // through. The property block is copied, so the caller can reuse its own for the next draw.
    DrawMeshCall call{&mesh, position, rotation, material, layer, camera, {}};
    if (properties != nullptr) call.properties = *properties;
    Draws().calls.push_back(std::move(call));
}
// Turning recording off keeps the calls gathered so far; ClearDrawCalls empties them without
// changing the switch, and Reset does both.
void Graphics::SetRecording(bool recording) { Draws().recording = recording; }
const std::vector<Graphics::DrawMeshCall>& Graphics::drawCalls() { return Draws().calls; }
void Graphics::ClearDrawCalls() { Draws().calls.clear(); }
void Graphics::Reset() { Draws() = DrawState(); }

}  // namespace engine
