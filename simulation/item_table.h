#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace simulation {

// Items of one kind in the order they were added, owned by the table, with a
// name index. Pointers to the items stay valid until the table is cleared.
template <typename Item>
class item_table {
public:
    // Appends the item and enters the name, except an empty name or "none".
    // A name already present is pointed at the new item, and the result is false.
    bool add(std::unique_ptr<Item> item, const std::string &name) {
        items_.push_back(std::move(item));
        if (name.empty() || name == "none") {
            return true;
        }
        const auto [entry, added] = names_.try_emplace(name, items_.size() - 1);
        if (!added) {
            entry->second = items_.size() - 1;
        }
        return added;
    }
    // Null for a name that is not entered.
    Item *find(const std::string &name) const {
        const auto entry = names_.find(name);
        return entry != names_.end() ? items_[entry->second].get() : nullptr;
    }

    std::size_t size() const { return items_.size(); }
    Item *operator[](std::size_t index) const { return items_[index].get(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Destroys every item.
    void clear() {
        names_.clear();
        items_.clear();
    }

private:
    std::vector<std::unique_ptr<Item>> items_;
    std::unordered_map<std::string, std::size_t> names_;
};

} // namespace simulation
