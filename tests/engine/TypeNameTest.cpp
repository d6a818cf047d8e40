/*
 * Checks that type names lose their own namespace while template arguments stay qualified, for
 * static types and for objects seen through a base.
 */
#include "engine/util/TypeName.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace outer::inner {
struct Widget {
    // The virtual destructor makes the class polymorphic; without it typeid on a base reference
    // would yield Widget.
    virtual ~Widget() = default;
};
struct FancyWidget : Widget {};
template <typename T>
struct Box {};
}  // namespace outer::inner

namespace {

TEST(TypeNameTest, DropsNamespacesButKeepsTemplateArgumentsWhole) {
    EXPECT_EQ(engine::TypeName(typeid(outer::inner::Widget)), "Widget");
    EXPECT_EQ(engine::TypeName(typeid(outer::inner::Box<outer::inner::Widget>)), "Box<outer::inner::Widget>");
    EXPECT_EQ(engine::TypeName(typeid(int)), "int");

    // The object's exact runtime class, seen through a base.
    outer::inner::FancyWidget fancy;
    const outer::inner::Widget& widget = fancy;
    EXPECT_EQ(engine::TypeNameOf(widget), "FancyWidget");
}

}  // namespace
