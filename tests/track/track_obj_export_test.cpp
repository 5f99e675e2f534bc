/*
 * Lays out a small scenery of rail, switch, road, crossing and river pieces, builds its geometry
 * and saves the result as a Wavefront text file. The writer gathers text chunk by chunk in memory
 * and carries a running vertex index from one chunk to the next, so chunks must be added one after
 * another. The pieces are placed first, then the registry is initialised, then each piece builds
 * its geometry and is handed to the writer. The saved file is finally read back and its line
 * counts and face indices are compared with the writer's totals.
 */
#include "tests/track/track_network_support.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Writes chunks as Wavefront OBJ groups: world positions, normals, texture
// coordinates, and the triangles a strip or fan draws (those without area
// left out), so the geometry can be looked at in any model viewer.
class obj_writer {
public:
    // Chunks with fewer than three vertices hold no triangle and leave both the text and the
    // counters untouched. A type other than fan is indexed like a strip, but only a real strip has
    // its odd triangles turned.
    void add(const std::string &group, gfx::geometry_handle chunk, int type, const glm::dvec3 &origin) {
        const gfx::vertex_array &vertices = GfxRenderer.geometry_vertices(chunk);
        if (vertices.size() < 3) {
            return;
        }
        body_ << "g " << group << "\n";
        for (const gfx::bank_vertex &v : vertices) {
            // Chunk positions are relative to the origin, so they are widened to double before the
            // world offset is added.
            const glm::dvec3 p = glm::dvec3(v.position) + origin;
            body_ << "v " << p.x << ' ' << p.y << ' ' << p.z << "\n";
            body_ << "vn " << v.normal.x << ' ' << v.normal.y << ' ' << v.normal.z << "\n";
            body_ << "vt " << v.texture.x << ' ' << v.texture.y << "\n";
        }
        for (std::size_t i = 2; i < vertices.size(); ++i) {
            // A fan keeps vertex 0 as the shared corner, while a strip slides along. For i = 3 a
            // fan draws 0, 2, 3; a strip starts from 1, 2, 3 and is swapped below to 2, 1, 3.
            std::size_t a = type == gfx::primitive::triangle_fan ? 0 : i - 2;
            std::size_t b = i - 1;
            // Every other strip triangle turns the other way.
            if (type == gfx::primitive::triangle_strip && i % 2 == 1) {
                std::swap(a, b);
            }
            const std::size_t c = i;
            const glm::vec3 area = glm::cross(vertices[b].position - vertices[a].position,
                                              vertices[c].position - vertices[a].position);
            // The cross product's length is twice the triangle's area. Skipping a face here does
            // not disturb the numbering, because all vertices of the chunk have already been
            // written.
            if (glm::length(area) < 1e-9f) {
                continue;
            }
            body_ << "f";
            for (std::size_t k : {a, b, c}) {
                // File indices run across all groups: if the first chunk has 4 vertices it uses 1
                // to 4, and the next chunk starts at 5. One number serves position, texture and
                // normal because each vertex writes exactly one line of each.
                const std::size_t index = first_ + k;
                body_ << ' ' << index << '/' << index << '/' << index;
            }
            body_ << "\n";
            ++faces_;
        }
        // Must follow the face loop, which still needs the index of this chunk's own first vertex.
        first_ += vertices.size();
        vertices_ += vertices.size();
    }

    // Reads the handles that BuildGeometry leaves in the track, so it has to run after it. Only
    // the surface of a crossing is a fan; sides and trackbed are strips for every kind.
    void add_track(const TTrack &track) {
        const bool crossing = track.Kind == track_kind::crossing;
        for (const gfx::geometry_handle chunk : track.Geometry1) {
            add(track.name + "_surface", chunk, crossing ? gfx::primitive::triangle_fan : gfx::primitive::triangle_strip,
                track.GeometryOrigin);
        }
        for (const gfx::geometry_handle chunk : track.Geometry2) {
            add(track.name + "_side", chunk, gfx::primitive::triangle_strip, track.GeometryOrigin);
        }
        // The trackbed is optional even on a piece with an extension, so both the extension and
        // the handle are tested.
        if (track.SwitchExtension && track.SwitchExtension->TrackbedGeometry) {
            add(track.name + "_bed", track.SwitchExtension->TrackbedGeometry, gfx::primitive::triangle_strip,
                track.GeometryOrigin);
        }
    }

    // The header needs the final totals, so it is composed here instead of in add. A file that
    // cannot be opened leaves the stream failed, which gives false.
    bool write(const std::filesystem::path &file) const {
        std::ofstream out(file);
        out << "# VK38 track geometry: " << vertices_ << " vertices, " << faces_ << " triangles\n" << body_.str();
        return static_cast<bool>(out);
    }

    std::size_t vertices() const { return vertices_; }
    std::size_t faces() const { return faces_; }

private:
    std::ostringstream body_;
    std::size_t first_ = 1; // OBJ indices count from 1
    std::size_t vertices_ = 0;
    std::size_t faces_ = 0;
};

class TrackObjExport : public TrackNetworkTest {
protected:
    material_handle material(const std::string &name) {
        write_textures({name});
        return GfxRenderer.material_by_name(name, true);
    }
};

