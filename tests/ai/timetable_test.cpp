/*
 * Checks TTimetable: reading a timetable drawn as a text table, and following it station by
 * station. Most tests write a table into the scratch directory, load it and compare the rows, the
 * error code and the logged message. Row 0 holds values from before the first station and the
 * stations start at row 1. On the way, ArriveAtStation compares the clock with the timetable and
 * names the next station, and AdvanceStation then makes that one current. Unset rows are
 * recognised by the station name "nowhere", unset speeds and hours by -1.
 */
#include "ai/timetable.h"
#include "foundation/simulation_clock.h"
#include "tests/ai/ai_test_support.h"

#include <filesystem>

namespace vk38::test {
namespace {

// The name is also used in scan_test_support.h, in the enclosing namespace. Including that header
// here would make every use of it ambiguous.
struct expected_row {
    double km;
    double speed;
    const char *station;
    const char *remark;
    int arrival_hour, arrival_minute;
    int departure_hour, departure_minute;
    double line_end;
};

struct expected_timetable {
    const char *file;
    const char *from;
    const char *to;
    double required_percent;
    const char *series;
    double series_value;
    // Expected in Rows[0], which in these files has the same speed as the first station.
    double row0_speed;
    // Entry i is compared with timetable row i + 1, since row 0 is no station.
    std::vector<expected_row> rows;
};

class TimetableTest : public AiTest {
protected:
    // Loads the named train from the scratch directory.
    TTimetable load(const std::string &name, const std::string &text, int shift = 0) {
        write_file(name + ".txt", text);
        TTimetable timetable(name);
        // The result of Load is dropped here, so tests that expect a failure call Load themselves,
        // and the others look at LoadError or at the rows.
        timetable.Load(dir.string() + "/", shift, 0.0);
        return timetable;
    }
    // Only the hour and the minute are filled in, which is all that these tests vary between
    // calls.
    static calendar_time at(int hour, int minute) {
        calendar_time time;
        time.hour = static_cast<std::uint16_t>(hour);
        time.minute = static_cast<std::uint16_t>(minute);
        return time;
    }
};

// These are the timetables in the data directory and not drawn ones, so editing them there has to
// be matched here. The third train runs past midnight, from 23:55 to 0:01, which checks that hours
// start again from 0.
TEST_F(TimetableTest, TheDemoTimetablesReadEveryStationRow) {
    const std::vector<expected_timetable> demos = {
        {"rp1401", "Kvelno", "Tiskow", 75, "ve30", 320, 60,
         {{0.4, 60, "Kvelno", "", 6, 7, 6, 7, 0},
          {2.45, 80, "Brenik", "ph", 6, 11, 6, 12, 0},
          {5.5, 40, "Tiskow", "", 6, 19, 6, 19, 0}}},
        {"os2611", "Tiskow", "Kvelno", 50, "ve30", 180, 60,
         {{5.5, 60, "Tiskow", "", 6, 21, 6, 21, 0},
          {2.45, 80, "Brenik", "ph", 6, 26, 6, 27, 0},
          {0.4, 40, "Kvelno", "", 6, 31, 6, 31, 0}}},
        {"tm7702", "Kvelno", "Tiskow", 30, "gk27", 1450, 40,
         {{0.4, 40, "Kvelno", "", 23, 55, 23, 55, 0},
          {2.45, 60, "Brenik", "", 0, 1, 0, 2, 0},
          {5.5, 40, "Tiskow", "", 0, 8, 0, 8, 0}}},
    };
    const std::string scenery = (source_dir() / "data" / "scenery").string() + "/";
    for (const expected_timetable &demo : demos) {
        SCOPED_TRACE(demo.file);
        TTimetable timetable(demo.file);
        ASSERT_TRUE(timetable.Load(scenery, 0, 0.0));
        EXPECT_EQ(timetable.LoadError, 0);
        EXPECT_EQ(timetable.Name, demo.file);
        EXPECT_EQ(timetable.RelationFrom, demo.from);
        EXPECT_EQ(timetable.RelationTo, demo.to);
        EXPECT_EQ(timetable.RelationText(), std::string(demo.from) + " - " + demo.to);
        EXPECT_DOUBLE_EQ(timetable.RequiredPercent, demo.required_percent);
        EXPECT_EQ(timetable.Series, demo.series);
        EXPECT_DOUBLE_EQ(timetable.SeriesValue, demo.series_value);
        EXPECT_DOUBLE_EQ(timetable.Rows[0].SpeedLimit, demo.row0_speed);
        // This stops the test on a wrong count, because the loop below takes its row numbers from
        // the expected list.
        ASSERT_EQ(timetable.StationTotal, static_cast<int>(demo.rows.size()));
        for (std::size_t i = 0; i < demo.rows.size(); ++i) {
            SCOPED_TRACE("station " + std::to_string(i + 1));
            const expected_row &want = demo.rows[i];
            const TimetableRow &row = timetable.Rows[i + 1];
            EXPECT_DOUBLE_EQ(row.Kilometre, want.km);
            EXPECT_DOUBLE_EQ(row.SpeedLimit, want.speed);
            EXPECT_EQ(row.Station, want.station);
            EXPECT_EQ(row.Remark, want.remark);
            EXPECT_EQ(row.CellDigit, 2) << "the second line's digit is the last one read";
            EXPECT_EQ(row.ArrivalHour, want.arrival_hour);
            EXPECT_EQ(row.ArrivalMinute, want.arrival_minute);
            EXPECT_EQ(row.DepartureHour, want.departure_hour);
            EXPECT_EQ(row.DepartureMinute, want.departure_minute);
            EXPECT_DOUBLE_EQ(row.LineEndValue, want.line_end);
        }
        EXPECT_EQ(timetable.Rows[demo.rows.size() + 1].Station, "nowhere") << "nothing past the last station";
    }
}

// A route with a request stop and a reversing station.
constexpr const char *reversing_route = R"(______________________________________________________________________
[ Rodzaj | os2611                                                     ]
[________|____________________________________________________________]
[        | Pumiel                                                     ]
[ Relacja | Kelmino                                                   ]
[ Wymagany | 50%                                                      ]
[ Seria | ei52 180                                                    ]
[______________|_____|_______________________________________|________]
[  3.100 |  50 | Pumiel                        1             |        ]
[        |_____|                               2   9.02      |        ]
[        |_____|                                             |        ]
[  9.800 |  90 | Zarvoda                       1   9.11      |        ]
[        |_____| nz po                         2   9.12      |        ]
[        |_____|                                             |        ]
[ 18.250 |  40 | Ostrelin                      1   9.24      |  1     ]
[        |_____| @ zm                          2   9.35      |        ]
[        |_____|                                             |        ]
[ 11.600 |  90 | Kelmino                       1   9.47      |        ]
[        |_____|                               2      |      |        ]
[________|_____|_____________________________________________|________]
)";

// Each stop is a pair of calls, ArriveAtStation and then AdvanceStation. The questions about
// stopping, reversing and departing are asked after the advance, when they concern the station the
// train is heading for or standing at.
TEST_F(TimetableTest, ATrainRunsItsRouteStationByStation) {
    TTimetable timetable = load("os2611", reversing_route);
    ASSERT_EQ(timetable.LoadError, 0);
    // What the driver does once the file is read.
    ASSERT_TRUE(timetable.ArriveAtStation(at(9, 0), timetable.UpcomingStation));
    timetable.AdvanceStation();
    EXPECT_EQ(timetable.CurrentStation, 1);
    EXPECT_EQ(timetable.UpcomingStationText(), "Pumiel");
    EXPECT_FALSE(timetable.IsTimeToDepart(8, 55)) << "before the first departure";

    EXPECT_FALSE(timetable.ArriveAtStation(at(9, 1), "Zarvoda")) << "not the upcoming station";
    ASSERT_TRUE(timetable.ArriveAtStation(at(9, 1), "Pumiel"));
    // The delay is the planned departure minus the clock, so being early is positive: 9:02 less
    // 9:01 gives 1. A single minute is too little to count as margin.
    EXPECT_DOUBLE_EQ(timetable.DelayMinutes, 1.0);
    EXPECT_DOUBLE_EQ(timetable.DepartureMargin(), 0.0);
    EXPECT_EQ(timetable.UpcomingStation, "Zarvoda");
    // Arriving already sets the speed for the next leg, the 90 from Zarvoda's row, and the
    // direction from the two kilometres, 3.1 to 9.8.
    EXPECT_DOUBLE_EQ(timetable.RouteSpeed, 90.0);
    EXPECT_EQ(timetable.KilometreDirection, 1);
    timetable.AdvanceStation();

    // Zarvoda has an arrival at 9:11 and a departure at 9:12. The result of -1 shows that 9:13 is
    // measured against the departure.
    ASSERT_TRUE(timetable.ArriveAtStation(at(9, 13), "Zarvoda"));
    EXPECT_DOUBLE_EQ(timetable.DelayMinutes, -1.0) << "late";
    timetable.AdvanceStation();
    EXPECT_TRUE(timetable.IsReversingStation());
    EXPECT_TRUE(timetable.StopsAtCurrentStation());
    // Ostrelin has its departure at 9:35, so 9:30 is too early and the planned minute itself is
    // enough.
    EXPECT_FALSE(timetable.IsTimeToDepart(9, 30));
    EXPECT_TRUE(timetable.IsTimeToDepart(9, 35));
    ASSERT_TRUE(timetable.ArriveAtStation(at(9, 26), "Ostrelin"));
    EXPECT_EQ(timetable.KilometreDirection, -1) << "the kilometres fall after the reversal";
    // 9:35 less 9:26. The kilometres go from 18.25 to 11.6 on the next leg, which turns the
    // direction to -1.
    EXPECT_DOUBLE_EQ(timetable.DepartureMargin(), 9.0);
    timetable.AdvanceStation();

    EXPECT_FALSE(timetable.IsReversingStation()) << "never at the last station";
    EXPECT_FALSE(timetable.IsTimeToDepart(10, 0)) << "the route ends here";
    ASSERT_TRUE(timetable.ArriveAtStation(at(9, 47), "Kelmino"));
    EXPECT_EQ(timetable.UpcomingStation, "");
    timetable.AdvanceStation();
    EXPECT_EQ(timetable.UpcomingStationText(), "[End of route]");
    EXPECT_TRUE(timetable.StopsAtCurrentStation());
    // UpcomingStation is empty by now, so an empty name would match it. Past the last station the
    // call has to refuse all the same.
    EXPECT_FALSE(timetable.ArriveAtStation(at(9, 50), ""));
}

TEST_F(TimetableTest, TheFileNamesTheTrainAndIsFoundThroughTheResolver) {
    const std::string text = drawn_timetable("gk27-5", "Vardel", "Morvik",
                                             {{"0.0", "60", "Vardel", "", "", "8.00"}, {"5.0", "_", "Morvik", "8.09", "", ""}});
    // The file is written with other capitals than Load asks for, both in the folder and in the
    // file name, and the folder is given relative and not below dir. The train's name in the text
    // differs from the file's name and replaces it.
    write_file("timetables/Rozklad7.txt", text);
    TTimetable timetable("rozklad7");
    // The data was made on a file system that ignores case.
    ASSERT_TRUE(timetable.Load("TimeTables/", 0, 0.0));
    EXPECT_EQ(timetable.Name, "gk27-5");
    EXPECT_EQ(timetable.StationTotal, 2);
    EXPECT_EQ(timetable.Rows[2].SpeedLimit, 60.0) << "an empty cell stores the running speed";
    EXPECT_EQ(timetable.Rows[2].DepartureHour, 8) << "a departure \"|\" repeats the arrival";
    EXPECT_EQ(timetable.Rows[2].DepartureMinute, 9);
}

// The leading digits of a name give a speed when no file exists, and text after them is ignored.
// 11 and 199 pass while 10 and 200 fail, so the bounds themselves are excluded. A number too long
// for an integer fails like the others, with the default 100 left in RouteSpeed and -8 as the
// error.
TEST_F(TimetableTest, ATrainNamedBySpeedNeedsNoFile) {
    struct row {
        const char *name;
        bool loads;
        double route_speed;
    };
    const row rows[] = {
        {"80", true, 80}, {"199x", true, 199}, {"11", true, 11}, {"10", false, 100}, {"200", false, 100},
        {"250", false, 100}, {"x80", false, 100}, {"99999999999999999999", false, 100},
    };
    // A folder with a timetable's file name exists on disk but cannot be read as one, so it must
    // end like a missing file.
    std::filesystem::create_directory(dir / "folder.txt");
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TTimetable timetable(r.name);
        EXPECT_EQ(timetable.Load(dir.string() + "/", 0, 0.0), r.loads);
        EXPECT_EQ(timetable.LoadError, r.loads ? 0 : -8);
        EXPECT_DOUBLE_EQ(timetable.RouteSpeed, r.route_speed);
        EXPECT_DOUBLE_EQ(timetable.Rows[0].SpeedLimit, r.loads ? r.route_speed : -1.0);
        EXPECT_EQ(timetable.StationTotal, 0);
    }
    TTimetable folder("folder");
    EXPECT_FALSE(folder.Load(dir.string() + "/", 0, 0.0)) << "a folder is not a timetable file";
    EXPECT_EQ(folder.LoadError, -8);
    // An empty name counts as success, unlike a name whose file is missing.
    TTimetable unnamed("");
    EXPECT_TRUE(unnamed.Load(dir.string() + "/", 0, 0.0)) << "no name reads nothing";
}

