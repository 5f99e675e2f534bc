/*
 * Reads a track from scenery text, builds its segments and writes it back as text. ReadDefinition
 * takes the fixed header and the point records, calls build_segments, and then reads keyword
 * properties up to "endtrack". SegmentPoints keeps the records as read, while raised and
 * straightened copies shape the segments, so writing a track does not raise its rails again. The
 * writer must produce tokens in the order the reader takes them, and both share the rule that a
 * circuit name can travel inside the track name.
 */
#include "track/track.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/numeric.h"
#include "foundation/parser.h"
#include "events/basic_event.h"
#include "render/renderer.h"
#include "foundation/utilities.h"
#include "track/isolated.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char *track_separators = "\n\r\t ;";
// Rail end points sit on the rail tops, this far above the points as read.
constexpr double rail_top_raise_m = 0.18;

std::string location_of(const cParser &parser) {
    return file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber());
}

// One token or nothing at the end of input.
bool fetch(cParser &parser) { return parser.FetchTokens(1, true, track_separators); }

// At the end of input the result is zero or an empty text, so a header cut short still runs
// through to the report about the missing "endtrack".
template <typename T>
T next_value(cParser &parser) {
    T value{};
    if (fetch(parser)) {
        parser >> value;
    }
    return value;
}

material_handle material_from_name(const std::string &name) {
    return name == "none" ? 0 : GfxRenderer.material_by_name(name, true);
}

// Opposite of material_from_name: handle 0 becomes "none", and a leading "textures/" is dropped,
// so "textures/rail/a" is written as "rail/a".
std::string material_name(material_handle material) {
    if (material == 0) {
        return "none";
    }
    std::string name = std::as_const(GfxRenderer).material_record(material).name;
    constexpr std::string_view prefix = "textures/";
    if (name.starts_with(prefix)) {
        name.erase(0, prefix.size());
    }
    return name;
}

bool has_control_vectors(const segment_points &points) {
    return points.control1 != glm::dvec3(0.0) || points.control2 != glm::dvec3(0.0);
}

// Metres between the parameter table's entries.
double step_length(const segment_points &points, const glm::dvec3 &p1, const glm::dvec3 &p2) {
    // The settings reader keeps the fidelity in 1..4; a bad value must not divide by zero.
    const double fidelity = Global.spline_fidelity > 0.0f ? Global.spline_fidelity : 1.0;
    const double shortest = 2.0 / fidelity;
    const double longest = 10.0 / fidelity;
    // The radius decides before the control vectors do. At fidelity 1 a radius of 300 gives 6 m,
    // 50 gives 1 and is raised to 2, and 1000 gives 20 and is cut to 10.
    if (points.radius != 0.0f) {
        return clamp_value(0.02 * std::fabs(points.radius) / fidelity, shortest, longest);
    }
    if (!has_control_vectors(points)) {
        return 10.0;
    }
    // A curve without a radius takes a tenth of its chord: 60 m gives steps of 6 m at fidelity 1.
    return clamp_value(0.1 * glm::length(p2 - p1), shortest, longest);
}

// The working shape of one record: end points raised for rails, controls
// zeroed when the first control lies on the chord.
struct working_shape {
    glm::dvec3 p1;
    glm::dvec3 c1;
    glm::dvec3 c2;
    glm::dvec3 p2;
    double step;
    float roll1;
    float roll2;
};

// Works on copies, so the record stays as read. Controls are offsets from their end points: on a
// 30 m chord along z a first control of (0, 0, 10.01) is 0.01 off a third of the chord and makes
// the record straight. The second control is not tested, but is zeroed with the first.
working_shape shape_of(const segment_points &points, bool raise_rails, bool test_straight) {
    working_shape shape{points.point1, points.control1, points.control2, points.point2, 0.0, points.roll1,
                        points.roll2};
    if (raise_rails) {
        shape.p1.y += rail_top_raise_m;
        shape.p2.y += rail_top_raise_m;
    }
    if (test_straight && glm::length((shape.p2 - shape.p1) / 3.0 - shape.c1) < 0.02) {
        shape.c1 = glm::dvec3(0.0);
        shape.c2 = glm::dvec3(0.0);
    }
    // The step is chosen after the straight test, so a record just straightened, with radius 0,
    // gets the fixed 10 m.
    segment_points tested = points;
    tested.control1 = shape.c1;
    tested.control2 = shape.c2;
    shape.step = step_length(tested, shape.p1, shape.p2);
    return shape;
}

