#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine {

// A map that iterates in insertion order, for the maps whose order decides
// what the game does (decoded data, resolved objects). Lookup is by hash;
// erasing keeps the order of the rest. Keys are const through iterators.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class OrderedMap {
public:
    using value_type = std::pair<const Key, Value>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries) {
            insert_or_assign(entry.first, entry.second);
        }
    }
    OrderedMap(const OrderedMap& other) : mEntries(other.mEntries) { Reindex(); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            *this = OrderedMap(other);
        }
        return *this;
    }
    // Moving a list keeps its iterators valid, so the index moves with it.
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }

    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }

    iterator find(const Key& key) {
        auto found = mIndex.find(key);
        return found == mIndex.end() ? mEntries.end() : found->second;
    }
    const_iterator find(const Key& key) const {
        auto found = mIndex.find(key);
        return found == mIndex.end() ? mEntries.end() : const_iterator(found->second);
    }
    bool contains(const Key& key) const { return mIndex.count(key) != 0; }

    Value& at(const Key& key) { return Checked(find(key))->second; }
    const Value& at(const Key& key) const { return Checked(find(key))->second; }

    // A new key goes to the end; an existing one keeps its place.
    Value& operator[](const Key& key) { return try_emplace(key).first->second; }

    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args) {
        auto found = mIndex.find(key);
        if (found != mIndex.end()) {
            return {found->second, false};
        }
        mEntries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        auto last = std::prev(mEntries.end());
        try {
            mIndex.emplace(key, last);
        } catch (...) {
            mEntries.pop_back();
            throw;
        }
        return {last, true};
    }

    template <typename V>
    std::pair<iterator, bool> insert_or_assign(const Key& key, V&& value) {
        auto result = try_emplace(key, std::forward<V>(value));
        if (!result.second) {
            result.first->second = std::forward<V>(value);
        }
        return result;
    }

    std::size_t erase(const Key& key) {
        auto found = mIndex.find(key);
        if (found == mIndex.end()) {
            return 0;
        }
        mEntries.erase(found->second);
        mIndex.erase(found);
        return 1;
    }

    void clear() {
        mIndex.clear();
        mEntries.clear();
    }

    // Equal when the same entries come in the same order.
    bool operator==(const OrderedMap& other) const { return mEntries == other.mEntries; }

private:
    template <typename It>
    It Checked(It it) const {
        if (it == mEntries.end()) {
            throw std::out_of_range("OrderedMap: no entry for the key");
        }
        return it;
    }

    void Reindex() {
        mIndex.clear();
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            mIndex.emplace(it->first, it);
        }
    }

    std::list<value_type> mEntries;
    std::unordered_map<Key, iterator, Hash> mIndex;
};

}  // namespace engine