// B's departure "12" lacks an hour and becomes 8:12. C has no arrival, so D's "30" finds no hour
// to take: its minute is kept, but the hour stays -1, and that is what marks it as no stop.
TEST_F(TimetableTest, TimesTakeTheHourOfTheStationBefore) {
    const TTimetable timetable = load("t1", drawn_timetable("t1", "A", "D",
                                                            {{"0", "40", "A", "", "", "8.05"},
                                                             {"1", "_", "B", "8.05", "", "12"},
                                                             {"2", "_", "C", "", "", "8.20"},
                                                             {"3", "_", "D", "30", "", ""}}));
    ASSERT_EQ(timetable.StationTotal, 4);
    EXPECT_EQ(timetable.Rows[1].ArrivalHour, 8) << "the relation start's departure is its arrival";
    EXPECT_EQ(timetable.Rows[1].ArrivalMinute, 5);
    EXPECT_EQ(timetable.Rows[2].DepartureHour, 8);
    EXPECT_EQ(timetable.Rows[2].DepartureMinute, 12);
    EXPECT_EQ(timetable.Rows[3].ArrivalHour, -1) << "a passed station";
    EXPECT_EQ(timetable.Rows[4].ArrivalHour, -1) << "minutes after a station without arrival: no stop";
    EXPECT_EQ(timetable.Rows[4].ArrivalMinute, 30);
    EXPECT_EQ(timetable.Rows[4].DepartureHour, -1);
}

