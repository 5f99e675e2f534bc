#pragma once

#include "render/geometry_bank.h"
#include "scene/basic_node.h"
#include "scene/lines_node.h"
#include "scene/mesh_node.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class TAnimModel;
class TDynamicObject;
class TEventLauncher;
class TMemCell;
class TTrack;
class TTraction;
class sound_source;

namespace scene {

struct scratch_data;

// Result of the end searches: the end code and the piece; (-1, null) for none.
template <typename Piece>
struct end_match {
    int end = -1;
    Piece *piece = nullptr;
};

struct nearest_vehicle_result {
    float distance_squared = std::numeric_limits<float>::max(); // m^2; the largest float for none
    TDynamicObject *vehicle = nullptr;
};

struct fed_traction_result {
    int end = -1;
    TTraction *piece = nullptr;
};

// 250 m square of a section. Its lists hold items owned by their registries,
// except the shapes and lines, which the cell owns.
class region_cell {
public:
    static constexpr float initial_radius = 176.7767f; // 125 * sqrt(2)

    // Each sets used and enters the item by its area.centre.
    void add_track(TTrack *track);
    void add_traction(TTraction *traction);
    void add_instance(TAnimModel *instance);
    void add_launcher(TEventLauncher *launcher);
    void add_memcell(TMemCell *memcell);
    void add_sound(sound_source *sound);
    // Merged into the first shape of the pass list with equal ranges, a centre
    // less than 25 m away and the same material and lighting, else appended.
    void add_shape(mesh_node shape);
    // Merged into the first lines node with equal ranges, a centre less than
    // 10 m away and the same width and lighting, else appended.
    void add_lines(lines_node lines);
    // Appended once, however many of the piece's ends lie in the cell.
    void register_track_end(TTrack *track);
    void register_traction_end(TTraction *traction);
    // Every occurrence goes; radii and used stay.
    void remove_instance(TAnimModel *instance);
    void remove_memcell(TMemCell *memcell);
    void grow_to_fit(basic_node *node);
    // True when the cell's geometry is not built yet: the track then completes
    // its movement at once. Otherwise the track joins the animation chain.
    bool queue_animation(TTrack *track);
    // Advances the chain once per frame stamp, however often the cell is drawn.
    void step_animations(int frame_stamp);
    void build_geometry(gfx::geometry_handle bank);
    void add_map_lines(gfx::vertex_array &vertices) const;

    // The pass lists an instance of these render flags and skin pass mask belongs to.
    static bool in_translucent_pass(std::uint32_t flags, std::uint32_t mask);
    static bool in_opaque_pass(std::uint32_t flags, std::uint32_t mask);

    bounding_area area{glm::dvec3(0.0), initial_radius};
    bool used = false;
    std::vector<mesh_node> shapes_opaque;
    std::vector<mesh_node> shapes_translucent;
    std::vector<lines_node> lines;
    std::vector<TTrack *> tracks;
    std::vector<TAnimModel *> instances_opaque;
    std::vector<TAnimModel *> instances_translucent;
    std::vector<TTraction *> traction;
    std::vector<sound_source *> sounds;
    std::vector<TEventLauncher *> launchers;
    std::vector<TMemCell *> memcells;
    std::vector<TTrack *> track_ends;
    std::vector<TTraction *> traction_ends;
    bool geometry_built = false;
    int animation_stamp = 0;
    TTrack *animation_chain = nullptr; // not owned
};

// 1000 m square of the grid: 4 x 4 cells and the merged large static shapes.
class region_section {
public:
    static constexpr float initial_radius = 707.1068f; // 500 * sqrt(2)

    // Stores the centre and places the 16 cell centres.
    void set_centre(double x, double y, double z);
    // Column and row from the point, each limited to 0..3.
    region_cell &cell_for(const glm::dvec3 &point);
    const region_cell &cell_for(const glm::dvec3 &point) const;
    // Small, near-only and translucent shapes go to their cell; the rest is
    // merged into the first section shape of the same material and lighting.
    void add_shape(mesh_node shape);
    void add_lines(lines_node lines);
    // Grows the section's radius to hold the cell.
    void grow_to_fit(const region_cell &cell);
    // Uploads the section's shapes and every used cell's geometry, once.
    void build_geometry();
    // The section's map-view chunk from the map lines of its used cells.
    void add_map_lines(gfx::geometry_handle bank);

    bounding_area area{glm::dvec3(0.0), initial_radius};
    std::array<region_cell, 16> cells;
    std::vector<mesh_node> shapes;
    gfx::geometry_handle geometry_bank;
    bool geometry_built = false;
    gfx::geometry_handle map_lines;
};

// The spatial index of the loaded scenery: 500 x 500 sections of 1000 m around
// the origin, made when first needed. One grid exists at a time; it owns its
// sections, and they own their shapes and lines; every other item is owned by
// its registry and stays untouched when the grid goes.
class region_grid {
public:
    static constexpr int section_count = 500;
    static constexpr double half_extent = 250000.0; // metres
    static constexpr double section_size = 1000.0;  // metres
    static constexpr double cell_size = 250.0;      // metres
    static constexpr double track_extra_radius = 25.0;
    static constexpr double split_margin = 200.0;
    static constexpr double shape_merge_distance = 25.0;
    static constexpr double lines_merge_distance = 10.0;
    static constexpr double cell_shape_range_squared = 90000.0; // 300 m
    // Pieces one shape may be cut into at section borders; beyond it the
    // pieces are placed as they are.
    static constexpr std::size_t max_split_pieces = 65536;

