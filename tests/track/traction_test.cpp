/*
 * Follows a TTraction piece from its scenario text to its drawn lines, its voltage under load, its
 * colour and its links to neighbouring pieces. Text goes in through read_wire and comes back
 * through written, so a piece can be compared with its own output. BuildGeometry stores line
 * vertices with the renderer and leaves a handle in WireGeometry, which lines_of needs.
 * VoltageUnderLoad turns the given voltage and current into a load resistance and registers it
 * with the sources that feed the piece; the tests set the sources' Conductance by hand in place of
 * a finished frame.
 */
#include "tests/track/traction_test_support.h"
#include "track/traction.h"
#include "track/traction_power_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace vk38::test {
namespace {

// source voltage current resistance material thickness flags
// contact 1, contact 2, carrier 1, carrier 2, minimum height, spacing, wires, stagger, visibility
const std::string straight_50 = "zs1 3000 1500 0.2 cu 0.012 0 "
                                "0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 6 2 0.3 vis";

class TractionTest : public TrackTest {
protected:
    static scene::node_header header(const std::string &name) {
        scene::node_header h;
        h.name = name;
        h.kind = "traction";
        return h;
    }
    static std::unique_ptr<TTraction> read_wire(const std::string &body, const std::string &name = "w1",
                                                bool *complete = nullptr,
                                                const glm::dvec3 &origin = glm::dvec3(0.0)) {
        return read_body<TTraction>(body, name, "traction", complete, origin);
    }
    static std::string written(const TTraction &piece) { return written_body(piece); }
    // The internal resistance stays at its default of 0.2 ohm, which the expected currents of the
    // voltage tests count on. The test must keep the returned source alive while a piece points to
    // it.
    static std::unique_ptr<TTractionPowerSource> source(const std::string &name, double voltage) {
        scene::node_header h;
        h.name = name;
        auto made = std::make_unique<TTractionPowerSource>(h);
        made->SetSupply(voltage, 1e9);
        return made;
    }
    // Call after BuildGeometry, which sets the handle. Each line takes two vertices in a row, so
    // line i starts at index 2i.
    const gfx::vertex_array &lines_of(const TTraction &piece) { return GfxRenderer.geometry_vertices(piece.WireGeometry); }
};

TEST_F(TractionTest, ReadsTheWholeBody) {
    bool complete = false;
    // Upper case names are expected back in lower case, and the origin is added to all four
    // points: (1, 5.6, 2) + (100, 0, -10) = (101, 5.6, -8). The unknown tokens before
    // "endtraction" are skipped.
    auto piece = read_wire("ZS1 3000 1500 0.2 al 0.012 129 1 5.6 2  51 5.6 2  1 7.1 2  51 6.9 2  0.5 6 4 0.25 "
                           "unvis parallel W2 extra tokens endtraction after",
                           "w1", &complete, glm::dvec3(100, 0, -10));
    EXPECT_TRUE(complete);
    EXPECT_EQ(piece->PowerSourceName, "zs1");
    EXPECT_EQ(piece->NominalVoltage, 3000.0f);
    EXPECT_EQ(piece->MaxCurrent, 1500.0f);
    // The text gives ohms per kilometre, the field holds ohms per metre.
    EXPECT_EQ(piece->WireResistance, static_cast<float>(0.2 * 0.001));
    EXPECT_EQ(piece->WireMaterial, 2);
    EXPECT_EQ(piece->WireThickness, 0.012f);
    EXPECT_EQ(piece->WireFlags, 129u);
    EXPECT_EQ(piece->ContactPoint1, glm::dvec3(101, 5.6, -8));
    EXPECT_EQ(piece->ContactPoint2, glm::dvec3(151, 5.6, -8));
    EXPECT_EQ(piece->CarrierPoint1, glm::dvec3(101, 7.1, -8));
    EXPECT_EQ(piece->CarrierPoint2, glm::dvec3(151, 6.9, -8));
    // The carrier is 1.5 m above the contact wire at one end and 1.3 m at the other. The mean of
    // 1.4 m less the minimum height of 0.5 m leaves the sag.
    EXPECT_NEAR(piece->CarrierSag, 1.4 - 0.5, 1e-12);
    EXPECT_EQ(piece->DropperCount, 8);
    EXPECT_EQ(piece->WireCount, 4);
    EXPECT_EQ(piece->WireStagger, 0.25f);
    EXPECT_FALSE(piece->visible);
    EXPECT_EQ(piece->ParallelName, "w2");
    EXPECT_EQ(piece->Span, glm::dvec3(50, 0, 0));
    EXPECT_EQ(piece->area.centre, glm::dvec3(126, 5.6, -8));
    EXPECT_FLOAT_EQ(piece->bounding_radius(), 25.0f);
}

TEST_F(TractionTest, AResistanceOfAHundredthStandsForTheOrdinaryLine) {
    auto piece = read_wire("zs1 3000 1500 0.01 cu 0.012 0 0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 6 2 0 vis endtraction");
    // 0.01 is replaced by 0.075 ohm/km when read, so the writer gives 0.075 and the original
    // number is not kept.
    EXPECT_FLOAT_EQ(piece->WireResistance, 0.000075f);
    EXPECT_NE(written(*piece).find(" 0.075 cu "), std::string::npos) << written(*piece);
}

TEST_F(TractionTest, MaterialWords) {
    // The last column is the word written back. "steel" is stored as material 1 and so returns as
    // "cu".
    for (const auto &[word, material, back] :
         {std::tuple{"none", 0, "none"}, {"al", 2, "al"}, {"cu", 1, "cu"}, {"steel", 1, "cu"}}) {
        auto piece = read_wire(std::string("zs1 3000 1500 0.2 ") + word +
                               " 0.012 0 0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 6 2 0 vis endtraction");
        EXPECT_EQ(piece->WireMaterial, material) << word;
        EXPECT_NE(written(*piece).find(std::string(" ") + back + " 0.012 "), std::string::npos) << word;
    }
}

TEST_F(TractionTest, DropperCountFromTheSpacing) {
    struct spacing_case {
        const char *spacing;
        int count;
    };
    // The span of 30 by 40 m is exactly 50 m long, and the quotient is cut towards zero: 50 / 4.5
    // = 11.1 gives 11, 50 / 60 gives 0 and 50 / -7 = -7.1 gives -7. A spacing of 0 must not be
    // divided by.
    for (const spacing_case c : {spacing_case{"6", 8}, {"0", 0}, {"50", 1}, {"60", 0}, {"4.5", 11}, {"-7", -7}}) {
        auto piece = read_wire(std::string("zs1 3000 1500 0.2 cu 0.012 0 0 5.6 0  30 5.6 40  0 7 0  30 7 40  0.5 ") +
                               c.spacing + " 2 0 vis endtraction");
        EXPECT_EQ(piece->DropperCount, c.count) << c.spacing;
    }
}

TEST_F(TractionTest, ATinyDropperSpacingIsLimitedWithALogLine) {
    write_file("tiny.scn", "zs1 3000 1500 0.2 cu 0.012 0\n0 5.6 0  50 5.6 0  0 7 0  50 7 0\n0.5 1e-300 2 0 vis "
                           "endtraction\n");
    cParser parser("tiny.scn", cParser::buffer_FILE);
    TTraction piece(header("w9"));
    EXPECT_TRUE(piece.ReadDefinition(parser, glm::dvec3(0.0)));
    // 50 / 1e-300 is far outside the range of an int, so the count has to be limited before it is
    // converted.
    EXPECT_EQ(piece.DropperCount, TTraction::max_dropper_count);
    EXPECT_TRUE(logged("Bad scenario: dropper spacing 1e-300 of overhead wire \"w9\" is limited to 1000 droppers "
                       "(file \"tiny.scn\", line 3)"));
    // The contact wire, 1000 carrier lines and 999 droppers between them.
    EXPECT_EQ(piece.BuildGeometry(GfxRenderer.new_geometry_bank()), 1 + 1000 + 999);
}

TEST_F(TractionTest, CoordinatesBeyondTheWorldAreLimited) {
    // 1e300 fits a double, but its square and its float value do not, so without the limit the
    // length and the vertices would be infinite.
    auto piece = read_wire("zs1 3000 1500 0.2 cu 0.012 0 -1e300 5.6 0  50 5.6 1e12  0 7 0  50 7 0  0.5 6 2 0 vis "
                           "endtraction");
    EXPECT_EQ(piece->ContactPoint1.x, -TTraction::max_coordinate_m);
    EXPECT_EQ(piece->ContactPoint2.z, TTraction::max_coordinate_m);
    EXPECT_TRUE(logged("Bad scenario: coordinate -1e+300 of overhead wire \"w1\" is beyond 10000000 m and is "
                       "limited to it"));
    EXPECT_TRUE(std::isfinite(piece->bounding_radius()));
    EXPECT_GT(piece->BuildGeometry(GfxRenderer.new_geometry_bank()), 0);
    for (const gfx::bank_vertex &v : lines_of(*piece)) {
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}

TEST_F(TractionTest, AResistanceTooLargeToComputeWithIsLimited) {
    auto piece = read_wire("zs1 3000 1500 1e300 cu 0.012 0 0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 6 2 0 vis endtraction");
    // Even after the factor 0.001, 1e300 would not fit the float field; the limit gives 1e6 ohms
    // per metre.
    EXPECT_EQ(piece->WireResistance, static_cast<float>(TTraction::max_resistance_ohm_km * 0.001));
    EXPECT_TRUE(logged("Bad scenario: wire resistance 1e+300 of overhead wire \"w1\" is beyond 1000000000 ohm/km and "
                       "is limited to it"));
}

TEST_F(TractionTest, ABodyCutOffIsReportedWithItsPlace) {
    write_file("cut.scn", "zs1 3000 1500 0.2 cu 0.012 0\n0 5.6 0  50 5.6 0\n");
    cParser parser("cut.scn", cParser::buffer_FILE);
    TTraction piece(header("w3"));
    EXPECT_FALSE(piece.ReadDefinition(parser, glm::dvec3(0.0)));
    // What was read before the text ended is kept, and the fields after it hold their defaults,
    // here a carrier at zero and two wires.
    EXPECT_EQ(piece.ContactPoint2, glm::dvec3(50, 5.6, 0));
    EXPECT_EQ(piece.CarrierPoint1, glm::dvec3(0.0));
    EXPECT_EQ(piece.WireCount, 2);
    EXPECT_TRUE(logged("Bad scenario: overhead wire \"w3\" ends before \"endtraction\" (file \"cut.scn\", line"));
}

TEST_F(TractionTest, WrittenTextReadsBackTheSamePiece) {
    // The second span is about 50.17 m, so 4.5 m gives 11 droppers, where 4 m would give 12 and 5
    // m only 10. The third body has no length and no spacing, and the last asks for far more
    // droppers than allowed.
    const char *bodies[] = {
        "zs1 3000 1500 0.2 cu 0.012 0 0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 6 2 0.3 vis endtraction",
        // A spacing whose whole number would give another count, a sag that is
        // not exact in binary, a name that must be quoted.
        "\"Zs North\" 600.5 812.25 0.13 al 0.0107 1 12.3 5.61 -7.7  43.1 5.93 31.9  12.3 7.07 -7.7  43.1 7.31 31.9 "
        "0.47 4.5 4 -0.2 unvis parallel \"W 2\" endtraction",
        "none 0 0 0 none 0 128 0 0 0  0 0 0  0 0 0  0 0 0  0 0 1 0 vis endtraction",
        "* 3000 0 0.01 cu 0.01 0 -1000.1 5.6 1e-3  -1050.3 5.6 1e-3  -1000.1 7 1e-3  -1050.3 7 1e-3  0.3 1e-5 3 0.1 "
        "vis endtraction",
    };
    for (const char *body : bodies) {
        auto first = read_wire(body);
        const std::string text = written(*first);
        ASSERT_TRUE(text.starts_with("traction ")) << text;
        ASSERT_TRUE(text.ends_with(" endtraction\n")) << text;
        // Skips "traction" and the space after it; the check above guarantees that they are there.
        auto second = read_wire(text.substr(9));
        EXPECT_EQ(written(*second), text);
        EXPECT_EQ(second->PowerSourceName, first->PowerSourceName) << text;
        EXPECT_EQ(second->NominalVoltage, first->NominalVoltage) << text;
        EXPECT_EQ(second->MaxCurrent, first->MaxCurrent) << text;
        EXPECT_EQ(second->WireResistance, first->WireResistance) << text;
        EXPECT_EQ(second->WireMaterial, first->WireMaterial) << text;
        EXPECT_EQ(second->WireThickness, first->WireThickness) << text;
        EXPECT_EQ(second->WireFlags, first->WireFlags) << text;
        EXPECT_EQ(second->ContactPoint1, first->ContactPoint1) << text;
        EXPECT_EQ(second->ContactPoint2, first->ContactPoint2) << text;
        EXPECT_EQ(second->CarrierPoint1, first->CarrierPoint1) << text;
        EXPECT_EQ(second->CarrierPoint2, first->CarrierPoint2) << text;
        EXPECT_EQ(second->CarrierSag, first->CarrierSag) << text;
        EXPECT_EQ(second->DropperCount, first->DropperCount) << text;
        EXPECT_EQ(second->WireCount, first->WireCount) << text;
        EXPECT_EQ(second->WireStagger, first->WireStagger) << text;
        EXPECT_EQ(second->visible, first->visible) << text;
        EXPECT_EQ(second->ParallelName, first->ParallelName) << text;
    }
    // The limited dropper count of the last body is written so that it reads back as the limit.
    int limit_lines = 0;
    // Only the first reading of the last body may log the limit. A second line would mean that the
    // written spacing exceeds the limit again when it is read.
    for (const std::string &line : recent_log_lines()) {
        limit_lines += line.find("dropper spacing") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(limit_lines, 1);
    // The exact text is pinned too, since a round trip cannot notice a change made to reader and
    // writer alike.
    EXPECT_EQ(written(*read_wire(bodies[0])),
              "traction zs1 3000 1500 0.2 cu 0.012 0 0 5.6 0 50 5.6 0 0 7 0 50 7 0 0.5 6 2 0.3 vis endtraction\n");
}

TEST_F(TractionTest, BuildingTheGeometryLeavesTheStaggerForTheWriter) {
    auto piece = read_wire(straight_50 + " endtraction");
    const std::string before = written(*piece);
    piece->BuildGeometry(GfxRenderer.new_geometry_bank());
    // Two wires are drawn without stagger, but the field must keep 0.3, or a scene saved after
    // drawing would lose it.
    EXPECT_EQ(piece->WireStagger, 0.3f);
    EXPECT_EQ(written(*piece), before);
    // Two wires hang straight: the contact wire lies on the line between the points.
    const gfx::vertex_array &lines = lines_of(*piece);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].position, glm::vec3(0, 5.6f, 0));
    EXPECT_EQ(lines[1].position, glm::vec3(50, 5.6f, 0));
}

// The span is 50 m in each case, so the spacing sets the number of intervals n: 6 m gives 8, 12 m
// gives 4, 25 m gives 2 and 0 gives none.
struct wire_count_case {
    int wires;
    int spacing;
    int lines;
};

class TractionLineCount : public TractionTest, public ::testing::WithParamInterface<wire_count_case> {};

// With n intervals: the contact wire; with 2 wires the carrier (n lines) and
// n - 1 droppers; 3 adds the second contact wire; 4 leaves the carrier's points
// next to the supports out (n - 2 lines) and adds the auxiliary carrier (n
// lines) and a line at droppers 2 and n - 2.
TEST_P(TractionLineCount, LinesForEachWireCount) {
    const wire_count_case &c = GetParam();
    auto piece = read_wire("zs1 3000 1500 0.2 cu 0.012 0 0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 " +
                           std::to_string(c.spacing) + " " + std::to_string(c.wires) + " 0.2 vis endtraction");
    const gfx::geometry_handle bank = GfxRenderer.new_geometry_bank();
    EXPECT_EQ(piece->BuildGeometry(bank), c.lines);
    ASSERT_TRUE(piece->WireGeometry);
    EXPECT_EQ(lines_of(*piece).size(), 2u * c.lines);
    const gfx::geometry_handle built = piece->WireGeometry;
    // A second call returns the same count without making new geometry. The handle stays the same
    // and the next chunk of the bank is still empty.
    EXPECT_EQ(piece->BuildGeometry(bank), c.lines) << "built once";
    EXPECT_EQ(piece->WireGeometry, built);
    EXPECT_EQ(GfxRenderer.geometry_vertices(gfx::geometry_handle{bank.bank, built.chunk + 1}).size(), 0u);
}

// The sums list the parts in order: contact wire, carrier, second contact wire, auxiliary carrier,
// droppers, extra lines. At 12 m droppers 2 and n - 2 are the same one, so a single extra line is
// added. With no intervals each wire is one straight line.
INSTANTIATE_TEST_SUITE_P(Wires, TractionLineCount,
                         ::testing::Values(wire_count_case{1, 6, 1}, wire_count_case{2, 6, 1 + 8 + 7},
                                           wire_count_case{3, 6, 1 + 8 + 1 + 7},
                                           wire_count_case{4, 6, 1 + 6 + 1 + 8 + 7 + 2},
                                           wire_count_case{2, 0, 2}, wire_count_case{4, 0, 4},
                                           wire_count_case{4, 25, 1 + 1 + 1 + 2 + 1},
                                           wire_count_case{4, 12, 1 + 2 + 1 + 4 + 3 + 1}));

TEST_F(TractionTest, CarrierSagsToItsLowestAtMidSpanAndDroppersAlternateSides) {
    // Three wires: staggered both ways; the sag is 0.9 m.
    auto piece = read_wire("zs1 3000 1500 0.2 cu 0.012 0 0 5.6 0  0 5.6 40  0 7 0  0 7 40  0.5 10 3 0.25 vis "
                           "endtraction");
    // Must be set before BuildGeometry, which builds only once. The vertices are relative to it: y
    // is 5.6 - 5 = 0.6 and z runs from -20 to 20.
    piece->WireOrigin = glm::dvec3(0, 5, 20);
    ASSERT_EQ(piece->BuildGeometry(GfxRenderer.new_geometry_bank()), 1 + 4 + 1 + 3);
    // Nine lines give 18 vertices: 0 and 1 are the first contact wire, 2 to 9 the four carrier
    // lines, 10 and 11 the second contact wire, 12 to 17 the three droppers, each from the carrier
    // downwards.
    const gfx::vertex_array &v = lines_of(*piece);
    // Along +z the side vector is (-1, 0, 0).
    EXPECT_EQ(v[0].position, glm::vec3(-0.25f, 0.6f, -20));
    EXPECT_EQ(v[1].position, glm::vec3(-0.25f, 0.6f, 20));
    // Carrier from (0, 7, 0): at 1/4 sag sqrt(0.5), at 1/2 the whole sag.
    EXPECT_EQ(v[2].position, glm::vec3(0, 2, -20));
    // The factor sqrt(0.5) is the sine of 45 degrees, so the sag at a quarter of the span is about
    // 0.64 m.
    EXPECT_NEAR(v[3].position.y, 2 - 0.9 * std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(v[3].position.z, -10, 1e-5);
    EXPECT_NEAR(v[5].position.y, 2 - 0.9, 1e-5);
    EXPECT_EQ(v[9].position, glm::vec3(0, 2, 20));
    // The second contact wire on the other side.
    EXPECT_EQ(v[10].position, glm::vec3(0.25f, 0.6f, -20));
    // Droppers: odd ones to the first contact wire, even ones to the second.
    EXPECT_EQ(v[12].position, v[3].position);
    EXPECT_NEAR(v[13].position.x, -0.25f, 1e-6);
    EXPECT_NEAR(v[13].position.y, 0.6f, 1e-6);
    EXPECT_NEAR(v[15].position.x, 0.25f, 1e-6);
    for (const gfx::bank_vertex &vertex : v) {
        EXPECT_EQ(vertex.normal, glm::vec3(0.0f));
        EXPECT_EQ(vertex.texture, glm::vec2(0.0f));
    }
}

TEST_F(TractionTest, AVerticalSpanHasNoStaggerAndNoSag) {
    // The span has no horizontal direction from which to take a side vector. Normalising its zero
    // length would spread NaN into the vertices, so x and z have to stay at exactly 5 despite the
    // stagger of 0.3.
    auto piece = read_wire("zs1 3000 1500 0.2 cu 0.012 0 5 5.6 5  5 8.6 5  5 9 5  5 12 5  0.5 1 4 0.3 vis endtraction");
    ASSERT_EQ(piece->DropperCount, 3);
    EXPECT_GT(piece->BuildGeometry(GfxRenderer.new_geometry_bank()), 0);
    for (const gfx::bank_vertex &vertex : lines_of(*piece)) {
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y) &&
                    std::isfinite(vertex.position.z));
        EXPECT_EQ(vertex.position.x, 5.0f);
        EXPECT_EQ(vertex.position.z, 5.0f);
    }
}

