/*
 * Checks the text form of tracks: what reading a definition sets, what it logs or corrects, and
 * what writing gives back. Most tests build a body from the shared point records, read it through
 * the fixture and look at the fields or at the log. The round trip tests write a track, read the
 * result into a second one and compare both, so a value that is changed on reading has to be
 * changed back on writing. Tests that export whole entries put the node header in front of the
 * body and let the header reader take it off again.
 */
#include "tests/track/track_test_support.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace vk38::test {
namespace {

// point1 roll1 control1 control2 point2 roll2 radius
const std::string straight_30 = "0 0 0 0  0 0 0  0 0 0  0 0 30 0 0 ";
// The controls are offsets from their own end point, so control2 lies at (-4, 0, 20). The route
// ends 3 m towards negative x with radius 300.
const std::string diverging_30 = "0 0 0 0  0 0 10  -1 0 -10  -3 0 30 0 300 ";

// One body to read, with the kind and category it has to give; the label becomes part of the
// test's name.
struct kind_case {
    const char *label;
    std::string body;
    int kind;
    int category;
};

// Rows marked unvis leave out the material part, as the reader expects no materials there. The
// strings above have to stay defined before this array, because objects in one source file are
// initialised in the order of their definitions.
const kind_case every_kind[] = {
    {"normal", "normal 30 1.435 0.2 25 20 0 flat vis rail_screw 4 ballast 0.2 0.9 0.6 " + straight_30 +
                   "velocity 80 event1 ev_a eventall2 ev_b endtrack",
     track_kind::normal, track_category::rail},
    {"switch", "switch 30 1.435 0.15 -1 20 0 flat vis rail_screw 4 none 0.2 0.9 0.6 " + straight_30 + diverging_30 +
                   "velocity -40 trackbed ballast endtrack",
     track_kind::switch_, track_category::rail},
    {"turn", "turn 20 1.435 0.15 -1 20 0 flat vis rail_screw 4 ballast 0.2 0.9 0.6 0 0 0 0 0 0 0 0 0 0 20 0 0 0 0 "
             "endtrack",
     track_kind::turntable, track_category::rail},
    {"table", "table 20 1.435 0.15 -1 20 0 flat unvis 0 0 0 0 0 0 0 0 0 0 20 0 0 0 0 endtrack",
     track_kind::turntable, track_category::rail},
    {"road", "road 50 6 0.5 -1 10 0 bridge vis asphalt 8 kerb 0.2 1.5 1 " + straight_30 +
                 "overhead 0 vradius 500 endtrack",
     track_kind::normal, track_category::road},
    {"cross", "cross 10 6 0.5 -1 10 0 flat vis asphalt 8 kerb 0.2 1.5 1 0 0 0 0 0 0 0 0 0 0 0 0 20 0 0 "
              "-10 0 10 0 0 0 0 0 0 0 10 0 10 0 0 endtrack",
     track_kind::crossing, track_category::road},
    {"river", "river 40 12 0.5 -1 10 0 canyon vis water 10 bank 0.5 2 1 " + straight_30 + "endtrack",
     track_kind::normal, track_category::river},
    {"tributary", "tributary 40 8 0.5 -1 10 0 flat vis water 10 bank 0.5 2 1 " + straight_30 + straight_30 +
                      "endtrack",
     track_kind::tributary, track_category::river},
    {"unknown", "siding 30 1.435 0.2 -1 20 0 tunnel unvis " + straight_30 + "isolated blk1 endtrack", track_kind::none,
     track_category::rail},
};

class TrackTextKinds : public TrackTest, public ::testing::WithParamInterface<kind_case> {};

TEST_P(TrackTextKinds, ReadWrittenAndReadAgainGivesTheSameText) {
    const kind_case &c = GetParam();
    bool complete = false;
    auto first = read_track(c.body, "t1", &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(first->Kind, c.kind);
    EXPECT_EQ(first->Category, c.category);
    // Even the unknown kind and the tributary, which have no usable routes, get a segment, so
    // callers can use it without a test for null.
    ASSERT_TRUE(first->Segment) << "every kind has a centre line for its callers";
    // The first text is not compared with the body, since writing has its own layout. It is the
    // reference for the second pass: writing what was read from it has to give the same text.
    const std::string text = written(*first);
    ASSERT_TRUE(text.starts_with("track ")) << text;
    ASSERT_TRUE(text.ends_with("endtrack\n")) << text;

    // Six characters are the word "track" and its blank, which the reader does not expect in a
    // body.
    auto second = read_track(text.substr(6), "t1", &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(written(*second), text);
    EXPECT_EQ(second->Kind, first->Kind);
    EXPECT_EQ(second->Category, first->Category);
    EXPECT_EQ(second->visible, first->visible);
    EXPECT_EQ(second->Material1, first->Material1);
    EXPECT_EQ(second->Material2, first->Material2);
    // Equal text does not prove equal fields. A river, for one, stores the height negated, and a
    // sign lost in both directions would show here and not in the text.
    EXPECT_FLOAT_EQ(second->BedHeight, first->BedHeight);
    EXPECT_DOUBLE_EQ(second->TrackVelocity, first->TrackVelocity);
    EXPECT_EQ(second->Isolated, first->Isolated);
    ASSERT_EQ(second->SegmentPoints.size(), first->SegmentPoints.size());
    for (std::size_t i = 0; i < first->SegmentPoints.size(); ++i) {
        EXPECT_EQ(second->SegmentPoints[i].point1, first->SegmentPoints[i].point1);
        EXPECT_EQ(second->SegmentPoints[i].point2, first->SegmentPoints[i].point2);
        EXPECT_EQ(second->SegmentPoints[i].control1, first->SegmentPoints[i].control1);
    }
}

// googletest builds the test names from the labels, so these have to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, TrackTextKinds, ::testing::ValuesIn(every_kind),
                         [](const ::testing::TestParamInfo<kind_case> &info) { return std::string(info.param.label); });

class TrackText : public TrackTest {};

TEST_F(TrackText, PlainTrackFieldsAsRead) {
    auto track = read_track("normal 30 1.5 0.2 25 15 3 mountain vis rail_screw 4 ballast 0.2 0.8 0.7 " + straight_30 +
                            "velocity 80 endtrack");
    EXPECT_FLOAT_EQ(track->TrackWidth, 1.5f);
    // A plain track has one width, which fills both fields.
    EXPECT_FLOAT_EQ(track->TrackWidth2, 1.5f);
    EXPECT_FLOAT_EQ(track->TrackFriction, 0.2f);
    EXPECT_FLOAT_EQ(track->SoundDistance, 25.0f);
    EXPECT_EQ(track->TrackQuality, 15);
    EXPECT_EQ(track->TrackDamage, 3);
    EXPECT_EQ(track->Environment, 1);
    EXPECT_TRUE(track->visible);
    EXPECT_EQ(GfxRenderer.material_record(track->Material1).name, "rail_screw");
    EXPECT_EQ(GfxRenderer.material_record(track->Material2).name, "ballast");
    EXPECT_FLOAT_EQ(track->BedHeight, 0.2f);
    EXPECT_FLOAT_EQ(track->BedWidth, 0.8f);
    EXPECT_FLOAT_EQ(track->BedSlope, 0.7f);
    EXPECT_DOUBLE_EQ(track->TrackVelocity, 80.0);
    EXPECT_NEAR(track->Segment->Length, 30.0, 1e-6);
    // The rail tops sit 0.18 m above the points as read.
    EXPECT_NEAR(track->area.centre.y, 0.18, 1e-9);
    // The centre lies halfway between the ends at z 0 and z 30.
    EXPECT_NEAR(track->area.centre.z, 15.0, 1e-9);
}

TEST_F(TrackText, BlockedDamageMarksTheFlags) {
    auto track = read_track("normal 30 1.435 0.2 25 20 129 flat unvis " + straight_30 + "endtrack");
    // Comparing the masked value with the flag itself, not with zero, requires the whole flag to
    // be set. The body names no velocity, so the limit of 0 comes from the damage value of 129.
    EXPECT_EQ(track->TrackFlags & track_flag::blocked_at_load, track_flag::blocked_at_load);
    EXPECT_DOUBLE_EQ(track->VelocityLimit(), 0.0);
}

TEST_F(TrackText, TruncatedBodyStopsAndIsReported) {
    // Starts as true so that the check below proves the reader's answer was passed on.
    bool complete = true;
    auto track = read_track("normal 30 1.435 0.2 25 20 0 flat vis rail 4 ballast 0.2 0.9 0.6\n" + straight_30 +
                                "\nvelocity 40\nevent1",
                            "cut", &complete);
    EXPECT_FALSE(complete);
    // What was read before the end is kept: velocity 40 stays although the track is reported as
    // bad.
    EXPECT_DOUBLE_EQ(track->TrackVelocity, 40.0);
    EXPECT_TRUE(track->Events1.empty()) << "an event keyword without its name is not kept";
    EXPECT_TRUE(logged("Bad track: \"cut\" ends before \"endtrack\""));
    EXPECT_FALSE(logged("(file ")) << "text from no file names no place";
}

TEST_F(TrackText, ErrorsFromAFileNameItAndTheLine) {
    write_file("scenery/cut.scn", "normal 30 1.435 0.2 25 20 0\nflat unvis\n" + straight_30 +
                                      "\nshine 3\nvelocity 40\n");
    scene::node_header header;
    header.name = "cut";
    TTrack track(header);
    cParser parser("cut.scn", cParser::buffer_FILE, "scenery/");
    EXPECT_FALSE(track.ReadDefinition(parser, glm::dvec3(0.0)));
    EXPECT_TRUE(logged("Bad track: unknown property: \"shine\" defined for track \"cut\" (file \"scenery/cut.scn\", "
                       "line 4)"));
    // The line number is left open here, since it depends on where the parser stands when the text
    // runs out.
    EXPECT_TRUE(logged("Bad track: \"cut\" ends before \"endtrack\" (file \"scenery/cut.scn\", line "));
}

TEST_F(TrackText, DebugLogBitFourLogsKindAndInvisibility) {
    Global.debug_log = 4;
    read_track("road 30 6 0.5 -1 10 0 flat unvis " + straight_30 + "endtrack");
    EXPECT_TRUE(logged("road"));
    EXPECT_TRUE(logged("unvis"));
    // Without this the lines of the first read would still be found and the second check could not
    // fail for the right reason.
    reset_log_state();
    Global.debug_log = 0;
    read_track("road 30 6 0.5 -1 10 0 flat unvis " + straight_30 + "endtrack");
    EXPECT_FALSE(logged("unvis"));
}

// A switch has two point records even when the text ends before the first of them, so code that
// goes by the kind finds both.
TEST_F(TrackText, TruncatedHeaderStillLeavesASegment) {
    bool complete = true;
    auto track = read_track("switch 30 1.435", "short", &complete);
    EXPECT_FALSE(complete);
    ASSERT_TRUE(track->Segment);
    EXPECT_EQ(track->SegmentPoints.size(), 2u);
}

// An unknown kind does not stop the reading: its one record is taken as for a plain track, 20 m
// from z 5 to z 25. It offers no end locations to join to, and it is written as "none", which
// reads back as an unknown kind again.
TEST_F(TrackText, UnknownKindKeepsItsRecordsAndLogs) {
    bool complete = false;
    auto track = read_track("siding 30 1.435 0.2 -1 20 0 flat unvis 5 0 5 0 0 0 0 0 0 0 5 0 25 0 0 endtrack", "odd",
                            &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(track->Kind, track_kind::none);
    EXPECT_EQ(track->Category, track_category::rail);
    ASSERT_EQ(track->SegmentPoints.size(), 1u);
    EXPECT_EQ(track->SegmentPoints[0].point2, glm::dvec3(5, 0, 25));
    ASSERT_TRUE(track->Segment);
    EXPECT_NEAR(track->Segment->Length, 20.0, 1e-6);
    EXPECT_TRUE(track->EndLocations().empty());
    EXPECT_TRUE(logged("Bad track: unknown kind \"siding\" for track \"odd\""));
    EXPECT_TRUE(written(*track).starts_with("track none "));
}

// Both records are kept for writing, but no switch parts are made from them. The bounding radius
// stays 0 although there is a segment.
TEST_F(TrackText, TributaryKeepsBothRecords) {
    auto track = read_track("tributary 40 8 0.5 -1 10 0 flat unvis " + straight_30 + diverging_30 + "endtrack");
    EXPECT_EQ(track->Kind, track_kind::tributary);
    EXPECT_EQ(track->SegmentPoints.size(), 2u);
    EXPECT_FALSE(track->SwitchExtension);
    ASSERT_TRUE(track->Segment);
    EXPECT_FLOAT_EQ(track->bounding_radius(), 0.0f);
    EXPECT_TRUE(logged("Bad track: tributary \"t1\" has no routes"));
}

// The word has to match as a whole, though not in case. The 7 at the start of the points shows
// whether the reader kept in step: if "visible" were taken as "vis", the 7 would be read as a
// material name and x would come from a later number.
TEST_F(TrackText, OnlyVisIsVisible) {
    struct {
        const char *token;
        bool visible;
    } const cases[] = {{"vis", true}, {"VIS", true}, {"visible", false}, {"unvis", false}};
    for (const auto &c : cases) {
        // Without the material part the next number is already the first point.
        const std::string materials = c.visible ? "rail 4 ballast 0.2 0.9 0.6 " : "";
        auto track = read_track(std::string("normal 30 1.435 0.2 -1 20 0 flat ") + c.token + " " + materials +
                                "7 0 0 0 0 0 0 0 0 0 7 0 30 0 0 endtrack");
        EXPECT_EQ(track->visible, c.visible) << c.token;
        EXPECT_EQ(track->SegmentPoints[0].point1.x, 7.0) << c.token;
        EXPECT_EQ(track->Material1 != 0, c.visible) << c.token;
    }
}

// The limit lies between 0.005 and 0.01, and 0.01 itself is kept. Negative lengths fall under the
// same rule.
TEST_F(TrackText, ShortTextureLengthBecomesFourMetres) {
    struct {
        const char *length;
        float expected;
    } const cases[] = {{"0.005", 4.0f}, {"0.01", 0.01f}, {"-2", 4.0f}, {"6", 6.0f}};
    for (const auto &c : cases) {
        auto track = read_track(std::string("normal 30 1.435 0.2 -1 20 0 flat vis rail ") + c.length +
                                " ballast 0.2 0.9 0.6 " + straight_30 + "endtrack");
        EXPECT_FLOAT_EQ(track->TextureLength, c.expected) << c.length;
    }
}

// The word still takes up its place, so "unvis" after it is read as the visibility.
TEST_F(TrackText, UnknownEnvironmentIsMinusOneAndLogged) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 desert unvis " + straight_30 + "endtrack");
    EXPECT_EQ(track->Environment, -1);
    EXPECT_TRUE(logged("Unknown track environment: \"desert\""));
}

TEST_F(TrackText, UnknownPropertyIsLoggedAndReadingGoesOn) {
    bool complete = false;
    // An unknown word is skipped alone, without an argument, since the reader cannot know whether
    // it has one. If it took the next word, "velocity" would be lost and the 50 would be reported
    // in its turn.
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "colour velocity 50 endtrack",
                            "t7", &complete);
    EXPECT_TRUE(complete);
    EXPECT_DOUBLE_EQ(track->TrackVelocity, 50.0);
    EXPECT_TRUE(logged("Bad track: unknown property: \"colour\" defined for track \"t7\""));
}

// Text after the separator names the circuit, and the name loses the separator together with the
// character before it: with the separator at 7, six characters remain. A separator in first place
// leaves nothing to cut, so the name is kept whole while the circuit is still taken.
TEST_F(TrackText, CircuitFromTheNameSeparator) {
    struct {
        const char *name;
        const char *kept;
        const char *circuit;
    } const cases[] = {
        {"track1x@blk_42", "track1", "blk_42"}, // separator at 7 of 14
        {"@blk", "@blk", "blk"},
        {"plain", "plain", nullptr},
    };
    for (const auto &c : cases) {
        auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "endtrack", c.name);
        EXPECT_EQ(track->name, c.kept) << c.name;
        if (c.circuit == nullptr) {
            EXPECT_EQ(track->Isolated, nullptr) << c.name;
        } else {
            ASSERT_NE(track->Isolated, nullptr) << c.name;
            EXPECT_EQ(track->Isolated->CircuitName, c.circuit) << c.name;
        }
    }
}

