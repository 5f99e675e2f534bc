/*
 * Holds the command table to its enum, its row order and its names, which must agree because
 * lookups go from id to row and from name to id. Ids and the row count are written out as plain
 * numbers, so adding, removing or moving a row shows up as a failure. Further loops walk the whole
 * table to check targets, repeat kinds and the name lookup.
 */
#include "foundation/command.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(CommandTable, HoldsOneUniqueLowerCaseNamePerCommand) {
    // Adding a command means changing this number, and also the 195 in the validity test below.
    ASSERT_EQ(command_descriptions.size(), 195u);
    std::set<std::string_view> names;
    for (const auto &row : command_descriptions) {
        EXPECT_FALSE(row.name.empty());
        for (const char c : row.name) {
            // Blanks, dots, underscores and upper-case letters are all ruled out.
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << row.name;
        }
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(row.name).second) << "duplicate " << row.name;
    }
}

TEST(CommandTable, RowsSitAtTheirIds) {
    struct row_case {
        int id;
        input_command command;
        const char *name;
    };
    // Includes the first and last rows and places where a shifted row would be noticed: 114 is the
    // last camera command and 115 goes back to the vehicle.
    const row_case cases[] = {
        {0, input_command::aidriverenable, "aidriverenable"},
        {12, input_command::mucurrentindicatorothersourceactivate, "mucurrentindicatorothersourceactivate"},
        {19, input_command::trainbrakeincrease, "trainbrakeincrease"},
        {36, input_command::wheelspinbrakeactivate, "wheelspinbrakeactivate"},
        {82, input_command::epbrakecontroltoggle, "epbrakecontroltoggle"},
        {104, input_command::viewturn, "viewturn"},
        {111, input_command::moveforward, "moveforward"},
        {114, input_command::movedown, "movedown"},
        {115, input_command::carcouplingincrease, "carcouplingincrease"},
        {157, input_command::headlighttogglerearupper, "headlighttogglerearupper"},
        {179, input_command::generictoggle0, "generictoggle0"},
        {188, input_command::generictoggle9, "generictoggle9"},
        {194, input_command::motorblowersdisableall, "motorblowersdisableall"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(static_cast<int>(c.command), c.id) << c.name;
        EXPECT_EQ(description_of(c.command).name, c.name);
        EXPECT_EQ(command_from_name(c.name), c.command);
    }
}

TEST(CommandTable, TargetsAndRepeatKinds) {
    for (int id = 0; id < static_cast<int>(command_count); ++id) {
        const auto &row = command_descriptions[static_cast<std::size_t>(id)];
        // Eleven commands in one unbroken run go to the camera. A command inserted before or
        // within the run moves these bounds.
        const bool camera = id >= 104 && id <= 114;
        const bool held = id == 13 || id == 15 || id == 19 || id == 20;
        EXPECT_EQ(row.target, camera ? command_target::camera : command_target::vehicle) << row.name;
        EXPECT_EQ(row.repeat, held ? command_repeat::held : command_repeat::single) << row.name;
    }
    EXPECT_EQ(description_of(input_command::independentbrakeincrease).repeat, command_repeat::held);
    EXPECT_EQ(description_of(input_command::trainbrakedecrease).repeat, command_repeat::held);
    // The fast variant is single although the plain command is held, so the kind cannot be
    // inferred from a similar name.
    EXPECT_EQ(description_of(input_command::independentbrakeincreasefast).repeat, command_repeat::single);
}

TEST(CommandTable, NameLookupFindsEveryRowAndNothingElse) {
    for (std::size_t id = 0; id < command_count; ++id) {
        EXPECT_EQ(command_from_name(command_descriptions[id].name), static_cast<input_command>(id));
    }
    // Near misses: wrong case, a trailing blank and one number past the last toggle. The word
    // "none" is not a row either; none is only the answer for an unknown name.
    for (const char *unknown : {"", "none", "TrainBrakeIncrease", "trainbrakeincrease ", "generictoggle10",
                                "moveforwardfast"}) {
        EXPECT_EQ(command_from_name(unknown), input_command::none) << '"' << unknown << '"';
    }
}

TEST(CommandTable, ValidityCoversExactlyTheTable) {
    EXPECT_FALSE(is_valid_command(input_command::none));
    EXPECT_TRUE(is_valid_command(input_command::aidriverenable));
    EXPECT_TRUE(is_valid_command(input_command::motorblowersdisableall));
    // The last row has id 194, so 195 is the first value past the end.
    EXPECT_FALSE(is_valid_command(static_cast<input_command>(195)));
}

} // namespace
