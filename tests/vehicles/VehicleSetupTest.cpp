/*
 * Pins down how a car's id, class and six customisation items are hashed, copied, stored as JSON
 * and compared. Items move between a plain record, a read-only setup, an editable setup and an
 * asset, and the tests follow them along these routes. The hash is the usual yardstick for whether
 * a route kept the content, with direct checks where null, empty and missing must be told apart.
 * Hashing combines strings by XOR, so order does not count and equal items cancel.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/json/JsonObjectSerializer.h"
#include "engine/text/StringHash.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {
namespace {

using Category = VehicleCustomisationCategory;

TEST(VehicleSetup, HashesThroughTheStringHash) {
    const VehicleSetupData nothing;
    EXPECT_EQ(nothing.GetHashCode(), 1);

    // No items: H(id) ^ H(class), here H("") = 371857150 and H("abc") = 1099313834.
    const ReadOnlyVehicleSetup bare(std::string(""), std::string("abc"), nothing);
    EXPECT_EQ(bare.GetHashCode(), 371857150 ^ 1099313834);
    EXPECT_EQ(VehicleSetup::GetHashCode(std::string(""), std::string("abc"), nothing), 371857150 ^ 1099313834);

    // A record starts from 1 and XORs in its filled items, so the empty rims and the null fields
    // leave 1 ^ H("red"). The setup hash above starts from id and class instead and has no 1 in
    // it.
    VehicleSetupData record;
    record.BodyPaint = "red";
    record.WheelRims = "";
    EXPECT_EQ(record.GetHashCode(), 1 ^ engine::StringHash("red"));
}

TEST(VehicleSetup, InstanceAndClassWideHashAgreeForEveryNullEmptyFilledCombination) {
    const NullableText states[] = {std::nullopt, std::string(), std::string("item")};
    // Six categories with three states each give 3^6 = 729 combinations, and the base-3 digits of
    // the number pick the states. For example 5 = 2 + 1 * 3 makes the first category filled, the
    // second empty and the other four null.
    for (int combination = 0; combination < 729; ++combination) {
        VehicleSetupData record;
        int rest = combination;
        for (Category category : VehicleSetup::VehicleCustomisationCategoryKeys) {
            NullableText text = states[rest % 3];
            // The category number makes each filled item different. Equal items would cancel in
            // pairs under XOR, and a category left out of the hash could then go unnoticed.
            if (text && !text->empty()) {
                *text += std::to_string(static_cast<int>(category));
            }
            record.Field(category) = text;
            rest /= 3;
        }
        const ReadOnlyVehicleSetup setup(std::string("car"), std::string("classA"), record);
        const std::int32_t expected = VehicleSetup::GetHashCode(std::string("car"), std::string("classA"), record);
        ASSERT_EQ(setup.GetHashCode(), expected) << combination;
        ASSERT_EQ(ReadOnlyVehicleSetup(setup).GetHashCode(), expected) << combination;
        // The written record is compared with the hash of the source record, not with expected,
        // because a record's hash knows nothing of id and class.
        VehicleSetupData written;
        setup.CopyTo(written);
        ASSERT_EQ(written.GetHashCode(), record.GetHashCode()) << combination;
    }
}

TEST(VehicleSetup, HashIgnoresWhereItemsSitAndCancelsDuplicates) {
    EditableVehicleSetup a;
    // Both setups get the same id and class, so only the items could make the hashes differ.
    a.ApplySetup(std::string("car"), std::string("c"), VehicleSetupData());
    a.EquipItem(std::string("x"), Category::BodyPaint);
    a.EquipItem(std::string("y"), Category::WheelPaint);
    EditableVehicleSetup b;
    b.ApplySetup(std::string("car"), std::string("c"), VehicleSetupData());
    b.EquipItem(std::string("y"), Category::BodyPaint);
    b.EquipItem(std::string("x"), Category::WheelPaint);
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());

    // This replaces y, so b holds x in two categories. H("x") ^ H("x") is 0, which leaves just the
    // id and class.
    b.EquipItem(std::string("x"), Category::BodyPaint);  // x twice cancels out
    EXPECT_EQ(b.GetHashCode(), engine::StringHash("car") ^ engine::StringHash("c"));
}

TEST(VehicleSetup, CopiesFillEveryCategoryAndCopyToWritesNullForMissingOnes) {
    EditableVehicleSetup editable;
    EXPECT_TRUE(editable.ItemIds().empty());
    editable.EquipItem(std::string("paint"), Category::BodyPaint);  // missing: added
    editable.EquipItem(std::nullopt, Category::WheelRims);          // null is stored
    EXPECT_EQ(editable.ItemIds().size(), 2u);
    editable.EquipItem(std::string("gloss"), Category::BodyPaint);  // present: replaced
    EXPECT_EQ(editable.GetCategoryItemId(Category::BodyPaint), std::string("gloss"));
    // A category that was never equipped reads as an empty string, although no entry is stored for
    // it.
    EXPECT_EQ(editable.GetCategoryItemId(Category::DecalColour), std::string(""));
    EXPECT_FALSE(editable.HasCategoryItem(Category::WheelRims));

    // The read-only copy has an entry for all six categories: missing ones become empty strings,
    // while a stored null stays null.
    const ReadOnlyVehicleSetup copy(editable);
    EXPECT_EQ(copy.ItemIds().size(), 6u);
    EXPECT_EQ(copy.ItemIds().at(Category::DecalColour), std::string(""));
    EXPECT_EQ(copy.ItemIds().at(Category::WheelRims), std::nullopt);

    // Here the missing categories turn into null, unlike in the read-only copy, so the stale value
    // must go.
    VehicleSetupData record;
    record.DecalPattern = "stale";
    editable.CopyTo(record);
    EXPECT_EQ(record.BodyPaint, std::string("gloss"));
    EXPECT_EQ(record.DecalPattern, std::nullopt);  // overwritten whole
    EXPECT_EQ(record.WheelRims, std::nullopt);

    // HasItem looks at stored entries, so null is found under WheelRims, but the empty string that
    // missing categories read as is not.
    EXPECT_TRUE(editable.HasItem(std::nullopt));  // WheelRims holds null
    EXPECT_TRUE(editable.HasItem(std::string("gloss")));
    EXPECT_FALSE(editable.HasItem(std::string("")));
}

TEST(VehicleSetup, ApplyingAnotherSetupKeepsOnlyChosenItems) {
    VehicleSetupData record;
    record.BodyPattern = "stripes";
    // An empty item counts as not chosen. It is dropped on applying, and the hash still matches
    // because empty items add nothing to it.
    record.BodyPaint = "";
    const ReadOnlyVehicleSetup source(std::string("car"), std::string("c"), record);
    EditableVehicleSetup target;
    target.EquipItem(std::string("old"), Category::DecalColour);
    target.ApplySetup(source);
    EXPECT_EQ(target.VehicleId(), std::string("car"));
    EXPECT_EQ(target.ItemIds().size(), 1u);
    EXPECT_TRUE(target.HasCategoryItem(Category::BodyPattern));
    EXPECT_FALSE(target.HasCategoryItem(Category::BodyPaint));
    EXPECT_EQ(target.GetHashCode(), source.GetHashCode());

    // Clearing the target's items before reading the source would leave nothing here, as both are
    // the same object.
    target.ApplySetup(target);  // onto itself: unchanged
    EXPECT_EQ(target.ItemIds().size(), 1u);

    // The asset has to keep id and class as well as the items, since all of them enter the hash
    // compared here.
    VehicleSetupDataAsset asset;
    asset.CopyFrom(source);
    EXPECT_EQ(asset.BuildEditableVehicleSetup()->GetHashCode(), source.GetHashCode());
}

TEST(VehicleSetup, RecordIsStoredUnderItsSixFieldNamesWithNullAndEmptyApart) {
    VehicleSetupData record;
    record.BodyPaint = "red";
    record.WheelRims = "";
    // The whole text is compared, so field names, field order and the difference between null and
    // "" are all part of the stored format.
    const std::string text = engine::JsonObjectSerializer::Render(record);
    EXPECT_EQ(text,
              R"({"BodyPattern":null,"BodyPaint":"red","WheelRims":"","WheelPaint":null,"DecalPattern":null,)"
              R"("DecalColour":null})");
    VehicleSetupData read;
    // The text holds an explicit null for this field, and reading must let it replace the old
    // value instead of skipping it.
    read.DecalColour = "stale";
    engine::JsonObjectSerializer::Overwrite(text, read);
    EXPECT_EQ(read.WheelRims, std::string(""));
    EXPECT_EQ(read.DecalColour, std::nullopt);
    EXPECT_EQ(read.GetHashCode(), record.GetHashCode());
}

TEST(VehicleSetup, NullIdsAreBrokenContracts) {
    const VehicleSetupData record;
    // Construction and hashing share one expression, so the test accepts a throw from either. An
    // empty id is different from a null one and hashes normally, as the first test shows.
    EXPECT_THROW(ReadOnlyVehicleSetup(std::nullopt, std::string("c"), record).GetHashCode(), std::invalid_argument);
    EXPECT_THROW(VehicleSetup::GetHashCode(std::string("car"), std::nullopt, record), std::invalid_argument);
}

}  // namespace
}  // namespace kiln