// With the property given, the separator has no effect at all and the name is not cut to "a".
// Circuits are shared by name: the second track gets the very object the first one holds.
TEST_F(TrackText, IsolatedPropertyWinsOverTheNameSeparator) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "isolated blk9 endtrack",
                            "ab@cd");
    EXPECT_EQ(track->name, "ab@cd");
    ASSERT_NE(track->Isolated, nullptr);
    EXPECT_EQ(track->Isolated->CircuitName, "blk9");
    auto again = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "isolated blk9 endtrack");
    EXPECT_EQ(again->Isolated, track->Isolated);
}

// The track's velocity takes the value as read. The switch's own limit takes it from a size of 1
// up, whatever the sign, so 0.5 leaves it at -1 while -40 is copied.
TEST_F(TrackText, SwitchVelocitySetsTheOwnLimitFromOneUp) {
    struct {
        const char *value;
        double track_velocity;
        float own;
    } const cases[] = {{"0.5", 0.5, -1.0f}, {"-40", -40.0, -40.0f}, {"1", 1.0, 1.0f}};
    for (const auto &c : cases) {
        auto track = read_track("switch 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 + diverging_30 +
                                "velocity " + c.value + " endtrack");
        EXPECT_DOUBLE_EQ(track->TrackVelocity, c.track_velocity) << c.value;
        EXPECT_FLOAT_EQ(track->SwitchExtension->ExtensionVelocity, c.own) << c.value;
    }
}

