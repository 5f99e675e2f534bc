/*
 * Checks the life of a memory cell: reading it from scenery text, classifying its text as a
 * command, changing and comparing its parts, exporting it, and passing its command on. Cells come
 * either from the parser through read_cell, which returns an owned object outside the registry, or
 * from cell_with, which returns a borrowed pointer to a registered one. The registry is shared
 * state, so loops that need a fresh cell per row clear it first. Binding to tracks and sent events
 * happens in first_init, which needs the look-up tables and the cells in place beforehand.
 */
#include "events/memcell_registry.h"
#include "events/memory_cell.h"
#include "tests/events/event_test_support.h"
#include "track/track.h"

namespace vk38::test {
namespace {

class MemoryCellTest : public EventTest {
protected:
    // A whole "node ... memcell ... endmemcell" entry, read the way the scenario reader reads it.
    static std::unique_ptr<TMemCell> read_cell(cParser &parser) {
        // The leading keyword has to be consumed here, because read_node_header starts at the two
        // numbers and the name that follow it. The cell's own ReadDefinition then continues from
        // the same parser position, so these three steps cannot be reordered.
        EXPECT_TRUE(parser.ExpectToken("node"));
        auto cell = std::make_unique<TMemCell>(scene::read_node_header(parser));
        EXPECT_TRUE(cell->ReadDefinition(parser));
        return cell;
    }
    static std::unique_ptr<TMemCell> read_cell(const std::string &text) {
        cParser parser(text);
        return read_cell(parser);
    }
    static std::string written(const TMemCell &cell) {
        std::ostringstream out;
        cell.write_definition(out);
        return out.str();
    }
    // Writes all three parts without the adding flag, so whatever add_cell left in the cell is
    // replaced. Writing the text also classifies it, which means a returned cell may already have
    // a command pending.
    static TMemCell *cell_with(const std::string &name, const std::string &text, double value1 = 0.0,
                               double value2 = 0.0) {
        TMemCell *cell = add_cell(name);
        cell->ApplyValues(text, value1, value2, TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part);
        return cell;
    }
};

TEST_F(MemoryCellTest, TextsAreClassifiedIntoCommands) {
    struct row {
        const char *text;
        command_code code;
        bool pending;
        bool speed;
    };
    // Matching is exact and case-sensitive, and even a trailing space turns a command into other.
    // The passenger stop is the exception: it matches by prefix, with or without a name after the
    // colon, but only at the start of the text. Commands that hold a speed are not pending, while
    // other texts, the empty one included, are.
    const row rows[] = {
        {"SetVelocity", command_codes::set_velocity, false, true},
        {"ShuntVelocity", command_codes::shunt_velocity, false, true},
        {"SetProximityVelocity", command_codes::set_proximity_velocity, false, true},
        {"Change_direction", command_codes::change_direction, true, false},
        {"PassengerStopPoint:Gk27 Dolna", command_codes::passenger_stop_point, false, false},
        {"PassengerStopPoint:", command_codes::passenger_stop_point, false, false},
        {"OutsideStation", command_codes::outside_station, false, false},
        {"setvelocity", command_codes::other, true, false},
        {"SetVelocity ", command_codes::other, true, false},
        {"xPassengerStopPoint:Dolna", command_codes::other, true, false},
        {"passengerstoppoint:Dolna", command_codes::other, true, false},
        // Codes 3 and 4 come only from "putvalues" events.
        {"RoadVelocity", command_codes::other, true, false},
        {"SectionVelocity", command_codes::other, true, false},
        {"Wait_for_orders", command_codes::other, true, false},
        {"", command_codes::other, true, false},
    };
    // One cell serves every row, so each classification must fully overwrite the last. Pending,
    // for example, rises at Change_direction and has to fall again at the passenger stop in the
    // next row.
    TMemCell *cell = add_cell("c1");
    EXPECT_TRUE(cell->Exported) << "a cell from scenery text is exported";
    EXPECT_EQ(cell->CommandCode(), command_codes::other);
    EXPECT_FALSE(cell->CommandPending()) << "a new cell is not classified yet";
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        cell->ApplyValues(r.text, 0.0, 0.0, TMemCell::text_part);
        EXPECT_EQ(cell->CommandCode(), r.code);
        EXPECT_EQ(cell->CommandPending(), r.pending);
        EXPECT_EQ(cell->HoldsSpeedCommand(), r.speed);
    }
}

TEST_F(MemoryCellTest, ReadingClassifiesTheText) {
    // After the word memcell come three coordinates, the text, two values, a track name and the
    // end word. The unquoted text keeps its capitals on reading; lower-casing it would turn
    // set_velocity into other, as the second cell shows.
    const auto speed = read_cell("node -1 0 c1 memcell 0 0 0 SetVelocity 60 0 none endmemcell");
    EXPECT_EQ(speed->CommandCode(), command_codes::set_velocity);
    EXPECT_FALSE(speed->CommandPending());
    const auto lower = read_cell("node -1 0 c2 memcell 0 0 0 setvelocity 60 0 none endmemcell");
    EXPECT_EQ(lower->Text(), "setvelocity");
    EXPECT_EQ(lower->CommandCode(), command_codes::other);
    EXPECT_TRUE(lower->CommandPending());
}

TEST_F(MemoryCellTest, ApplyValuesReplacesOrAddsTheSelectedParts) {
    struct row {
        unsigned flags;
        const char *text;
        double value1;
        double value2;
    };
    // The cell holds "ab", 1, 2; the arguments are "c", 0.5, 9.
    const row rows[] = {
        {0x0, "ab", 1.0, 2.0},    {0x1, "c", 1.0, 2.0},    {0x2, "ab", 0.5, 2.0},   {0x4, "ab", 1.0, 9.0},
        {0x3, "c", 0.5, 2.0},     {0x7, "c", 0.5, 9.0},    {0x10, "ab", 1.0, 2.0},  {0x13, "abc", 1.5, 2.0},
        {0x16, "ab", 1.5, 11.0},  {0x17, "abc", 1.5, 11.0}, {0x8, "ab", 1.0, 2.0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        // Added parts would pile up from row to row, so each row starts from a new cell holding
        // the same known contents.
        memcell_registry.clear();
        TMemCell *cell = cell_with("c1", "ab", 1.0, 2.0);
        cell->ApplyValues("c", 0.5, 9.0, r.flags);
        EXPECT_EQ(cell->Text(), r.text);
        EXPECT_DOUBLE_EQ(cell->Value1(), r.value1);
        EXPECT_DOUBLE_EQ(cell->Value2(), r.value2);
    }
}

TEST_F(MemoryCellTest, OnlyAWrittenTextIsClassifiedAgain) {
    TMemCell *cell = cell_with("c1", "Change_direction");
    // Clears the flag first, so that a later true can only come from classifying again. The
    // assertion is fatal because the checks below prove nothing if the flag is still set.
    cell->MarkCommandSent();
    ASSERT_FALSE(cell->CommandPending());
    cell->ApplyValues("Change_direction", 1.0, 2.0, TMemCell::value1_part | TMemCell::value2_part);
    EXPECT_FALSE(cell->CommandPending()) << "values alone leave the classification";
    // Writing the identical text still counts as a new command: classification follows the write,
    // not a difference in content.
    cell->ApplyValues("Change_direction", 0.0, 0.0, TMemCell::text_part);
    EXPECT_TRUE(cell->CommandPending());

    cell->ApplyValues("Set", 0.0, 0.0, TMemCell::text_part);
    // "Set" alone classifies as other. Appending "Velocity" gives "SetVelocity", which is
    // recognised only if the joined text, not the appended piece, is classified.
    cell->ApplyValues("Velocity", 0.0, 0.0, TMemCell::text_part | TMemCell::add_parts);
    EXPECT_EQ(cell->Text(), "SetVelocity");
    EXPECT_EQ(cell->CommandCode(), command_codes::set_velocity) << "an appended text is classified whole";
}

TEST_F(MemoryCellTest, CompareChecksTheSelectedParts) {
    struct row {
        const char *cell_text;
        const char *pattern;
        double value1;
        double value2;
        unsigned flags;
        bool equal;
    };
    // Every cell here holds the values 60 and 40. A star ends the comparison: the text must begin
    // with what stands before the first star, and whatever follows the star is ignored, so
    // "Set*xyz" matches "SetVelocity". An empty pattern matches only an empty text. Parts not
    // selected by the flags are skipped, so with no part selected the result is true.
    const row rows[] = {
        {"SetVelocity", "SetVelocity", 0, 0, 0x1, true},
        {"SetVelocity", "setvelocity", 0, 0, 0x1, false},
        {"SetVelocity", "SetVelocityX", 0, 0, 0x1, false},
        {"SetVelocity", "Set", 0, 0, 0x1, false},
        {"SetVelocity", "Set*", 0, 0, 0x1, true},
        {"Set", "Set*", 0, 0, 0x1, true},
        {"Se", "Set*", 0, 0, 0x1, false},
        {"SetVelocity", "Set*xyz", 0, 0, 0x1, true},
        {"SetVelocity", "Set*Velocity*x", 0, 0, 0x1, true},
        {"SetVelocity", "*", 0, 0, 0x1, true},
        {"", "*", 0, 0, 0x1, true},
        {"", "", 0, 0, 0x1, true},
        {"x", "", 0, 0, 0x1, false},
        {"SetVelocity", "other", 60, 40, 0x6, true},
        {"SetVelocity", "other", 60, 41, 0x6, false},
        {"SetVelocity", "other", 61, 40, 0x2, false},
        {"SetVelocity", "other", 61, 40, 0x4, true},
        {"SetVelocity", "Set*", 60, 40, 0x7, true},
        {"SetVelocity", "Set*", 60, 39, 0x7, false},
        {"SetVelocity", "other", 1, 2, 0x0, true},
        {"SetVelocity", "other", 1, 2, 0x10, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.cell_text) + " / " + r.pattern + " / " + std::to_string(r.flags));
        memcell_registry.clear();
        const TMemCell *cell = cell_with("c1", r.cell_text, 60.0, 40.0);
        EXPECT_EQ(cell->Compare(r.pattern, r.value1, r.value2, r.flags), r.equal);
    }
}

TEST_F(MemoryCellTest, ACellReadsWritesAndReadsBackTheSame) {
    struct row {
        const char *body;    // after "node 250 0 c1 memcell "
        const char *written; // the body as exported
        const char *text;
    };
    // The rows pin down the normal form of an export: a plain lower-case word stays bare, a text
    // with capitals or spaces is quoted, and the track name comes back in lower case (T1 becomes
    // t1). Numbers may change spelling but not value, as 1e6 becomes 1e+06.
    const row rows[] = {
        {"1.5 -2 3.25 go 60 0.1 none endmemcell", "1.5 -2 3.25 go 60 0.1 none endmemcell", "go"},
        {"0 0 0 SetVelocity 40 -1 T1 endmemcell", "0 0 0 \"SetVelocity\" 40 -1 t1 endmemcell", "SetVelocity"},
        {"0 0 0 \"Wait here\" 0 0 none endmemcell", "0 0 0 \"Wait here\" 0 0 none endmemcell", "Wait here"},
        {"1e6 0 -0.000125 \"PassengerStopPoint:Gk27 Dolna\" 3 1 none endmemcell",
         "1e+06 0 -0.000125 \"PassengerStopPoint:Gk27 Dolna\" 3 1 none endmemcell",
         "PassengerStopPoint:Gk27 Dolna"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.body);
        const auto cell = read_cell(std::string("node 250 0 c1 memcell ") + r.body);
        EXPECT_EQ(cell->Text(), r.text);
        const std::string text = written(*cell);
        EXPECT_EQ(text, std::string("node 250 0 c1 memcell ") + r.written + "\n");
        // The first export may differ from the input, but exporting what was read back must repeat
        // it exactly. The values are compared with plain equality rather than a tolerance, so an
        // export that dropped digits would fail.
        const auto again = read_cell(text);
        EXPECT_EQ(written(*again), text);
        EXPECT_EQ(again->Text(), cell->Text());
        EXPECT_EQ(again->Value1(), cell->Value1());
        EXPECT_EQ(again->Value2(), cell->Value2());
        EXPECT_EQ(again->Location(), cell->Location());
        EXPECT_EQ(again->TrackName, cell->TrackName);
        EXPECT_EQ(again->CommandCode(), cell->CommandCode());
    }
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(MemoryCellTest, ExportedFieldsStayInPlaceForTextsThatCannotBeWrittenPlainly) {
    TMemCell *cell = add_cell("c1");
    cell->area.centre = glm::dvec3(1.0, 2.0, 3.0);
    // The quotes keep the spaces and the semicolon inside one token. The sum 0.1 + 0.2 is not the
    // double nearest to 0.3, so it needs all 17 significant digits to read back as the same
    // number.
    cell->ApplyValues("Go on; then stop", 0.1 + 0.2, 5.0, TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part);
    const std::string text = written(*cell);
    EXPECT_EQ(text, "node -1 0 c1 memcell 1 2 3 \"Go on; then stop\" 0.30000000000000004 5 none endmemcell\n");
    const auto again = read_cell(text);
    EXPECT_EQ(again->Text(), "Go on; then stop");
    EXPECT_EQ(again->Value1(), 0.1 + 0.2);

    // Fields are found by position alone. If an empty text wrote no token, the first value would
    // be read as the text and everything after it would shift by one, so the word none fills the
    // place and an error is logged.
    cell->ApplyValues("", 0.0, 0.0, TMemCell::text_part);
    const std::string empty = written(*cell);
    EXPECT_EQ(empty, "node -1 0 c1 memcell 1 2 3 none 0.30000000000000004 5 none endmemcell\n");
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{"Bad memcell: empty text of memcell \"c1\" exported as \"none\""}));
    EXPECT_DOUBLE_EQ(read_cell(empty)->Value2(), 5.0) << "the values after the text keep their places";

