#pragma once

#include <typeindex>

namespace engine {

class Component;

// Where a component type's per-step and per-frame hooks run among the others:
// lower first, scene query order among equals (0 unless set). Set it once,
// before such components run; the stage lists read it when they are collected.
void SetExecutionOrder(std::type_index type, int order);
int ExecutionOrderOf(const Component& component);
// True when some type has an order other than 0.
bool HasExecutionOrders();

}  // namespace engine