// Zero differs from a missing property: it is stored and has to appear in the written text,
// although it does not mark the track as having a wire.
TEST_F(TrackText, OverheadZeroIsKeptWithoutTheWireFlag) {
    auto zero = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "overhead 0 endtrack");
    EXPECT_FLOAT_EQ(zero->OverheadValue, 0.0f);
    EXPECT_EQ(zero->TrackFlags & track_flag::overhead_wire, 0);
    EXPECT_NE(written(*zero).find("overhead 0 "), std::string::npos);
    auto live = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "overhead 2 endtrack");
    EXPECT_EQ(live->TrackFlags & track_flag::overhead_wire, track_flag::overhead_wire);
}

// A road reads both properties and drops them, while a rail track keeps the profile and a switch
// keeps the trackbed.
TEST_F(TrackText, RailProfileAndTrackbedOnlyWhereTheyApply) {
    auto road = read_track("road 30 6 0.5 -1 10 0 flat unvis " + straight_30 + "railprofile heavy trackbed gravel "
                                                                               "endtrack");
    EXPECT_EQ(road->RailProfile.index, 0);
    EXPECT_TRUE(road->RailProfile.name.empty());
    // Handles are given out in order, so a first handle of 1 for this material shows that none was
    // loaded before it, the road's "gravel" included.
    EXPECT_EQ(GfxRenderer.material_by_name("probe", false), 1) << "the road asked for no material";

    auto rail = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "railprofile heavy endtrack");
    EXPECT_EQ(rail->RailProfile.name, "heavy");

    auto points = read_track("switch 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 + diverging_30 +
                             "trackbed gravel endtrack");
    EXPECT_EQ(GfxRenderer.material_record(points->SwitchExtension->TrackbedMaterial).name, "gravel");
    EXPECT_NE(written(*points).find("trackbed gravel "), std::string::npos);
}