    // A cell whose text really is none produces the same output without a new message. The error
    // list accumulates, so its size staying at 1 shows that nothing was added.
    cell->ApplyValues("none", 0.0, 0.0, TMemCell::text_part);
    written(*cell);
    EXPECT_EQ(error_lines().size(), 1u) << "the text none is written as it is";
}

TEST_F(MemoryCellTest, AMissingEndIsReportedWithFileAndLineAndTheCellKept) {
    write_file("cells.scn", "node -1 0 c1 memcell 1 2 3 go 4 5 t1\n"
                            "node -1 0 c2 memcell 0 0 0 stop 0 0 none endmemcell\n");
    cParser parser("cells.scn", cParser::buffer_FILE);
    const auto cell = read_cell(parser);
    EXPECT_EQ(cell->Text(), "go");
    EXPECT_EQ(cell->TrackName, "t1");
    EXPECT_DOUBLE_EQ(cell->Value2(), 5.0);
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{"endmemcell statement missing (file \"cells.scn\", line 2)"}));

    // The input stops after two coordinates. The third stays 0, the text stays empty, and the
    // message carries no file or line because the parser was fed from a string.
    const auto cut = read_cell("node -1 0 c3 memcell 7 8");
    EXPECT_EQ(cut->Location(), glm::dvec3(7.0, 8.0, 0.0));
    EXPECT_EQ(cut->Text(), "");
    EXPECT_EQ(error_lines().back(), "endmemcell statement missing") << "input that ends stops the reading";
}

