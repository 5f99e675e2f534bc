#pragma once

#include "render/geometry_bank.h"
#include "scene/basic_node.h"

#include <glm/vec3.hpp>

#include <array>
#include <string>
#include <vector>

class cParser;
class TTractionPowerSource;

// One span of overhead contact line between two supports. Owned by the
// overhead-wire table; the region grid and the vehicles hold plain pointers.
class TTraction : public scene::basic_node {
public:
    explicit TTraction(const scene::node_header &header);

    // The largest distance from area.centre to the end locations.
    float compute_radius() override;
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    void write_definition_body(std::ostream &out) const override;

    bool ReadDefinition(cParser &parser, const glm::dvec3 &origin);
    // Span = ContactPoint2 - ContactPoint1.
    void UpdateSpan();
    // ContactPoint1, ContactPoint2.
    std::vector<glm::dvec3> EndLocations() const;
    // 0 or 1 for a free end within 0.025 m of the point on every axis, else -1.
    int MatchFreeEnd(const glm::dvec3 &point) const;
    double VoltageUnderLoad(double voltage, double current);
    int BuildGeometry(gfx::geometry_handle bank);
    glm::vec3 DisplayColour() const;

    std::array<TTractionPowerSource *, 2> FeedSources{nullptr, nullptr}; // not owned; per end
    TTractionPowerSource *DirectSource = nullptr;                        // not owned
    std::array<TTraction *, 2> Neighbours{nullptr, nullptr};             // not owned; per end
    std::array<int, 2> NeighbourEnds{0, 0};
    int EndFlags = 0;
    glm::dvec3 ContactPoint1{0.0};
    glm::dvec3 ContactPoint2{0.0};
    glm::dvec3 CarrierPoint1{0.0};
    glm::dvec3 CarrierPoint2{0.0};
    glm::dvec3 Span{0.0};
    double CarrierSag = 0.0;
    int DropperCount = 0;
    float NominalVoltage = 0.0f;  // volts
    float MaxCurrent = 0.0f;      // amperes
    float WireResistance = 0.0f;  // ohms per metre
    int WireMaterial = 0;         // 0 none, 1 copper, 2 aluminium
    float WireThickness = 0.0f;
    unsigned WireFlags = 0;
    int WireCount = 2;
    float WireStagger = 0.0f; // metres
    std::string PowerSourceName;
    TTractionPowerSource *SectionSource = nullptr; // not owned
    std::string ParallelName;
    TTraction *Parallel = nullptr;                   // not owned
    std::array<float, 2> FeedResistance{-1.0f, -1.0f}; // ohms; -1 = no feed
    int FeedSearch = 1;
    int FeedState = 0;
    glm::dvec3 WireOrigin{0.0}; // set by the region cell
    gfx::geometry_handle WireGeometry;
};
