#pragma once

#include "model/material_def.h"
#include "render/geometry_bank.h"
#include "scene/basic_node.h"
#include "track/rail_profile.h"
#include "track/segment.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class cParser;
class TTrack;
class TIsolated;
class TDynamicObject;
class TAnimModel;
class basic_event;

namespace scene {
class region_cell;
}

// Values of TTrack::Kind.
namespace track_kind {
constexpr int none = 0;
constexpr int normal = 1;
constexpr int switch_ = 2;
constexpr int turntable = 3;
constexpr int crossing = 4;
constexpr int tributary = 5;
} // namespace track_kind

// Bits of TTrack::Category.
namespace track_category {
constexpr int rail = 0x1;
constexpr int road = 0x2;
constexpr int river = 0x4;
constexpr int auxiliary = 0x80;
constexpr int vehicle_sink = 0x100;
} // namespace track_category

// Bits of TTrack::TrackFlags.
namespace track_flag {
constexpr int switch_or_crossing = 1;
constexpr int turntable = 2;
constexpr int overhead_wire = 64;
constexpr int blocked_at_load = 128;
} // namespace track_flag

// Bit of TTrack::TrackDamage that blocks the track.
constexpr int track_damage_blocked = 128;

// Kind keyword of a track body: the Kind it selects and the Category it sets
// (a category of 0 leaves the track's category alone).
struct track_kind_entry {
    const char *keyword;
    int kind;
    int category;
};
// The kind for a lower-case keyword; an unknown word gives {word, none, 0}.
track_kind_entry track_kind_from_keyword(const std::string &keyword);
// The word the writer uses for a Kind and Category (its rail, road and river
// bits); "none" when neither fits.
const char *track_kind_keyword(int kind, int category);

// Environment for a lower-case keyword: 0 flat .. 5 bank, -1 not recognised.
int track_environment_from_keyword(const std::string &keyword);
// "flat" .. "bank", "none" for anything else.
const char *track_environment_keyword(int environment);

// An event name of a track's event list and the event bound to it.
struct track_event_entry {
    std::string name;
    basic_event *event = nullptr; // null until bound; not owned
};
using track_event_list = std::vector<track_event_entry>;

// Switch, turntable and road crossing state, shared by its track.
class TSwitchExtension {
public:
    // Creates Segments[0] and [1] always, [2]..[5] for a route count of 3..6.
    TSwitchExtension(TTrack *owner, int route_count);
    ~TSwitchExtension();

    TSwitchExtension(const TSwitchExtension &) = delete;
    TSwitchExtension &operator=(const TSwitchExtension &) = delete;

    // [0] position-0 route, [1] position-1 route, [2]..[5] further crossing routes.
    std::array<std::shared_ptr<TSegment>, 6> Segments;
    std::array<TTrack *, 2> NextTracks{nullptr, nullptr}; // per route; not owned
    std::array<TTrack *, 2> PrevTracks{nullptr, nullptr}; // per route; not owned
    std::array<int, 2> NextEnds{0, 0};
    std::array<int, 2> PrevEnds{0, 0};
    int State = 0;                 // switch, crossing: position; turntable: not 0 while turning
    float BladeOffset = -0.05f;    // metres; turntable: last seen model angle, degrees
    float BladeTarget = -0.05f;    // metres
    float BladeSpeed = 0.1f;       // metres per second
    float BladeOvertravel = 0.05f; // metres
    float BladeOffset1 = -0.05f;   // metres, at most 0.1
    float BladeOffset2 = 0.0f;     // metres, at least 0
    int EndCount = 4;              // crossing: 4, or 3 when both routes share a start
    TAnimModel *TurntableModel = nullptr; // not owned
    // Crossing: the surface's boundary points, relative to the track's
    // GeometryOrigin; sweeps write them through an edge_point_cursor over it.
    std::vector<glm::vec3> CrossingPoints;
    bool CrossingPointsReady = false;
    bool Diverging = false; // the position-1 route heads to the negative side
    scene::region_cell *ExtensionCell = nullptr; // not owned
    TTrack *ChainNext = nullptr;                 // next in the cell's animation chain; not owned
    basic_event *ForcedPlusEvent = nullptr;      // not owned
    basic_event *ForcedMinusEvent = nullptr;     // not owned
    basic_event *JoinedEvent = nullptr;          // not owned
    basic_event *DoneEvent = nullptr;            // not owned
    float ExtensionVelocity = -1.0f;             // km/h; -1 = none
    glm::dvec3 ModelPosition{0.0};
    material_handle TrackbedMaterial = 0;
    gfx::geometry_handle TrackbedGeometry;
};

