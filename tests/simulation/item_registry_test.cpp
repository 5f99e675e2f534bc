/*
 * Checks the item registry with items that write their name into a shared list when they are
 * destroyed. The tests cover lookup by name, walking in order of insertion, and the life of the
 * items: their addresses must hold while the table grows, and clearing or destroying the table
 * must end them from first to last.
 */
#include "simulation/item_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk38::test {
namespace {

// An item that notes its destruction in a shared list.
struct noted_item {
    noted_item(std::string item_name, std::vector<std::string> &ends) : name(std::move(item_name)), ends_(ends) {}
    ~noted_item() { ends_.push_back(name); }
    std::string name;

private:
    // Refers to the test's own list. Each test declares that list before the table, so it outlives
    // the items that write to it.
    std::vector<std::string> &ends_;
};

TEST(ItemRegistryTest, RepeatedNamesFindTheNewestAndKeepBoth) {
    std::vector<std::string> ends;
    item_registry<noted_item> table;
    EXPECT_TRUE(table.add(std::make_unique<noted_item>("first", ends), "t1"));
    // The false result reports the repeated name; the item is stored all the same, as the size of
    // 3 shows.
    EXPECT_FALSE(table.add(std::make_unique<noted_item>("second", ends), "t1"));
    EXPECT_TRUE(table.add(std::make_unique<noted_item>("third", ends), "T1")) << "names are case-sensitive";
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.find("t1")->name, "second");
    EXPECT_EQ(table.find("T1")->name, "third");
    EXPECT_EQ(table[0].name, "first");
    EXPECT_EQ(table.find("t2"), nullptr);
}

TEST(ItemRegistryTest, EmptyAndNoneNamesAreOnlyWalked) {
    std::vector<std::string> ends;
    item_registry<noted_item> table;
    // Items with these names are accepted without being reported as repeats, even the second
    // "none".
    EXPECT_TRUE(table.add(std::make_unique<noted_item>("a", ends), ""));
    EXPECT_TRUE(table.add(std::make_unique<noted_item>("b", ends), "none"));
    EXPECT_TRUE(table.add(std::make_unique<noted_item>("c", ends), "none"));
    EXPECT_EQ(table.find("none"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    std::vector<std::string> walked;
    for (const auto &item : table) {
        walked.push_back(item->name);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ItemRegistryTest, ItemsStayInPlaceAndAreDestroyedInOrder) {
    std::vector<std::string> ends;
    {
        item_registry<noted_item> table;
        table.add(std::make_unique<noted_item>("a", ends), "a");
        const noted_item *first = table.find("a");
        for (int i = 0; i < 1000; ++i) {
            table.add(std::make_unique<noted_item>("x" + std::to_string(i), ends), "x" + std::to_string(i));
        }
        // The same address after 1000 more items, so pointers from find() survive growth.
        EXPECT_EQ(table.find("a"), first);
        ends.clear();
        table.clear();
        ASSERT_EQ(ends.size(), 1001u);
        EXPECT_EQ(ends.front(), "a");
        EXPECT_EQ(ends.back(), "x999");
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(table.find("a"), nullptr);
        table.add(std::make_unique<noted_item>("b", ends), "b");
        // Emptied again so that the list shows only what the table's own destructor ends.
        ends.clear();
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"b"}));
}

} // namespace
} // namespace vk38::test
