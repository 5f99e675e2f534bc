/*
 * Translates track keywords to numeric codes and back, allocates the curve objects a track's Kind
 * needs, and answers geometry and speed queries from them. CreateShape reads Kind, so Kind has to
 * be set first; until it has run, EndLocations is empty and compute_radius gives 0. Speed limits
 * enter through SetVelocityLimit, which folds in a switch's own limit, and are read through
 * VelocityLimit, where a blocked track overrides the stored value.
 */
#include "track/track.h"

#include "foundation/log.h"
#include "render/renderer.h"
#include "track/isolated.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

namespace {

// Tributaries are river pieces; the unknown-kind fallback keeps the category.
constexpr track_kind_entry track_kinds[] = {
    {"normal", track_kind::normal, track_category::rail},
    {"switch", track_kind::switch_, track_category::rail},
    {"turn", track_kind::turntable, track_category::rail},
    {"table", track_kind::turntable, track_category::rail},
    {"road", track_kind::normal, track_category::road},
    {"cross", track_kind::crossing, track_category::road},
    {"river", track_kind::normal, track_category::river},
    {"tributary", track_kind::tributary, track_category::river},
};

struct environment_entry {
    const char *keyword;
    int environment;
};

// Both mountain spellings share value 1, so a track read with the singular is written back as
// "mountains". The values index environment_words and must stay in step with it.
constexpr environment_entry track_environments[] = {
    {"flat", 0}, {"mountains", 1}, {"mountain", 1}, {"canyon", 2}, {"tunnel", 3}, {"bridge", 4}, {"bank", 5},
};

// Writer words by environment value.
constexpr const char *environment_words[] = {"flat", "mountains", "canyon", "tunnel", "bridge", "bank"};

} // namespace

// Matches exactly, case included. "turn" and "table" give the same kind, so track_kind_keyword
// writes "turn" for both.
track_kind_entry track_kind_from_keyword(const std::string &keyword) {
    for (const track_kind_entry &entry : track_kinds) {
        if (keyword == entry.keyword) {
            return entry;
        }
    }
    return {"none", track_kind::none, 0};
}

// A normal track needs exactly one of the three category bits: 0x101 is masked to 0x1 and gives
// "normal", while 0x3 matches no case and gives "none".
const char *track_kind_keyword(int kind, int category) {
    switch (kind) {
    case track_kind::normal:
        // The auxiliary and vehicle-sink bits are set after loading; a sink
        // written back must still read as its own kind.
        switch (category & (track_category::rail | track_category::road | track_category::river)) {
        case track_category::rail:
            return "normal";
        case track_category::road:
            return "road";
        case track_category::river:
            return "river";
        default:
            return "none";
        }
    case track_kind::switch_:
        return "switch";
    case track_kind::turntable:
        return "turn";
    case track_kind::crossing:
        return "cross";
    case track_kind::tributary:
        return "tributary";
    default:
        return "none";
    }
}

int track_environment_from_keyword(const std::string &keyword) {
    for (const environment_entry &entry : track_environments) {
        if (keyword == entry.keyword) {
            return entry.environment;
        }
    }
    return -1;
}

// A value of -1 yields "none", which is not in the keyword table and so reads back as -1.
const char *track_environment_keyword(int environment) {
    if (environment < 0 || environment >= static_cast<int>(std::size(environment_words))) {
        return "none";
    }
    return environment_words[environment];
}

TSwitchExtension::TSwitchExtension(TTrack *owner, int route_count) {
    for (int i = 0; i < static_cast<int>(Segments.size()); ++i) {
        // The first two slots are filled even for a count of 1, and EndLocations relies on that
        // when it dereferences both without a null test.
        if (i < 2 || i < route_count) {
            Segments[i] = std::make_shared<TSegment>(owner);
        }
    }
}

TSwitchExtension::~TSwitchExtension() = default;

TTrack::TTrack(const scene::node_header &header) : scene::basic_node(header) {}

TTrack::~TTrack() = default;

float farthest_distance(const glm::dvec3 &centre, const std::vector<glm::dvec3> &points) {
    double largest = 0.0;
    for (const glm::dvec3 &point : points) {
        largest = std::max(largest, glm::length(point - centre));
    }
    return static_cast<float>(largest);
}

float TTrack::compute_radius() { return farthest_distance(area.centre, EndLocations()); }

void TTrack::write_cache_body(std::ostream &) const {}

void TTrack::read_cache_body(std::istream &) {}