TEST_F(TimetableTest, TimesShiftByTheScenarioAndWrapAtMidnight) {
    const std::string text = drawn_timetable("t2", "A", "C",
                                             {{"0", "40", "A", "", "", "23.50"},
                                              {"1", "_", "B", "", "", "23.59"},
                                              {"2", "_", "C", "0.05", "", ""}});
    // The shift is in minutes. 23:50 plus 30 passes midnight and gives 0:20, and 0:05 gives 0:35.
    // An unset arrival must not be shifted, or -1 would turn into a real time.
    const TTimetable shifted = load("t2", text, 30);
    EXPECT_EQ(shifted.Rows[1].DepartureHour, 0);
    EXPECT_EQ(shifted.Rows[1].DepartureMinute, 20);
    EXPECT_EQ(shifted.Rows[1].ArrivalHour, 0) << "the first station's arrival moves with it";
    EXPECT_EQ(shifted.Rows[2].ArrivalHour, -1) << "a time without hour stays unset";
    EXPECT_EQ(shifted.Rows[2].ArrivalMinute, -1);
    EXPECT_EQ(shifted.Rows[3].ArrivalHour, 0);
    EXPECT_EQ(shifted.Rows[3].ArrivalMinute, 35);

    // This offset is in hours, so -1.5 takes off 90 minutes. 23:50 becomes 22:20, and 0:05 wraps
    // backwards over midnight to 22:35.
    Global.scenario_time_offset_h = -1.5f;
    const TTimetable earlier = load("t2", text, 0);
    EXPECT_EQ(earlier.Rows[1].DepartureHour, 22);
    EXPECT_EQ(earlier.Rows[1].DepartureMinute, 20);
    EXPECT_EQ(earlier.Rows[3].ArrivalHour, 22);
    EXPECT_EQ(earlier.Rows[3].ArrivalMinute, 35);
}