// SetShape takes control points in scenario coordinates, hence the end points added to the
// offsets. One non-zero control is enough for a curve.
void build_forwards(TSegment &segment, const working_shape &s) {
    if (s.c1 == glm::dvec3(0.0) && s.c2 == glm::dvec3(0.0)) {
        segment.SetStraightShape(s.p1, s.p2, s.step, s.roll1, s.roll2);
    } else {
        segment.SetShape(s.p1, s.p1 + s.c1, s.p2 + s.c2, s.p2, s.step, s.roll1, s.roll2);
    }
}

// End points, controls and rolls all change places together; leaving one out would bend or tilt
// the wrong end.
void build_backwards(TSegment &segment, const working_shape &s) {
    if (s.c1 == glm::dvec3(0.0) && s.c2 == glm::dvec3(0.0)) {
        segment.SetStraightShape(s.p2, s.p1, s.step, s.roll2, s.roll1);
    } else {
        segment.SetShape(s.p2, s.p2 + s.c2, s.p1 + s.c1, s.p1, s.step, s.roll2, s.roll1);
    }
}

// Radians in the horizontal plane: 0 along +z, a quarter turn along +x. Height differences have no
// effect.
double heading_of(const TSegment &segment) {
    const glm::dvec3 chord = segment.Point2 - segment.Point1;
    return std::atan2(chord.x, chord.z);
}

// Width over height, so 1024 by 512 gives 2. A height of 0 keeps the current ratio instead of
// dividing by it.
float texture_ratio(const texture_object &texture, float current) {
    return texture.height != 0 ? static_cast<float>(texture.width) / static_cast<float>(texture.height) : current;
}

// Each property takes one argument token, fetched before its reader runs;
// every reader takes it from the queue, also when it has no effect, so a parser
// that keeps its queue between fetches does not read it as the next keyword.
using property_reader = void (*)(TTrack &, cParser &);

// Null tells ReadDefinition that the keyword names no event list, and it goes on to the property
// table.
track_event_list TTrack::*event_list_of(const std::string &keyword) {
    static const std::unordered_map<std::string, track_event_list TTrack::*> lists{
        {"event0", &TTrack::Events0},       {"event1", &TTrack::Events1},       {"event2", &TTrack::Events2},
        {"eventall0", &TTrack::EventsAll0}, {"eventall1", &TTrack::EventsAll1}, {"eventall2", &TTrack::EventsAll2},
    };
    const auto found = lists.find(keyword);
    return found != lists.end() ? found->second : nullptr;
}

std::string next_text(cParser &parser) {
    std::string text;
    parser >> text;
    return text;
}

