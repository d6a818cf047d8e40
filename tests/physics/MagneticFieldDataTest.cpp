/*
 * Checks the grid that keeps one triangle reference per cell, and the binary form of the field
 * data built around it. A small sample is saved, loaded and saved again, and both byte arrays must
 * agree. The refusal cases mostly damage that sample before or after saving, one writes its bytes
 * by hand, and loading each must throw a BinaryFormatError that names the fault.
 */
#include "physics/BinaryIO.h"
#include "physics/MagneticFieldData.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

TEST(Flat3DIntArray, StoresXSlowestAndZFastest) {
    std::vector<int> values(4 * 5 * 6);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>(i);
    }
    const Flat3DIntArray grid(4, 5, 6, values);
    // The flat index is (x * 5 + y) * 6 + z, so (1, 2, 3) gives 7 * 6 + 3 = 45 and the last cell
    // (3, 4, 5) gives 119.
    EXPECT_EQ(grid.CalculateIndex(1, 2, 3), 45);
    EXPECT_EQ(grid.Get(1, 2, 3), 45);
    EXPECT_EQ(grid.Get(3, 4, 5), 119);
    // (4, 0, 0) would land on index 120, one past the end.
    EXPECT_THROW(grid.Get(4, 0, 0), std::out_of_range);
    EXPECT_THROW(grid.Get(0, 0, -1), std::out_of_range);
    EXPECT_THROW(Flat3DIntArray(2, 2, 2, std::vector<int>(7)), std::invalid_argument);
}

// Two triangles over a 2 x 1 x 2 grid: cells point at triangle 0, triangle 1
// (index 3) or nothing (-1).
MagneticFieldData Sample() {
    MagneticFieldData data;
    data.Initialise(Bounds({1, 1, 1}, {2, 2, 2}), 1.0f, {0, 1, 2, 0, 2, 3},
                    {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, Flat3DIntArray(2, 1, 2, {0, 3, -1, 3}));
    return data;
}

TEST(MagneticFieldDataFile, RoundTrips) {
    const MagneticFieldData data = Sample();
    const std::vector<std::uint8_t> bytes = data.Save();
    const auto loaded = MagneticFieldData::Load(bytes);
    EXPECT_EQ(loaded->LocalBounds(), data.LocalBounds());
    EXPECT_EQ(loaded->GridSquareSize(), 1.0f);
    EXPECT_EQ(loaded->Triangles(), data.Triangles());
    EXPECT_EQ(loaded->Vertices().size(), 4u);
    EXPECT_EQ(loaded->ClosestTriangleLookUp().Data(), (std::vector<int>{0, 3, -1, 3}));
    EXPECT_EQ(loaded->ClosestTriangleLookUp().ZLength(), 2);
    // Comparing the bytes also covers the vertex positions, of which only the number is checked
    // above.
    EXPECT_EQ(loaded->Save(), bytes);
}

TEST(MagneticFieldDataFile, RefusesBadFilesWithAClearError) {
    // The file is made when the case runs, not when the table is built. The change is held by copy
    // because the argument is gone by then.
    const auto with = [](std::function<void(MagneticFieldData&)> change) {
        return [change] {
            MagneticFieldData data = Sample();
            change(data);
            return data.Save();
        };
    };
    const auto lookup = [](std::vector<int> cells) {
        return [cells](MagneticFieldData& d) {
            d.Initialise(d.LocalBounds(), d.GridSquareSize(), d.Triangles(), d.Vertices(),
                         Flat3DIntArray(2, 1, 2, cells));
        };
    };
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> make;
        const char* message;
    };
    // Six indices make two triangles, so a cell may hold 0, 3 or -1. 6 is one past the last
    // triangle, and 4 is in range but not a multiple of three.
    const Case cases[] = {
        {"a cell past the last triangle", with(lookup({0, 6, -1, 3})), "lookup cell 1 holds 6"},
        {"a cell inside a triangle", with(lookup({0, 4, -1, 3})), "lookup cell 1 holds 4"},
        {"a cell below -1", with(lookup({0, 3, -2, 3})), "lookup cell 2 holds -2"},
        {"a triangle past the vertices",
         with([](MagneticFieldData& d) {
             d.Initialise(d.LocalBounds(), 1.0f, {0, 1, 4, 0, 2, 3}, d.Vertices(), d.ClosestTriangleLookUp());
         }),
         "triangle vertex index 4 out of range"},
        {"no cell size",
         with([](MagneticFieldData& d) {
             d.Initialise(d.LocalBounds(), 0.0f, d.Triangles(), d.Vertices(), d.ClosestTriangleLookUp());
         }),
         "is not positive"},
        {"truncated", [] { auto b = Sample().Save(); b.pop_back(); return b; }, "truncated"},
        {"a grid larger than the file",
         [] {
             BinaryWriter w;
             w.WriteHeader("KMFD", 1);
             w.WriteBounds(Bounds());
             w.WriteF32(1.0f);
             w.WriteCount(0);
             w.WriteCount(0);
             // The product of these three lengths is near 2^93 and does not fit in 64 bits, so a
             // plain multiplication would wrap before it could be compared with the file size.
             for (int i = 0; i < 3; ++i) {
                 w.WriteI32(std::numeric_limits<std::int32_t>::max());
             }
             return w.Bytes();
         },
         "exceeds what the file holds"},
        {"another kind of file", [] { auto b = Sample().Save(); b[0] = 'X'; return b; }, "wrong magic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MagneticFieldData::Load(c.make());
            ADD_FAILURE() << "loaded";
        } catch (const BinaryFormatError& e) {
            const std::string what = e.what();
            // The message must name the kind of data as well as the fault.
            EXPECT_NE(what.find("magnetic field data"), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace kiln