TEST_F(TractionTest, AnUnfedPieceOutsideAnySectionGivesItsNominalVoltage) {
    auto piece = read_wire(straight_50 + " endtraction");
    // Neither the load nor its sign matters when no source is attached; the case with zero current
    // must not lead to a division either.
    for (const auto &[voltage, current] : {std::pair{3000.0, 200.0}, {0.0, 0.0}, {2900.0, -50.0}}) {
        EXPECT_EQ(piece->VoltageUnderLoad(voltage, current), 3000.0);
    }
}

TEST_F(TractionTest, VoltageFromADirectSource) {
    auto feed = source("f1", 3000.0);
    feed->InternalResistance = 0.2;
    auto piece = read_wire(straight_50 + " endtraction");
    piece->AttachPowerSource(feed.get());
    feed->Conductance = 0.1; // the last frame's load of 10 ohms
    // 2900 V at 290 A is a load of 10 ohms. The source gives 3000 / 10.2, about 294 A, and all of
    // it goes to this load, so the voltage is about 2941 V.
    const double U = piece->VoltageUnderLoad(2900.0, 290.0);
    const double total = 3000.0 / (10.0 + 0.2);
    EXPECT_DOUBLE_EQ(U, 10.0 * total / (0.1 * 10.0));
    // No current: the load counts as 10000 ohms.
    piece->VoltageUnderLoad(3000.0, 0.0);
    // No Tick comes between the calls, so the sum keeps growing: 0.1 S from the first call and
    // 1e-4 S from this one.
    EXPECT_DOUBLE_EQ(feed->ConductanceSum, 1e-10 + 0.1 + 1e-4);
    // A current too small to divide by is no current either.
    const double tiny = piece->VoltageUnderLoad(3000.0, 1e-320);
    EXPECT_TRUE(std::isfinite(tiny));
    // 3000 / 1e-320 would overflow to infinity, so the load is again taken as 10000 ohms and adds
    // another 1e-4 S.
    EXPECT_DOUBLE_EQ(feed->ConductanceSum, 1e-10 + 0.1 + 2e-4);
}