TEST_F(TrackObjExport, SmallSceneryIsWrittenAsAWavefrontFile) {
    rail_profile_store::ensure_default();
    const material_handle rail = material("rail_gk31");
    const material_handle bed = material("bed_gk31");
    const material_handle asphalt = material("road_gk31");
    const material_handle verge = material("verge_gk31");
    const material_handle water = material("water_gk31");
    const material_handle bank = material("bank_gk31");

    // A line running into a switch, a straight and a curve beyond it, a road
    // with a crossing and a river alongside.
    std::vector<TTrack *> tracks;
    // The pieces meet end to end: the first line stops at the origin where the switch starts, and
    // the switch's two ends, (0, 0, 30) and (3, 0, 30), are the starts of the next straight and
    // the curve.
    tracks.push_back(straight("gk31_a", {0, 0, -40}, {0, 0, 0}));
    tracks.push_back(switch_at("gk31_points", {0, 0, 0}, {0, 0, 30}, {3, 0, 30}));
    tracks.push_back(straight("gk31_b", {0, 0, 30}, {0, 0, 60}));
    tracks.push_back(curve("gk31_c", {3, 0, 30}, {12, 0, 70}));
    for (TTrack *track : tracks) {
        track->Material1 = rail;
        track->Material2 = bed;
    }
    // Builds roads and rivers alike, with the category choosing sizes and materials. A river gets
    // a negative bed height where a road gets a positive one. Ownership moves into place, so the
    // returned pointer does not own the track.
    auto road = [&](const std::string &name, const glm::dvec3 &from, const glm::dvec3 &to, int category) {
        auto track = new_track(name, track_kind::normal, category);
        track->Segment->SetStraightShape(from, to, 5.0, 0.0, 0.0);
        track->TrackWidth = category == track_category::river ? 8.0f : 6.0f;
        track->BedHeight = category == track_category::river ? -2.0f : 0.3f;
        track->BedWidth = 1.5f;
        track->BedSlope = category == track_category::river ? 3.0f : 1.0f;
        track->Material1 = category == track_category::river ? water : asphalt;
        track->Material2 = category == track_category::river ? bank : verge;
        return place(std::move(track));
    };
    tracks.push_back(road("gk31_road_w", {-40, 0, -20}, {-6, 0, -20}, track_category::road));
    tracks.push_back(road("gk31_road_e", {6, 0, -20}, {40, 0, -20}, track_category::road));
    tracks.push_back(road("gk31_river", {-40, 0, 90}, {40, 0, 100}, track_category::river));
    {
        auto cross = new_track("gk31_cross", track_kind::crossing, track_category::road);
        TSwitchExtension &ext = *cross->SwitchExtension;
        const glm::dvec3 centre(0, 0, -20);
        // Routes 0 and 1 cross at the centre, one along x and one along z. With half lengths of 6
        // and 3 they end on the sides of the outline below, and at x = -6 and 6 they meet the two
        // roads.
        ext.Segments[0]->SetStraightShape(centre + glm::dvec3(-6, 0, 0), centre + glm::dvec3(6, 0, 0), 2.0, 0, 0);
        ext.Segments[1]->SetStraightShape(centre + glm::dvec3(0, 0, -3), centre + glm::dvec3(0, 0, 3), 2.0, 0, 0);
        const glm::dvec3 corners[] = {{6, 0, -3}, {6, 0, 3}, {-6, 0, 3}, {-6, 0, -3}};
        for (std::size_t i = 0; i < 4; ++i) {
            // Routes 2 to 5 trace the outline corner by corner; the modulo closes it, so i = 3
            // runs from the last corner back to the first.
            ext.Segments[i + 2]->SetStraightShape(centre + corners[i], centre + corners[(i + 1) % 4], 2.0, 0, 0);
        }
        cross->TrackWidth = 0.2f;
        cross->BedHeight = 0.15f;
        cross->BedWidth = 0.3f;
        cross->BedSlope = 0.0f;
        cross->Material1 = asphalt;
        cross->Material2 = verge;
        tracks.push_back(place(std::move(cross)));
    }
    track_registry.first_init();

    const gfx::geometry_handle geometry = GfxRenderer.new_geometry_bank();
    obj_writer obj;
    for (TTrack *track : tracks) {
        track->BuildGeometry(geometry);
        obj.add_track(*track);
    }
    // An output stream does not create missing directories, so this has to come before the write.
    std::filesystem::create_directories(artifacts_dir());
    const std::filesystem::path file = artifacts_dir() / "track_geometry.obj";
    ASSERT_TRUE(obj.write(file));

    // Read back: every face names vertices that exist.
    std::ifstream in(file);
    std::string line;
    std::size_t vertex_lines = 0;
    std::size_t face_lines = 0;
    while (std::getline(in, line)) {
        // The space after the letter keeps the "vn" and "vt" lines out of the vertex count.
        if (line.rfind("v ", 0) == 0) {
            ++vertex_lines;
        } else if (line.rfind("f ", 0) == 0) {
            ++face_lines;
            std::istringstream face(line.substr(2));
            std::string corner;
            while (face >> corner) {
                // Only the number before the first slash is parsed; the writer repeats the same
                // one in all three places.
                const std::size_t index = std::stoul(corner.substr(0, corner.find('/')));
                EXPECT_GE(index, 1u);
                EXPECT_LE(index, obj.vertices());
            }
        }
    }
    EXPECT_EQ(vertex_lines, obj.vertices());
    EXPECT_EQ(face_lines, obj.faces());
    // Without this an empty export would pass, since zero lines would equal zero faces.
    EXPECT_GT(obj.faces(), 0u);
    // Every piece of this scenery drew something.
    for (const TTrack *track : tracks) {
        EXPECT_FALSE(track->Geometry1.empty()) << track->name;
        EXPECT_FALSE(track->Geometry2.empty()) << track->name;
    }
}

} // namespace
} // namespace vk38::test
