/*
 * Looks up a key through Position, which scans the member vector while it is short and probes a
 * hash table of positions once there are 16 members. Insertions search first, append to the vector
 * when the key is new, then record the new position through Indexed. Removal closes the gap in the
 * vector and rebuilds the table, since the positions behind the gap have shifted. The vector alone
 * holds the members and their order, so the table can be rebuilt from it at any time.
 */
#pragma once

// The member store of engine::Json objects: members in the order of the text
// or of insertion, as a vector, with a hash index over the keys once an object
// has more than a handful of members. Without the index every lookup, and so
// every member a parse adds, walks the whole object: a body with 100,000
// members would cost minutes.
//
// It offers what nlohmann::basic_json asks of its object type (the interface
// of nlohmann::ordered_map), and no way to change the vector behind the index.

#include <nlohmann/detail/meta/type_traits.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Two states are kept: below 16 members mSlots is empty, from 16 on it holds the position of each
// member exactly once. New code that adds, drops or moves members has to restore this before it
// returns. Iterators give const keys, so callers can change values in place but cannot put a key
// out of step with its hash. IgnoredLess only fills the comparator place that basic_json passes;
// lookups use equality.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonObjectMap {
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using Container = std::vector<value_type, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using allocator_type = Allocator;
    using reference = value_type&;
    using const_reference = const value_type&;
    using key_compare = std::equal_to<>;

    JsonObjectMap() noexcept(noexcept(Container())) = default;
    explicit JsonObjectMap(const Allocator& allocator) noexcept(noexcept(Container(allocator)))
        : mItems(allocator) {}
    template <class It>
    JsonObjectMap(It first, It last, const Allocator& allocator = Allocator()) : mItems(allocator) {
        insert(first, last);
    }
    // Goes through insert, so a repeated key keeps its first value: a with 1 followed by a with 2
    // gives one member, a with 1.
    JsonObjectMap(std::initializer_list<value_type> init, const Allocator& allocator = Allocator())
        : mItems(allocator) {
        insert(init.begin(), init.end());
    }

    iterator begin() noexcept { return mItems.begin(); }
    iterator end() noexcept { return mItems.end(); }
    const_iterator begin() const noexcept { return mItems.begin(); }
    const_iterator end() const noexcept { return mItems.end(); }
    const_iterator cbegin() const noexcept { return mItems.cbegin(); }
    const_iterator cend() const noexcept { return mItems.cend(); }

    bool empty() const noexcept { return mItems.empty(); }
    size_type size() const noexcept { return mItems.size(); }
    size_type max_size() const noexcept { return mItems.max_size(); }
    size_type capacity() const noexcept { return mItems.capacity(); }
    // Makes room for members only. The index stores positions, not addresses, so a reallocation
    // leaves it valid, though it invalidates iterators.
    void reserve(size_type count) { mItems.reserve(count); }

    // Both vectors go together: slots left behind would send Position to members that are gone.
    // With no slots, lookups scan again until the object has 16 members.
    void clear() noexcept {
        mItems.clear();
        mSlots.clear();
    }

    // A new key goes to the end; an existing one keeps its place and value.
    std::pair<iterator, bool> emplace(const key_type& key, T&& value) { return EmplaceKey(key, std::move(value)); }
    template <class KeyType, nlohmann::detail::enable_if_t<
                                 nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& value) {
        return EmplaceKey(std::forward<KeyType>(key), std::move(value));
    }

    // A missing key is appended with a default T; for a known key the default is dropped, so
    // assigning through the result changes the value but not the place. With members a and b,
    // setting a leaves the order a, b.
    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType, nlohmann::detail::enable_if_t<
                                 nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    // A const object cannot gain a member, so a missing key throws std::out_of_range here instead
    // of being added.
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType, nlohmann::detail::enable_if_t<
                                 nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    const T& operator[](KeyType&& key) const {
        return at(std::forward<KeyType>(key));
    }

    template <class KeyType>
    T& at(const KeyType& key) {
        const iterator found = find(key);
        if (found == end()) {
            throw std::out_of_range("key not found");
        }
        return found->second;
    }
    template <class KeyType>
    const T& at(const KeyType& key) const {
        const const_iterator found = find(key);
        if (found == end()) {
            throw std::out_of_range("key not found");
        }
        return found->second;
    }

    template <class KeyType>
    iterator find(const KeyType& key) {
        const std::size_t position = Position(key);
        return position == NotFound ? end() : begin() + static_cast<difference_type>(position);
    }
    template <class KeyType>
    const_iterator find(const KeyType& key) const {
        const std::size_t position = Position(key);
        return position == NotFound ? end() : begin() + static_cast<difference_type>(position);
    }
    template <class KeyType>
    size_type count(const KeyType& key) const {
        return Position(key) == NotFound ? 0 : 1;
    }

    // The constraint keeps iterators out of this overload, so they reach the positional ones
    // below. Gives the number of members removed, 0 or 1, since keys are unique.
    template <class KeyType, std::enable_if_t<!std::is_convertible_v<KeyType, const_iterator>, int> = 0>
    size_type erase(const KeyType& key) {
        const std::size_t position = Position(key);
        if (position == NotFound) {
            return 0;
        }
        const auto first = begin() + static_cast<difference_type>(position);
        erase(first, std::next(first));
        return 1;
    }
    iterator erase(iterator position) { return erase(position, std::next(position)); }
    iterator erase(const_iterator position) {
        const auto at = begin() + (position - cbegin());
        return erase(at, std::next(at));
    }
    // Example: removing positions 1 and 2 of five members gives removed 2 and offset 1; members 3
    // and 4 are rebuilt at 1 and 2, and the vector is cut to three. The result points at the
    // member that followed the gap, or is end(). Each call rebuilds the index once, so one range
    // is cheaper than many single removals.
    iterator erase(iterator first, iterator last) {
        if (first == last) {
            return first;
        }
        const difference_type removed = last - first;
        const difference_type offset = first - begin();
        // The keys are const, so the members after the gap are rebuilt in place.
        for (auto it = first; it + removed != end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*(it + removed))};
        }
        mItems.resize(mItems.size() - static_cast<size_type>(removed));
        Reindex();
        return begin() + offset;
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        const std::size_t position = Position(value.first);
        if (position != NotFound) {
            return {begin() + static_cast<difference_type>(position), false};
        }
        mItems.push_back(value);
        Indexed();
        return {std::prev(end()), true};
    }
    template <class InputIt,
              typename = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) {
            insert(*it);
        }
    }

    // Members compare in order, as the vector they are.
    friend bool operator==(const JsonObjectMap& a, const JsonObjectMap& b) { return a.mItems == b.mItems; }
    friend bool operator<(const JsonObjectMap& a, const JsonObjectMap& b) { return a.mItems < b.mItems; }
    friend auto operator<=>(const JsonObjectMap& a, const JsonObjectMap& b) { return a.mItems <=> b.mItems; }

