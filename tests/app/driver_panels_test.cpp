/*
 * Checks the text that three panels of the driver's interface build from the state of the
 * simulation. The fixtures make one vehicle with its physics and driver and point
 * simulation::World.driven_cab at its cab; a test then changes a few values, calls refresh() and
 * compares the lines and colours left in text_lines. A change shows only after the next refresh().
 * The tests run once in English and once in Polish, so an expected text that depends on the
 * language is given twice. Only the last fixture draws, through Dear ImGui without a graphics
 * back-end, to see whether a window appears.
 */
#include "app/drivingaid_panel.h"
#include "app/timetable_panel.h"
#include "app/transcripts_panel.h"

#include "ai/auto_driver.h"
#include "ai/timetable.h"
#include "app/transcript_log.h"
#include "app/ui_strings.h"
#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "simulation/world_state.h"
#include "tests/app/ui_language.h"
#include "tests/foundation/settings_fixture.h"
#include "tests/support/imgui_headless.h"
#include "vehicle/dynamic_object.h"

#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr glm::vec4 highlight{84.0f / 255.0f, 164.0f / 255.0f, 132.0f / 255.0f, 1.0f};
// As wide as a table row whose values fit their columns; a longer value makes its row wider than
// this.
constexpr const char *separator = "+-----+------------------------------------+-------+-----+";

std::vector<std::string> texts(const std::deque<ui_text_line> &lines) {
    std::vector<std::string> out;
    for (const ui_text_line &line : lines) {
        out.push_back(line.data);
    }
    return out;
}

// The driven cab on a locomotive with its own driver, in either language.
class DriverPanels : public vk38::test::SettingsTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        vk38::test::use_ui_language(GetParam());
        simulation::World = {};
        Transcripts.reset();

        vehicle.Name = "gk27-1";
        vehicle.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "gk27-1", 1);
        vehicle.Driver = std::make_unique<TAutoDriver>(true, &vehicle, nullptr, true);
        cab->vehicle = &vehicle;
        simulation::World.driven_cab = cab.get();

        // The fractions show how a value is cut on screen: 57.9 km/h becomes 57, the limit of 60.7
        // becomes 60, 1340 m becomes 1.3 km, and the local brake level of 0.4 is written as 4, in
        // tenths.
        TVehiclePhysics &p = *vehicle.Physics;
        p.MainControllerStep = 3;
        p.SecondControllerStep = 1;
        p.ReverserPosition = 1;
        p.TrainBrakeHandle = 2.5;
        p.LocalBrakeLevel = 0.4;
        p.SpeedKmh = 57.9;
        p.BrakeCylinderPressure = 3.8; // bar
        p.PipePressure = 5.0;
        TAutoDriver &d = *vehicle.Driver;
        d.SpeedTarget = 60.7;
        d.NextSpeed = 40.2;
        d.DistanceToNextSpeed = 1340.0;
        // A zero timer and a far obstacle keep the warning line blank, and a level direction
        // leaves the grade out, until a test changes them.
        d.StopTimer = 0.0;
        vehicle.ScanDistance = 10000.0;
        vehicle.Direction = glm::dvec3(0.0, 0.0, 1.0);
    }
    void TearDown() override {
        // World holds a plain pointer to the cab, which belongs to this fixture, so it is cleared
        // before the fixture's members are destroyed.
        simulation::World = {};
        Transcripts.reset();
        vk38::test::clear_ui_language();
        SettingsTest::TearDown();
    }
    bool english() const { return std::string(GetParam()) == "en"; }

    TDynamicObject vehicle;
    std::unique_ptr<TDriverCab> cab = std::make_unique<TDriverCab>();
    drivingaid_panel aid{"Driving Aid", true};
};