// The first hour does not fit an int and its minute, 70, is no valid minute. The second hour is
// the largest int, so the one-minute shift, which turns 59 into 60, carries into an hour that has
// no room left. The results only have to be times of day.
TEST_F(TimetableTest, HoursFarBeyondADayStayFiniteThroughTheShift) {
    const TTimetable timetable = load("t3", drawn_timetable("t3", "A", "B",
                                                            {{"0", "40", "A", "", "", "99999999999.70"},
                                                             {"1", "_", "B", "2147483647.59", "", ""}}),
                                      1);
    EXPECT_GE(timetable.Rows[1].DepartureHour, 0);
    EXPECT_LT(timetable.Rows[1].DepartureHour, 24);
    EXPECT_LT(timetable.Rows[1].DepartureMinute, 60);
    // Exact here, because 59 plus the shift of 1 wraps to 0 whatever becomes of the hour.
    EXPECT_EQ(timetable.Rows[2].ArrivalMinute, 0);

    // Close to the largest float, so turning it into minutes as a float would give infinity. The
    // hours still have to land between 0 and 23.
    Global.scenario_time_offset_h = 3e38f;
    const TTimetable far_offset = load("t3", drawn_timetable("t3", "A", "B", {{"0", "40", "A", "", "", "7.00"},
                                                                            {"1", "_", "B", "7.10", "", ""}}));
    for (const int hour : {far_offset.Rows[1].DepartureHour, far_offset.Rows[2].ArrivalHour}) {
        EXPECT_GE(hour, 0);
        EXPECT_LT(hour, 24);
    }
}

