/*
 * Checks single track pieces in isolation: their defaults, speed limits, widths, end points and
 * radii, material ordering, keyword tables and switching. Two small builders supply either a bare
 * track or a switch with its routes, and most checks run a table of cases through one method,
 * printing the inputs when a case fails. A bare track has no segment or extension until its kind
 * is set and CreateShape is called, so tests that need routes follow that order. Checks that use
 * the renderer or the log run on a fixture.
 */
#include "tests/track/track_test_support.h"

#include <gtest/gtest.h>

namespace vk38::test {
namespace {

// Leaves the kind at its default and creates no shape, so callers may still change the kind before
// calling CreateShape.
std::unique_ptr<TTrack> plain_track() {
    scene::node_header header;
    header.name = "plain";
    return std::make_unique<TTrack>(header);
}

// A switch with both routes built, in the given position.
std::unique_ptr<TTrack> switch_track(float own_limit, int position) {
    // The kind has to be set before CreateShape, which decides from it whether an extension
    // exists; the lines after it dereference that extension. The state is written directly, so no
    // switching takes place and the track's velocity stays at its default.
    auto track = plain_track();
    track->Kind = track_kind::switch_;
    track->CreateShape();
    track->SwitchExtension->ExtensionVelocity = own_limit;
    track->SwitchExtension->State = position;
    return track;
}

TEST(TrackPieceDefaults, NewTrackIsAPlainRailTrack) {
    scene::node_header header;
    header.name = "abc";
    header.range_max = 500.0;
    const TTrack track(header);
    EXPECT_EQ(track.name, "abc");
    // The node stores the square of the header's range: 500 * 500 = 250000.
    EXPECT_DOUBLE_EQ(track.range_max_squared, 250000.0);
    EXPECT_EQ(track.Kind, track_kind::normal);
    EXPECT_EQ(track.Category, track_category::rail);
    EXPECT_FLOAT_EQ(track.TrackWidth, 1.435f);
    // A velocity of -1 stands for no limit, the same convention min_velocity follows.
    EXPECT_DOUBLE_EQ(track.TrackVelocity, -1.0);
    EXPECT_EQ(track.EventMarkers, 0u);
    EXPECT_FALSE(track.Segment);
    EXPECT_FALSE(track.SwitchExtension);
}

struct velocity_case {
    int damage;
    double velocity;
    double expected;
};

TEST(TrackPiece, VelocityLimitIsZeroWhileBlocked) {
    // Bit 128 alone decides. Damage 129 gives 0 even where no limit is set, while damage 64 lets
    // the 40 through unchanged.
    const velocity_case cases[] = {
        {128, 60.0, 0.0}, {128 | 1, -1.0, 0.0}, {0, -1.0, -1.0}, {0, 60.0, 60.0}, {64, 40.0, 40.0},
    };
    for (const velocity_case &c : cases) {
        auto track = plain_track();
        track->TrackDamage = c.damage;
        track->TrackVelocity = c.velocity;
        EXPECT_DOUBLE_EQ(track->VelocityLimit(), c.expected) << "damage " << c.damage << " velocity " << c.velocity;
    }
}

struct set_limit_case {
    bool is_switch;
    // Ignored for plain tracks, as is the position.
    float own_limit;
    int position;
    float limit;
    double expected;
};

TEST(TrackPiece, SetVelocityLimitCombinesTheSwitchOwnLimit) {
    // A positive own limit counts in both positions, while -40 counts as 40 in position 1 only:
    // with a requested 60 it gives 60 in position 0 and 40 in position 1. An own limit of -1 adds
    // nothing. The lower of the remaining limits wins, so an own 80 against 60 leaves 60, and a
    // requested -1 leaves the own 40.
    const set_limit_case cases[] = {
        {true, 40.0f, 0, 60.0f, 40.0},  {true, 40.0f, 1, 60.0f, 40.0},  {true, -40.0f, 0, 60.0f, 60.0},
        {true, -40.0f, 1, 60.0f, 40.0}, {true, 40.0f, 0, -1.0f, 40.0},  {true, -40.0f, 0, -1.0f, -1.0},
        {true, -1.0f, 1, 60.0f, 60.0},  {true, 80.0f, 0, 60.0f, 60.0},  {false, 0.0f, 0, 60.0f, 60.0},
        {false, 0.0f, 0, -1.0f, -1.0},
    };
    for (const set_limit_case &c : cases) {
        auto track = c.is_switch ? switch_track(c.own_limit, c.position) : plain_track();
        track->SetVelocityLimit(c.limit);
        EXPECT_DOUBLE_EQ(track->TrackVelocity, c.expected)
            << (c.is_switch ? "switch own " : "plain ") << c.own_limit << " position " << c.position << " limit "
            << c.limit;
    }
}

TEST(TrackPiece, MinVelocityTreatsMinusOneAsNoLimit) {
    struct {
        // Zero is a real limit, not a missing one, so 0 with -1 gives 0, where a plain minimum
        // would give -1.
        float a, b, expected;
    } const cases[] = {{-1, -1, -1}, {-1, 30, 30}, {30, -1, 30}, {50, 30, 30}, {0, -1, 0}, {20, 20, 20}};
    for (const auto &c : cases) {
        EXPECT_FLOAT_EQ(min_velocity(c.a, c.b), c.expected) << c.a << ", " << c.b;
    }
}

TEST(TrackPiece, UsableWidthAddsRoadSideStripsOnlyWithABed) {
    struct {
        int category;
        float width, bed_width, bed_height;
        // A road gains a strip on each side, 6 + 2 * 1.5 = 9, as long as the bed height is not
        // negative; zero still counts. At -0.2 the width stays 6, and rail and river ignore the
        // strips altogether.
        double expected;
    } const cases[] = {
        {track_category::rail, 1.435f, 0.9f, 0.6f, 1.435},
        {track_category::road, 6.0f, 1.5f, 0.2f, 9.0},
        {track_category::road, 6.0f, 1.5f, 0.0f, 9.0},
        {track_category::road, 6.0f, 1.5f, -0.2f, 6.0},
        {track_category::river, 6.0f, 1.5f, 0.2f, 6.0},
    };
    for (const auto &c : cases) {
        auto track = plain_track();
        track->Category = c.category;
        track->TrackWidth = c.width;
        // Both widths are equal, so the expected value does not depend on which of them is used.
        track->TrackWidth2 = c.width;
        track->BedWidth = c.bed_width;
        track->BedHeight = c.bed_height;
        EXPECT_NEAR(track->UsableWidth(), c.expected, 1e-6) << "category " << c.category << " bed " << c.bed_height;
    }
}

TEST(TrackPiece, SwitchExtensionCreatesRoutesForItsCount) {
    for (int count = 1; count <= 6; ++count) {
        TSwitchExtension ext(nullptr, count);
        for (int i = 0; i < 6; ++i) {
            // At least two routes are created whatever the count: 1 and 2 both fill slots 0 and 1,
            // and 4 fills slots 0 to 3. Slots past that stay empty.
            EXPECT_EQ(static_cast<bool>(ext.Segments[i]), i < std::max(count, 2)) << "count " << count << " route " << i;
        }
    }
}

TEST(TrackPiece, CreateShapeMakesTheSharedPartsOfTheKind) {
    struct {
        int kind;
        bool segment, extension;
    } const cases[] = {
        {track_kind::normal, true, false},   {track_kind::switch_, false, true}, {track_kind::turntable, true, true},
        {track_kind::crossing, false, true}, {track_kind::tributary, false, false}, {track_kind::none, false, false},
    };
    for (const auto &c : cases) {
        auto track = plain_track();
        track->Kind = c.kind;
        track->CreateShape();
        EXPECT_EQ(static_cast<bool>(track->Segment), c.segment) << "kind " << c.kind;
        EXPECT_EQ(static_cast<bool>(track->SwitchExtension), c.extension) << "kind " << c.kind;
        if (c.kind == track_kind::crossing) {
            EXPECT_EQ(track->SwitchExtension->EndCount, 4);
            // Routes are filled from slot 0 upwards, so a route in slot 5 means all six exist,
            // although the crossing has only four ends.
            EXPECT_TRUE(track->SwitchExtension->Segments[5]);
            EXPECT_TRUE(track->SwitchExtension->CrossingPoints.empty());
        }
    }
}

TEST(TrackPiece, EndLocationsOfACrossingListRouteZeroThenRouteOne) {
    auto track = plain_track();
    track->Kind = track_kind::crossing;
    track->CreateShape();
    TSwitchExtension &ext = *track->SwitchExtension;
    ext.Segments[0]->SetStraightShape({0, 0, 0}, {0, 0, 20}, 5.0, 0.0, 0.0);
    ext.Segments[1]->SetStraightShape({-10, 0, 10}, {10, 0, 10}, 5.0, 0.0, 0.0);
    const std::vector<glm::dvec3> ends = track->EndLocations();
    // Stops the test on a wrong count, because the lines below index four elements.
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[0], glm::dvec3(0, 0, 0));
    EXPECT_EQ(ends[1], glm::dvec3(0, 0, 20));
    EXPECT_EQ(ends[2], glm::dvec3(-10, 0, 10));
    EXPECT_EQ(ends[3], glm::dvec3(10, 0, 10));
    track->area.centre = glm::dvec3(0, 0, 10);
    // Each of the four ends lies 10 from this centre, two along z and two along x.
    EXPECT_NEAR(track->compute_radius(), 10.0f, 1e-5f);
}

TEST(TrackPiece, TributaryHasNoEndsAndNoRadius) {
    auto track = plain_track();
    track->Kind = track_kind::tributary;
    // The centre is moved away from the origin so that a radius measured to some default point
    // would show up as non-zero. With no ends to measure, it has to be 0.
    track->area.centre = glm::dvec3(100, 0, 100);
    EXPECT_TRUE(track->EndLocations().empty());
    EXPECT_FLOAT_EQ(track->bounding_radius(), 0.0f);
}

TEST(TrackPiece, RadiusIsTheFarthestEndOfAPlainTrack) {
    auto track = plain_track();
    track->CreateShape();
    track->Segment->SetStraightShape({0, 0, 0}, {0, 0, 30}, 10.0, 0.0, 0.0);
    // The centre is deliberately off the middle: the ends are 10 and 20 away, and the larger
    // distance must be chosen.
    track->area.centre = glm::dvec3(0, 0, 10);
    EXPECT_NEAR(track->compute_radius(), 20.0f, 1e-5f);
}

class TrackTextureLength : public TrackTest {};

TEST_F(TrackTextureLength, MaterialLengthReplacesTheTrackLengthWhenGiven) {
    auto track = plain_track();
    track->TextureLength = 7.0f;
    const material_handle unset = GfxRenderer.material_by_name("plainbed", true);
    const material_handle given = GfxRenderer.material_by_name("longbed", true);
    const material_handle zero = GfxRenderer.material_by_name("zerobed", true);
    // A negative length marks the material as having none of its own, so the track's 7 is used,
    // just as for handle 0. Zero is not negative and is therefore returned as it is.
    GfxRenderer.material_record(unset).texture_length = -1.0f;
    GfxRenderer.material_record(given).texture_length = 2.5f;
    GfxRenderer.material_record(zero).texture_length = 0.0f;
    EXPECT_FLOAT_EQ(track->TextureLengthFor(0), 7.0f);
    EXPECT_FLOAT_EQ(track->TextureLengthFor(unset), 7.0f);
    EXPECT_FLOAT_EQ(track->TextureLengthFor(given), 2.5f);
    EXPECT_FLOAT_EQ(track->TextureLengthFor(zero), 0.0f);
}

TEST(TrackPiece, RaiseBedAddsToHeightAndRaise) {
    auto track = plain_track();
    track->RaiseBed(0.25f);
    track->RaiseBed(0.05f);
    // The two calls add up to 0.3, on top of a default height of 0.6. The raise is tracked
    // separately and starts from 0.
    EXPECT_FLOAT_EQ(track->BedHeight, 0.9f);
    EXPECT_FLOAT_EQ(track->BedRaise, 0.3f);
}

TEST(TrackPiece, TracksByMaterialOrdersByFirstThenSecondMaterial) {
    auto a = plain_track();
    auto b = plain_track();
    a->Material1 = 1;
    a->Material2 = 1;
    b->Material1 = 2;
    b->Material2 = 2;
    EXPECT_TRUE(tracks_by_material(a.get(), b.get()));
    EXPECT_FALSE(tracks_by_material(b.get(), a.get()));
    // Now b is (2, 1) and a is (1, 1): the second materials are equal, so the order can only come
    // from the first.
    b->Material2 = 1;
    EXPECT_TRUE(tracks_by_material(a.get(), b.get())) << "the first material decides";
    b->Material1 = 1;
    // Both are (1, 1) here. A strict ordering must answer false in both directions for equal keys,
    // which std::sort relies on.
    EXPECT_FALSE(tracks_by_material(a.get(), b.get()));
    EXPECT_FALSE(tracks_by_material(b.get(), a.get())) << "equal materials are equivalent";
}

// Pairs that only one material orders made the old both-smaller test
// intransitive in its equivalences: (1,1) ~ (0,5) ~ (2,2) yet (1,1) < (2,2).
TEST(TrackPiece, TracksByMaterialSortsIntoGroupsOfEqualMaterials) {
    const std::pair<material_handle, material_handle> materials[] = {
        {2, 2}, {0, 5}, {1, 1}, {2, 0}, {1, 1}, {0, 5}, {3, 3}, {2, 2}, {1, 4},
    };
    // Holds the tracks alive while the raw pointers beside it are sorted.
    std::vector<std::unique_ptr<TTrack>> owned;
    std::vector<TTrack *> tracks;
    for (const auto &[first, second] : materials) {
        owned.push_back(plain_track());
        owned.back()->Material1 = first;
        owned.back()->Material2 = second;
        tracks.push_back(owned.back().get());
    }
    for (const TTrack *x : tracks) {
        for (const TTrack *y : tracks) {
            // Two tracks may be equivalent only if both materials agree. This also makes
            // equivalence transitive, which std::sort needs along with a transitive order.
            const bool equivalent = !tracks_by_material(x, y) && !tracks_by_material(y, x);
            EXPECT_EQ(equivalent, x->Material1 == y->Material1 && x->Material2 == y->Material2);
            for (const TTrack *z : tracks) {
                // Tries each triple from the table, including those that repeat a track; triples
                // whose first two comparisons do not both hold say nothing and are passed over.
                if (tracks_by_material(x, y) && tracks_by_material(y, z)) {
                    EXPECT_TRUE(tracks_by_material(x, z));
                }
            }
        }
    }
    std::sort(tracks.begin(), tracks.end(), tracks_by_material);
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        // Compares backwards: no track may belong before its predecessor. Neighbours with equal
        // materials, such as the two (2, 2) entries, pass because neither precedes the other.
        EXPECT_FALSE(tracks_by_material(tracks[i], tracks[i - 1])) << "position " << i;
    }
}