// One piece of the track network: plain railway, road or river, a switch, a
// turntable or a road crossing. Owned by the track table; everything else holds
// plain pointers that stay valid until the table is destroyed at shut-down.
class TTrack : public scene::basic_node {
public:
    // A normal rail track with its name and ranges from the header.
    explicit TTrack(const scene::node_header &header);
    ~TTrack() override;

    // The largest distance from area.centre to the end locations; 0 without ends.
    float compute_radius() override;
    void write_cache_body(std::ostream &out) const override;
    void read_cache_body(std::istream &in) override;
    // "track", the kind word and the body up to "endtrack" (see track_text.cpp),
    // so that reading it gives this track again.
    void write_definition_body(std::ostream &out) const override;

    // Reads the body after "track" up to and including "endtrack"; origin is
    // added to every end point. False when the input ended before "endtrack"
    // (logged with file and line); the caller should not keep the track then.
    //
    // Tokens are lower-cased and split by "\n\r\t ;". In order:
    //   kind: normal | switch | turn | table | road | cross | river | tributary
    //     (anything else: kind none, category kept, logged; a tributary and an
    //     unknown kind get their first record as a plain Segment, logged);
    //   length (ignored), TrackWidth, TrackFriction, SoundDistance;
    //   TrackQuality, TrackDamage (bit 128 also sets TrackFlags bit 128);
    //   environment: flat | mountains | mountain | canyon | tunnel | bridge | bank
    //     (anything else -1, logged);
    //   "vis" (anything else: invisible, and the material part is absent);
    //   visible only: Material1 ("none" = 0), TextureLength (below 0.01: 4.0),
    //     Material2, BedHeight (negated for a river), BedWidth, BedSlope;
    //   one segment record (see segment_points::read), a second one for a
    //     switch, crossing or tributary;
    //   properties up to "endtrack", each with one argument:
    //     event0 event1 event2 eventall0 eventall1 eventall2 <event name>;
    //     velocity <km/h> (a switch, turntable or crossing also keeps |v| >= 1
    //       as its own limit; beyond the float range limited to it, logged);
    //     isolated <circuit>; overhead <value> (above 0 sets TrackFlags bit 64);
    //     vradius <m>; trackbed <material> (switch only);
    //     railprofile <name> (plain rail only); angle1, angle2, fouling1,
    //     fouling2 (ignored); anything else is logged and skipped.
    // Without "isolated", a name holding "@" names the circuit after it and is
    // cut before the character preceding the "@"; the writer uses this form for
    // a name or circuit that is empty.
    // Coordinates beyond segment_points::max_coordinate_m are limited to it (logged).
    // Defaults are those of the fields below.
    bool ReadDefinition(cParser &parser, const glm::dvec3 &origin);
    // The shared parts of Kind: segment and/or extension.
    void CreateShape();

    // Normal, turntable: the ends of Segment; switch, crossing: those of
    // Segments[0] and then of Segments[1]; other kinds: none.
    std::vector<glm::dvec3> EndLocations() const;
    // Adds a cant raise (metres) to BedHeight and BedRaise; the writer takes it off again.
    void RaiseBed(float height);
    // A material's own texture length when it gives one (>= 0), else TextureLength.
    float TextureLengthFor(material_handle material) const;
    // 0 when blocked, else TrackVelocity (-1 = no limit).
    double VelocityLimit() const;
    // Applies a new limit, combined with the switch's or turntable's own limit.
    void SetVelocityLimit(float limit);
    // Half the sum of both widths; a road with a bed adds both side strips.
    double UsableWidth() const;

    // Connections. End codes of MatchFreeEnd: a plain track 0 (start) and 1
    // (end); a switch or crossing 2, 3 (start and end of route 0), 4, 5 (of
    // route 1); -1 none. A turntable and the other kinds always give -1. A
    // switch is set to each position through SwitchToPosition while it looks
    // and is left in the position it had.
    int MatchFreeEnd(const glm::dvec3 &point);
    // One end of this track to one end of the other, recorded at both; code is
    // the end code the other reported. Nothing for a null other. A visible
    // plain end meeting a differing visible plain start gets GeometryFlags bit 2.
    void JoinEndToEnd(TTrack *other, int code);
    void JoinEndToStart(TTrack *other, int code);
    void JoinStartToEnd(TTrack *other, int code);
    void JoinStartToStart(TTrack *other, int code);
    // Next, Prev and their end codes into the route's slots (a switch's start
    // into both routes'); route 1 then returns to position 0. False, logged,
    // without an extension.
    bool StoreRouteConnections(int route);
    // The track beyond an end (> 0 the end, <= 0 the start; for a crossing a
    // signed route number). distance is negated when the neighbour is entered
    // against its direction; a crossing met from outside is returned as it is.
    TTrack *Neighbour(int end, double &distance);
    // A crossing's signed route from an entry end 0..3 and a choice 1..3,
    // selecting its segment; 0 (nothing selected) outside those ranges.
    int SelectCrossingRoute(int entry_end, int choice);
    // Auxiliary tracks beyond a free end (0 start, 1 end, 3 end of a switch's
    // route 1), entered into the track table and the grid and joined: a
    // blocked 450 m straight for rail, a 20 m return loop for roads and
    // rivers. The first of them; null for any other code or an end without a
    // direction.
    TTrack *CreateHelperTrack(int end_code);