TEST_F(TimetableTest, StationNamesLoseTheirDiacritics) {
    // "Łęgrav" and "Źróvik" in code page 1250.
    const TTimetable timetable = load("t4", drawn_timetable("t4", "\xa3\xeagrav", "\x8fr\xf3vik",
                                                            {{"0", "40", "\xa3\xeagrav", "", "", "7.00"},
                                                             {"1", "_", "\x8fr\xf3vik", "7.10", "", ""}}));
    EXPECT_EQ(timetable.RelationFrom, "Legrav");
    EXPECT_EQ(timetable.RelationTo, "Zrovik");
    EXPECT_EQ(timetable.Rows[1].Station, "Legrav");
    EXPECT_EQ(timetable.Rows[2].Station, "Zrovik");
    // The first station gets its departure as arrival only if it is recognised as the start of the
    // relation, so both names must have gone through the same replacement.
    EXPECT_EQ(timetable.Rows[1].ArrivalHour, 7) << "the relation matches its first station after the replacement";
}

TEST_F(TimetableTest, AFileEndingInsideAStationKeepsTheCompleteOnes) {
    std::string text = drawn_timetable("t5", "A", "C", {{"0", "40", "A", "", "", "7.00"}, {"1", "_", "B", "7.10", "", "7.11"}});
    // Cut inside the second station's second line.
    text = text.substr(0, text.rfind("[ |_____|  2 7.11"));
    write_file("t5.txt", text + "[ |_____| ");
    TTimetable timetable("t5");
    EXPECT_FALSE(timetable.Load(dir.string() + "/", 0, 0.0));
    EXPECT_EQ(timetable.LoadError, -4);
    // Failing does not empty the timetable: station 1 was complete and stays, and only the one
    // being read is lost.
    EXPECT_EQ(timetable.StationTotal, 1);
    EXPECT_EQ(timetable.Rows[2].Station, "nowhere") << "the cut station is dropped";
    EXPECT_EQ(timetable.Rows[1].Station, "A");
    // The line number counts the drawn header too, so a change to the layout of drawn_timetable
    // moves it.
    EXPECT_TRUE(logged("Bad timetable: t5: the file ends inside station 2 (file \"" + dir.string() + "/t5.txt\", line 13)"));
}