TEST_F(TractionTest, VoltageFedFromOneEnd) {
    auto section = source("s1", 0.0);
    // Set before attaching, because this flag makes AttachPowerSource store the source as
    // SectionSource instead of DirectSource.
    section->Section = true;
    auto feed = source("f1", 3000.0);
    feed->Conductance = 0.1;
    auto piece = read_wire(straight_50 + " endtraction");
    piece->AttachPowerSource(section.get());
    ASSERT_EQ(piece->SectionSource, section.get());
    ASSERT_EQ(piece->DirectSource, nullptr);

    piece->FeedSources = {nullptr, feed.get()};
    // A negative resistance means no feed from that end. The 0.5 ohm of wire is in series with the
    // load, so the source sees 10.5 ohms, while the returned voltage is that across the 10 ohms
    // alone, about 2801 V.
    piece->FeedResistance = {-1.0f, 0.5f};
    const double U = piece->VoltageUnderLoad(3000.0, 300.0); // 10 ohms
    const double total = 3000.0 / (10.0 + 0.2);
    EXPECT_NEAR(U, 10.0 * total / (0.1 * 10.5), 1e-9);
    EXPECT_DOUBLE_EQ(feed->ConductanceSum, 1e-10 + 1.0 / 10.5);

    // A feed at end 0 is taken first, even at no resistance.
    piece->FeedSources = {feed.get(), feed.get()};
    // Zero is a usable resistance, unlike a negative one, but the sum for two feeds divides by the
    // feed resistances, so this end feeds the load alone.
    piece->FeedResistance = {0.0f, 0.5f};
    EXPECT_NEAR(piece->VoltageUnderLoad(3000.0, 300.0), 10.0 * total / (0.1 * 10.0), 1e-9);
    // Feeds of no usable resistance give nothing.
    piece->FeedResistance = {-1.0f, -1.0f};
    // Inside a section a piece without a feed is dead. It does not fall back to its nominal
    // voltage as a piece outside a section does.
    EXPECT_EQ(piece->VoltageUnderLoad(3000.0, 300.0), 0.0);
    piece->FeedSources = {nullptr, nullptr};
    EXPECT_EQ(piece->VoltageUnderLoad(3000.0, 300.0), 0.0);
}