TEST_P(DriverPanels, TheCollapsedDrivingAidShowsControllersBrakesAndBlankWarnings) {
    aid.refresh();
    // The three lines are 17 characters wide in both languages, so that the details of the
    // expanded panel begin in one column. With nothing to warn of, the third is blanks rather than
    // empty.
    const std::vector<std::string> expected{english() ? "Throttle:   3+1 D" : "Nastawnik:  3+1 D",
                                            english() ? "Brakes:   2.5+4  " : "Hamulce:  2.5+4  ",
                                            std::string(17, ' ')};
    EXPECT_EQ(texts(aid.text_lines), expected);
    for (const ui_text_line &line : aid.text_lines) {
        EXPECT_EQ(line.color, Global.ui_text_colour);
    }

    // The controllers are those of the physics the driver commands; the
    // direction, the brakes and the slip are the vehicle's own.
    TVehiclePhysics powered(0.0, "ve30", "gk27-2", 1);
    powered.MainControllerStep = 12;
    powered.SecondControllerStep = 0;
    vehicle.Driver->TractionPhysics = &powered;
    vehicle.Physics->ReverserPosition = -1;
    vehicle.Physics->WheelSlip = true;
    aid.refresh();
    EXPECT_EQ(aid.text_lines[0].data, english() ? "Throttle:  12+0 R" : "Nastawnik: 12+0 R");
    EXPECT_EQ(aid.text_lines[1].data, english() ? "Brakes:   2.5+4 !" : "Hamulce:  2.5+4 !");
    vehicle.Physics->ReverserPosition = 0;
    aid.refresh();
    EXPECT_EQ(aid.text_lines[0].data, english() ? "Throttle:  12+0 N" : "Nastawnik: 12+0 N");
    // powered is a local and the driver belongs to the fixture, so the pointer is taken back
    // before powered goes out of scope.
    vehicle.Driver->TractionPhysics = nullptr;
}

TEST_P(DriverPanels, TheExpandedDrivingAidAddsSpeedsLimitGradeAndPressures) {
    aid.is_expanded = true;
    vehicle.Direction = glm::normalize(glm::dvec3(0.0, 0.0025, 1.0));
    // Normalising leaves y slightly under 0.0025, below the quarter per cent where a grade begins
    // to show, so y is set again to the exact value.
    vehicle.Direction.y = 0.0025;
    aid.refresh();
    ASSERT_EQ(aid.text_lines.size(), 3u);
    // A slope of 0.0025 is 0.25 per cent and comes out as 0.2 at one decimal. The stored text
    // carries a doubled percent sign, which collapse_percent_pairs() makes single.
    EXPECT_EQ(aid.text_lines[0].data,
              english() ? "Throttle:   3+1 D Speed: 57 km/h (limit 60 km/h, new limit: 40 km/h in 1.3 km) Grade: 0.2%%"
                        : "Nastawnik:  3+1 D Prędkość: 57 km/h (limit 60 km/h, nowy limit: 40 km/h za 1.3 km) "
                          "Pochylenie: 0.2%%");
    std::string shown;
    collapse_percent_pairs(aid.text_lines[0].data, shown);
    EXPECT_THAT(shown, ::testing::EndsWith(" 0.2%")) << "one percent sign drawn";
    EXPECT_EQ(aid.text_lines[1].data, english() ? "Brakes:   2.5+4   Pressure: 380.00 kPa (train pipe: 500.00 kPa)"
                                                : "Hamulce:  2.5+4   Ciśnienie: 380.00 kPa (przewód główny: 500.00 kPa)");

    // A grade under a quarter per cent, and equal floors of the two speeds, are left out.
    vehicle.Direction.y = 0.0024;
    // 60.2 and 60.7 both floor to 60, so there is no new limit to announce although the values
    // differ.
    vehicle.Driver->NextSpeed = 60.2;
    aid.refresh();
    EXPECT_EQ(aid.text_lines[0].data, english() ? "Throttle:   3+1 D Speed: 57 km/h (limit 60 km/h)"
                                                : "Nastawnik:  3+1 D Prędkość: 57 km/h (limit 60 km/h)");

    // The grade follows the leading coupler: a reversed vehicle climbs what the other descends.
    vehicle.Direction.y = 0.0025;
    vehicle.Orientation = 0;
    aid.refresh();
    EXPECT_THAT(aid.text_lines[0].data, ::testing::EndsWith(english() ? " Grade: -0.2%%" : " Pochylenie: -0.2%%"));
}

