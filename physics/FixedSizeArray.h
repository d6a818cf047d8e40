#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace kiln {

// An array whose storage is allocated once, at creation, and never grows, so
// that per-step paths can fill and empty it without touching the heap.
// Indexing is checked against the capacity only: slots between Count and the
// capacity keep whatever they last held.
template <typename T>
class FixedSizeArray {
public:
    explicit FixedSizeArray(int maxCount)
        : mItems(maxCount > 0 ? std::make_unique<T[]>(static_cast<std::size_t>(maxCount)) : nullptr),
          mMaxCount(maxCount > 0 ? maxCount : 0) {
        if (maxCount < 0) {
            throw std::out_of_range("FixedSizeArray: negative capacity " + std::to_string(maxCount));
        }
    }

    FixedSizeArray(const FixedSizeArray& other) : FixedSizeArray(other.mMaxCount) {
        for (int i = 0; i < mMaxCount; ++i) {
            mItems[i] = other.mItems[i];
        }
        Count = other.Count;
    }
    FixedSizeArray& operator=(const FixedSizeArray& other) {
        if (this != &other) {
            FixedSizeArray copy(other);
            swap(copy);
        }
        return *this;
    }
    FixedSizeArray(FixedSizeArray&& other) noexcept { swap(other); }
    FixedSizeArray& operator=(FixedSizeArray&& other) noexcept {
        swap(other);
        return *this;
    }

    // All slots, not only those in use.
    T* Items() { return mItems.get(); }
    const T* Items() const { return mItems.get(); }

    int MaxCount() const { return mMaxCount; }
    bool Full() const { return Count == mMaxCount; }

    T& operator[](int index) { return mItems[CheckIndex(index)]; }
    const T& operator[](int index) const { return mItems[CheckIndex(index)]; }

    // Callers test Full first; adding to a full array is a broken contract.
    void Add(const T& item) {
        mItems[CheckIndex(Count)] = item;
        ++Count;
    }

    void RemoveAt(int index) {
        if (index < 0 || index >= Count) {
            throw std::out_of_range("FixedSizeArray: RemoveAt index " + std::to_string(index) +
                                    " outside 0.." + std::to_string(Count - 1));
        }
        for (int i = index; i < Count - 1; ++i) {
            mItems[i] = std::move(mItems[i + 1]);
        }
        mItems[Count - 1] = T{};
        --Count;
    }

    void Clear() { Count = 0; }

    T* begin() { return mItems.get(); }
    T* end() { return mItems.get() + Count; }
    const T* begin() const { return mItems.get(); }
    const T* end() const { return mItems.get() + Count; }

    // The number of items in use, at the front of the storage.
    int Count = 0;

private:
    int CheckIndex(int index) const {
        if (index < 0 || index >= mMaxCount) {
            throw std::out_of_range("FixedSizeArray: index " + std::to_string(index) +
                                    " outside capacity " + std::to_string(mMaxCount));
        }
        return index;
    }

    void swap(FixedSizeArray& other) noexcept {
        std::swap(mItems, other.mItems);
        std::swap(mMaxCount, other.mMaxCount);
        std::swap(Count, other.Count);
    }

    std::unique_ptr<T[]> mItems;
    int mMaxCount = 0;
};

}  // namespace kiln