TEST_F(TimetableTest, ATableWithoutItsBottomBorderFails) {
    std::string text = drawn_timetable("t6", "A", "B", {{"0", "40", "A", "", "", "7.00"}, {"1", "_", "B", "7.10", "", ""}});
    // The last such border is the one below the stations. Everything from there on is cut and a
    // blank station line put in its place, so the file ends between stations and not inside one.
    text = text.substr(0, text.rfind("[______|"));
    text += "[ |_____| | ]\n";
    write_file("t6.txt", text);
    TTimetable timetable("t6");
    EXPECT_FALSE(timetable.Load(dir.string() + "/", 0, 0.0));
    // The same code as for a file cut inside a station. The two cases differ in the logged text
    // and in how many stations are kept.
    EXPECT_EQ(timetable.LoadError, -4);
    EXPECT_EQ(timetable.StationTotal, 2) << "both stations are complete";
    EXPECT_TRUE(logged("Bad timetable: t6: the table ends without its bottom border"));
}

TEST_F(TimetableTest, ARelationWithoutStartFails) {
    TTimetable timetable("t7");
    write_file("t7.txt", "_____________________\n[ Rodzaj | t7 ]\n[________|_____]\n[ | | |");
    EXPECT_FALSE(timetable.Load(dir.string() + "/", 0, 0.0));
    EXPECT_EQ(timetable.LoadError, -5);
    EXPECT_EQ(timetable.Name, "t7");
    EXPECT_TRUE(logged("Bad timetable: t7: the relation has no start (file \"" + dir.string() + "/t7.txt\", line 4)"));
}

TEST_F(TimetableTest, StationsAfterTheHundredthAreDropped) {
    std::vector<drawn_station> stations;
    for (int i = 1; i <= 103; ++i) {
        // Only the first station has a speed. The others have an empty cell, so the 50 found in
        // row 100 has been carried through all the rows between.
        stations.push_back({std::to_string(i), i == 1 ? "50" : "_", "s" + std::to_string(i), "", "", "10.00"});
    }
    TTimetable timetable("t8");
    write_file("t8.txt", drawn_timetable("t8", "s1", "s103", stations));
    // Too many stations are logged but are no failure, unlike a damaged table.
    EXPECT_TRUE(timetable.Load(dir.string() + "/", 0, 0.0)) << "what was kept is usable";
    EXPECT_EQ(timetable.StationTotal, TTimetable::station_capacity);
    EXPECT_EQ(timetable.Rows[100].Station, "s100");
    EXPECT_EQ(timetable.Rows[100].SpeedLimit, 50.0);
    EXPECT_TRUE(logged("Bad timetable: t8: stations after the 100th are dropped"));
    // The services never look past the last row.
    timetable.CurrentStation = 100;
    timetable.UpcomingStation = "s100";
    EXPECT_TRUE(timetable.ArriveAtStation(at(10, 0), "s100"));
    EXPECT_EQ(timetable.UpcomingStation, "");
    // The station number is public and can be set beyond the table. The answers then have to be
    // those for the end of a route: a stop, and no reversal.
    timetable.CurrentStation = 250;
    EXPECT_TRUE(timetable.StopsAtCurrentStation());
    EXPECT_FALSE(timetable.IsReversingStation());
    // Nothing is compared afterwards. The test only needs the call to return when it starts far
    // beyond the last row.
    timetable.FillSpeedBackwards(500, 30.0);
}

TEST_F(TimetableTest, AnEmptyFirstLineEndsReadingWithoutError) {
    TTimetable timetable("t9");
    // The first line has only a line end, so reading stops before the second. That line would have
    // renamed the train to "x", and the name staying "t9" proves it was not read.
    write_file("t9.txt", "\r\n[ Rodzaj | x ]\n");
    EXPECT_TRUE(timetable.Load(dir.string() + "/", 0, 0.0));
    EXPECT_EQ(timetable.Name, "t9");
    EXPECT_EQ(timetable.StationTotal, 0);
}