TEST_F(TractionTest, VoltageFedFromBothEndsSharesTheLoad) {
    auto section = source("s1", 0.0);
    section->Section = true;
    auto first = source("f1", 3000.0);
    auto second = source("f2", 3000.0);
    first->Conductance = 0.1;
    second->Conductance = 0.05;
    auto piece = read_wire(straight_50 + " endtraction");
    piece->AttachPowerSource(section.get());
    piece->FeedSources = {first.get(), second.get()};
    piece->FeedResistance = {1.0f, 3.0f};
    const double R = 12.0;
    const double U = piece->VoltageUnderLoad(3000.0, 250.0);
    // Each source sees its own wire and the load, with the other feed in parallel.
    const double R0 = 1.0 * R / 3.0 + 1.0 + R;
    // With a load of 12 ohms R0 is 4 + 1 + 12 = 17 and R1 is 36 + 3 + 12 = 51 ohms.
    const double R1 = 3.0 * R / 1.0 + 3.0 + R;
    EXPECT_DOUBLE_EQ(first->ConductanceSum, 1e-10 + 1.0 / R0);
    EXPECT_DOUBLE_EQ(second->ConductanceSum, 1e-10 + 1.0 / R1);
    const double I0 = (3000.0 / (10.0 + 0.2)) / (0.1 * R0);
    const double I1 = (3000.0 / (20.0 + 0.2)) / (0.05 * R1);
    // The load carries both shares, about 173 A and 58 A, which over 12 ohms gives about 2775 V.
    EXPECT_NEAR(U, R * (I0 + I1), 1e-9);
}

