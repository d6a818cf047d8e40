/*
 * Checks that CopyFields follows the field tables: inherited fields first, then the declared ones,
 * private ones included, while members outside the table keep their values. Probe makes the order
 * visible by logging each assignment into a global list.
 */
#include "engine/fields/CopyFields.h"
#include "tests/engine/FieldFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

// A field value that notes every assignment into it, so a test sees the
// order in which fields were written.
std::vector<int> gProbeWrites;
struct Probe : engine::Reflected {
    KILN_REFLECT(Probe)
    Probe() = default;
    // Copy construction is not logged; only assignment into an existing field counts as a write.
    Probe(const Probe&) = default;
    Probe& operator=(const Probe& other) {
        Id = other.Id;
        gProbeWrites.push_back(Id);
        return *this;
    }
    int Id = 0;
};
KILN_FIELD_TABLE(Probe, engine::Reflected, KILN_FIELD(Id))

struct ProbeBase : engine::Reflected {
    KILN_REFLECT(ProbeBase)
    Probe _saved;
    Probe mHidden;
};
KILN_FIELD_TABLE(ProbeBase, engine::Reflected,
    KILN_SAVED_FIELD(_saved),
    KILN_PRIVATE_FIELD(mHidden))

struct ProbeRecord : ProbeBase {
    KILN_REFLECT(ProbeRecord)
    Probe Shown;
    std::vector<std::string> Names;
    int mRunTime = 0;  // not in the table
};
KILN_FIELD_TABLE(ProbeRecord, ProbeBase,
    KILN_FIELD(Shown),
    KILN_FIELD(Names))

namespace {

TEST(CopyFields, CopiesInheritedThenDeclaredFieldsOfEveryAccessAndLeavesTheRestAlone) {
    ProbeRecord from;
    from._saved.Id = 1;
    from.mHidden.Id = 2;
    from.Shown.Id = 3;
    from.Names = {"a", "b"};
    from.mRunTime = 7;
    ProbeRecord to;
    to.mRunTime = 9;

    // The log is global, so it is emptied right before the call under test.
    gProbeWrites.clear();
    engine::CopyFields(ProbeRecord::StaticFieldTable(), from, to);

    // Ids 1 and 2 belong to ProbeBase and 3 to ProbeRecord, which shows the base table being
    // walked first.
    EXPECT_EQ(gProbeWrites, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(to._saved.Id, 1);
    EXPECT_EQ(to.mHidden.Id, 2);
    EXPECT_EQ(to.Shown.Id, 3);
    EXPECT_EQ(to.Names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(to.mRunTime, 9);
    from.Names[0] = "changed";
    EXPECT_EQ(to.Names[0], "a");

    // An object of a type the table does not describe must be refused and not written to.
    Settings other;
    EXPECT_THROW(engine::CopyFields(ProbeRecord::StaticFieldTable(), from, other), std::invalid_argument);
}

}  // namespace
}  // namespace fixtures