TEST_P(DriverPanels, TheWarningLineShowsTheStopTheObstacleAndTheAlerter) {
    aid.is_expanded = true;
    struct warning_case {
        double stop_timer;
        double obstacle_m;
        int security;
        const char *english;
        const char *polish;
    };
    // Loading shows as a negative timer and hides an obstacle: -12.7 with 30 m gives 12 s, while
    // -0.5 is too short to count and lets the obstacle through. A distance counts by its absolute
    // value up to 75 m, so -75.0 shows and 75.05 does not. In the security value, 2 brings the
    // alerter text and 4 the SHP text, and 6 brings both.
    const std::vector<warning_case> cases{
        {-12.7, 30.0, 0, "                  Loading/unloading in progress (12 s left)",
         "                  Wsiadanie/wysiadanie pasażerów (do zakończenia 12 s)"},
        {-0.5, 75.0, 0, "                  Another vehicle ahead (distance: 75.0 m)",
         "                  Inny pojazd na drodze (odległość: 75.0 m)"},
        {0.0, -75.0, 0, "                  Another vehicle ahead (distance: 75.0 m)",
         "                  Inny pojazd na drodze (odległość: 75.0 m)"},
        {0.0, 75.05, 0, "                 ", "                 "},
        {0.0, 10000.0, 2, "!ALERTER!        ", "!CZUWAK!         "},
        {0.0, 10000.0, 4, "          !SHP!  ", "          !SHP!  "},
        {0.0, 10000.0, 6, "!ALERTER! !SHP!  ", "!CZUWAK!  !SHP!  "},
        {-3.0, 10000.0, 6, "!ALERTER! !SHP!   Loading/unloading in progress (3 s left)",
         "!CZUWAK!  !SHP!   Wsiadanie/wysiadanie pasażerów (do zakończenia 3 s)"},
    };
    for (const warning_case &c : cases) {
        vehicle.Driver->StopTimer = c.stop_timer;
        vehicle.ScanDistance = c.obstacle_m;
        vehicle.Physics->SecurityState = c.security;
        aid.refresh();
        ASSERT_EQ(aid.text_lines.size(), 3u);
        EXPECT_EQ(aid.text_lines[2].data, english() ? c.english : c.polish)
            << "stop " << c.stop_timer << " obstacle " << c.obstacle_m << " security " << c.security;
    }
    // Collapsed, the alerter stays and the details go.
    aid.is_expanded = false;
    aid.refresh();
    EXPECT_EQ(aid.text_lines[2].data, english() ? "!ALERTER! !SHP!  " : "!CZUWAK!  !SHP!  ");
}

TEST_P(DriverPanels, NoDriverNoCabOrAClosedPanel) {
    aid.refresh();
    vehicle.Driver.reset();
    aid.refresh();
    EXPECT_TRUE(aid.text_lines.empty()) << "a cab without an AI driver shows only the check box";

    // Lines pushed by hand show what refresh() did: with no cab it clears them, with the panel
    // closed it returns without touching them.
    aid.text_lines.push_back({"left over", glm::vec4(1.0f)});
    simulation::World.driven_cab = nullptr;
    aid.refresh();
    EXPECT_TRUE(aid.text_lines.empty());

    aid.text_lines.push_back({"kept", glm::vec4(1.0f)});
    aid.is_open = false;
    aid.refresh();
    EXPECT_EQ(texts(aid.text_lines), std::vector<std::string>{"kept"}) << "a closed panel rebuilds nothing";
}

// The timetable of the locomotive's driver: three stations from 8:00 on.
class TimetablePanel : public DriverPanels {
protected:
    // The stations are in rows 1 to 3, and row 0 is left at its defaults. Minus one stands for a
    // time that is not given, so the first two stations have only a departure and the last only an
    // arrival. With station 2 current and the clock at 8:05:07, the train is past Kvelno.
    void SetUp() override {
        DriverPanels::SetUp();
        simulation::Time.data.hour = 8;
        simulation::Time.data.minute = 5;
        simulation::Time.data.second = 7;
        TAutoDriver &d = *vehicle.Driver;
        TTimetable &t = *d.Timetable;
        t.Name = "rp_1401";
        t.RelationFrom = "Kvelno";
        // The byte \xF3 is an accented o in the single-byte Central European code pages. The panel
        // writes a plain o for it, and blanks for the underscores in the names.
        t.RelationTo = "Tisk\xF3w";
        t.StationTotal = 3;
        t.CurrentStation = 2;
        d.TimetableStationSeen = 0;
        d.NextStationText = "Brenik_Dolny";
        t.Rows[1] = row("Kvelno", 0.4, 60.0, -1, -1, 8, 0, "");
        t.Rows[2] = row("Brenik_Dolny", 2.45, 40.0, -1, -1, 8, 4, "");
        t.Rows[3] = row("Tisk\xF3w", 5.5, 100.0, 8, 10, -1, -1, "ph");
        panel.is_expanded = true;
    }
    static TimetableRow row(const std::string &name, double km, double speed, int ah, int am, int dh, int dm,
                            const std::string &remark) {
        TimetableRow r;
        r.Station = name;
        r.Kilometre = km;
        r.SpeedLimit = speed;
        r.ArrivalHour = ah;
        r.ArrivalMinute = am;
        r.DepartureHour = dh;
        r.DepartureMinute = dm;
        r.Remark = remark;
        return r;
    }
    std::string time_line() const { return english() ? "Time: 8:05:07" : "Godzina: 8:05:07"; }

