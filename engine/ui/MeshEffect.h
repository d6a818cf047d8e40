#pragma once

#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Component.h"

namespace engine {

class Graphic;

// One vertex of a canvas graphic's mesh: position in the graphic's local
// space, colour and four texture-coordinate sets.
struct UIVertex {
    Vector3 position;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4 uv0;
    Vector4 uv1;
    Vector4 uv2;
    Vector4 uv3;
};

// A graphic's vertex list while its mesh is rebuilt. Reading and writing go
// through copies, so effects keep one vertex record and allocate nothing.
class UIVertexList {
public:
    int currentVertCount() const { return static_cast<int>(mVertices.size()); }
    void PopulateUIVertex(UIVertex& vertex, int index) const { vertex = mVertices.at(static_cast<std::size_t>(index)); }
    void SetUIVertex(const UIVertex& vertex, int index) { mVertices.at(static_cast<std::size_t>(index)) = vertex; }
    void AddVert(const UIVertex& vertex) { mVertices.push_back(vertex); }
    void Clear() { mVertices.clear(); }
    const std::vector<UIVertex>& Vertices() const { return mVertices; }

private:
    std::vector<UIVertex> mVertices;
};

// A component that moves a graphic's vertices each time its mesh is rebuilt.
class MeshEffect : public Component {
public:
    virtual void ModifyMesh(UIVertexList& vertices) = 0;

protected:
    // The graphic on the same object, or null.
    Graphic* graphic() const;
    // Asks the graphic for a rebuild (a graphic without one is left alone).
    void SetVerticesDirty() const;
};

// Rebuilds the graphic's mesh into `vertices`: the four corners of its
// rectangle (bottom-left, top-left, top-right, bottom-right) in its colour,
// then every enabled mesh effect of its object, in component order.
void RebuildGraphicMesh(const Graphic& graphic, UIVertexList& vertices);

}  // namespace engine