    // Switching and animation.
    // A switch or crossing takes position state & 1 at once; a switch's blades
    // follow over the cell's drawn frames (at once outside a drawn cell). A
    // turntable starts turning (state not 0, released and closed) or stops and
    // re-joins (0). A plain rail track is blocked or unblocked and false is
    // returned. Callers pass -1 for both floats to keep the switch's own blade values.
    bool SwitchToPosition(int state, float blade_speed, float blade_overtravel);
    // A vehicle running through a switch set against it: the forced event of
    // that position for the vehicle, then the switch. True always.
    bool ForcePosition(int position, TDynamicObject *vehicle);
    // Stores the events that are given; false without an extension.
    bool SetSwitchEvents(basic_event *forced_plus, basic_event *forced_minus);
    // A turntable's model and events; the model's first animation completes with done.
    void InitTurntable(TAnimModel *model, basic_event *done, basic_event *joined);
    // One step of this track and, first, of the chain behind it: the track that
    // heads the chain afterwards (the next one when this track has finished).
    TTrack *StepAnimation();
    // At the end of the chain that starts here, unless it is in it already.
    void AppendToAnimationChain(TTrack *other);

    // Events and vehicles.
    // Binds the six lists by name (a missing event is logged), then appends
    // the hidden events "<name>:<list keyword>" that exist.
    void AssignEvents();
    // Schedules every bound event of the list for the vehicle, in list order.
    static void QueueEvents(const track_event_list &events, TDynamicObject *vehicle);
    // The same for the events whose own delay is not above the limit.
    static void QueueEventsByDelay(const track_event_list &events, TDynamicObject *vehicle, double limit);
    // Appends the vehicle (a sink only clears its track); companion message 8
    // for the first one with "multiplayer". True always.
    bool AddVehicle(TDynamicObject *vehicle);
    bool HasVehicle(const TDynamicObject *vehicle) const;
    // False when the vehicle was not there; message 9 whenever the list is
    // empty afterwards, with "multiplayer".
    bool RemoveVehicle(TDynamicObject *vehicle);
    void StopVehiclesByRadio();
    void RefreshVehicleSounds();
    // The circuit's name when the circuit has neither a busy nor a free event.
    std::string ReportedCircuitName() const;

    // Geometry (track_geometry.cpp, road_geometry.cpp). Cross-sections are
    // relative to the centre line, x along the side vector, y up; positions of
    // chunks relative to GeometryOrigin.
    // Builds the track's chunks into the bank, once. With the null handle a
    // normal track or turntable rewrites the chunks it has (after turning).
    void BuildGeometry(gfx::geometry_handle bank);
    // Rail tracks: one vertex per end location, a line per segment.
    void AddMapLines(gfx::vertex_array &vertices) const;
    // A rail track's bed material, borrowed from neighbours (and stored) when it
    // has none; asker is skipped. 0 for other categories.
    material_handle BedMaterialFor(const TTrack *asker);
    // n vertices per list (2n with GeometryFlags: the second end's roll).
    void BuildRailProfiles(gfx::vertex_array &side_a, gfx::vertex_array &side_b) const;
    // 2n vertices per list: the blade at the first end, the rail at the second.
    void BuildBladeProfiles(gfx::vertex_array &side_a, gfx::vertex_array &side_b) const;
    // Five vertices, or ten (both ends) with GeometryFlags or for a switch.
    void BuildBallastProfile(gfx::vertex_array &out, const TTrack *previous, const TTrack *next);
    // Both routes' beds interleaved step by step; empty without a bed material.
    void BuildSwitchTrackbed(gfx::vertex_array &out);
    // Two vertices, or four (both ends) when forced or with GeometryFlags.
    void BuildRoadProfile(gfx::vertex_array &out, bool forced_two_profile) const;
    // Three vertices per side, or six; road shoulders for BedHeight >= 0, river banks below.
    void BuildSideProfiles(gfx::vertex_array &side_a, gfx::vertex_array &side_b, const gfx::vertex_array &road,
                           bool forced_two_profile) const;