const std::unordered_map<std::string, property_reader> &track_properties() {
    static const std::unordered_map<std::string, property_reader> table{
        {"velocity",
         [](TTrack &track, cParser &parser) {
             parser >> track.TrackVelocity;
             // The switch's own limit is a float.
             constexpr double largest = std::numeric_limits<float>::max();
             // A value of -1e39 becomes the lowest finite float, keeping its sign; converting it
             // unchecked to the switch's float would be out of range.
             if (std::fabs(track.TrackVelocity) > largest) {
                 write_error_log("Bad track: velocity " + format_shortest(track.TrackVelocity) +
                                 " of track \"" + track.name + "\" is limited to " +
                                 format_shortest(std::numeric_limits<float>::max()) + location_of(parser));
                 track.TrackVelocity = std::copysign(largest, track.TrackVelocity);
             }
             // Values between -1 and 1 stay in TrackVelocity alone, and on a switch the next
             // SwitchToPosition replaces them with the switch's own limit.
             if (track.SwitchExtension && std::fabs(track.TrackVelocity) >= 1.0) {
                 track.SwitchExtension->ExtensionVelocity = static_cast<float>(track.TrackVelocity);
             }
         }},
        {"isolated",
         [](TTrack &track, cParser &parser) { track.Isolated = TIsolated::FindOrCreate(next_text(parser)); }},
        {"angle1", [](TTrack &, cParser &parser) { next_text(parser); }},
        {"angle2", [](TTrack &, cParser &parser) { next_text(parser); }},
        {"fouling1", [](TTrack &, cParser &parser) { next_text(parser); }},
        {"fouling2", [](TTrack &, cParser &parser) { next_text(parser); }},
        {"overhead",
         [](TTrack &track, cParser &parser) {
             parser >> track.OverheadValue;
             // A value of 0 or less is stored but does not take away a flag set earlier.
             if (track.OverheadValue > 0.0f) {
                 track.TrackFlags |= track_flag::overhead_wire;
             }
         }},
        {"vradius", [](TTrack &track, cParser &parser) { parser >> track.VerticalRadius; }},
        {"trackbed",
         [](TTrack &track, cParser &parser) {
             const std::string material = next_text(parser);
             if (track.Kind == track_kind::switch_ && track.SwitchExtension) {
                 track.SwitchExtension->TrackbedMaterial = GfxRenderer.material_by_name(material, true);
             }
         }},
        {"railprofile",
         [](TTrack &track, cParser &parser) {
             const std::string profile = next_text(parser);
             if (track.Category == track_category::rail) {
                 track.RailProfile = rail_profile_store::find(profile);
             }
         }},
    };
    return table;
}

} // namespace

// Returns true only when "endtrack" was reached. Unknown kinds and environments are logged and
// reading goes on, which keeps the parser in step with the tokens that follow. The header has no
// keywords, so each value must be read in its place even if it is not used.
bool TTrack::ReadDefinition(cParser &parser, const glm::dvec3 &origin) {
    const std::string keyword = next_value<std::string>(parser);
    if ((Global.debug_log & 4) != 0) {
        write_log(keyword);
    }
    const track_kind_entry kind = track_kind_from_keyword(keyword);
    Kind = kind.kind;
    if (kind.category != 0) {
        Category = kind.category;
    }
    if (Kind == track_kind::none) {
        write_error_log("Bad track: unknown kind \"" + keyword + "\" for track \"" + name + "\"" +
                        location_of(parser));
    } else if (Kind == track_kind::tributary) {
        write_error_log("Bad track: tributary \"" + name + "\" has no routes; its first record is a plain centre line" +
                        location_of(parser));
    }

    next_value<double>(parser); // the length comes from the geometry
    TrackWidth = next_value<float>(parser);
    TrackFriction = next_value<float>(parser);
    SoundDistance = next_value<float>(parser);
    TrackWidth2 = TrackWidth;
    TrackQuality = next_value<int>(parser);
    TrackDamage = next_value<int>(parser);
    // Kept apart from TrackDamage, whose blocked bit SwitchToPosition can change later.
    if ((TrackDamage & track_damage_blocked) != 0) {
        TrackFlags |= track_flag::blocked_at_load;
    }

    const std::string environment = next_value<std::string>(parser);
    Environment = track_environment_from_keyword(environment);
    if (Environment == -1) {
        write_error_log("Unknown track environment: \"" + environment + "\"" + location_of(parser));
    }

    // Any word but "vis" means invisible, and then the six material and bed values must be absent
    // from the text; otherwise they would be read as points.
    visible = next_value<std::string>(parser) == "vis";
    if (!visible && (Global.debug_log & 4) != 0) {
        write_log("unvis");
    }
    if (visible) {
        Material1 = material_from_name(next_value<std::string>(parser));
        TextureLength = next_value<float>(parser);
        if (TextureLength < 0.01f) {
            TextureLength = 4.0f;
        }
        Material2 = material_from_name(next_value<std::string>(parser));
        BedHeight = next_value<float>(parser);
        BedWidth = next_value<float>(parser);
        BedSlope = next_value<float>(parser);
        // A river read with 0.5 holds -0.5 from here on; the writer turns the sign back.
        if ((Category & track_category::river) != 0) {
            BedHeight = -BedHeight;
        }
    }

    // Has to come before build_segments, which uses Segment and SwitchExtension without testing
    // them.
    CreateShape();
    // Together with BedHeightBuilt below this lets the writer see whether the height was changed
    // after building.
    BedHeightRead = BedHeight;

    // A tributary also has its second record read, though only the first is built; left unread,
    // its numbers would be taken for properties.
    const bool two_records =
        Kind == track_kind::switch_ || Kind == track_kind::crossing || Kind == track_kind::tributary;
    SegmentPoints.emplace_back().read(parser, origin);
    if (two_records) {
        SegmentPoints.emplace_back().read(parser, origin);
    }
    build_segments();
    BedHeightBuilt = BedHeight;

    bool complete = false;
    while (fetch(parser)) {
        std::string token;
        parser >> token;
        if (token == "endtrack") {
            complete = true;
            break;
        }
        if (track_event_list TTrack::*list = event_list_of(token)) {
            if (!fetch(parser)) {
                break;
            }
            std::string event_name;
            // The name is stored without its event, so the pointer stays null here.
            parser >> event_name;
            (this->*list).push_back({event_name, nullptr});
            continue;
        }
        const auto property = track_properties().find(token);
        if (property == track_properties().end()) {
            // Only the keyword is skipped. An argument after it is looked up as a keyword next and
            // normally reported too.
            write_error_log("Bad track: unknown property: \"" + token + "\" defined for track \"" + name + "\"" +
                            location_of(parser));
            continue;
        }
        if (!fetch(parser)) {
            break;
        }
        property->second(*this, parser);
    }
    if (!complete) {
        write_error_log("Bad track: \"" + name + "\" ends before \"endtrack\"" + location_of(parser));
    }

    // An "isolated" property wins over the name, which then keeps its "@". Otherwise "abc_@c1"
    // becomes track "abc" in circuit "c1". With the "@" in first place the name is left whole, as
    // there is no character before it to cut.
    if (Isolated == nullptr) {
        const std::size_t separator = name.find('@');
        if (separator != std::string::npos) {
            Isolated = TIsolated::FindOrCreate(name.substr(separator + 1));
            if (separator > 0) {
                name.erase(separator - 1);
            }
        }
    }

    if (Segment) {
        // Mean of start, middle and end, which for a straight track is its midpoint. StepAnimation
        // turns a turntable around this point.
        area.centre = (Segment->Point1 + Segment->PointAt(0.5) + Segment->Point2) / 3.0;
    }
    return complete;
}