// The four words are known and take one argument. If an argument were left unread, it would be
// taken as the next property and logged as unknown, which the first check would see.
TEST_F(TrackText, IgnoredPropertiesAreReadAndNotWritten) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 +
                            "angle1 12 angle2 -3 fouling1 a fouling2 b endtrack");
    EXPECT_FALSE(logged("unknown property"));
    const std::string text = written(*track);
    EXPECT_EQ(text.find("angle"), std::string::npos);
    EXPECT_EQ(text.find("fouling"), std::string::npos);
}

TEST_F(TrackText, PropertiesWithoutEffectTakeTheirArgumentFromAKeptQueue) {
    const std::string body = "road 30 6 0.5 -1 10 0 flat unvis " + straight_30 +
                             "angle1 12 fouling2 b railprofile heavy trackbed gravel velocity 30 endtrack";
    scene::node_header header;
    header.name = "kept";
    TTrack track(header);
    cParser parser(body);
    // With this setting the parser keeps its queue when more tokens are asked for. A property that
    // is skipped still has to take exactly one token from it; otherwise "12" or "heavy" would come
    // up as a property, and velocity 30 at the end shows that the reader is still in step.
    parser.SetClearOnFetch(false);
    EXPECT_TRUE(track.ReadDefinition(parser, glm::dvec3(0.0)));
    EXPECT_FALSE(logged("unknown property"));
    EXPECT_DOUBLE_EQ(track.TrackVelocity, 30.0);
    EXPECT_TRUE(track.RailProfile.name.empty());
}

// The first control decides: 10.01 is close enough to a third of the 30 m chord, so the piece
// counts as straight and the second control is ignored, though it lies well off the chord. The
// segment gets controls at z 10 and z 20, and 30 m give three steps.
TEST_F(TrackText, ControlOnTheChordMakesTheRecordStraight) {
    auto track =
        read_track("normal 30 1.435 0.2 -1 20 0 flat unvis 0 0 0 0  0 0 10.01  3 1 -4  0 0 30 0 0 endtrack");
    EXPECT_NEAR(track->Segment->Control1.z, 10.0, 1e-9) << "straight pieces put the controls at the thirds";
    EXPECT_NEAR(track->Segment->Control2.x, 0.0, 1e-9);
    EXPECT_EQ(track->Segment->StepCount, 3) << "a straight piece steps every 10 m";
    EXPECT_EQ(track->SegmentPoints[0].control2, glm::dvec3(3, 1, -4)) << "the record keeps what was read";
}