TEST(TrackPiece, EndsMatchWithinTwoCentimetresPerAxis) {
    const glm::dvec3 point(10.0, 2.0, -5.0);
    EXPECT_TRUE(ends_match(10.015, 2.0, -5.0, point));
    // The tolerance applies to each axis separately, not to the distance: 0.019 off in both y and
    // z is about 0.027 away in a straight line and still matches.
    EXPECT_TRUE(ends_match(10.0, 2.019, -5.019, point));
    EXPECT_FALSE(ends_match(10.025, 2.0, -5.0, point));
    EXPECT_FALSE(ends_match(10.0, 1.975, -5.0, point));
    EXPECT_FALSE(ends_match(10.0, 2.0, -4.975, point));
}

TEST(TrackKinds, KeywordsSelectKindAndCategory) {
    // The expected values are plain numbers rather than the named constants, so renumbering a
    // constant fails here. Two keywords may share a kind, as "turn" and "table" do, and "rail" is
    // not a keyword although it names a category, so it yields 0 and 0.
    struct {
        const char *keyword;
        int kind, category;
    } const cases[] = {
        {"normal", 1, 1}, {"switch", 2, 1}, {"turn", 3, 1},      {"table", 3, 1}, {"road", 1, 2},
        {"cross", 4, 2},  {"river", 1, 4},  {"tributary", 5, 4}, {"rail", 0, 0},  {"", 0, 0},
    };
    for (const auto &c : cases) {
        const track_kind_entry entry = track_kind_from_keyword(c.keyword);
        EXPECT_EQ(entry.kind, c.kind) << c.keyword;
        EXPECT_EQ(entry.category, c.category) << c.keyword;
    }
}