TEST_F(TimetableTest, StopTextsFindTheirStationInLowerCase) {
    TTimetable timetable = load("t10", drawn_timetable("t10", "Vardel", "Morvik",
                                                      {{"0", "40", "Vardel", "", "", "7.00"},
                                                       {"1", "70", "Tesmin", "", "", "7.05"},
                                                       {"2", "_", "Morvik", "7.10", "", ""}}));
    // Text behind the prefix is put into lower case before the search, so capitals do no harm
    // there. Without the prefix the caller has to give lower case itself, which is why "Morvik"
    // fails further down.
    EXPECT_TRUE(timetable.SkipToStation("PassengerStopPoint:TESMIN"));
    EXPECT_EQ(timetable.CurrentStation, 2);
    EXPECT_EQ(timetable.UpcomingStation, "Tesmin");
    EXPECT_DOUBLE_EQ(timetable.RouteSpeed, 70.0);
    EXPECT_FALSE(timetable.StopsAtCurrentStation()) << "no arrival: passed";
    // The planned departure is 7:05, yet 6:00 is accepted, because without an arrival the time is
    // not used to hold the train.
    EXPECT_TRUE(timetable.IsTimeToDepart(6, 0)) << "a passed station never holds the train";
    EXPECT_TRUE(timetable.SkipToStation("morvik")) << "without the prefix the text is taken as it is";
    EXPECT_FALSE(timetable.SkipToStation("Morvik"));
    // The failed search leaves the position where the search before it had put it.
    EXPECT_EQ(timetable.CurrentStation, 3);
    EXPECT_TRUE(timetable.StopsAtCurrentStation()) << "the last station counts as a stop";
}

// Being early by up to one minute gives no margin, while 3 is passed on in full and not reduced by
// that minute. Being late is passed on as it is.
TEST_F(TimetableTest, DepartureMarginIgnoresSmallDelays) {
    TTimetable timetable("x");
    for (const auto &[delay, margin] : std::vector<std::pair<double, double>>{{0.5, 0}, {1, 0}, {3, 3}, {-2, -2}, {0, 0}}) {
        timetable.DelayMinutes = delay;
        EXPECT_DOUBLE_EQ(timetable.DepartureMargin(), margin) << delay;
    }
}

TEST_F(TimetableTest, SpeedsFillBackwardsUpToTheFirstRowWithOne) {
    TTimetable timetable("x");
    timetable.Rows[1].SpeedLimit = 50.0;
    // Filling starts at row 3 and goes down while rows have no speed. Row 1 already has 50, which
    // ends it, so row 0 keeps its -1 although it is empty too.
    timetable.FillSpeedBackwards(3, 80.0);
    EXPECT_DOUBLE_EQ(timetable.Rows[3].SpeedLimit, 80.0);
    EXPECT_DOUBLE_EQ(timetable.Rows[2].SpeedLimit, 80.0);
    EXPECT_DOUBLE_EQ(timetable.Rows[1].SpeedLimit, 50.0);
    EXPECT_DOUBLE_EQ(timetable.Rows[0].SpeedLimit, -1.0);
}

TEST_F(TimetableTest, ResetForgetsTheWholeTimetable) {
    TTimetable timetable = load("t11", drawn_timetable("t11", "A", "B", {{"0", "40", "A", "", "@", "7.00"},
                                                                         {"1", "_", "B", "7.10", "", ""}}));
    // Both are moved off their starting values by hand, so that finding them at 0 afterwards is
    // the work of Reset.
    timetable.CurrentStation = 2;
    timetable.DelayMinutes = 4.0;
    timetable.Reset("none");
    EXPECT_EQ(timetable.Name, "none");
    EXPECT_EQ(timetable.StationTotal, 0);
    EXPECT_EQ(timetable.CurrentStation, 0);
    EXPECT_EQ(timetable.UpcomingStation, "nowhere");
    EXPECT_EQ(timetable.RelationText(), "");
    EXPECT_DOUBLE_EQ(timetable.DelayMinutes, 0.0);
    EXPECT_DOUBLE_EQ(timetable.RouteSpeed, 100.0);
    EXPECT_DOUBLE_EQ(timetable.RequiredPercent, 0.0);
    EXPECT_EQ(timetable.Series, "");
    EXPECT_EQ(timetable.Rows[1].Station, "nowhere");
    EXPECT_EQ(timetable.Rows[1].Remark, "");
    EXPECT_DOUBLE_EQ(timetable.Rows[0].SpeedLimit, -1.0);
}

} // namespace
} // namespace vk38::test
