/*
 * Turns a serialized track description into a scene object under one fresh root, and records what
 * went wrong as issues on it. A cursor transform runs through the segment loop: each template is
 * placed at it, snapped, tested against the occupied cells, then hands its exit on as the next
 * cursor while its spline points join a single navigation list. Dressings, walls, ground tiles and
 * lighting follow, since they work from the laid segments and their cell flags. Fatal issues stop
 * the build before the navigation spline and reset volume are made; other issues only leave
 * warnings.
 */
#include "tracks/authoring/TrackBuilder.h"

#include <cmath>

#include "core/log/Logger.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/rendering/PostProcessVolume.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/SimplePhysicsProp.h"
#include "tracks/Track.h"
#include "tracks/TrackLighting.h"
#include "ui/TimeText3D.h"

namespace kiln {

using engine::GameObject;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using IT = BuiltTrack::IssueTypes;

namespace {

// Prints with %g so that whole sizes stay short in messages: 64.0 gives "64", where std::to_string
// would give "64.000000".
std::string GridText(float g) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(g));
    return text;
}

// Turns the forward axis by the matrix and measures its heading in the ground plane, so pitch does
// not count. With x as the first atan2 argument, +z is 0 degrees and +x is 90; -x comes out as -90
// and is wrapped to 270.
float YawDegrees(const Matrix4x4& m) {
    const Vector3 f = m.MultiplyVector(Vector3::Forward());
    float yaw = std::atan2(f.x, f.z) * 57.29577951308232f;
    if (yaw < 0.0f) yaw += 360.0f;  // as Euler angles report it, in [0, 360)
    return yaw;
}

// Depth-first search that keeps the first match, a parent before its children. The caller must
// pass found as null, because a set pointer ends the search at once; that same test stops the
// remaining siblings after a hit.
void Collect(engine::Transform* t, const std::string& name, GameObject*& found) {
    if (found != nullptr) return;
    if (t->gameObject()->name() == name) {
        found = t->gameObject();
        return;
    }
    for (int i = 0; i < t->childCount(); ++i) Collect(t->GetChild(i), name, found);
}

}  // namespace

TrackBuilder::Snap TrackBuilder::SnapPlacement(const Matrix4x4& placement, float gridSize) {
    const float u = gridSize * 0.25f;
    const float v = gridSize * 0.25f * 0.125f;
    constexpr float tolerance = 0.1f;
    Snap snap;
    const float yaw = YawDegrees(placement);
    // A yaw just below a full turn rounds up to it: 359.95 gives k = 4 and a yaw of 360, which is
    // 0.05 away and therefore accurate. Comparing with 0 instead would report a false error.
    const float k = engine::Mathf::RoundToEven(yaw / 90.0f);
    snap.Yaw = k * 90.0f;
    snap.InaccurateRotation = std::abs(k * 90.0f - yaw) > tolerance;
    const Vector3 p = placement.MultiplyPoint3x4(Vector3::Zero());
    const float i = engine::Mathf::RoundToEven(p.x / u), j = engine::Mathf::RoundToEven(p.y / v),
                l = engine::Mathf::RoundToEven(p.z / u);
    // The offset points from the placement to its snapped position, so adding it to p gives
    // snap.Position.
    snap.Offset = Vector3(u * i - p.x, v * j - p.y, u * l - p.z);
    snap.InaccuratePosition =
        std::abs(snap.Offset.x) > tolerance || std::abs(snap.Offset.y) > tolerance || std::abs(snap.Offset.z) > tolerance;
    snap.Position = Vector3(u * i, v * j, u * l);
    return snap;
}

// Without a built track nothing is recorded. The fatal flag is latched with an or, so a later
// harmless issue cannot clear an earlier fatal one.
void TrackBuilder::SetIssue(IT type) {
    kiln::BuiltTrack* built = BuiltTrack.Get();
    if (built == nullptr) return;
    built->FoundIssues = true;
    built->FoundFatalIssues = built->FoundFatalIssues || kiln::BuiltTrack::IsFatal(type);
    built->IssueList[static_cast<std::size_t>(type)] = true;
}

// BuildTrack later searches the whole scene by type and by name, so the old track has to go at
// once or its objects could turn up among the new ones.
void TrackBuilder::ClearBuiltTrack() {
    if (kiln::BuiltTrack* built = BuiltTrack.Get()) engine::Object::DestroyImmediate(built->gameObject());
    BuiltTrack = nullptr;
}

void TrackBuilder::RebuildSpline(engine::Spline& spline) {
    spline.Rebuild();
}