    timetable_panel panel{"Timetable", true};
};

TEST_P(TimetablePanel, TheExpandedTableListsTheStationsWithRunningTimes) {
    panel.refresh();
    // The last column holds the minutes since the previous departure: 8:00 to 8:04 gives 4, and
    // 8:04 to 8:10 gives 6. A station without an arrival is measured by its departure. The list
    // starts at the last station seen, here 0, so row 0 appears with its default name and speed. A
    // station takes two lines and a separator.
    const std::vector<std::string> expected{
        time_line(),
        "Kvelno - Tiskow (rp 1401)",
        " -> Brenik Dolny odj.8:04",
        "",
        separator,
        "|  -1 | nowhere                            |   |   |     |",
        "|     |                                    |   |   |     |",
        separator,
        "|  60 | Kvelno                             |   |   |     |",
        "|     | 0.40                               | 08:00 |     |",
        separator,
        "|  40 | Brenik Dolny                       |   |   |   4 |",
        "|     | 2.45                               | 08:04 |     |",
        separator,
        "| 100 | Tiskow                             | 08:10 |   6 |",
        "|     | 5.50                            ph |   |   |     |",
        separator,
    };
    EXPECT_EQ(texts(panel.text_lines), expected);
    // Rows before the current station, passed or without an arrival, are highlighted.
    for (std::size_t i = 0; i < panel.text_lines.size(); ++i) {
        const bool highlighted = i == 5 || i == 6 || i == 8 || i == 9;
        EXPECT_EQ(panel.text_lines[i].color, highlighted ? highlight : Global.ui_text_colour) << "line " << i;
    }
}

TEST_P(TimetablePanel, RunningTimesKeepTheirSignAndDigitsAndStopAtZero) {
    TTimetable &t = *vehicle.Driver->Timetable;
    t.Rows[3].ArrivalHour = 6;
    t.Rows[3].ArrivalMinute = 0;
    // Brenik Dolny now leaves at 8:00, as Kvelno does, so its running time is 0. From there to
    // 6:00 is -120 minutes, which is not wrapped over midnight into the next day.
    t.Rows[2].DepartureMinute = 0; // no arrival and no time since the last departure
    panel.refresh();
    ASSERT_EQ(panel.text_lines.size(), 17u);
    EXPECT_EQ(panel.text_lines[11].data, "|  40 | Brenik Dolny                       |   |   |   0 |");
    EXPECT_EQ(panel.text_lines[14].data, "| 100 | Tiskow                             | 06:00 | -120 |");
    EXPECT_EQ(panel.text_lines[14].data.size(), std::string(separator).size() + 1) << "the row widens";
}

TEST_P(TimetablePanel, HoursBeyondTwoDigitsAreWrittenWhole) {
    TTimetable &t = *vehicle.Driver->Timetable;
    t.Rows[3].ArrivalHour = std::numeric_limits<int>::max();
    t.Rows[3].DepartureHour = std::numeric_limits<int>::max();
    t.Rows[3].DepartureMinute = 7;
    // With station 4 current, row 3 counts as passed, so only its departure hour, far beyond the
    // clock, keeps it from the highlight.
    t.CurrentStation = 4;
    panel.refresh();
    ASSERT_EQ(panel.text_lines.size(), 17u);
    EXPECT_THAT(panel.text_lines[14].data, ::testing::HasSubstr(" | 2147483647:10 | "));
    EXPECT_THAT(panel.text_lines[15].data, ::testing::HasSubstr(" | 2147483647:07 |"));
    EXPECT_NE(panel.text_lines[14].color, highlight) << "not yet departed";
}

