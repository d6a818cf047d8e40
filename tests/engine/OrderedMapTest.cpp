/*
 * Follows one map through inserts, overwrites, erases, a copy, a move and a clear, checking after
 * the steps that keys still come out in insertion order and that lookups find the right entry. The
 * steps build on each other, so a change to an early one shifts the expected lists further down.
 */
#include "engine/containers/OrderedMap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

std::vector<std::string> Keys(const OrderedMap<std::string, int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

TEST(OrderedMap, IteratesInInsertionOrderThroughEraseCopyAndMove) {
    OrderedMap<std::string, int> map;
    for (const char* key : {"zeta", "alpha", "mid", "beta"}) {
        // C++17 evaluates the right side of an assignment first, so size() is read before the key
        // is inserted: zeta gets 0, alpha 1, mid 2, beta 3.
        map[key] = static_cast<int>(map.size());
    }
    map["alpha"] = 10;  // existing keys keep their place
    map.insert_or_assign("omega", 5);
    // try_emplace leaves an existing value alone, so zeta stays 0.
    EXPECT_FALSE(map.try_emplace("zeta", 99).second);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"zeta", "alpha", "mid", "beta", "omega"}));
    EXPECT_EQ(map.at("alpha"), 10);
    EXPECT_EQ(map.at("zeta"), 0);

    EXPECT_EQ(map.erase("mid"), 1u);
    EXPECT_EQ(map.erase("mid"), 0u);
    map["mid"] = 7;  // back in, at the end
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"zeta", "alpha", "beta", "omega", "mid"}));

    OrderedMap<std::string, int> copy = map;
    map["new"] = 1;
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_EQ(copy.find("new"), copy.end());
    copy.at("beta") = 42;  // the copy's index points into the copy
    EXPECT_EQ(map.at("beta"), 3);

    OrderedMap<std::string, int> moved = std::move(copy);
    EXPECT_EQ(moved.at("beta"), 42);
    moved.erase("zeta");
    EXPECT_EQ(Keys(moved), (std::vector<std::string>{"alpha", "beta", "omega", "mid"}));
    EXPECT_TRUE(moved.contains("omega"));
    EXPECT_THROW(moved.at("zeta"), std::out_of_range);

    // Equality includes order: the same pairs with beta before alpha are a different map.
    EXPECT_NE(moved, (OrderedMap<std::string, int>{{"beta", 42}, {"alpha", 10}, {"omega", 5}, {"mid", 7}}));
    EXPECT_EQ(moved, (OrderedMap<std::string, int>{{"alpha", 10}, {"beta", 42}, {"omega", 5}, {"mid", 7}}));
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved["again"] = 1;
    EXPECT_EQ(moved.size(), 1u);
}

}  // namespace
}  // namespace engine