// Turns the records into segments by Kind and leaves Segment set for each of them. Needs the
// category and materials from the header, and two records for switches and crossings.
void TTrack::build_segments() {
    const bool raise_rails = (Category & track_category::rail) != 0;
    switch (Kind) {
    case track_kind::normal:
    case track_kind::turntable: {
        const segment_points &points = SegmentPoints[0];
        const working_shape shape = shape_of(points, raise_rails, true);
        CurrentRadius = std::fabs(points.radius);
        build_forwards(*Segment, shape);
        if (points.roll1 != 0.0f || points.roll2 != 0.0f) {
            GeometryFlags = 1;
        }
        if (Kind == track_kind::turntable) {
            // Straight and without roll even if the record is curved; StepAnimation takes the
            // table's length from this segment.
            SwitchExtension->Segments[0]->SetStraightShape(shape.p1, shape.p2, shape.step, 0.0, 0.0);
            TrackFlags |= track_flag::turntable;
        }
        if (Kind == track_kind::normal && (Category & track_category::road) != 0 && Material1 != 0 &&
            TextureLength != 0.0f) {
            const scene_renderer &renderer = GfxRenderer;
            const texture_handle first = renderer.material_record(Material1).textures[0];
            const texture_handle second = renderer.material_record(Material2).textures[0];
            // Without a first texture the first ratio is 1; without a second one the first texture
            // serves for both.
            TextureRatio1 = first != 0 ? texture_ratio(renderer.texture_record(first), TextureRatio1) : 1.0f;
            TextureRatio2 = texture_ratio(renderer.texture_record(second != 0 ? second : first), TextureRatio2);
        }
        break;
    }
    case track_kind::switch_: {
        TrackFlags |= track_flag::switch_or_crossing;
        for (int route = 0; route < 2; ++route) {
            const segment_points &points = SegmentPoints[route];
            RouteRadius[route] = std::fabs(points.radius);
            build_forwards(*SwitchExtension->Segments[route], shape_of(points, raise_rails, true));
        }
        // Selects route 0 so that Segment is set. The radii must be stored before this, because
        // CurrentRadius is copied from them.
        SwitchToPosition(0, -1.0f, -1.0f);
        double turn = heading_of(*SwitchExtension->Segments[1]) - heading_of(*SwitchExtension->Segments[0]);
        // Brings the difference into half a turn either way. Headings 3.1 and -3.1 differ by -6.2,
        // which becomes about 0.08; unwrapped, the sign and with it Diverging would be wrong.
        while (turn > std::numbers::pi) {
            turn -= 2.0 * std::numbers::pi;
        }
        while (turn < -std::numbers::pi) {
            turn += 2.0 * std::numbers::pi;
        }
        SwitchExtension->Diverging = turn < 0.0;
        break;
    }
    case track_kind::crossing: {
        TrackFlags |= track_flag::switch_or_crossing;
        TSwitchExtension &ext = *SwitchExtension;
        const working_shape first = shape_of(SegmentPoints[0], raise_rails, false);
        const working_shape second = shape_of(SegmentPoints[1], raise_rails, false);
        RouteRadius[0] = std::fabs(SegmentPoints[0].radius);
        RouteRadius[1] = std::fabs(SegmentPoints[1].radius);
        build_forwards(*ext.Segments[0], first);
        // Built backwards so that route 1 runs from end 2 to end 3, in line with the numbering of
        // the other routes: ends 0 and 1 are the first record's points, 2 and 3 the second
        // record's end and start.
        build_backwards(*ext.Segments[1], second);
        // Routes between the ends: [2] end 1 to 2, [3] 2 to 0, [4] 0 to 3, [5] 3 to 1.
        const double s = second.step;
        const auto &P1 = first.p1, &P2 = first.p2, &c1 = first.c1, &c2 = first.c2;
        const auto &Q1 = second.p1, &Q2 = second.p2, &d1 = second.c1, &d2 = second.c2;
        ext.Segments[2]->SetShape(P2, P2 + c2, Q2 + d2, Q2, s, first.roll2, second.roll2);
        const glm::dvec3 starts = Q1 - P1;
        // Starts less than 0.1 m apart count as one end: 0.05 m gives 0.0025. Route 4 would then
        // have hardly any length, and routes 3 and 5 would repeat routes 1 and 0, so these three
        // get no shape.
        if (glm::dot(starts, starts) < 0.01) {
            ext.EndCount = 3;
        } else {
            ext.Segments[3]->SetShape(Q2, Q2 + d2, P1 + c1, P1, s, second.roll2, first.roll1);
            ext.Segments[4]->SetShape(P1, P1 + c1, Q1 + d1, Q1, s, first.roll1, second.roll1);
            ext.Segments[5]->SetShape(Q1, Q1 + d1, P2 + c2, P2, s, second.roll1, first.roll2);
        }
        SwitchToPosition(0, -1.0f, -1.0f);
        break;
    }
    default: {
        // Tributaries and unknown kinds get no routes; a plain centre line from
        // the first record keeps callers that expect a segment safe.
        Segment = std::make_shared<TSegment>(this);
        build_forwards(*Segment, shape_of(SegmentPoints[0], raise_rails, true));
        CurrentRadius = std::fabs(SegmentPoints[0].radius);
        break;
    }
    }
}