TEST_P(TimetablePanel, HighlightNeedsAPassedStationAndItsDepartureTime) {
    TTimetable &t = *vehicle.Driver->Timetable;
    t.Rows[1].ArrivalHour = 7;
    t.Rows[1].ArrivalMinute = 58;
    struct highlight_case {
        int seen;
        int current;
        int hour;
        int minute;
        bool row1;
    };
    // Both conditions have to hold. Row 1 departs at 8:00: with station 2 current it lights up at
    // 8:00 but not at 7:59, and with station 1 still current it stays plain even at 8:05.
    for (const highlight_case &c : std::vector<highlight_case>{
             {0, 2, 8, 0, true}, {0, 2, 7, 59, false}, {1, 2, 8, 5, true}, {1, 1, 8, 5, false}, {0, 1, 8, 5, false}}) {
        vehicle.Driver->TimetableStationSeen = c.seen;
        t.CurrentStation = c.current;
        simulation::Time.data.hour = static_cast<std::uint16_t>(c.hour);
        simulation::Time.data.minute = static_cast<std::uint16_t>(c.minute);
        panel.refresh();
        // Station 1's first line follows the five head lines and, listed from station 0, its three.
        const std::size_t line = 5 + (c.seen == 0 ? 3 : 0);
        ASSERT_GT(panel.text_lines.size(), line);
        EXPECT_THAT(panel.text_lines[line].data, ::testing::HasSubstr("Kvelno")) << "seen " << c.seen;
        EXPECT_EQ(panel.text_lines[line].color == highlight, c.row1)
            << "seen " << c.seen << " current " << c.current << " at " << c.hour << ":" << c.minute;
    }
}

TEST_P(TimetablePanel, ShortFormsEndEarly) {
    panel.is_expanded = false;
    panel.refresh();
    EXPECT_EQ(texts(panel.text_lines),
              (std::vector<std::string>{time_line(), "Kvelno - Tiskow (rp 1401)", " -> Brenik Dolny odj.8:04"}));

    TTimetable &t = *vehicle.Driver->Timetable;
    t.StationTotal = 0;
    t.RelationTo.clear();
    vehicle.Driver->NextStationText = "[End of route]";
    panel.is_expanded = true;
    panel.refresh();
    EXPECT_EQ(texts(panel.text_lines),
              (std::vector<std::string>{time_line(), "", "", english() ? "(no timetable)" : "(brak rozkładu)"}))
        << "the relation line stays even when empty";

    // A driver without the primary flag gives way to the one that owns the consist.
    TDynamicObject other;
    other.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", "gk27-2", 1);
    other.Driver = std::make_unique<TAutoDriver>(true, &other, nullptr, true);
    other.Driver->Timetable->RelationFrom = "Borvo";
    other.Driver->Timetable->RelationTo = "Cedrin";
    other.Driver->Timetable->Name = "os2611";
    // Bit 32 marks the driver whose timetable is shown. With it cleared the panel turns to
    // ControllingDriver, and when that is null too, only the time is left.
    vehicle.Driver->DriveFlags &= ~32u;
    vehicle.ControllingDriver = other.Driver.get();
    panel.refresh();
    ASSERT_GE(panel.text_lines.size(), 2u);
    EXPECT_EQ(panel.text_lines[1].data, "Borvo - Cedrin (os2611)");
    // Taken back while other still exists, since the fixture's vehicle outlives this local.
    vehicle.ControllingDriver = nullptr;
    panel.refresh();
    EXPECT_EQ(texts(panel.text_lines), std::vector<std::string>{time_line()}) << "no driver";

    // In free-fly with no vehicle within 20 m of the camera only the time shows.
    vehicle.Driver->DriveFlags |= 32u;
    FreeFlyModeFlag = true;
    panel.refresh();
    EXPECT_EQ(texts(panel.text_lines), std::vector<std::string>{time_line()});
}