    TIsolated *Isolated = nullptr; // not owned
    std::shared_ptr<TSwitchExtension> SwitchExtension;
    // The centre line; for a switch or crossing the selected route's segment.
    std::shared_ptr<TSegment> Segment;
    TTrack *Next = nullptr; // beyond Segment's Point2; not owned
    TTrack *Prev = nullptr; // beyond Segment's Point1; not owned
    int GeometryFlags = 0;  // 1 roll at an end, 2 transition to a differing Next
    std::array<double, 2> RouteRadius{0.0, 0.0};
    float VerticalRadius = 0.0f;
    float TextureLength = 4.0f; // metres per texture repeat
    float TextureRatio1 = 1.0f;
    float TextureRatio2 = 1.0f;
    float BedHeight = 0.6f; // metres; a river stores it negated
    float BedRaise = 0.0f;  // metres added to BedHeight by cant raising
    float BedWidth = 0.9f;  // metres
    float BedSlope = 0.9f;  // metres
    glm::dvec3 GeometryOrigin{0.0};
    material_handle Material1 = 0;
    material_handle Material2 = 0;
    rail_profile_ref RailProfile;
    std::vector<gfx::geometry_handle> Geometry1;
    std::vector<gfx::geometry_handle> Geometry2;
    std::vector<segment_points> SegmentPoints; // as read, origin added
    std::deque<TDynamicObject *> TrackVehicles; // in arrival order; not owned
    track_event_list EventsAll0;
    track_event_list EventsAll1;
    track_event_list EventsAll2;
    track_event_list Events0;
    track_event_list Events1;
    track_event_list Events2;
    bool HasEvents = false;
    int NextEnd = 0; // end code at Next touching this track's end
    int PrevEnd = 0; // end code at Prev touching this track's start
    int Kind = track_kind::normal;
    int Category = track_category::rail;
    float TrackWidth = 1.435f; // metres
    float TrackWidth2 = 0.0f;  // metres
    float TrackFriction = 0.15f;
    float SoundDistance = -1.0f; // metres; -1 = not given
    int TrackQuality = 20;
    int TrackDamage = 0;
    int Environment = 0;
    int TrackFlags = 0;
    float OverheadValue = -1.0f; // -1 = not given
    double TrackVelocity = -1.0; // km/h; -1 = no limit
    double CurrentRadius = 0.0;  // metres, absolute
    // Marks set by switch (0x100) and speed (0x200) events, read by the AI
    // driver's scan of the track ahead; 0 = unmarked.
    std::uint32_t EventMarkers = 0;

protected:
    std::string definition_name() const override;

private:
    // The route segments from SegmentPoints, by Kind.
    void build_segments();
    // Whether the written name carries the circuit through the "@" rule.
    bool circuit_in_name() const;
    // The segment and connections of route 0 or 1 of a switch or crossing.
    void select_route(int route);
    // Sweeps both routes' blades at their present offsets into the first chunks
    // of Geometry1 and Geometry2.
    void rewrite_blades();
    // The branches of BuildGeometry by category and kind.
    void build_plain_rail(gfx::geometry_handle bank);
    void build_switch(gfx::geometry_handle bank);
    void build_road(gfx::geometry_handle bank);
    void build_river(gfx::geometry_handle bank);
    void build_crossing(gfx::geometry_handle bank);

    // BedHeight as read and just after the cant raise: while BedHeight keeps
    // that value the writer gives back the text's value, which subtracting the
    // raise in float need not reproduce.
    float BedHeightRead = 0.0f;
    // Set while this track asks its neighbours for a bed material, so a loop
    // of bed-less tracks and switches ends instead of recursing for ever.
    bool AskingBedMaterial = false;
    float BedHeightBuilt = std::numeric_limits<float>::quiet_NaN();
};

// a when a equals b; otherwise -1 counts as the largest value and the smaller is returned.
float min_velocity(float a, float b);

// The region cell's order of its tracks, a strict weak ordering for sorting:
// by Material1, then by Material2.
bool tracks_by_material(const TTrack *a, const TTrack *b);

// The largest distance from the centre to the points; 0 for none.
float farthest_distance(const glm::dvec3 &centre, const std::vector<glm::dvec3> &points);

// Whether two points lie within 0.02 m of each other on every axis.
bool ends_match(double x, double y, double z, const glm::dvec3 &point);
