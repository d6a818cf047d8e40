/*
 * Gathers the collision shapes of a track and checks that a loaded scene has what a race needs.
 * RequireTrackScene finds the root and passes it to CheckTrackScene, which throws at the first
 * gap, so its caller receives only a root that passed each check.
 */
#include "tracks/TrackScene.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQueries.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"

namespace kiln {

std::vector<CollisionShape*> CollectTrackCollision(const Track& track) {
    std::vector<CollisionShape*> shapes = track.GetComponentsInChildren<CollisionShape>();
    for (engine::GameObject* object : engine::GameObject::FindGameObjectsWithTag("TrackCollision")) {
        for (CollisionShape* shape : object->GetComponentsInChildren<CollisionShape>()) {
            // A tagged object may also sit under the track root, or under another tagged one, so
            // each shape is looked up before it is added.
            if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) shapes.push_back(shape);
        }
    }
    return shapes;
}

void CheckTrackScene(const std::string& sceneName, const Track* track) {
    // Throws on each call and never returns, which is why the checks below can go on to
    // dereference the pointer they have just tested.
    auto missing = [&](const std::string& piece) {
        throw TrackSceneError("Track scene '" + sceneName + "': no " + piece);
    };
    if (track == nullptr) missing("Track root");
    const engine::Spline* spline = track->NavigationSpline.Get();
    if (spline == nullptr || spline->GetPoints().size() < 2) missing("navigation spline");
    for (const engine::SplinePoint& point : spline->GetPoints()) {
        // Written as a negated comparison so that a NaN width fails as well as zero or a negative
        // one.
        if (!(point.size > 0.0f)) missing("navigation spline width");
    }
    if (track->StartGrid.empty() ||
        std::any_of(track->StartGrid.begin(), track->StartGrid.end(), [](const auto& slot) { return !slot; })) {
        missing("start grid");
    }
    bool road = false;
    bool finish = false;
    for (CollisionShape* shape : CollectTrackCollision(*track)) {
        if (auto* mesh = dynamic_cast<BvhTriangleMeshShape*>(shape); mesh != nullptr && mesh->BVH) road = true;
        if (auto* box = dynamic_cast<BoxShape*>(shape); box != nullptr && box->Trigger && box->CompareTag("FinishLine")) {
            finish = true;
        }
    }
    if (!road) missing("road collision");
    if (!finish) missing("finish line");
}

Track& RequireTrackScene(const std::string& sceneName) {
    Track* track = engine::Object::FindObjectOfType<Track>();
    CheckTrackScene(sceneName, track);
    return *track;
}

}  // namespace kiln