TEST_F(MemoryCellTest, FirstInitBindsTracksAndSentEvents) {
    fake_table<TTrack> tracks;
    tracks.add("t1");
    event_item_tables tables;
    tables.track = tracks.finder();
    // The tables and the sent event must exist before first_init runs, since that is where names
    // are turned into pointers. The sent event is found by the cell's name followed by ":sent".
    set_event_item_tables(tables);
    recording_event *sent = add("c1:sent");

    // Three outcomes of a track name: T1 is found under its lower-case key, t9 is looked up and
    // reported as missing, and none asks for no track and so causes no error.
    memcell_registry.add(read_cell("node -1 0 c1 memcell 0 0 0 x 0 0 T1 endmemcell"), "c1");
    memcell_registry.add(read_cell("node -1 0 c2 memcell 0 0 0 x 0 0 t9 endmemcell"), "c2");
    memcell_registry.add(read_cell("node -1 0 c3 memcell 0 0 0 x 0 0 none endmemcell"), "c3");
    memcell_registry.first_init();

    TMemCell *c1 = memcell_registry.find("c1");
    EXPECT_EQ(c1->Track(), tracks.nodes["t1"].get());
    EXPECT_EQ(c1->SentEvent(), sent);
    EXPECT_EQ(memcell_registry.find("c2")->Track(), nullptr);
    EXPECT_EQ(memcell_registry.find("c2")->SentEvent(), nullptr) << "a missing sent event is normal";
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 "Bad memcell: track \"t9\" referenced in memcell \"c2\" doesn't exist"}));

    // The bound track's own name is written, whatever the name read.
    tracks.nodes["t1"]->name = "t1_main";
    EXPECT_EQ(written(*c1), "node -1 0 c1 memcell 0 0 0 x 0 0 t1_main endmemcell\n");
    // A cell that failed to bind still exports the name it read, so the reference is not lost when
    // the scenery is written and loaded again.
    EXPECT_EQ(written(*memcell_registry.find("c2")), "node -1 0 c2 memcell 0 0 0 x 0 0 t9 endmemcell\n");
    EXPECT_EQ(written(*memcell_registry.find("c3")), "node -1 0 c3 memcell 0 0 0 x 0 0 none endmemcell\n");
}

