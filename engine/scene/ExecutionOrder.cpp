#include "engine/scene/ExecutionOrder.h"

#include <utility>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {

namespace {

// Few types have an order of their own; a list is quicker than a map here.
std::vector<std::pair<std::type_index, int>>& Orders() {
    static std::vector<std::pair<std::type_index, int>> orders;
    return orders;
}

}  // namespace

void SetExecutionOrder(std::type_index type, int order) {
    for (auto& entry : Orders()) {
        if (entry.first == type) {
            entry.second = order;
            return;
        }
    }
    Orders().emplace_back(type, order);
}

int ExecutionOrderOf(const Component& component) {
    const std::type_index type(typeid(component));
    for (const auto& entry : Orders()) {
        if (entry.first == type) return entry.second;
    }
    return 0;
}

bool HasExecutionOrders() {
    for (const auto& entry : Orders()) {
        if (entry.second != 0) return true;
    }
    return false;
}

}  // namespace engine