    region_grid();
    ~region_grid();
    region_grid(const region_grid &) = delete;
    region_grid &operator=(const region_grid &) = delete;

    // -250000 < x < 250000 and -250000 < z < 250000.
    static bool contains_point(const glm::dvec3 &point);
    // The section of the point, made on first use; column and row limited to 0..499.
    region_section &section_for(const glm::dvec3 &point);
    // The section of the point when it exists; null otherwise (nothing is made).
    region_section *find_section(const glm::dvec3 &point) const;
    // Section by table index (row * 500 + column); null when not made.
    region_section *section_at(int index) const { return sections_[index].get(); }

    // The scenario reader's placement of each item by its area.centre: nothing
    // for an item outside the region; tracks and wires also register their end
    // points in the cells that hold them.
    void insert_track(TTrack *track);
    void insert_traction(TTraction *traction);
    void insert_instance(TAnimModel *instance);
    void insert_launcher(TEventLauncher *launcher);
    void insert_memcell(TMemCell *memcell);
    void insert_sound(sound_source *sound);
    // Rotated and moved by the scratch data, placed in the cell of its centre.
    void add_lines(lines_node lines, const scratch_data &scratch);
    // Drops switch track beds (with "createswitchtrackbeds"); with transform,
    // rotates and moves the shape by the scratch data and cuts one-triangle
    // shapes at section borders; places every piece by its centre.
    void add_shape(mesh_node shape, const scratch_data &scratch, bool transform);
    // Once after loading: a map-view line chunk per existing section.
    void build_map_lines();

    // The binary cache of the sections' shapes and lines (region_cache.cpp),
    // named after the scenario: leading "$" and the extension dropped, in the
    // scenery folder, ".sbt" appended.
    static std::string cache_file_name(const std::string &scenario);
    // True when the cache opens, carries the magic and version and its whole
    // structure holds together; a damaged file is logged, a foreign one not.
    bool cache_is_valid(const std::string &scenario) const;
    // Every existing section in index order, written to a temporary name and
    // renamed when complete; a failed write is logged.
    void write_cache(const std::string &scenario) const;
    // Appends the cached shapes and lines to the grid. The whole file is
    // checked first; false (the grid untouched) when it is missing, foreign
    // or damaged, the last two logged.
    bool read_cache(const std::string &scenario);

    // Queries. The section list is overwritten by every call: finish with one
    // result before the next query.
    const std::vector<region_section *> &sections_near(const glm::dvec3 &point, float radius);
    end_match<TTrack> track_end_at(const glm::dvec3 &point, const TTrack *excluded) const;
    end_match<TTraction> traction_end_at(const glm::dvec3 &point, const TTraction *excluded) const;
    void join_track_ends(TTrack &track) const;
    fed_traction_result nearest_fed_traction(const glm::dvec3 &point, const TTraction *piece, int end);
    nearest_vehicle_result nearest_vehicle(const glm::dvec3 &point, float radius, bool only_with_driver,
                                           bool to_coupler_ends);
    void broadcast_radio_stop(const glm::dvec3 &point);

    // Per-frame services near the camera of the current view.
    void check_launchers();
    void fire_click_launchers(const basic_node *node) const;
    void refresh_sounds();
    void find_pantograph_wire(TDynamicObject *vehicle, int pantograph);
    void export_sounds(std::ostream &out) const;
    static void fire_event_launcher(TEventLauncher *launcher);

    // Piece cutting of add_shape: cuts a one-triangle piece reaching more than
    // 200 m beyond its section at the border that crosses it most, appending
    // the second half to the queue. False when the piece stays as it is.
    static bool split_shape_at_sections(mesh_node &piece, std::deque<mesh_node> &queue);
    // The switch track-bed material names that add_shape drops.
    static const std::array<const char *, 15> switch_trackbed_names;

    gfx::geometry_handle map_lines_bank;

private:
    // Section and cell of an item inside the region; the caller grows the section.
    template <typename Item, typename Add>
    void insert_at_centre(Item *item, Add add);
    template <typename Piece, typename Add, typename Register>
    void insert_with_ends(Piece *piece, Add add, Register register_end);
    // Each cell of sections_near whose sphere grown by the radius holds the point.
    template <typename Visit>
    void for_cells_within(const glm::dvec3 &point, float radius, Visit visit);
    // The end search of one list kind in the cell of the point.
    template <typename Piece>
    end_match<Piece> end_at(const glm::dvec3 &point, const Piece *excluded,
                            std::vector<Piece *> region_cell::*ends) const;

    std::vector<std::unique_ptr<region_section>> sections_;
    std::vector<region_section *> scratch_sections_;
};

} // namespace scene