struct step_case {
    float fidelity;
    const char *radius;
    int step_count; // over 60 m
};

// Over 60 m at fidelity 1, radius 300 gives steps of 6 m, 50 gives 2 m and 1000 gives 10 m.
// Fidelity 2 halves them: 3 m for 300 and 5 m for 1000. The sign of the radius has no influence.
TEST_F(TrackText, StepLengthFollowsRadiusAndFidelity) {
    const step_case cases[] = {
        {1.0f, "300", 10}, {1.0f, "50", 30}, {1.0f, "1000", 6}, {1.0f, "-300", 10},
        {2.0f, "300", 20}, {2.0f, "10", 60}, {2.0f, "1000", 12},
    };
    for (const step_case &c : cases) {
        // Has to be set before the track is read, because the steps are laid out during reading.
        Global.spline_fidelity = c.fidelity;
        auto track = read_track(std::string("road 60 6 0.5 -1 10 0 flat unvis 0 0 0 0 0 0 0 0 0 0 0 0 60 0 ") +
                                c.radius + " endtrack");
        EXPECT_EQ(track->Segment->StepCount, c.step_count) << "fidelity " << c.fidelity << " radius " << c.radius;
        EXPECT_DOUBLE_EQ(track->CurrentRadius, std::fabs(std::stod(c.radius)));
    }
}

// No comment number fits the record itself: with a first control at 10 m of 50 the piece is not
// straight, and so it gets ten steps of 5 m where a straight one would get five of 10 m.
TEST_F(TrackText, CurveWithoutRadiusStepsByItsChord) {
    // Controls along the chord but not at its thirds: a curve of the chord's length.
    auto track = read_track("road 50 6 0.5 -1 10 0 flat unvis 0 0 0 0  0 0 10  0 0 -10  0 0 50 0 0 endtrack");
    EXPECT_NEAR(track->Segment->Length, 50.0, 1e-3);
    EXPECT_EQ(track->Segment->StepCount, 10);
}

// The raise is applied to the segment and not to the stored record, from which the text is
// written. If the raised height were written, a second reading would raise it again, from 0.18 to
// 0.36. Roads get no raise.
TEST_F(TrackText, RailRaiseIsNotWrittenBack) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "endtrack");
    EXPECT_NEAR(track->Segment->Point1.y, 0.18, 1e-9);
    EXPECT_EQ(track->SegmentPoints[0].point1.y, 0.0);
    auto again = read_track(written(*track).substr(6));
    EXPECT_NEAR(again->Segment->Point1.y, 0.18, 1e-9);
    auto road = read_track("road 30 6 0.5 -1 10 0 flat unvis " + straight_30 + "endtrack");
    EXPECT_EQ(road->Segment->Point1.y, 0.0);
}

// A roll of 10 degrees at one end raises the bed by about 0.1736 * 0.75 = 0.13. The raise is held
// in a field of its own, so writing can still give the 0.2 that was read.
TEST_F(TrackText, CantRaiseOfTheBedIsNotWrittenBack) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat vis rail 4 ballast 0.2 0.9 0.6 "
                            "0 0 0 10  0 0 0  0 0 0  0 0 30 0 0 endtrack");
    EXPECT_NEAR(track->BedRaise, std::fabs(std::sin(10.0 * 0.017453292519943295)) * 0.75, 1e-4);
    EXPECT_EQ(track->GeometryFlags, 1);
    EXPECT_NE(written(*track).find(" ballast 0.2 0.9 0.6 "), std::string::npos) << written(*track);
}

// Writing turns the sign back. Without that, the height would change sides with a further reading.
TEST_F(TrackText, RiverStoresTheBedHeightNegated) {
    auto track = read_track("river 40 12 0.5 -1 10 0 flat vis water 10 bank 0.5 2 1 " + straight_30 + "endtrack");
    EXPECT_FLOAT_EQ(track->BedHeight, -0.5f);
    EXPECT_NE(written(*track).find(" bank 0.5 2 1 "), std::string::npos);
}

TEST_F(TrackText, SwitchStartsInPositionZeroAndKnowsItsSide) {
    auto left = read_track("switch 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 +
                           "0 0 0 0  0 0 10  -1 0 -10  -3 0 30 0 300 endtrack");
    ASSERT_TRUE(left->SwitchExtension);
    EXPECT_EQ(left->SwitchExtension->State, 0);
    EXPECT_EQ(left->Segment, left->SwitchExtension->Segments[0]);
    EXPECT_EQ(left->TrackFlags & track_flag::switch_or_crossing, track_flag::switch_or_crossing);
    EXPECT_DOUBLE_EQ(left->RouteRadius[1], 300.0);
    EXPECT_TRUE(left->SwitchExtension->Diverging);
    // Two ends for both routes make four entries, although the routes start at the same point.
    EXPECT_EQ(left->EndLocations().size(), 4u);

    // The mirror image: the branch ends at x 3 and its radius is negative. The side changes with
    // it, while the radius of the route is stored without its sign.
    auto right = read_track("switch 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 +
                            "0 0 0 0  0 0 10  1 0 -10  3 0 30 0 -300 endtrack");
    EXPECT_FALSE(right->SwitchExtension->Diverging);
    EXPECT_DOUBLE_EQ(right->RouteRadius[1], 300.0);
}

