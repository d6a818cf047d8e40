/*
 * Compiles a mesh into half-edges on waking and, when drawn, shows those with no partner. Drawing
 * depends on the compiled result, so a missing mesh or a failed build draws nothing.
 */
#include "physics/MeshEdgeDetectionDebug.h"

#include "core/log/Logger.h"
#include "engine/debug/Debug.h"
#include "engine/scene/Transform.h"
#include "physics/HalfEdgeMeshBuilder.h"
#include "physics/TransformFrame.h"

#include <stdexcept>
#include <string>

namespace kiln {

void MeshEdgeDetectionDebug::Awake() {
    if (!Mesh) {
        return;
    }
    try {
        HalfEdgeMeshBuilder builder;
        builder.AddMesh(*Mesh);
        // Assigned last, so a throw from either builder call leaves the optional as it was.
        HalfEdgeMesh = builder.Compile();
    } catch (const std::invalid_argument& error) {
        Logger::LogError(std::string("MeshEdgeDetectionDebug: ") + error.what());
    }
}

void MeshEdgeDetectionDebug::OnDrawGizmosSelected() const {
    if (!HalfEdgeMesh) {
        return;
    }
    const TransformFrame frame = TransformFrame::FromTransform(*transform());
    const kiln::HalfEdgeMesh& mesh = *HalfEdgeMesh;
    for (const kiln::HalfEdgeMesh::HalfEdge& edge : mesh.Edges) {
        if (edge.PairId != -1) {
            continue;
        }
        // A half-edge stores one of its two vertices; the other end of the line is the vertex of
        // the next half-edge in the loop.
        const kiln::HalfEdgeMesh::HalfEdge& next = mesh.Edges[static_cast<std::size_t>(edge.NextId)];
        engine::Debug::DrawLine(frame.TransformPoint(mesh.Vertices[static_cast<std::size_t>(edge.VertexId)].Position),
                                frame.TransformPoint(mesh.Vertices[static_cast<std::size_t>(next.VertexId)].Position),
                                engine::Color::Red());
    }
}

}  // namespace kiln
