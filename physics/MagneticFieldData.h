#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kiln {

// A 3D grid of ints stored flat, x varying slowest and z fastest.
class Flat3DIntArray {
public:
    Flat3DIntArray() = default;
    // std::invalid_argument when a length is negative or the data is not X x Y x Z long.
    Flat3DIntArray(int xLength, int yLength, int zLength, std::vector<int> data);

    int XLength() const { return _XLength; }
    int YLength() const { return _YLength; }
    int ZLength() const { return _ZLength; }
    const std::vector<int>& Data() const { return _Data; }

    int CalculateIndex(int x, int y, int z) const { return z + _ZLength * (y + x * _YLength); }
    // std::out_of_range when the flat index lies outside the data.
    int Get(int x, int y, int z) const;

private:
    int _XLength = 0;
    int _YLength = 0;
    int _ZLength = 0;
    std::vector<int> _Data;
};

// The baked data of a magnetic zone, in the field's local space: the zone's
// road triangles and, per grid cell, where its closest triangle starts in
// _Triangles (-1 for a cell without one). Made by the authoring tools.
class MagneticFieldData {
public:
    void Initialise(const engine::Bounds& bounds, float gridSquareSize, std::vector<int> triangles,
                    std::vector<engine::Vector3> vertices, Flat3DIntArray closestPointLookUp);

    const engine::Bounds& LocalBounds() const { return _LocalBounds; }
    float GridSquareSize() const { return _GridSquareSize; }
    const std::vector<int>& Triangles() const { return _Triangles; }
    const std::vector<engine::Vector3>& Vertices() const { return _Vertices; }
    const Flat3DIntArray& ClosestTriangleLookUp() const { return _ClosestTriangleLookUp; }

    // The lookup triangle of the cell holding a local point: false (corners
    // zero) outside the box or the grid, and false with the line
    // "{0} invalid triangle index {1}" for a cell that names no triangle.
    bool FindClosestTriangle(engine::Vector3 localPoint, engine::Vector3& v1, engine::Vector3& v2,
                             engine::Vector3& v3) const;
    // The point projected onto its cell triangle's plane; the same lookup
    // without the box test (the debug draw only).
    bool FindClosestPoint(engine::Vector3 localPoint, engine::Vector3& closestPoint) const;

    // Our prepared-data file: magic "KMFD", version, box, cell size,
    // vertices, triangles, then the lookup grid.
    static constexpr std::uint32_t FileVersion = 1;
    std::vector<std::uint8_t> Save() const;
    // Refuses (BinaryFormatError) a file that is truncated, of another kind or
    // version, with a cell size that is not positive, a triangle index outside
    // the vertices, or a cell that is neither -1 nor the start of a triangle.
    static std::unique_ptr<MagneticFieldData> Load(std::span<const std::uint8_t> bytes);

private:
    bool FindTriangle(engine::Vector3 localPoint, bool testBounds, engine::Vector3& v1, engine::Vector3& v2,
                      engine::Vector3& v3) const;

    engine::Bounds _LocalBounds;
    float _GridSquareSize = 0.0f;
    std::vector<int> _Triangles;
    std::vector<engine::Vector3> _Vertices;
    Flat3DIntArray _ClosestTriangleLookUp;
};

}  // namespace kiln
