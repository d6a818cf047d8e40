/*
 * Rebuilds a graphic's mesh as one quad and lets the mesh effects on its object rewrite it in
 * turn, each working on the vertices the previous one left. In the other direction, an effect
 * looks its graphic up on each call to mark the vertices dirty.
 */
#include "engine/ui/MeshEffect.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

Graphic* MeshEffect::graphic() const { return gameObject()->GetComponent<Graphic>(); }

void MeshEffect::SetVerticesDirty() const {
    if (Graphic* target = graphic(); target != nullptr) {
        target->SetVerticesDirty();
    }
}

void RebuildGraphicMesh(const Graphic& graphic, UIVertexList& vertices) {
    vertices.Clear();
    const RectTransform* rect = graphic.rectTransform();
    // A graphic without a RectTransform still yields four vertices, taken from a default Rect.
    const Rect box = rect != nullptr ? rect->rect() : Rect{};
    const Vector3 corners[4] = {
        {box.x, box.y, 0.0f},
        {box.x, box.y + box.height, 0.0f},
        {box.x + box.width, box.y + box.height, 0.0f},
        {box.x + box.width, box.y, 0.0f},
    };
    const Vector4 uvs[4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f},
                            {1.0f, 0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        // Starts fresh for each corner; uv1 to uv3 keep their UIVertex defaults until an effect
        // writes them.
        UIVertex vertex;
        vertex.position = corners[i];
        vertex.color = graphic.color();
        vertex.uv0 = uvs[i];
        vertices.AddVert(vertex);
    }
    for (MeshEffect* effect : graphic.gameObject()->GetComponents<MeshEffect>()) {
        if (effect->enabled()) {
            effect->ModifyMesh(vertices);
        }
    }
}

}  // namespace engine