// A turntable has two segments, the reference in the switch parts and the one in use. Both have to
// be built from the single record that was read, here 20 m along z.
TEST_F(TrackText, TurntableBuildsItsReferenceSegment) {
    auto track = read_track("turn 20 1.435 0.15 -1 20 0 flat unvis 0 0 0 0 0 0 0 0 0 0 20 0 0 0 0 endtrack");
    EXPECT_EQ(track->TrackFlags & track_flag::turntable, track_flag::turntable);
    EXPECT_NEAR(track->SwitchExtension->Segments[0]->Length, 20.0, 1e-6);
    EXPECT_NEAR(track->Segment->Length, 20.0, 1e-6);
}

// The first road gives the ends (0, 0, 0) and (0, 0, 20), the second (-10, 0, 10) and (10, 0, 10).
// The further routes connect ends of different roads, so their directions matter to code that
// leaves one route for another: route 2 runs from the first road's far end to (10, 0, 10), route 5
// from (-10, 0, 10) to that far end.
TEST_F(TrackText, CrossingRoutesAndEndCount) {
    // Second road from (-10,0,10) to (10,0,10): route 1 runs from its point2 back to its point1.
    auto four = read_track("cross 10 6 0.5 -1 10 0 flat unvis 0 0 0 0 0 0 0 0 0 0 0 0 20 0 0 "
                           "-10 0 10 0 0 0 0 0 0 0 10 0 10 0 0 endtrack");
    const TSwitchExtension &ext = *four->SwitchExtension;
    EXPECT_EQ(ext.EndCount, 4);
    EXPECT_EQ(ext.Segments[1]->Point1, glm::dvec3(10, 0, 10));
    EXPECT_EQ(ext.Segments[1]->Point2, glm::dvec3(-10, 0, 10));
    EXPECT_EQ(ext.Segments[2]->Point1, glm::dvec3(0, 0, 20));
    EXPECT_EQ(ext.Segments[2]->Point2, glm::dvec3(10, 0, 10));
    EXPECT_EQ(ext.Segments[5]->Point1, glm::dvec3(-10, 0, 10));
    EXPECT_EQ(ext.Segments[5]->Point2, glm::dvec3(0, 0, 20));
    EXPECT_EQ(four->Segment, ext.Segments[0]);

    // The second road starts about 0.07 m from the first one's start. The two count as one end,
    // which leaves three ends, and a route that has no use then is marked by a negative length.
    auto three = read_track("cross 10 6 0.5 -1 10 0 flat unvis 0 0 0 0 0 0 0 0 0 0 0 0 20 0 0 "
                            "0.05 0 0.05 0 0 0 0 0 0 0 10 0 10 0 0 endtrack");
    EXPECT_EQ(three->SwitchExtension->EndCount, 3);
    EXPECT_LT(three->SwitchExtension->Segments[3]->Length, 0.0) << "no fourth route";
}

// The lists are given in reverse to show that writing has a fixed order: 0, 1, 2, with the plain
// list before its "all" partner. Within one list the order of reading stays.
TEST_F(TrackText, EventListsAreWrittenInTheirOrder) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 +
                            "eventall2 e6 event2 e5 eventall1 e4 event1 e3 eventall0 e2 event0 e1 event0 e1b endtrack");
    ASSERT_EQ(track->Events0.size(), 2u);
    EXPECT_EQ(track->Events0[1].name, "e1b");
    // Reading stores the name alone; the pointer stays null until the events are looked up.
    EXPECT_EQ(track->Events0[1].event, nullptr);
    const std::string text = written(*track);
    EXPECT_NE(text.find("event0 e1 event0 e1b eventall0 e2 event1 e3 eventall1 e4 event2 e5 eventall2 e6 endtrack"),
              std::string::npos)
        << text;
}

// The origin is added to both end points, so z 30 becomes 10. The text then holds absolute
// positions and has to be read back with a zero origin, or the shift would be applied twice.
TEST_F(TrackText, OriginShiftsTheEndPointsAndIsWrittenIn) {
    scene::node_header header;
    header.name = "shifted";
    TTrack track(header);
    cParser parser("road 30 6 0.5 -1 10 0 flat unvis " + straight_30 + "endtrack");
    EXPECT_TRUE(track.ReadDefinition(parser, glm::dvec3(100, 5, -20)));
    EXPECT_EQ(track.SegmentPoints[0].point1, glm::dvec3(100, 5, -20));
    EXPECT_EQ(track.SegmentPoints[0].point2, glm::dvec3(100, 5, 10));
    EXPECT_NE(written(track).find(" 100 5 -20 0 0 0 0 0 0 0 100 5 10 0 0 "), std::string::npos) << written(track);
}

// The material is found under its full name, but the text gives the short one. A material that is
// not set is written as "none".
TEST_F(TrackText, MaterialPrefixIsDroppedOnWriting) {
    write_textures({"textures/asphalt"});
    auto track = read_track("road 30 6 0.5 -1 10 0 flat vis textures/asphalt 8 none 0.2 1.5 1 " + straight_30 +
                            "endtrack");
    EXPECT_NE(written(*track).find(" vis asphalt 8 none "), std::string::npos) << written(*track);
}

