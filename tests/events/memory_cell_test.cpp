#include "events/memory_cell.h"

#include <gtest/gtest.h>

namespace {

struct apply_case {
    int mask;
    const char *text;
    double value1;
    double value2;
};

class MemoryCellApply : public ::testing::TestWithParam<apply_case> {};

TEST_P(MemoryCellApply, MaskSelectsWhatIsReplacedOrAdded) {
    const apply_case &c = GetParam();
    scene::node_header header;
    header.name = "mc1";
    TMemCell cell(header);
    EXPECT_TRUE(cell.IsScenarioDefined);
    cell.ApplyValues("Stop", 1.5, 2.0, memcell_update::text | memcell_update::value1 | memcell_update::value2);
    cell.ApplyValues("Go", 10.0, 20.0, c.mask);
    EXPECT_EQ(cell.Text, c.text);
    EXPECT_EQ(cell.Value1, c.value1);
    EXPECT_EQ(cell.Value2, c.value2);
}

INSTANTIATE_TEST_SUITE_P(Masks, MemoryCellApply,
                         ::testing::Values(apply_case{0, "Stop", 1.5, 2.0},
                                           apply_case{memcell_update::value2, "Stop", 1.5, 20.0},
                                           apply_case{memcell_update::text | memcell_update::value1, "Go", 10.0, 2.0},
                                           apply_case{memcell_update::add | 7, "StopGo", 11.5, 22.0},
                                           apply_case{memcell_update::add, "Stop", 1.5, 2.0}));

} // namespace
