#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

// A table that owns scenario items in the order they were added and finds them
// by name. Items never move while the table holds them, so plain pointers to
// them stay valid until clear() or the table's end. Main thread only.
template <typename Item>
class item_registry {
public:
    item_registry() = default;
    item_registry(const item_registry &) = delete;
    item_registry &operator=(const item_registry &) = delete;

    // Appends the item whatever its name. A name other than "" and "none" is
    // entered in the index, re-pointed to this item when it was there already;
    // false for such a repeated name (the caller reports it).
    bool add(std::unique_ptr<Item> item, const std::string &name) {
        const std::size_t index = items_.size();
        items_.push_back(std::move(item));
        if (name.empty() || name == "none") {
            return true;
        }
        const auto [entry, added] = names_.try_emplace(name, index);
        if (!added) {
            entry->second = index;
        }
        return added;
    }

    // The newest item added under exactly that name; null when there is none.
    Item *find(const std::string &name) const {
        const auto found = names_.find(name);
        return found != names_.end() ? items_[found->second].get() : nullptr;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Item &operator[](std::size_t index) const { return *items_[index]; }

    // Insertion order.
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Destroys every item, in insertion order, and forgets every name.
    void clear() {
        for (std::unique_ptr<Item> &item : items_) {
            item.reset();
        }
        names_.clear();
        items_.clear();
    }

    ~item_registry() { clear(); }

private:
    std::deque<std::unique_ptr<Item>> items_;
    std::unordered_map<std::string, std::size_t> names_;
};