TEST_F(TrackText, RoadTextureRatiosComeFromTheTextureSizes) {
    const std::string body = "road 30 6 0.5 -1 10 0 flat vis asphalt 8 kerb 0.2 1.5 1 " + straight_30 + "endtrack";
    // A texture that failed to load has no size; a 4 x 2 one has the ratio 2.
    write_file("textures/unread.tex", "RGBX");
    // The explicit length is needed because the literal contains null characters; without it the
    // string would end at the first one.
    write_file("textures/paved.tex", std::string("RGB \x04\0\0\0\x02\0\0\0", 12) + std::string(4 * 2 * 3, '\x80'));
    const material_handle asphalt = GfxRenderer.material_by_name("asphalt", true);
    const texture_handle unread = GfxRenderer.texture_by_name("unread", true, GL_SRGB_ALPHA);
    // A failed load still gives a handle, so the reader cannot tell from the handle and has to
    // look at the height before dividing by it.
    ASSERT_NE(unread, 0);
    // Materials are shared by name, so changing the record here changes what the next read_track
    // finds for "asphalt".
    GfxRenderer.material_record(asphalt).textures[0] = unread;
    auto flat = read_track(body);
    EXPECT_FLOAT_EQ(flat->TextureRatio1, 1.0f) << "a texture without height keeps the ratio";
    EXPECT_FLOAT_EQ(flat->TextureRatio2, 1.0f);

    const texture_handle paved = GfxRenderer.texture_by_name("paved", true, GL_SRGB_ALPHA);
    ASSERT_EQ(GfxRenderer.texture_record(paved).height, 2);
    GfxRenderer.material_record(asphalt).textures[0] = paved;
    GfxRenderer.material_record(GfxRenderer.material_by_name("kerb", true)).textures[0] = 0;
    auto sized = read_track(body);
    EXPECT_FLOAT_EQ(sized->TextureRatio1, 2.0f);
    EXPECT_FLOAT_EQ(sized->TextureRatio2, 2.0f) << "the second material has no texture and takes the first's size";

    // The same material now has a texture with the ratio 2, so the value of 1 shows that a rail
    // track does not ask for it.
    auto rail = read_track("normal 30 1.435 0.2 -1 20 0 flat vis asphalt 8 kerb 0.2 0.9 0.6 " + straight_30 +
                           "endtrack");
    EXPECT_FLOAT_EQ(rail->TextureRatio1, 1.0f) << "only roads take ratios";
}

// Whole scenery entries: the node header, then the body.
class TrackExport : public TrackTest {
protected:
    static std::string exported(const TTrack &track) {
        std::ostringstream out;
        track.write_definition(out);
        return out.str();
    }
    // Reads one "node ... track ... endtrack" entry.
    std::unique_ptr<TTrack> read_entry(const std::string &text) {
        // The word "node" has to be taken first, since the header reader starts after it. The
        // header reader also takes the kind, which leaves the parser at the start of the body.
        cParser parser(text, cParser::buffer_TEXT);
        EXPECT_EQ(parser.NextToken(), "node");
        const scene::node_header header = scene::read_node_header(parser);
        EXPECT_EQ(header.kind, "track");
        auto track = std::make_unique<TTrack>(header);
        EXPECT_TRUE(track->ReadDefinition(parser, glm::dvec3(0.0))) << text;
        return track;
    }
};

// An empty circuit name is not the same as null: it stands for a circuit whose name is empty.
struct export_case {
    const char *label;
    std::string entry;
    const char *name;
    const char *circuit; // null: no circuit
};

class ExportedNames : public TrackExport, public ::testing::WithParamInterface<export_case> {};

// Exports a track and reads the entry back. This is hardest where the name was cut at the
// separator or still contains it: the exported entry has to give the same name and the same
// circuit although the reader applies its separator rule again.
TEST_P(ExportedNames, ReadBackToTheSameTrack) {
    const export_case &c = GetParam();
    auto first = read_entry(c.entry);
    ASSERT_EQ(first->name, c.name);
    const std::string text = exported(*first);
    auto second = read_entry(text);
    EXPECT_EQ(second->name, c.name) << text;
    if (c.circuit == nullptr) {
        EXPECT_EQ(second->Isolated, nullptr) << text;
    } else {
        ASSERT_NE(second->Isolated, nullptr) << text;
        EXPECT_EQ(second->Isolated->CircuitName, c.circuit) << text;
        // Circuits are shared by name, so equal names have to lead to one object and not to a
        // copy.
        EXPECT_EQ(second->Isolated, first->Isolated);
    }
    EXPECT_EQ(second->Material1, first->Material1) << text;
    EXPECT_EQ(second->Material2, first->Material2) << text;
    ASSERT_EQ(second->Events0.size(), first->Events0.size());
    for (std::size_t i = 0; i < first->Events0.size(); ++i) {
        EXPECT_EQ(second->Events0[i].name, first->Events0[i].name) << text;
    }
    // The second export has to equal the first, or a scenery saved repeatedly would drift.
    EXPECT_EQ(exported(*second), text);
}

// The second material contains a blank and is one token only in quotes, so export has to put the
// quotes back.
const std::string body = "normal 30 1.435 0.2 -1 20 0 flat vis \"Rail_X\" 4 \"bed one\" 0.2 0.9 0.6 " + straight_30;