TEST_F(MemoryCellTest, MarkingASentCommandQueuesTheSentEventOnce) {
    recording_event *speed_sent = add("speed:sent", 1.0);
    recording_event *turn_sent = add("turn:sent", 1.0);
    TMemCell *speed = cell_with("speed", "SetVelocity", 40.0);
    TMemCell *turn = cell_with("turn", "Change_direction");
    speed->SetSentEvent(speed_sent);
    turn->SetSentEvent(turn_sent);

    speed->MarkCommandSent();
    EXPECT_EQ(speed_sent->queued, 0) << "a command read on the track ahead is not pending";
    turn->MarkCommandSent();
    EXPECT_EQ(turn_sent->queued, 1);
    EXPECT_FALSE(turn->CommandPending());
    // Two seconds are enough for the queued event to launch and for its queue count to fall to 0.
    // A count above 0 after the next call would therefore mean that it had been queued a second
    // time.
    run_seconds(2);
    turn->MarkCommandSent();
    EXPECT_EQ(turn_sent->queued, 0) << "nothing pending any more";
    EXPECT_EQ(Launches.size(), 1u);
    // Marking a command as sent knows of no vehicle, so the event launches without an activator.
    EXPECT_EQ(Launches[0].activator, nullptr);

    TMemCell *quiet = cell_with("quiet", "Wait_for_orders");
    quiet->MarkCommandSent();
    EXPECT_FALSE(quiet->CommandPending()) << "without a sent event the flag is cleared all the same";
}

