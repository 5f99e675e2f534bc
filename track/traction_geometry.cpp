/*
 * Turns a wire span into pairs of vertices for line drawing and hands them to the renderer once,
 * keeping the handle for later calls. Wire count, dropper count, sag and stagger decide which
 * lines arise: contact wires, carrier, auxiliary carrier and droppers. A small helper collects the
 * lines relative to WireOrigin, so that origin and the span's points must be set before the first
 * build.
 */
#include "track/traction.h"

#include "render/renderer.h"

#include <cmath>

namespace {

// Lines of the wire, two vertices each, relative to the piece's origin.
class line_list {
public:
    line_list(gfx::vertex_array &vertices, const glm::dvec3 &origin) : vertices_(vertices), origin_(origin) {}

    void line(const glm::dvec3 &from, const glm::dvec3 &to) {
        vertices_.push_back(vertex(from));
        vertices_.push_back(vertex(to));
    }
    // Consecutive points joined by lines.
    void polyline_to(const glm::dvec3 &point) {
        // The first point after a break is only remembered. Without end_polyline between two
        // wires, the end of one would be joined to the start of the next.
        if (has_last_) {
            line(last_, point);
        }
        last_ = point;
        has_last_ = true;
    }
    void end_polyline() { has_last_ = false; }

private:
    gfx::bank_vertex vertex(const glm::dvec3 &point) const {
        gfx::bank_vertex v;
        // The subtraction is done in double precision before narrowing to float, which keeps
        // detail for spans far from the world origin.
        v.position = glm::vec3(point - origin_);
        return v;
    }

    gfx::vertex_array &vertices_;
    glm::dvec3 origin_;
    glm::dvec3 last_{0.0};
    bool has_last_ = false;
};

// 0 at the supports, 1 at mid-span.
double sag_factor(float fraction) {
    // A quarter of the way along, this gives the root of 0.5, about 0.71 of the full sag. The
    // fraction must lie between 0 and 1, or the root is taken of a negative number.
    return static_cast<double>(std::sqrt(1.0f - 2.0f * std::abs(fraction - 0.5f)));
}

glm::dvec3 lowered(glm::dvec3 point, double by) {
    point.y -= by;
    return point;
}

} // namespace

int TTraction::BuildGeometry(gfx::geometry_handle bank) {
    if (WireGeometry) {
        return static_cast<int>(GfxRenderer.geometry_vertices(WireGeometry).size() / 2);
    }
    const glm::dvec3 &C1 = ContactPoint1;
    const glm::dvec3 &C2 = ContactPoint2;
    const glm::dvec3 &K1 = CarrierPoint1;
    const glm::dvec3 &K2 = CarrierPoint2;
    const int n = DropperCount;
    const int W = WireCount;
    // Horizontal length only, because the stagger is a level offset at right angles to the span.
    // For a span along +x, that offset points along +z.
    const double m = std::hypot(C2.x - C1.x, C2.z - C1.z);
    // A two-wire line hangs straight; the stored stagger stays for the writer.
    const double stagger = W == 2 ? 0.0 : WireStagger;
    // A span with no horizontal length has no side to stagger to and nothing to sag over.
    const glm::dvec3 g =
        m > 0.0 ? stagger * glm::dvec3(-(C2.z - C1.z) / m, 0.0, (C2.x - C1.x) / m) : glm::dvec3(0.0);
    const double M = m > 0.0 ? CarrierSag : 0.0;
    // Used only for j from 1 to n - 1, so n is at least 2 and the division is by a positive
    // number.
    const auto fraction = [n](int j) { return static_cast<float>(j) / static_cast<float>(n); };
    const auto contact_at = [&](int j) { return C1 + (C2 - C1) * static_cast<double>(fraction(j)); };
    const auto carrier_at = [&](int j) {
        return lowered(K1 + (K2 - K1) * static_cast<double>(fraction(j)), M * sag_factor(fraction(j)));
    };
    const auto next_to_support = [n](int j) { return j == 1 || j == n - 1; };

    gfx::vertex_array vertices;
    // Room for the fullest case. Without droppers, up to four lines remain: two contact wires, the
    // carrier and the auxiliary carrier.
    vertices.reserve(2 * (4 + 4 * static_cast<std::size_t>(n > 0 ? n : 0)));
    line_list lines(vertices, WireOrigin);
    lines.line(C1 + g, C2 + g);
    if (W >= 2) {
        lines.polyline_to(K1);
        for (int j = 1; j < n; ++j) {
            // With an auxiliary carrier, the main one runs straight from the support to the second
            // dropper position. For n = 6 it passes through positions 2, 3 and 4.
            if (W == 4 && next_to_support(j)) {
                continue;
            }
            lines.polyline_to(carrier_at(j));
        }
        lines.polyline_to(K2);
        lines.end_polyline();
    }
    if (W >= 3) {
        lines.line(C1 - g, C2 - g);
    }
    if (W == 4) {
        lines.polyline_to(lowered(K1, 0.65 * M));
        for (int j = 1; j < n; ++j) {
            // Next to the supports the auxiliary wire hangs a quarter of the sag below the
            // carrier's curve, and elsewhere just 0.05 m.
            lines.polyline_to(lowered(carrier_at(j), next_to_support(j) ? 0.25 * M : 0.05));
        }
        lines.polyline_to(lowered(K2, 0.65 * M));
        lines.end_polyline();
    }
    if (W >= 2) {
        for (int j = 1; j < n; ++j) {
            // Must match the lowering used for the auxiliary carrier, so that droppers start on
            // that wire. Their lower ends alternate between the two contact wires, odd ones on the
            // +g side. With two wires g is zero and they meet the single contact wire.
            const double e = W == 4 ? (next_to_support(j) ? 0.25 * M : 0.05) : 0.0;
            lines.line(lowered(carrier_at(j), e), contact_at(j) + (j % 2 == 1 ? g : -g));
            // Short ties join the two carriers where the main one first and last meets a dropper
            // position. For n = 4 both conditions name the same position, and one tie is drawn.
            if (W == 4 && (j == 2 || j == n - 2)) {
                lines.line(lowered(carrier_at(j), 0.05), carrier_at(j));
            }
        }
    }
    // Counted before the vertices are moved away.
    const int line_count = static_cast<int>(vertices.size() / 2);
    WireGeometry = GfxRenderer.add_geometry(std::move(vertices), bank, gfx::primitive::lines);
    return line_count;
}