TEST_F(TractionTest, AShortCircuitGivesNoVoltageInsteadOfInfinity) {
    auto feed = source("f1", 3000.0);
    auto piece = read_wire(straight_50 + " endtraction");
    piece->AttachPowerSource(feed.get());
    // 0 V at 500 A is a load of no resistance. It must not reach the source's sum, where 1 / 0
    // would spoil the conductance of the next frame.
    EXPECT_EQ(piece->VoltageUnderLoad(0.0, 500.0), 0.0);
    EXPECT_EQ(feed->ConductanceSum, 1e-10);
}

TEST_F(TractionTest, DisplayColourByMaterialDimmedByTheLight) {
    // The three channels differ so that a mix-up of channels would show.
    Global.scene_light_colour = glm::vec3(1.0f, 0.5f, 0.25f);
    struct colour_case {
        const char *material;
        unsigned flags;
        glm::vec3 colour;
    };
    for (const colour_case c : {colour_case{"cu", 0, {0.35098f, 0.22549f, 0.1f}}, {"cu", 1, {0, 0.32549f, 0.2882353f}},
                                {"al", 0, glm::vec3(0.25f)}, {"al", 3, glm::vec3(0.1f)}, {"none", 0, glm::vec3(0.0f)}}) {
        auto piece = read_wire(std::string("zs1 3000 1500 0.2 ") + c.material + " 0.012 " + std::to_string(c.flags) +
                               " 0 5.6 0  50 5.6 0  0 7 0  50 7 0  0.5 6 2 0 vis endtraction");
        // For aluminium with flags 0 the red channel is 0.25 x 0.2 x 1 x 0.35 = 0.0175, and green
        // is half of that because of the light.
        const glm::vec3 expected = c.colour * 0.2f * Global.scene_light_colour * 0.35f;
        const glm::vec3 colour = piece->DisplayColour();
        EXPECT_FLOAT_EQ(colour.r, expected.r) << c.material << c.flags;
        EXPECT_FLOAT_EQ(colour.g, expected.g) << c.material << c.flags;
        EXPECT_FLOAT_EQ(colour.b, expected.b) << c.material << c.flags;
    }
}