// True when the circuit must be written inside the name because one of the two is empty. A name
// that already holds an "@" is excluded, since the reader splits at the first one.
bool TTrack::circuit_in_name() const {
    // Neither an empty name nor an empty circuit name can be written as a token.
    return Isolated != nullptr && (name.empty() || Isolated->CircuitName.empty()) &&
           name.find('@') == std::string::npos;
}

// An empty name in circuit "c1" gives "_@c1", which ReadDefinition splits back into the same two
// parts.
std::string TTrack::definition_name() const {
    if (circuit_in_name()) {
        // The reader cuts the character before the "@" with it.
        return scenery_name(name + "_@" + Isolated->CircuitName);
    }
    return scenery_name(name);
}

// Writes what follows the name, in the order ReadDefinition expects; the name itself comes from
// definition_name. The length is written although the reader ignores it, because a token must
// stand there.
void TTrack::write_definition_body(std::ostream &out) const {
    out << "track " << track_kind_keyword(Kind, Category) << ' ';
    out << format_shortest(Segment ? Segment->Length : 0.0) << ' ' << format_shortest(TrackWidth) << ' '
        << format_shortest(TrackFriction) << ' ' << format_shortest(SoundDistance) << ' ' << TrackQuality << ' '
        << TrackDamage << ' ';
    out << track_environment_keyword(Environment) << ' ';
    out << (visible ? "vis" : "unvis") << ' ';
    if (visible) {
        // An unchanged height is written exactly as read, free of rounding. A changed one has the
        // raise taken off: with BedRaise 0.1 a new height of 0.5 is written as 0.4.
        const float as_read = BedHeight == BedHeightBuilt ? BedHeightRead : BedHeight - BedRaise;
        const float bed_height = as_read * ((Category & track_category::river) != 0 ? -1.0f : 1.0f);
        out << scenery_name(material_name(Material1)) << ' ' << format_shortest(TextureLength) << ' '
            << scenery_name(material_name(Material2)) << ' ' << format_shortest(bed_height) << ' '
            << format_shortest(BedWidth) << ' ' << format_shortest(BedSlope) << ' ';
    }
    const auto write_xyz = [&out](const glm::dvec3 &point) {
        out << format_shortest(point.x) << ' ' << format_shortest(point.y) << ' ' << format_shortest(point.z) << ' ';
    };
    for (const segment_points &points : SegmentPoints) {
        write_xyz(points.point1);
        out << format_shortest(points.roll1) << ' ';
        write_xyz(points.control1);
        write_xyz(points.control2);
        write_xyz(points.point2);
        out << format_shortest(points.roll2) << ' ' << format_shortest(points.radius) << ' ';
    }
    const std::pair<const char *, const track_event_list *> lists[] = {
        {"event0", &Events0}, {"eventall0", &EventsAll0}, {"event1", &Events1},
        {"eventall1", &EventsAll1}, {"event2", &Events2}, {"eventall2", &EventsAll2},
    };
    for (const auto &[keyword, list] : lists) {
        for (const track_event_entry &entry : *list) {
            // A linked event gives its current name, so a renamed one is written correctly; the
            // name as read serves only while no event is linked.
            out << keyword << ' ' << scenery_name(entry.event != nullptr ? entry.event->name : entry.name) << ' ';
        }
    }
    // The switch's own limit goes first because TrackVelocity depends on the route set at the
    // moment: with -40 on route 1 it holds 40, and writing that would lose the rule for route 0.
    if (SwitchExtension && SwitchExtension->ExtensionVelocity != -1.0f) {
        out << "velocity " << format_shortest(SwitchExtension->ExtensionVelocity) << ' ';
    } else if (TrackVelocity != -1.0) {
        out << "velocity " << format_shortest(TrackVelocity) << ' ';
    }
    // Left out when the name carries the circuit, and for an empty circuit name, which would leave
    // the keyword without its argument.
    if (Isolated != nullptr && !circuit_in_name() && !Isolated->CircuitName.empty()) {
        out << "isolated " << scenery_name(Isolated->CircuitName) << ' ';
    }
    if (OverheadValue != -1.0f) {
        out << "overhead " << format_shortest(OverheadValue) << ' ';
    }
    if (VerticalRadius != 0.0f) {
        out << "vradius " << format_shortest(VerticalRadius) << ' ';
    }
    if (Kind == track_kind::switch_ && SwitchExtension && SwitchExtension->TrackbedMaterial != 0) {
        out << "trackbed " << scenery_name(material_name(SwitchExtension->TrackbedMaterial)) << ' ';
    }
    out << "endtrack\n";
}
