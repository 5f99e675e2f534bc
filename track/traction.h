#pragma once

#include "render/geometry_bank.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>

#include <array>
#include <string>
#include <vector>

class cParser;
class TTractionPowerSource;

// One span of overhead contact line between two supports: the contact wire the
// pantographs touch and the carrier above it with droppers between them. End 0
// is at ContactPoint1, end 1 at ContactPoint2. Owned by the overhead-wire
// table; the region grid, the power sources and the vehicles hold plain
// pointers. Units: metres, volts, amperes, ohms.
class TTraction : public scene::basic_node {
public:
    explicit TTraction(const scene::node_header &header);

    // The largest distance from area.centre to the end locations.
    float compute_radius() override;
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    void write_definition_body(std::ostream &out) const override;

    // The body after the node header; every token lower-cased and separated by
    // "\n\r\t ;", triples shifted by the origin:
    //   <power source> <nominal voltage> <max current> <resistance, ohm/km;
    //     exactly 0.01 reads as 0.075> <material: none | al | anything else copper>
    //   <thickness> <flags> <contact point 1> <contact point 2>
    //   <carrier point 1> <carrier point 2> <minimum carrier height above the
    //     contact wire> <dropper spacing, 0 = none> <wire count> <stagger>
    //   <vis | anything else unvis> [parallel <name>] ... endtraction
    // Missing numbers keep their defaults (coordinates 0). Coordinates beyond
    // max_coordinate_m, resistances beyond max_resistance_ohm_km and dropper
    // counts beyond max_dropper_count are limited to them (logged). Sets Span and area.centre (the contact points'
    // midpoint). False, with a log line, when the input ends before "endtraction".
    bool ReadDefinition(cParser &parser, const glm::dvec3 &origin);
    // Span = ContactPoint2 - ContactPoint1.
    void UpdateSpan();
    // ContactPoint1, ContactPoint2.
    std::vector<glm::dvec3> EndLocations() const;
    // 0 or 1 for a free end within 0.025 m of the point on every axis, else -1.
    int MatchFreeEnd(const glm::dvec3 &point) const;
    // The voltage at a pantograph on this piece for a load that last drew the
    // current at the voltage; registers the load with the feeding sources.
    // NominalVoltage before the network is set up or for a piece outside any
    // section; 0 when the feeds give no usable resistance.
    double VoltageUnderLoad(double voltage, double current);
    // Builds the wires once as a line chunk of the bank and gives the number
    // of lines; later calls give the line count of the chunk built.
    int BuildGeometry(gfx::geometry_handle bank);
    // The drawing colour: by feed state in debug mode, else by material,
    // dimmed by the scene's light.
    glm::vec3 DisplayColour() const;

    // The network set-up of the overhead-wire table.
    // Joins own end e to the other piece's end f, both ways.
    void Connect(int own_end, TTraction *other, int other_end);
    // A section source names the piece's section; any other feeds both ends directly.
    void AttachPowerSource(TTractionPowerSource *source);
    // Whether an own end is free (EndFlags, computed once).
    bool IsRunEnd();
    // Spreads a feed along the run through end a, accumulating the wire
    // resistance from x on; a = -1 for a feeding point, which spreads through
    // both ends from its middle. A null source is taken from the piece's other
    // end; a given one (a borrowed feed) feeds the other end with x first.
    // The walk stops at the first end that already has a source.
    void PropagateFeed(int end, double resistance, TTractionPowerSource *source);

    // Far beyond any scenery, and small enough that sums and squares of
    // coordinates stay finite.
    static constexpr double max_coordinate_m = 1.0e7;
    // Far beyond any wire, and small enough that the resistance of a whole
    // network of spans stays finite in single precision.
    static constexpr double max_resistance_ohm_km = 1.0e9;
    // Intervals one span may be divided into by droppers, so that a tiny
    // spacing cannot make an unbounded line count.
    static constexpr int max_dropper_count = 1000;

    std::array<TTractionPowerSource *, 2> FeedSources{nullptr, nullptr}; // not owned; per end
    TTractionPowerSource *DirectSource = nullptr;                        // not owned; a feeding source
    std::array<TTraction *, 2> Neighbours{nullptr, nullptr};             // not owned; per end
    std::array<int, 2> NeighbourEnds{0, 0};
    int EndFlags = 0; // bit 0: an own end is free; bit 1: a neighbour's far end is free; 0 = not computed
    glm::dvec3 ContactPoint1{0.0};
    glm::dvec3 ContactPoint2{0.0};
    glm::dvec3 CarrierPoint1{0.0};
    glm::dvec3 CarrierPoint2{0.0};
    glm::dvec3 Span{0.0};
    double CarrierSag = 0.0; // how far the carrier sags at mid-span
    int DropperCount = 0; // equal intervals between droppers
    float NominalVoltage = 0.0f;  // volts
    float MaxCurrent = 0.0f;      // amperes; given to a source made for a missing name
    float WireResistance = 0.0f;  // ohms per metre
    int WireMaterial = 0;         // 0 none, 1 copper, 2 aluminium
    float WireThickness = 0.0f;
    unsigned WireFlags = 0; // bit 0: aged colour; bit 7: not drawn
    int WireCount = 2; // 1 contact wire; 2 with carrier and droppers; 3 two contact wires; 4 with an auxiliary carrier
    float WireStagger = 0.0f; // metres
    std::string PowerSourceName;
    TTractionPowerSource *SectionSource = nullptr; // not owned
    std::string ParallelName;
    TTraction *Parallel = nullptr;                   // not owned
    std::array<float, 2> FeedResistance{-1.0f, -1.0f}; // ohms; -1 = no feed
    int FeedSearch = 1; // set-up marker: 5 = a run end still to be fed, 0 = a feeding point
    int FeedState = 0;  // bit 0: fed through end 0; bit 1: through end 1; 4: a feeding point
    glm::dvec3 WireOrigin{0.0}; // set by the region cell
    gfx::geometry_handle WireGeometry;
};