void TrackBuilder::RebuildSplines(GameObject& object) {
    for (engine::Spline* spline : object.GetComponentsInChildren<engine::Spline>(true)) RebuildSpline(*spline);
}

void TrackBuilder::RebuildAllSplines() {
    for (engine::Spline* spline : engine::Object::FindObjectsOfType<engine::Spline>()) RebuildSpline(*spline);
}

// Runs the whole build in a fixed order and reports through SetIssue; only missing track data
// throws. A failure inside the segment loop ends the laying but not the build, so the later steps
// must cope with a short or empty track.
void TrackBuilder::BuildTrack(const TrackSegmentLibrary& segmentLibrary, const TrackDressingLibrary* dressingLibrary) {
    // Comes before the data check, so the previous track is gone even when the call throws.
    ClearBuiltTrack();
    kiln::TrackData* data = TrackData.Get();
    if (data == nullptr) throw std::logic_error("BuildTrack: no track data");
    // Must run before any field is read; description below is a reference into the upgraded data,
    // not a copy.
    data->UpgradeToLatestFormat();
    const TrackData::SerializedData& description = data->Data;

    // 2. The built track.
    GameObject* root = GameObject::Create("BuiltTrack");
    if (transform()->parent() != nullptr) root->transform()->SetParent(transform()->parent(), false);
    kiln::BuiltTrack* built = root->AddComponent<kiln::BuiltTrack>();
    BuiltTrack = built;
    built->BuildStart(description);
    // Later steps use this pointer without a test, so the root must carry a Track by the time
    // BuildStart returns.
    Track* track = root->GetComponent<Track>();

    // 3. The environment.
    if (description.EnvironmentId && !description.EnvironmentId->empty()) {
        // The old environment goes before the name is looked up, so an unknown id leaves the track
        // with none. A missing or empty id skips this branch and keeps the environment already
        // set, with an issue raised for it.
        if (kiln::TrackEnvironment* old = TrackEnvironment.Get()) engine::Object::DestroyImmediate(old->gameObject());
        TrackEnvironment = nullptr;
        const GameObject* found = nullptr;
        // The first entry whose name equals the id wins. With no database, found stays null and
        // the id is reported as invalid.
        if (const TrackEditorDB* db = TrackEditorDB::Get()) {
            for (const auto& env : db->TrackEnvironments) {
                if (env.Get() != nullptr && env->name() == *description.EnvironmentId) {
                    found = env.Get();
                    break;
                }
            }
        }
        if (found != nullptr) {
            GameObject* copy = engine::Object::Instantiate(found, root->transform());
            copy->SetName(found->name());
            TrackEnvironment = copy->GetComponent<kiln::TrackEnvironment>();
        } else {
            Logger::LogWarning("WARNING: invalid track environment: " + *description.EnvironmentId);
            SetIssue(IT::InvalidTrackEnvironment);
        }
    } else if (TrackEnvironment.Get() != nullptr) {
        Logger::LogWarning("WARNING: using a scene-local environment");
        SetIssue(IT::SceneLocalTrackEnvironment);
    }
    // Done before any segment is laid, so that flags set here are already in place for the HasFlag
    // tests in the loop.
    if (kiln::TrackEnvironment* env = TrackEnvironment.Get()) env->ApplyFlags(*built);

    // 4.
    for (engine::Transform* t : engine::Object::FindObjectsOfType<engine::Transform>()) {
        // Searches the entire scene, not just the new root, and tags the first match only.
        if (t->gameObject()->name() == "Enviro_props") {
            t->gameObject()->SetTag("TrackCollision");
            break;
        }
    }

    // 5. Snap units.
    built->GridSize = segmentLibrary.GridSize;
    // Templates are compared with this size exactly, without tolerance, so one built for another
    // grid ends the laying.
    const float g = built->GridSize;

    // 6, 7. Lay the segments.
    Matrix4x4 cursor = built->GetStartTransform();
    std::vector<engine::SplinePoint> navigation;
    TrackSegment* previous = nullptr;
    // Failures that leave no usable exit or spline break out, because every later segment hangs on
    // the cursor and the list of points. Misfits such as a collision or a bad join are only
    // marked, and laying goes on.
    for (const TrackData::SerializedData::SegmentData& entry : description.Segments) {
        const std::string id = entry.SegmentId.value_or("");
        TrackSegment* templ = segmentLibrary.FindSegment(id);
        if (templ == nullptr) {
            Logger::LogError("ERROR: track segment not found: " + id);
            SetIssue(IT::InvalidSegment);
            break;
        }
        const std::string templateName = templ->gameObject()->name();
        if (!templ->Valid()) {
            Logger::LogError("ERROR: invalid track segment in Segments list: " + templateName);
            SetIssue(IT::InvalidSegment);
            break;
        }
        if (templ->GridSize() != g) {
            Logger::LogError("ERROR: mismatched grid size on new segment: " + id + " (" + GridText(templ->GridSize()) +
                             " != " + GridText(g) + ")");
            SetIssue(IT::InvalidSegment);
            break;
        }
        const Matrix4x4 placement = templ->GetPlacementTransform(cursor);
        // Must be tested before ApplyCellFlags below, or the segment could collide with the cells
        // it marks itself. Gap segments skip the test and may pass over occupied cells.
        const bool colliding =
            !templ->IsGap && built->HasFlag(placement, templ->SizeX, templ->Height, templ->SizeZ, kiln::BuiltTrack::CellFlags::Occupied);
        TrackSegment* segment = nullptr;
        // Only Clone mode creates an object. Any other mode leaves segment null and falls into the
        // error below, as does a copy without a TrackSegment.
        if (BuildMode == BuildModes::Clone) {
            GameObject* copy = engine::Object::Instantiate(templ->gameObject(), built->TrackSegments);
            segment = copy->GetComponent<TrackSegment>();
        }
        if (segment == nullptr) {
            Logger::LogError("ERROR: failed to create track segment: " + templateName);
            SetIssue(IT::InvalidSegment);
            break;
        }
        segment->gameObject()->SetName(templateName);
        segment->State = TrackSegment::States::Placed;
        built->AddTrackSegment(segment);

        const Snap snap = SnapPlacement(placement, g);
        if (snap.InaccurateRotation) {
            Logger::LogWarning("WARNING: rotation straying from 90-degree increments (" + id + ")");
            SetIssue(IT::InaccurateSegmentRotation);
            segment->MarkWarning();
        }
        if (snap.InaccuratePosition) {
            Logger::LogWarning("WARNING: position straying from grid cells: " + VectorText(snap.Offset) + " (" + id + ")");
            SetIssue(IT::InaccurateSegmentPosition);
            segment->MarkWarning();
        }
        const Vector3 p = placement.MultiplyPoint3x4(Vector3::Zero());
        // The snapped pose is used whether or not warnings were raised, so a stray placement is
        // pulled onto the grid rather than left where the cursor put it.
        segment->transform()->SetLocalPosition(snap.Position);
        segment->transform()->SetLocalRotation(Quaternion::Euler(0.0f, snap.Yaw, 0.0f));
        if (ApplicationIsPlaying && segment->NavigationSplineSegment.Get() != nullptr) {
            segment->NavigationSplineSegment->Rebuild();
        }
        if (colliding) {
            Logger::LogWarning("WARNING: colliding segment: " + templateName);
            SetIssue(IT::CollidingSegment);
            segment->MarkWarning();
        }
        if (previous != nullptr) {
            // Compares the exit of the segment before with the entry of this one; the first
            // segment has nothing to compare with.
            const auto out = previous->ClassifyConnectionTypeOut();
            const auto in = segment->ClassifyConnectionTypeIn();
            if (!TrackSegment::IsValidConnection(out, in)) {
                Logger::LogWarning("WARNING: mismatched segment join: " + previous->gameObject()->name() + " -> " +
                                   segment->gameObject()->name() + " (" + TrackSegment::ConnectionTypeName(out) +
                                   " != " + TrackSegment::ConnectionTypeName(in) + ")");
                SetIssue(IT::MismatchedSegment);
                segment->MarkWarning();
            }
        }
        if (!segment->IsOnGridWorldSpace()) {
            Logger::LogWarning("WARNING: segment off the grid: " + VectorText(p) + " (" + id + ")");
            SetIssue(IT::MisalignedSegment);
            segment->MarkWarning();
        }
        segment->ApplyCellFlags(*built);
        // Read from the segment after snapping, not from placement, so an error of 0.05 at one
        // join is not carried on and added to along the track.
        cursor = segment->GetOutTransformWorld();

        if (segment->IsStartLine) {
            // The first start line empties StartGrid; a further one appends its slots behind those
            // already there.
            if (!built->FoundStartLine) {
                track->StartGrid.clear();
            } else if (!TrackDebug::DisableConnectionCheck) {
                Logger::LogWarning("WARNING: multiple start lines in track");
            }
            built->FoundStartLine = true;
            GameObject* grid = nullptr;
            Collect(segment->transform(), "StartGrid", grid);
            // FoundStartLine is already set here, so this is reported as an invalid start line and
            // not as a missing one too.
            if (grid == nullptr) {
                Logger::LogError("ERROR: failed to find starting grid on start line");
                segment->MarkInvalid();
                SetIssue(IT::InvalidStartLine);
                break;
            }
            // The order of the children under StartGrid becomes the order of the grid slots.
            for (int c = 0; c < grid->transform()->childCount(); ++c) {
                track->StartGrid.emplace_back(grid->transform()->GetChild(c)->gameObject());
            }
        }
        if (segment->IsFinishLine) {
            if (built->FoundFinishLine && !TrackDebug::DisableConnectionCheck) {
                Logger::LogWarning("WARNING: multiple finish lines in track");
            }
            built->FoundFinishLine = true;
        }
        engine::Spline* piece = segment->NavigationSplineSegment.Get();
        if (piece == nullptr) {
            Logger::LogError("ERROR: spline not found on segment: " + segment->gameObject()->name());
            SetIssue(IT::InvalidSegment);
            segment->MarkInvalid();
            break;
        }
        // Join the piece on: its first point merges into the last one so far.
        const engine::Transform* frame = piece->transform();
        const bool local = piece->space() == engine::Spline::Space::Local;
        const auto& points = piece->GetPoints();
        for (std::size_t q = 0; q < points.size(); ++q) {
            engine::SplinePoint point = points[q];
            if (local) {
                // The finished spline is in world space, so local points are converted here.
                // Tangents are stored as handle positions, not as offsets, hence TransformPoint
                // for them; only the normal is a direction.
                point.position = frame->TransformPoint(point.position);
                point.tangent = frame->TransformPoint(point.tangent);
                point.tangent2 = frame->TransformPoint(point.tangent2);
                point.normal = frame->TransformDirection(point.normal);
            }
            // The joint keeps the position, incoming handle and normal of the earlier piece and
            // takes only the outgoing handle of the new one, so two pieces of two points each give
            // three points, not four.
            if (q == 0 && !navigation.empty()) {
                engine::SplinePoint& last = navigation.back();
                // A magnetic piece also colours the joint it starts from. A normal piece after a
                // magnetic one leaves the joint magnetic.
                if (segment->IsMagnetic) last.color = kiln::BuiltTrack::ColorCodeMagnetic;
                // The handle is carried over as an offset so that it fits the kept position: with
                // last at z = 64, a new point at 64.05 and its handle at 80.05, the offset is 16
                // and the handle lands at 80.
                last.tangent2 = last.position + (point.tangent2 - point.position);
            } else {
                point.color = segment->IsMagnetic ? kiln::BuiltTrack::ColorCodeMagnetic : kiln::BuiltTrack::ColorCodeNormal;
                navigation.push_back(point);
            }
        }
        previous = segment;
    }

    // 8, 9. Surrounds and the segments' dressings.
    built->MarkupTrackSurrounds();
    for (std::size_t k = 0; k < built->Segments.size(); ++k) {
        std::vector<TrackSegment::DressingChoice> choices;
        // Segments are matched to their description by index, which holds because laying stops at
        // the first failure instead of skipping an entry.
        if (k < description.Segments.size()) {
            for (const auto& d : description.Segments[k].Dressings) choices.push_back({d.DressingId.value_or(""), d.Enabled});
        }
        built->Segments[k]->ApplyDressings(*built, static_cast<int>(k), choices);
    }

    // 10. Free-standing pieces.
    for (const TrackData::SerializedData::DressingData& piece : description.Dressing) {
        const std::string id = piece.DressingId.value_or("");
        // Without a dressing library every piece is reported as not found. Pieces do not depend on
        // one another, so the loop carries on with the next.
        const TrackChunk* chunk = dressingLibrary != nullptr ? dressingLibrary->FindChunk(id) : nullptr;
        if (chunk == nullptr) {
            Logger::LogWarning("WARNING: failed to find dressing chunk: " + id);
            SetIssue(IT::InvalidDressing);
            continue;
        }
        // Rotates about the piece's own origin first, then moves it. At position (64, 0, 0) with a
        // yaw of 90, the local point (0, 0, 16) ends up at (80, 0, 0).
        const Matrix4x4 m = Matrix4x4::Translate(piece.Position) * Matrix4x4::Rotate(Quaternion::Euler(piece.Rotation));
        // An overlap is only reported; the piece is still placed. The test has to come before its
        // own cells are marked below.
        if (built->HasFlag(m, chunk->SizeX, chunk->Height, chunk->SizeZ, kiln::BuiltTrack::CellFlags::Occupied)) {
            Logger::LogWarning("WARNING: overlapping dressing piece: " + id);
            SetIssue(IT::CollidingDressing);
        }
        built->SetCellFlagsBlock(m, chunk->SizeX, chunk->Height, chunk->SizeZ, kiln::BuiltTrack::CellFlags::Occupied, true);
        GameObject* copy = engine::Object::Instantiate(chunk->gameObject(), built->TrackDressing);
        copy->transform()->SetLocalPosition(piece.Position);
        copy->transform()->SetLocalEulerAngles(piece.Rotation);
    }

    // 11. Walls and ground tiles.
    if (kiln::TrackEnvironment* env = TrackEnvironment.Get()) {
        // Runs after the segments and free-standing pieces, so built already holds their cells
        // when the walls and ground tiles are fitted.
        env->AdjustWalls(description, *built);
        env->ApplyGroundTiles(*built);
    }

    // 12. Lighting.
    EnvironmentLightingSetup* setup = engine::Object::FindObjectOfType<EnvironmentLightingSetup>();
    auto* lighting = root->AddComponent<TrackLighting>();
    std::vector<engine::Ref<engine::MeshRenderer>> tunnelRenderers;
    // Without a tunnel lighting set-up the list stays empty. Renderers with "trenchlighting"
    // anywhere in their name, in that exact case, are left out of it.
    if (setup != nullptr && setup->TunnelAmbientLightingSetup.Get() != nullptr) {
        for (TrackSegment* segment : built->Segments) {
            if (!segment->IsPlacedAsTunnel(*built)) continue;
            for (engine::MeshRenderer* r : segment->GetComponentsInChildren<engine::MeshRenderer>()) {
                if (r->gameObject()->name().find("trenchlighting") == std::string::npos) tunnelRenderers.emplace_back(r);
            }
        }
    }
    GameObject* globalObject = nullptr;
    GameObject* tunnelObject = nullptr;
    // Looks only below the new root, so volumes elsewhere in the scene are not picked up. Either
    // may be missing, and then Initialise gets null for it.
    Collect(root->transform(), "Global Volume", globalObject);
    Collect(root->transform(), "Tunnel Volume", tunnelObject);
    lighting->Initialise(setup != nullptr ? setup->AmbientLightingSetup.Get() : nullptr,
                         setup != nullptr ? setup->TunnelAmbientLightingSetup.Get() : nullptr,
                         setup != nullptr && setup->DrivingLightsAlwaysOn, std::move(tunnelRenderers),
                         globalObject != nullptr ? globalObject->GetComponent<engine::Volume>() : nullptr,
                         tunnelObject != nullptr ? tunnelObject->GetComponent<engine::Volume>() : nullptr);
    lighting->OnRaceLoaded(nullptr);

    // 13. Stadium timers and props.
    track->StadiumRaceTimers.clear();
    for (TimeText3D* timer : engine::Object::FindObjectsOfType<TimeText3D>()) track->StadiumRaceTimers.emplace_back(timer);
    track->SimplePhysicsProps.clear();
    for (SimplePhysicsProp* prop : engine::Object::FindObjectsOfType<SimplePhysicsProp>()) {
        // Segments and pieces are moved after they are instantiated, so syncing any earlier could
        // take a position from before the move.
        prop->SyncInitialPositionToTransform();
        track->SimplePhysicsProps.emplace_back(prop);
    }

    // 14-16.
    if (!built->FoundStartLine) SetIssue(IT::MissingStartLine);
    // A looped track needs no finish line of its own.
    if (!built->FoundFinishLine && !built->IsLooped) SetIssue(IT::MissingFinishLine);
    // Set even when fatal issues were found, so Built alone does not mean a usable track;
    // FoundFatalIssues has to be read with it. In that case the objects laid so far remain, but no
    // navigation spline or reset volume is assigned.
    built->Built = true;
    if (built->FoundFatalIssues) {
        Logger::LogError("*** Aborting track building ***");
        return;
    }

    // 17, 18. The navigation spline and the reset volume.
    GameObject* splineObject = GameObject::Create("NavigationSpline");
    splineObject->transform()->SetParent(root->transform(), false);
    auto* spline = splineObject->AddComponent<engine::Spline>();
    // The points were converted to world space while joining, so the spline must not apply its own
    // transform to them again.
    spline->_space = engine::Spline::Space::World;
    spline->SetPoints(std::move(navigation));
    track->NavigationSpline = spline;
    if (kiln::TrackEnvironment* env = TrackEnvironment.Get()) track->ResetVolume = env->CalculateResetBounds();
}

}  // namespace kiln
