/*
 * Holds a mesh and a grid that names one triangle per cell, so finding a triangle takes one
 * division per axis instead of a search. Data arrives either from the baker through Initialise or
 * from bytes through Load, which checks them and then calls Initialise too. Both public lookups go
 * through one private search, which works in the field's local space and reports failure by
 * returning false with zeroed output.
 */
#include "physics/MagneticFieldData.h"

#include "core/log/Logger.h"
#include "core/math/Plane.h"
#include "physics/BinaryIO.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace kiln {
namespace {

// Shared by Save and Load; changing it makes files already written unreadable.
constexpr const char* kMagic = "KMFD";
constexpr const char* kKind = "magnetic field data";

}  // namespace

Flat3DIntArray::Flat3DIntArray(int xLength, int yLength, int zLength, std::vector<int> data)
    : _XLength(xLength), _YLength(yLength), _ZLength(zLength), _Data(std::move(data)) {
    if (xLength < 0 || yLength < 0 || zLength < 0) {
        throw std::invalid_argument("Flat3DIntArray: negative length");
    }
    // Multiplied as 64-bit, since 2000 x 2000 x 2000 already exceeds an int. The size comes from
    // _Data below because the parameter has been moved from.
    const auto cells = static_cast<long long>(xLength) * yLength * zLength;
    if (cells != static_cast<long long>(_Data.size())) {
        throw std::invalid_argument("Flat3DIntArray: " + std::to_string(_Data.size()) + " values for " +
                                    std::to_string(cells) + " cells");
    }
}

// The check covers the flat index alone. In a 2 x 3 x 4 grid, (0, 0, 5) gives index 5, which is
// also cell (0, 1, 1), so callers have to test each axis first, as FindTriangle does.
int Flat3DIntArray::Get(int x, int y, int z) const {
    const int index = CalculateIndex(x, y, z);
    if (index < 0 || static_cast<std::size_t>(index) >= _Data.size()) {
        throw std::out_of_range("Flat3DIntArray: index " + std::to_string(index) + " outside " +
                                std::to_string(_Data.size()) + " values");
    }
    return _Data[static_cast<std::size_t>(index)];
}

// Replaces all the contents together and takes over the passed containers. Nothing is checked
// here: Load does that beforehand, and FindTriangle tests the indices it uses.
void MagneticFieldData::Initialise(const engine::Bounds& bounds, float gridSquareSize, std::vector<int> triangles,
                                   std::vector<engine::Vector3> vertices, Flat3DIntArray closestPointLookUp) {
    _LocalBounds = bounds;
    _GridSquareSize = gridSquareSize;
    _Triangles = std::move(triangles);
    _Vertices = std::move(vertices);
    _ClosestTriangleLookUp = std::move(closestPointLookUp);
}

// The order of the writes is the file format. Load reads the same sequence, so a change here needs
// the same change there and a new FileVersion.
std::vector<std::uint8_t> MagneticFieldData::Save() const {
    BinaryWriter writer;
    writer.WriteHeader(kMagic, FileVersion);
    writer.WriteBounds(_LocalBounds);
    writer.WriteF32(_GridSquareSize);
    writer.WriteCount(_Vertices.size());
    for (const engine::Vector3& v : _Vertices) {
        writer.WriteVector3(v);
    }
    writer.WriteCount(_Triangles.size());
    for (int index : _Triangles) {
        writer.WriteI32(index);
    }
    // No cell count is written, since it is the product of the three lengths. The cells follow in
    // flat order.
    writer.WriteI32(_ClosestTriangleLookUp.XLength());
    writer.WriteI32(_ClosestTriangleLookUp.YLength());
    writer.WriteI32(_ClosestTriangleLookUp.ZLength());
    for (int cell : _ClosestTriangleLookUp.Data()) {
        writer.WriteI32(cell);
    }
    return writer.Bytes();
}