// Switches and crossings leave Segment unset here; it has to be pointed at one of the extension's
// routes before use. Kinds none and tributary get neither object. A second call replaces the
// objects, so this track loses shapes set earlier.
void TTrack::CreateShape() {
    switch (Kind) {
    case track_kind::normal:
        Segment = std::make_shared<TSegment>(this);
        break;
    case track_kind::switch_:
        SwitchExtension = std::make_shared<TSwitchExtension>(this, 2);
        break;
    case track_kind::turntable:
        SwitchExtension = std::make_shared<TSwitchExtension>(this, 1);
        Segment = std::make_shared<TSegment>(this);
        break;
    case track_kind::crossing:
        SwitchExtension = std::make_shared<TSwitchExtension>(this, 6);
        SwitchExtension->EndCount = 4;
        SwitchExtension->CrossingPoints.clear();
        SwitchExtension->CrossingPointsReady = false;
        break;
    default:
        break;
    }
}

std::vector<glm::dvec3> TTrack::EndLocations() const {
    switch (Kind) {
    case track_kind::normal:
    case track_kind::turntable:
        if (Segment) {
            return {Segment->Point1, Segment->Point2};
        }
        return {};
    case track_kind::switch_:
    case track_kind::crossing:
        if (SwitchExtension) {
            const TSegment &route0 = *SwitchExtension->Segments[0];
            const TSegment &route1 = *SwitchExtension->Segments[1];
            return {route0.Point1, route0.Point2, route1.Point1, route1.Point2};
        }
        return {};
    default:
        return {};
    }
}

void TTrack::RaiseBed(float height) {
    BedHeight += height;
    BedRaise += height;
}

float TTrack::TextureLengthFor(material_handle material) const {
    if (material != 0) {
        // The const look-up: an unknown handle must not copy the null record on this path.
        const float own = std::as_const(GfxRenderer).material_record(material).texture_length;
        // A length of 0 counts as given; only a negative one falls back to the track's.
        if (own >= 0.0f) {
            return own;
        }
    }
    return TextureLength;
}

double TTrack::VelocityLimit() const {
    if ((TrackDamage & track_damage_blocked) != 0) {
        return 0.0;
    }
    return TrackVelocity;
}

void TTrack::SetVelocityLimit(float limit) {
    // With an own limit of 40, a new limit of 60 stores 40. With -40, State 0 stores 60 and State
    // 1 stores 40. State is read at the call, so the stored value reflects the position held then.
    if (SwitchExtension && SwitchExtension->ExtensionVelocity != -1.0f) {
        const float own = SwitchExtension->ExtensionVelocity;
        // A negative own limit holds only on the diverging route (position 1).
        const float route_limit = own > 0.0f ? own : (SwitchExtension->State == 0 ? -1.0f : -own);
        TrackVelocity = min_velocity(limit, route_limit);
        return;
    }
    TrackVelocity = limit;
}

// A road with widths 6 and 4, BedWidth 1 and a BedHeight of 0 or more gives 5 + 2 = 7.
double TTrack::UsableWidth() const {
    double width = 0.5 * std::fabs(static_cast<double>(TrackWidth) + TrackWidth2);
    if ((Category & track_category::road) != 0 && BedHeight >= 0.0f) {
        width += 2.0 * std::fabs(BedWidth);
    }
    return width;
}

float min_velocity(float a, float b) {
    // Needed when both are -1: otherwise both would become the largest float and that would be
    // returned. With -1 and 40 the result is 40.
    if (a == b) {
        return a;
    }
    constexpr float unlimited = std::numeric_limits<float>::max();
    const float x = a == -1.0f ? unlimited : a;
    const float y = b == -1.0f ? unlimited : b;
    return std::min(x, y);
}

bool tracks_by_material(const TTrack *a, const TTrack *b) {
    // Requiring both materials to be smaller is not a strict weak ordering
    // (incomparability is not transitive), which std::sort may not be given.
    // By the first material, then the second: every pair ordered that way
    // keeps its order, and tracks sharing both materials stay together.
    return std::tie(a->Material1, a->Material2) < std::tie(b->Material1, b->Material2);
}

// Compares axis by axis, limits included, so points nearly 0.035 m apart in space can still match.
// A NaN coordinate fails.
bool ends_match(double x, double y, double z, const glm::dvec3 &point) {
    return std::fabs(x - point.x) <= 0.02 && std::fabs(z - point.z) <= 0.02 && std::fabs(y - point.y) <= 0.02;
}