TEST_F(TractionTest, DebugColourShowsTheFeed) {
    DebugModeFlag = true;
    auto piece = read_wire(straight_50 + " endtraction");
    auto feed = source("f1", 3000.0);
    struct state_case {
        int state;
        bool direct;
        glm::vec3 colour;
    };
    for (const state_case c :
         {state_case{0, false, glm::vec3(0.0f)},
          {1, false, {0.0f, 174.0f / 255, 239.0f / 255}},
          {2, false, {240.0f / 255, 228.0f / 255, 0.0f}},
          {3, false, {0.0f, 239.0f / 255, 118.0f / 255}},
          {4, false, {239.0f / 255, 128.0f / 255, 128.0f / 255}},
          {4, true, glm::vec3(239.0f / 255)},
          {5, true, glm::vec3(0.0f)}}) {
        // State 4 is the one whose colour is tested with and without a direct source. State 5 is
        // black although it has one.
        piece->FeedState = c.state;
        piece->DirectSource = c.direct ? feed.get() : nullptr;
        EXPECT_EQ(piece->DisplayColour(), c.colour) << c.state;
    }
    TTraction partner(header("w2"));
    // A piece with a parallel partner keeps the colour of its state, dimmed to 0.6.
    piece->Parallel = &partner;
    piece->FeedState = 1;
    EXPECT_EQ(piece->DisplayColour(), glm::vec3(0.0f, 174.0f / 255, 239.0f / 255) * 0.6f);
    // The switch is global and would change the colours in later tests. Failed EXPECT checks do
    // not end the test, so this line is still reached.
    DebugModeFlag = false;
}