private:
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);
    // Smaller objects are searched in order: quicker than hashing, and no index to keep.
    static constexpr std::size_t IndexFrom = 16;

    static std::size_t HashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    template <class KeyType>
    std::size_t Position(const KeyType& key) const {
        const std::string_view wanted(key);
        if (mSlots.empty()) {
            for (std::size_t i = 0; i < mItems.size(); ++i) {
                if (std::string_view(mItems[i].first) == wanted) {
                    return i;
                }
            }
            return NotFound;
        }
        // The slot count is a power of two, so masking with count - 1 wraps the probe: with 64
        // slots, slot 63 is followed by slot 0. The loop has no other bound; it ends at a free
        // slot, and there is one because at most half are in use.
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t slot = HashOf(wanted) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = mSlots[slot];
            if (entry == 0) {
                return NotFound;
            }
            if (std::string_view(mItems[entry - 1].first) == wanted) {
                return entry - 1;
            }
        }
    }

    template <class KeyType>
    std::pair<iterator, bool> EmplaceKey(KeyType&& key, T&& value) {
        const std::size_t position = Position(key);
        if (position != NotFound) {
            return {begin() + static_cast<difference_type>(position), false};
        }
        mItems.emplace_back(std::forward<KeyType>(key), std::move(value));
        Indexed();
        return {std::prev(end()), true};
    }

    // Adds the last member to the index, growing it to stay at most half full.
    void Indexed() {
        if (mItems.size() < IndexFrom) {
            return;
        }
        // At 16 members the table is first built, with 64 slots. These serve up to 32 members; the
        // 33rd makes 66, more than 64, and the rebuild then gives 256.
        if (mSlots.empty() || mItems.size() * 2 > mSlots.size()) {
            Reindex();
            return;
        }
        Place(mItems.size() - 1);
    }

    // Takes the first free slot from the key's hash onwards, the same walk Position makes. It does
    // not look for duplicates, so the key must be new to the table, and the table must have a free
    // slot.
    void Place(std::size_t position) {
        const std::size_t mask = mSlots.size() - 1;
        std::size_t slot = HashOf(mItems[position].first) & mask;
        while (mSlots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        mSlots[slot] = static_cast<std::uint32_t>(position + 1);
    }

    // A free slot ends a search, so a removal cannot just blank one entry: keys that had probed
    // past it would no longer be found. Rebuilding from the vector avoids that and picks up the
    // shifted positions too. The table ends up at most a quarter full, which leaves room to grow
    // before the next rebuild.
    void Reindex() {
        mSlots.clear();
        if (mItems.size() < IndexFrom) {
            return;
        }
        std::size_t slots = 2 * IndexFrom;
        while (slots < mItems.size() * 4) {
            slots *= 2;
        }
        mSlots.assign(slots, 0);
        for (std::size_t i = 0; i < mItems.size(); ++i) {
            Place(i);
        }
    }

    Container mItems;
    // Open addressing: each slot holds a member's position + 1, or 0 when free.
    std::vector<std::uint32_t> mSlots;
};

}  // namespace engine