TEST_F(MemoryCellTest, HandingACommandGivesTheDriverTextValuesLocationAndReason) {
    TMemCell *cell = cell_with("c1", "ShuntVelocity", 25.0, 10.0);
    cell->area.centre = glm::dvec3(10.0, 1.0, -5.0);
    recording_driver driver;
    // The driver receives the location passed in the call, not the cell's own position, which is
    // why the two are set to different points. The second call, with a null driver, does nothing:
    // the list below holds exactly one command.
    cell->HandCommandToDriver(&driver, glm::dvec3(1.0, 2.0, 3.0));
    cell->HandCommandToDriver(nullptr, glm::dvec3(1.0, 2.0, 3.0));
    EXPECT_EQ(driver.commands,
              (std::vector<driver_command>{{"handle", "ShuntVelocity", 25.0, 10.0, glm::dvec3(1.0, 2.0, 3.0), 8}}));
    EXPECT_EQ(cell->Location(), glm::dvec3(10.0, 1.0, -5.0));
}

TEST_F(MemoryCellTest, LoggingAllCellsFollowsTheTableOrder) {
    // The names are added in reverse alphabetical order, so a registry that sorted its cells would
    // fail here.
    cell_with("b", "SetVelocity", 40.0, 0.25);
    cell_with("a", "x", -1.0, 2.0);
    memcell_registry.log_all();
    const auto lines = log_lines();
    // Guards the end() - 2 below, which would step outside the vector if fewer lines had been
    // logged. Only the last two lines are compared, so earlier output does not matter.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Memcell \"b\": [SetVelocity] [40.00] [0.25]", "Memcell \"a\": [x] [-1.00] [2.00]"}));
}

} // namespace
} // namespace vk38::test