TEST_F(TractionTest, FreeEndsMatchWithinTwoAndAHalfCentimetres) {
    auto piece = read_wire(straight_50 + " endtraction");
    // Each axis is compared on its own: this point is about 0.042 m away, yet matches because no
    // axis is off by 0.025 or more. The result is the number of the end, or -1 for none.
    EXPECT_EQ(piece->MatchFreeEnd(glm::dvec3(0.024, 5.624, -0.024)), 0);
    EXPECT_EQ(piece->MatchFreeEnd(glm::dvec3(0.025, 5.6, 0)), -1);
    EXPECT_EQ(piece->MatchFreeEnd(glm::dvec3(50, 5.6, 0.02)), 1);
    TTraction other(header("w2"));
    // One call links both pieces, so the checks below find the link on the other piece as well.
    // Calling Connect from both sides is not needed.
    piece->Connect(0, &other, 1);
    EXPECT_EQ(piece->MatchFreeEnd(glm::dvec3(0, 5.6, 0)), -1) << "an end with a neighbour is not free";
    EXPECT_EQ(other.Neighbours[1], piece.get());
    EXPECT_EQ(other.NeighbourEnds[1], 0);
    EXPECT_EQ(piece->NeighbourEnds[0], 1);
}

TEST_F(TractionTest, RunEndsAreFoundOnceAndForgottenWhenBothEndsAreJoined) {
    TTraction a(header("a")), b(header("b")), c(header("c"));
    a.Connect(1, &b, 0);
    EXPECT_TRUE(a.IsRunEnd());
    // 1 marks a free end of the piece itself, here end 0, and 2 a neighbour whose far end is free,
    // here end 1 of b.
    EXPECT_EQ(a.EndFlags, 1 | 2);
    b.Connect(1, &c, 0);
    // Joining the second end clears the flags, so that the next IsRunEnd computes them afresh
    // instead of returning the old answer.
    EXPECT_EQ(b.EndFlags, 0);
    EXPECT_FALSE(b.IsRunEnd());
    EXPECT_EQ(b.EndFlags, 2) << "both neighbours have a free far end";
    EXPECT_TRUE(a.IsRunEnd()) << "kept from the first computation";
    // Closes the three pieces into a ring. Now a has both ends joined and loses its kept flags,
    // and with no free end left anywhere it is no longer a run end.
    c.Connect(1, &a, 0);
    EXPECT_EQ(a.EndFlags, 0);
    EXPECT_FALSE(a.IsRunEnd());
}

} // namespace
} // namespace vk38::test