// Reads and checks everything into locals first, so the object is created once the whole input has
// passed. The steps rely on Fail not returning.
std::unique_ptr<MagneticFieldData> MagneticFieldData::Load(std::span<const std::uint8_t> bytes) {
    BinaryReader reader(bytes, kKind);
    reader.ReadHeader(kMagic, FileVersion);
    const engine::Bounds bounds = reader.ReadBounds();
    if (bounds.extents.x < 0.0f || bounds.extents.y < 0.0f || bounds.extents.z < 0.0f) {
        reader.Fail("the box has negative extents");
    }
    const float gridSquareSize = reader.ReadF32();
    // The negated test refuses NaN along with zero and negative sizes.
    if (!(gridSquareSize > 0.0f)) {
        reader.Fail("cell size " + std::to_string(gridSquareSize) + " is not positive");
    }

    const int vertexCount = reader.ReadCount(12);
    std::vector<engine::Vector3> vertices;
    vertices.reserve(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        vertices.push_back(reader.ReadVector3());
    }
    const int indexCount = reader.ReadCount(4);
    if (indexCount % 3 != 0) {
        reader.Fail(std::to_string(indexCount) + " triangle indices are not whole triangles");
    }
    std::vector<int> triangles;
    triangles.reserve(static_cast<std::size_t>(indexCount));
    for (int i = 0; i < indexCount; ++i) {
        // The vertices come first in the file because each index is checked against their count.
        triangles.push_back(reader.ReadIndex(vertexCount, false, "triangle vertex"));
    }

    const int x = reader.ReadCount(0);
    const int y = reader.ReadCount(0);
    const int z = reader.ReadCount(0);
    // Each factor below 2^31, so x * y fits; z is compared by division.
    const long long fits = static_cast<long long>((bytes.size() - reader.Position()) / 4);
    const long long xy = static_cast<long long>(x) * y;
    // Must run before the reserve below, or a few bytes could ask for a huge allocation. With room
    // for 100 cells and x * y = 50, z may be at most 2. A zero x * y skips the division and means
    // no cells at all.
    if (xy != 0 && z > fits / xy) {
        reader.Fail("a lookup grid of " + std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z) +
                    " cells exceeds what the file holds (file is truncated)");
    }
    const long long cells = xy * z;
    std::vector<int> lookup;
    lookup.reserve(static_cast<std::size_t>(cells));
    for (long long i = 0; i < cells; ++i) {
        // With 9 indices the accepted starts are 0, 3 and 6; 7 is inside a triangle and 9 is past
        // the end. Without triangles, -1 is the one value that passes.
        const int cell = reader.ReadI32();
        // -1 marks a cell without a triangle (the game logs it when met);
        // anything else must be where a triangle starts.
        if (cell != -1 && (cell < 0 || cell > indexCount - 3 || cell % 3 != 0)) {
            reader.Fail("lookup cell " + std::to_string(i) + " holds " + std::to_string(cell) +
                        ", neither -1 nor where one of the " + std::to_string(indexCount / 3) + " triangles starts");
        }
        lookup.push_back(cell);
    }
    reader.ExpectEnd();

    auto data = std::make_unique<MagneticFieldData>();
    data->Initialise(bounds, gridSquareSize, std::move(triangles), std::move(vertices),
                     Flat3DIntArray(x, y, z, std::move(lookup)));
    return data;
}