// The first two rows have names that would fall apart or be taken for comments without quotes. In
// the others the cut leaves little: "q@" loses its one letter and gives an empty name and an empty
// circuit, "ab@" keeps "a", and "x@blk" keeps the circuit alone. In the last row the property
// stops the cut, so the name keeps its separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportedNames,
    ::testing::Values(
        export_case{"quoted", "node -1 0 \"Blk A\" track " + body + "event0 \"Ev;1\" isolated \"Cir B\" endtrack",
                    "Blk A", "Cir B"},
        export_case{"comment_marks", "node -1 0 \"a//b\" track " + body + "event0 \"x/*y\" endtrack", "a//b",
                    nullptr},
        export_case{"empty_name_and_circuit", "node -1 0 q@ track " + body + "endtrack", "", ""},
        export_case{"empty_circuit", "node -1 0 ab@ track " + body + "endtrack", "a", ""},
        export_case{"empty_name", "node -1 0 x@blk track " + body + "endtrack", "", "blk"},
        export_case{"separator_first", "node -1 0 @blk track " + body + "endtrack", "@blk", "blk"},
        export_case{"separator_and_property", "node -1 0 ab@cd track " + body + "isolated blk9 endtrack", "ab@cd",
                    "blk9"}),
    [](const ::testing::TestParamInfo<export_case> &info) { return std::string(info.param.label); });

// The comparisons are exact, so each number has to be written with enough digits to give the same
// value again, in float for the width and in double for coordinates and velocity. The range is
// held squared, yet the header has to show 1500.25 as it was read.
TEST_F(TrackExport, NumbersReadBackEqual) {
    // Six significant digits would write -12345.7 and 1.43512.
    auto first = read_entry("node 1500.25 0.5 t1 track normal 30 1.4351234 0.2 -1 20 0 flat unvis "
                            "-12345.67 0.1 7.000001 0  0 0 0  0 0 0  -12345.67 0.1 37.000001 0 0 "
                            "velocity 33.333333333 vradius 1234.567 endtrack");
    const std::string text = exported(*first);
    EXPECT_NE(text.find("node 1500.25 0.5 t1 track normal "), std::string::npos) << text;
    EXPECT_NE(text.find(" -12345.67 0.1 7.000001 "), std::string::npos) << text;
    auto second = read_entry(text);
    EXPECT_EQ(second->TrackWidth, first->TrackWidth);
    EXPECT_EQ(second->TrackVelocity, first->TrackVelocity);
    EXPECT_EQ(second->VerticalRadius, first->VerticalRadius);
    EXPECT_EQ(second->SegmentPoints[0].point1, first->SegmentPoints[0].point1);
    EXPECT_EQ(second->SegmentPoints[0].point2, first->SegmentPoints[0].point2);
    EXPECT_EQ(second->range_max_squared, first->range_max_squared);
}

TEST_F(TrackExport, ACantedBedKeepsItsHeightOverRepeatedExports) {
    // 0.1 + the raise of a 10 degree cant, less the raise again, is 0.100000009 in float.
    auto track = read_entry("node -1 0 t1 track normal 30 1.435 0.2 -1 20 0 flat vis rail 4 ballast 0.1 0.9 0.6 "
                            "0 0 0 10  0 0 0  0 0 0  0 0 30 0 0 endtrack");
    // The stored height includes the raise, about 0.1 + 0.13. It has to stay exactly equal over
    // the rounds, so an unchanged bed is written with the height as read and not by subtracting
    // the raise.
    const float bed = track->BedHeight;
    for (int round = 0; round < 3; ++round) {
        const std::string text = exported(*track);
        EXPECT_NE(text.find(" ballast 0.1 0.9 0.6 "), std::string::npos) << text;
        track = read_entry(text);
        EXPECT_EQ(track->BedHeight, bed) << round;
    }
    // A bed changed after reading is written from the height it has now.
    track->BedHeight += 1.0f;
    EXPECT_NE(exported(*track).find(" ballast 1.1 0.9 0.6 "), std::string::npos) << exported(*track);
}

// The switch's own limit is a float, and converting a double beyond its range is undefined in C++,
// so the value is limited first. The track's velocity is a double but gets the same limit, which
// keeps both fields equal. The sign is kept, and the rule holds for plain tracks too, where 1e39
// is just above the range.
TEST_F(TrackText, VelocityBeyondTheFloatRangeIsLimitedToIt) {
    constexpr double largest = std::numeric_limits<float>::max();
    auto points = read_track("switch 30 1.435 0.15 -1 20 0 flat unvis " + straight_30 + diverging_30 +
                             "velocity -1e300 endtrack");
    EXPECT_EQ(points->TrackVelocity, -largest);
    EXPECT_EQ(points->SwitchExtension->ExtensionVelocity, -std::numeric_limits<float>::max());
    EXPECT_TRUE(logged("Bad track: velocity -1e+300 of track \"t1\" is limited to 3.4028235e+38"));
    auto plain = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis " + straight_30 + "velocity 1e39 endtrack");
    EXPECT_EQ(plain->TrackVelocity, largest);
}

// 1.3e154 squared is 1.69e308 and still fits a double, but the distance between the ends is
// 2.6e154, whose square of 6.76e308 does not. Without a limit on the coordinates the length would
// become infinite and spread into the parameter table, the centre and the radius.
TEST_F(TrackText, FarCoordinatesLeaveTheCurveAndTheCentreFinite) {
    auto track = read_track("normal 30 1.435 0.2 -1 20 0 flat unvis 0 0 1.3e154 0  0 0 0  0 0 0  0 0 -1.3e154 0 0 "
                            "endtrack");
    EXPECT_TRUE(logged("Bad track: coordinate 1.3e+154 is beyond"));
    EXPECT_TRUE(std::isfinite(track->Segment->Length));
    for (double t : track->Segment->ParameterTable) {
        EXPECT_TRUE(std::isfinite(t));
    }
    EXPECT_TRUE(std::isfinite(track->area.centre.x) && std::isfinite(track->area.centre.y) &&
                std::isfinite(track->area.centre.z));
    EXPECT_TRUE(std::isfinite(track->bounding_radius()));
}

} // namespace
} // namespace vk38::test