TEST_P(TimetablePanel, StationRowsStayInsideTheTable) {
    TAutoDriver &d = *vehicle.Driver;
    // Both ends are cut to the table: a start of -5 becomes row 0, and a total 50 too large ends
    // at row 100, so 101 rows of three lines and five head lines make 308. A start of 500 leaves
    // the head alone.
    d.TimetableStationSeen = -5;
    d.Timetable->StationTotal = TTimetable::station_capacity + 50;
    panel.refresh();
    // Rows 0 to 100, three lines each, after the time, relation, next stop, blank and separator lines.
    EXPECT_EQ(panel.text_lines.size(), 5u + 3u * (TTimetable::station_capacity + 1));
    d.TimetableStationSeen = 500;
    panel.refresh();
    EXPECT_EQ(panel.text_lines.size(), 5u);
}

TEST_P(DriverPanels, TranscriptsShowTheDueCaptionsWithBlanksForBars) {
    Global.day_angle_deg = 100.0;
    // The bytes are Windows-1250 text, shown as UTF-8, and a bar becomes a blank. The literal is
    // split before the d because a hex escape takes in all hex digits that follow, so \xBFd would
    // be read as one number.
    Transcripts.add_caption("Po|ci\xB9g|odje\xBF" "d\x9F", 0.0, 5.0, false);
    Transcripts.add_caption("later", 10.0, 20.0, false);
    Transcripts.add_radio_stop();
    transcripts_panel panel{"Transcripts", true};
    panel.refresh();
    EXPECT_EQ(texts(panel.text_lines), (std::vector<std::string>{"Po ciąg odjeżdź", "!! RADIO-STOP !!"}));
    for (const ui_text_line &line : panel.text_lines) {
        EXPECT_EQ(line.color, glm::vec4(1.0f));
    }
    // A day of 86400 s is 360 degrees, so one second is 1/240 of a degree, and this is the moment
    // 10 s later when the second caption starts.
    Global.day_angle_deg = 100.0 + 10.0 / 240.0;
    panel.refresh();
    EXPECT_EQ(panel.text_lines.size(), 3u) << "the later caption is due from 10 s on";
}

// Drawn panels over the interface library without back-ends.
class DriverPanelsDrawn : public DriverPanels {
protected:
    void SetUp() override {
        DriverPanels::SetUp();
        vk38::test::create_headless_imgui(1280.0f, 720.0f);
    }
    void TearDown() override {
        ImGui::DestroyContext();
        DriverPanels::TearDown();
    }
    // The library identifies a window by the part of its name from ### on, so one label finds it
    // under either language's title. A window once made stays known; Active is set when it is
    // begun in the current frame, which tells a drawn window from a remembered one. EndFrame() is
    // enough, as nothing is rendered.
    static bool frame_draws(ui_panel &panel, const char *label) {
        ImGui::NewFrame();
        panel.draw();
        ImGui::EndFrame();
        const ImGuiWindow *window = ImGui::FindWindowByName(label);
        return window != nullptr && window->Active;
    }
};

TEST_P(DriverPanelsDrawn, WithNoDueCaptionTheTranscriptsDrawNoWindow) {
    Global.day_angle_deg = 100.0;
    Transcripts.add_caption("later", 10.0, 20.0, false);
    transcripts_panel panel{"Transcripts", true};
    panel.title = ui_string(ui_text::transcripts);
    panel.refresh();
    EXPECT_FALSE(frame_draws(panel, "###Transcripts"));
    EXPECT_EQ(ImGui::FindWindowByName("###Transcripts"), nullptr) << "not even an empty window";
    Global.day_angle_deg = 101.0;
    panel.refresh();
    EXPECT_TRUE(frame_draws(panel, "###Transcripts"));
    panel.is_open = false;
    EXPECT_FALSE(frame_draws(panel, "###Transcripts"));
}

// GoogleTest does not pass the parameters of a base fixture on to a derived one, so each of the
// three needs its own line; without it, that fixture's TEST_P cases would not run.
INSTANTIATE_TEST_SUITE_P(Languages, DriverPanels, ::testing::Values("en", "pl"));
INSTANTIATE_TEST_SUITE_P(Languages, TimetablePanel, ::testing::Values("en", "pl"));
INSTANTIATE_TEST_SUITE_P(Languages, DriverPanelsDrawn, ::testing::Values("en", "pl"));

} // namespace