TEST(TrackKinds, WriterWordsFollowKindAndCategory) {
    // For kind 1 the category picks the word, and a category without one, such as 3, gives "none".
    // The bits 0x80 and 0x100 do not count: 0x82 is read as 2, a road, while 0x180 leaves 0 and so
    // has no word. An unknown kind such as 9 also gives "none".
    struct {
        int kind, category;
        const char *word;
    } const cases[] = {
        {1, 1, "normal"}, {1, 2, "road"},  {1, 4, "river"},     {1, 3, "none"}, {2, 1, "switch"},
        {3, 1, "turn"},   {4, 2, "cross"}, {5, 4, "tributary"}, {0, 1, "none"}, {9, 1, "none"},
        // A vehicle sink and an auxiliary piece keep their kind word.
        {1, 0x101, "normal"}, {1, 0x82, "road"}, {1, 0x84, "river"}, {1, 0x180, "none"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(track_kind_keyword(c.kind, c.category), c.word) << c.kind << "/" << c.category;
    }
}

TEST(TrackKinds, EnvironmentKeywords) {
    // Reading accepts more than writing produces: "mountain" and "mountains" both give 1, which is
    // written back as "mountains". An unknown word reads as -1, and -1 is written as "none".
    struct {
        const char *keyword;
        int environment;
        const char *written;
    } const cases[] = {
        {"flat", 0, "flat"},     {"mountains", 1, "mountains"}, {"mountain", 1, "mountains"},
        {"canyon", 2, "canyon"}, {"tunnel", 3, "tunnel"},       {"bridge", 4, "bridge"},
        {"bank", 5, "bank"},     {"desert", -1, "none"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(track_environment_from_keyword(c.keyword), c.environment) << c.keyword;
        EXPECT_STREQ(track_environment_keyword(c.environment), c.written) << c.keyword;
    }
    // The first number past the known environments, so the upper bound is checked as well as the
    // -1 above.
    EXPECT_STREQ(track_environment_keyword(6), "none");
}

class TrackSwitching : public TrackTest {};

TEST_F(TrackSwitching, PlainRailTrackIsBlockedAndUnblocked) {
    auto track = plain_track();
    track->TrackDamage = 1;
    // The result is false even though the call takes effect: 1 | 128 = 129 blocks the track, and
    // position 0 clears that bit again while keeping the original damage of 1. A false result
    // therefore does not mean that nothing changed.
    EXPECT_FALSE(track->SwitchToPosition(1, -1.0f, -1.0f));
    EXPECT_EQ(track->TrackDamage, 129);
    EXPECT_DOUBLE_EQ(track->VelocityLimit(), 0.0);
    EXPECT_FALSE(track->SwitchToPosition(0, -1.0f, -1.0f));
    EXPECT_EQ(track->TrackDamage, 1);
}

TEST_F(TrackSwitching, OtherTracksWithoutExtensionRefuse) {
    auto track = plain_track();
    track->Category = track_category::road;
    // Unlike rail, a road without an extension is left unblocked; the refusal shows in the log and
    // in the untouched damage.
    EXPECT_FALSE(track->SwitchToPosition(1, -1.0f, -1.0f));
    EXPECT_EQ(track->TrackDamage, 0);
    EXPECT_TRUE(logged("Cannot switch normal track"));
}

TEST_F(TrackSwitching, SwitchSelectsTheRouteAndItsConnections) {
    auto track = switch_track(-1.0f, 0);
    TSwitchExtension &ext = *track->SwitchExtension;
    auto other = plain_track();
    // Only route 1 is given a neighbour, so the two positions can be told apart by the track's
    // Next pointer.
    ext.NextTracks[1] = other.get();
    ext.NextEnds[1] = 1;
    track->RouteRadius = {0.0, 300.0};
    EXPECT_TRUE(track->SwitchToPosition(1, -1.0f, -1.0f));
    EXPECT_EQ(ext.State, 1);
    // Compares pointers: the track uses the very segment object of the selected route, not a copy
    // with the same shape.
    EXPECT_EQ(track->Segment, ext.Segments[1]);
    EXPECT_EQ(track->Next, other.get());
    EXPECT_EQ(track->NextEnd, 1);
    EXPECT_DOUBLE_EQ(track->CurrentRadius, 300.0);
    EXPECT_FLOAT_EQ(ext.BladeTarget, 0.15f);
    // Outside a drawn cell the blades settle at once.
    EXPECT_FLOAT_EQ(ext.BladeOffset, 0.15f);
    // The two offsets limit the blade position differently. At 0.15 the first stops at 0.1 while
    // the second follows fully; at -0.02, further down, the first follows and the second stops at
    // 0.
    EXPECT_FLOAT_EQ(ext.BladeOffset1, 0.1f);
    EXPECT_FLOAT_EQ(ext.BladeOffset2, 0.15f);
    // Position 2 ends in state 0. The positive speed and overtravel replace the stored ones, and
    // the overtravel shows in the new target, 0 - 0.02 = -0.02.
    EXPECT_TRUE(track->SwitchToPosition(2, 0.5f, 0.02f));
    EXPECT_EQ(ext.State, 0);
    EXPECT_EQ(track->Segment, ext.Segments[0]);
    // Route 0 has no neighbour, so the pointer left by route 1 must be cleared, not kept.
    EXPECT_EQ(track->Next, nullptr);
    EXPECT_FLOAT_EQ(ext.BladeSpeed, 0.5f);
    EXPECT_FLOAT_EQ(ext.BladeOvertravel, 0.02f);
    EXPECT_FLOAT_EQ(ext.BladeTarget, -0.02f);
    EXPECT_FLOAT_EQ(ext.BladeOffset1, -0.02f);
    EXPECT_FLOAT_EQ(ext.BladeOffset2, 0.0f);
    // A speed of 0 and a negative overtravel leave the stored values alone, so 0.5 and 0.02 from
    // the previous call must survive.
    EXPECT_TRUE(track->SwitchToPosition(1, 0.0f, -3.0f));
    EXPECT_FLOAT_EQ(ext.BladeSpeed, 0.5f);
    EXPECT_FLOAT_EQ(ext.BladeOvertravel, 0.02f);
}

TEST_F(TrackSwitching, SwitchOwnLimitAppliesByPosition) {
    struct {
        float own;
        // An own limit of -40 becomes 40 in position 1 and no limit in position 0. The -1.5 case
        // does not follow that pattern and appears unchanged in both positions, as does the
        // positive 30.
        double position0, position1;
    } const cases[] = {{-40.0f, -1.0, 40.0}, {-1.5f, -1.5, -1.5}, {30.0f, 30.0, 30.0}, {-1.0f, -1.0, -1.0}};
    for (const auto &c : cases) {
        auto track = switch_track(c.own, 0);
        track->SwitchToPosition(1, -1.0f, -1.0f);
        EXPECT_DOUBLE_EQ(track->TrackVelocity, c.position1) << c.own;
        // Position 0 is checked second on the same track, so it also shows that the 40 applied in
        // position 1 is lifted again.
        track->SwitchToPosition(0, -1.0f, -1.0f);
        EXPECT_DOUBLE_EQ(track->TrackVelocity, c.position0) << c.own;
    }
}

} // namespace
} // namespace vk38::test
