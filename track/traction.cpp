#include "track/traction.h"

#include "track/track.h"

#include <cmath>

TTraction::TTraction(const scene::node_header &header) : basic_node(header) {}

float TTraction::compute_radius() { return farthest_distance(area.centre, EndLocations()); }

// The "traction" body (not yet built).
void TTraction::write_definition_body(std::ostream &) const {}

// The "traction" body reader (not yet built).
bool TTraction::ReadDefinition(cParser &, const glm::dvec3 &) { return true; }

void TTraction::UpdateSpan() { Span = ContactPoint2 - ContactPoint1; }

std::vector<glm::dvec3> TTraction::EndLocations() const { return {ContactPoint1, ContactPoint2}; }

int TTraction::MatchFreeEnd(const glm::dvec3 &point) const {
    const auto near = [&point](const glm::dvec3 &end) {
        return std::abs(point.x - end.x) < 0.025 && std::abs(point.y - end.y) < 0.025 &&
               std::abs(point.z - end.z) < 0.025;
    };
    if (Neighbours[0] == nullptr && near(ContactPoint1)) {
        return 0;
    }
    if (Neighbours[1] == nullptr && near(ContactPoint2)) {
        return 1;
    }
    return -1;
}

// The voltage under load from the feeding sources (not yet built).
double TTraction::VoltageUnderLoad(double, double) { return NominalVoltage; }

// The wire's line chunk (not yet built).
int TTraction::BuildGeometry(gfx::geometry_handle) { return 0; }

// The drawing colour (not yet built).
glm::vec3 TTraction::DisplayColour() const { return glm::vec3(0.0f); }