// Finds the cell by dividing the offset from the box minimum by the cell size, then follows the
// cell to three indices and those to three corners. The caller chooses whether a point outside the
// box is refused at once or may still fall in a grid cell.
bool MagneticFieldData::FindTriangle(engine::Vector3 localPoint, bool testBounds, engine::Vector3& v1,
                                     engine::Vector3& v2, engine::Vector3& v3) const {
    // Zeroed before the first test so that every failing return leaves the corners at zero.
    v1 = v2 = v3 = engine::Vector3::Zero();
    if (testBounds && !_LocalBounds.Contains(localPoint)) {
        return false;
    }
    // Default-constructed data has a cell size of 0, which must not reach the division.
    if (!(_GridSquareSize > 0.0f)) {
        return false;
    }
    const engine::Vector3 offset = localPoint - _LocalBounds.Min();
    const engine::Vector3 cell(offset.x / _GridSquareSize, offset.y / _GridSquareSize, offset.z / _GridSquareSize);
    // Far outside the grid the quotient can exceed int; test before truncating.
    const float lengths[3] = {static_cast<float>(_ClosestTriangleLookUp.XLength()),
                              static_cast<float>(_ClosestTriangleLookUp.YLength()),
                              static_cast<float>(_ClosestTriangleLookUp.ZLength())};
    const float coords[3] = {cell.x, cell.y, cell.z};
    for (int axis = 0; axis < 3; ++axis) {
        // The negated comparisons also stop NaN. Values between -1 and 0 pass and truncate to cell
        // 0: without the box test, an offset of -0.5 with cells of size 2 gives -0.25 and so the
        // first cell.
        if (!(coords[axis] > -1.0f) || !(coords[axis] < lengths[axis])) {
            return false;
        }
    }
    const int i = static_cast<int>(cell.x);
    const int j = static_cast<int>(cell.y);
    const int k = static_cast<int>(cell.z);
    // Repeats the range test on the integers, because the lengths above were compared as floats
    // and large ones can round.
    if (i < 0 || j < 0 || k < 0 || i >= _ClosestTriangleLookUp.XLength() || j >= _ClosestTriangleLookUp.YLength() ||
        k >= _ClosestTriangleLookUp.ZLength()) {
        return false;
    }
    const int c = _ClosestTriangleLookUp.Get(i, j, k);
    // Counts indices, not triangles: three triangles give 9, and the last valid start is 6.
    const int triangleCount = static_cast<int>(_Triangles.size());
    const int vertexCount = static_cast<int>(_Vertices.size());
    // A cell of -1 fails here and is logged below. The loop reads _Triangles only while this
    // holds, so a bad start is not used as an index.
    bool valid = c >= 0 && c <= triangleCount - 3;
    // Data made by Initialise is not validated as a loaded file is: check the corners too.
    for (int n = 0; valid && n < 3; ++n) {
        const int vertex = _Triangles[static_cast<std::size_t>(c + n)];
        valid = vertex >= 0 && vertex < vertexCount;
    }
    if (!valid) {
        Logger::Log(std::to_string(c) + " invalid triangle index " + std::to_string(triangleCount));
        return false;
    }
    v1 = _Vertices[static_cast<std::size_t>(_Triangles[static_cast<std::size_t>(c)])];
    v2 = _Vertices[static_cast<std::size_t>(_Triangles[static_cast<std::size_t>(c + 1)])];
    v3 = _Vertices[static_cast<std::size_t>(_Triangles[static_cast<std::size_t>(c + 2)])];
    return true;
}

bool MagneticFieldData::FindClosestTriangle(engine::Vector3 localPoint, engine::Vector3& v1, engine::Vector3& v2,
                                            engine::Vector3& v3) const {
    return FindTriangle(localPoint, true, v1, v2, v3);
}

bool MagneticFieldData::FindClosestPoint(engine::Vector3 localPoint, engine::Vector3& closestPoint) const {
    engine::Vector3 v1;
    engine::Vector3 v2;
    engine::Vector3 v3;
    closestPoint = engine::Vector3::Zero();
    if (!FindTriangle(localPoint, false, v1, v2, v3)) {
        return false;
    }
    // The plane has no edges, so the result can lie outside the triangle: over a triangle in the
    // plane y = 0, the point (50, 2, 0) gives (50, 0, 0).
    closestPoint = Plane::FromTriangle(v1, v2, v3).CalculateClosestPoint(localPoint);
    return true;
}

}  // namespace kiln
