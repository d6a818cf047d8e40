#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace engine {
class Transform;
}

namespace kiln {

class IUIScreenManager;
class UITransitionController;
class UITransitionProperties;
class UIViewController;

// One child stack of a controller: the top is the visible controller.
class UIViewControllerStack {
public:
    int Count() const { return static_cast<int>(mControllers.size()); }
    bool Empty() const { return mControllers.empty(); }
    // The top controller; null when empty.
    UIViewController* Peek() const { return mControllers.empty() ? nullptr : mControllers.back(); }
    bool Contains(const UIViewController& controller) const;
    void Push(UIViewController& controller) { mControllers.push_back(&controller); }
    // The popped controller; null when empty.
    UIViewController* Pop();
    void Clear() { mControllers.clear(); }
    // 0 is the top.
    UIViewController* FromTop(int index) const { return mControllers[mControllers.size() - 1 - static_cast<std::size_t>(index)]; }

private:
    std::vector<UIViewController*> mControllers;  // bottom first
};

// A read-only view of one child stack; enumerates from the top down.
class ReadOnlyStackHandle {
public:
    explicit ReadOnlyStackHandle(const UIViewControllerStack& stack) : mStack(&stack) {}

    int Count() const { return mStack->Count(); }
    UIViewController* Peek() const { return mStack->Peek(); }
    bool Contains(const UIViewController& controller) const { return mStack->Contains(controller); }

    class Iterator {
    public:
        Iterator(const UIViewControllerStack* stack, int index) : mStack(stack), mIndex(index) {}
        UIViewController* operator*() const { return mStack->FromTop(mIndex); }
        Iterator& operator++() {
            ++mIndex;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }

    private:
        const UIViewControllerStack* mStack;
        int mIndex;
    };
    Iterator begin() const { return Iterator(mStack, 0); }
    Iterator end() const { return Iterator(mStack, mStack->Count()); }

private:
    const UIViewControllerStack* mStack;
};

// A read-only view of a controller's child stacks, in order of creation.
class ReadOnlyStackCollection {
public:
    explicit ReadOnlyStackCollection(const std::vector<UIViewControllerStack*>& stacks) : mStacks(&stacks) {}

    int Count() const { return static_cast<int>(mStacks->size()); }
    // std::out_of_range outside 0..Count-1.
    ReadOnlyStackHandle operator[](int index) const {
        if (index < 0 || index >= Count()) {
            throw std::out_of_range("ReadOnlyStackCollection: index outside the child stacks");
        }
        return ReadOnlyStackHandle(*(*mStacks)[static_cast<std::size_t>(index)]);
    }

private:
    const std::vector<UIViewControllerStack*>* mStacks;
};

// Handed to transition controllers: changes the child stacks of Self.
class IUIViewControllerHeirarchyModifier {
public:
    virtual ~IUIViewControllerHeirarchyModifier() = default;
    // The parent controller's modifier; null for a root.
    virtual IUIViewControllerHeirarchyModifier* Parent() const = 0;
    virtual UIViewController& Self() const = 0;
    // The first child stack of Self that holds `child`, or null.
    virtual UIViewControllerStack* ChildOwner(const UIViewController& child) const = 0;
    virtual void AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) = 0;
    // Pushes `controller` onto the stack that holds `child`.
    virtual void PushToChildAndLoadViews(UIViewController& child, UIViewController& controller,
                                         engine::Transform* viewParent) = 0;
    virtual void RemoveChild(UIViewControllerStack& stack) = 0;
    // Pops the stack that holds `child`.
    virtual void PopFromChild(UIViewController& child) = 0;
};

// Handed to AddSubControllers: adds permanent children only.
class IUISubControllerHeirarchyModifier {
public:
    virtual ~IUISubControllerHeirarchyModifier() = default;
    // A null viewParent means the controller's own view's transform.
    virtual void AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) = 0;
};

// Handed to transition controllers when a change pushes or pops a root
// hierarchy (the screen manager implements it).
class IUIRootHeirachyModifier {
public:
    virtual ~IUIRootHeirachyModifier() = default;
    virtual IUIScreenManager& ScreenManager() const = 0;
    // The top root controller; null when there is none.
    virtual UIViewController* CurrentRoot() const = 0;
    // Pushes a new root whose first child is `initialController`, added by an
    // AddChild request that uses `transitionController`.
    virtual void Push(UIViewController& initialController, const UITransitionController* transitionController) = 0;
    // Pops and clears the top root.
    virtual void Pop(IUIViewControllerHeirarchyModifier& actingControllerHeirarchy) = 0;
};

// Handed to controllers while their pending requests are processed (the
// screen manager implements it). The request is taken by copy: the running
// transition never sees later changes to the caller's record.
class ITransitioner {
public:
    virtual ~ITransitioner() = default;
    // `actingControllerHeirarchy` is null for the manager's own named events.
    virtual void BeginTransition(IUIViewControllerHeirarchyModifier* actingControllerHeirarchy,
                                 const UITransitionProperties& transitionProperties) = 0;
};

}  // namespace kiln
