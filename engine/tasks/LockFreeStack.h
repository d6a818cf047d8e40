#pragma once

#include <atomic>
#include <optional>
#include <vector>

namespace engine {

// A last-in-first-out stack that takes no lock: pushes, pops, counts and
// snapshots may run on any threads at once. Items are immutable once pushed
// (pops and snapshots copy them), so hold a shared_ptr for an item whose
// fields change afterwards.
//
// Memory: a popped node may still be read by a concurrent pop or snapshot,
// so it is freed only by the last thread to leave a pop or snapshot; until
// such a quiet moment, popped nodes wait on a list. No node address is reused
// while a reader could still hold it, so there is no ABA. Every atomic uses the
// sequentially consistent order: the reclamation relies on a reader's arrival
// and a popper's unlink being seen in one order by both.
template <typename T>
class LockFreeStack {
public:
    LockFreeStack() = default;
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    // No other thread may use the stack any more.
    ~LockFreeStack() {
        DeleteChain(mHead.load());
        DeletePending(mPendingDelete.load());
    }

    void Push(T item) {
        Node* node = new Node{std::move(item), mHead.load(), nullptr};
        // Counted before it becomes visible, so a pop never takes Count below zero.
        mCount.fetch_add(1);
        while (!mHead.compare_exchange_weak(node->Next, node)) {
        }
    }

    std::optional<T> TryPop() {
        mReaders.fetch_add(1);
        Node* top = mHead.load();
        while (top != nullptr && !mHead.compare_exchange_weak(top, top->Next)) {
        }
        std::optional<T> item;
        if (top != nullptr) {
            mCount.fetch_sub(1);
            item.emplace(top->Item);
        }
        LeaveReader(top);
        return item;
    }

    // Momentary when other threads push or pop at the same time.
    int Count() const { return mCount.load(); }

    // The items from top to bottom, as the stack held them while it was read.
    std::vector<T> Snapshot() const {
        std::vector<T> items;
        ForEach([&items](const T& item) { items.push_back(item); });
        return items;
    }

    // Calls visit(item) for the same items as Snapshot, in the same order,
    // without copying them (the error capture walks the stack on every line
    // and allocates nothing for it). A throw from visit ends the walk and
    // passes on.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        mReaders.fetch_add(1);
        try {
            for (Node* node = mHead.load(); node != nullptr; node = node->Next) {
                visit(static_cast<const T&>(node->Item));
            }
        } catch (...) {
            LeaveReader(nullptr);
            throw;
        }
        LeaveReader(nullptr);
    }

private:
    struct Node {
        T Item;
        Node* Next;         // fixed once the node is pushed
        Node* NextPending;  // link on the pending-delete list
    };

    static void DeleteChain(Node* node) {
        while (node != nullptr) {
            Node* next = node->Next;
            delete node;
            node = next;
        }
    }

    static void DeletePending(Node* node) {
        while (node != nullptr) {
            Node* next = node->NextPending;
            delete node;
            node = next;
        }
    }

    void ChainPending(Node* first, Node* last) const {
        last->NextPending = mPendingDelete.load();
        while (!mPendingDelete.compare_exchange_weak(last->NextPending, first)) {
        }
    }

    void ChainPending(Node* nodes) const {
        Node* last = nodes;
        while (last->NextPending != nullptr) {
            last = last->NextPending;
        }
        ChainPending(nodes, last);
    }

    // Called by every pop and snapshot on its way out; `popped` is the node a
    // pop unlinked, if any.
    void LeaveReader(Node* popped) const {
        if (mReaders.load() == 1) {
            // Alone: no other reader can hold `popped`, and no reader arriving
            // from now on can reach any unlinked node.
            Node* pending = mPendingDelete.exchange(nullptr);
            if (mReaders.fetch_sub(1) == 1) {
                DeletePending(pending);
            } else if (pending != nullptr) {
                ChainPending(pending);  // a reader arrived meanwhile and may hold one of them
            }
            delete popped;
        } else {
            if (popped != nullptr) {
                popped->NextPending = nullptr;
                ChainPending(popped, popped);
            }
            mReaders.fetch_sub(1);
        }
    }

    std::atomic<Node*> mHead{nullptr};
    std::atomic<int> mCount{0};
    mutable std::atomic<int> mReaders{0};
    mutable std::atomic<Node*> mPendingDelete{nullptr};
};

}  // namespace engine
