/*
 * Sorts scenery items into a table of square sections, made on demand and split into 16 cells
 * each, and prepares their geometry. An insert skips an item positioned outside the region;
 * otherwise it finds the section and cell, lets the cell list the item, then widens the section's
 * sphere over the cell's. Later searches test these spheres, so they only ever grow. Shapes and
 * lines are moved in and merged where possible, while other items stay plain pointers. Placement
 * comes before building, because a section uploads its geometry only once.
 */
#include "scene/region_grid.h"

#include "audio/sound_source.h"
#include "events/event_launcher.h"
#include "events/memory_cell.h"
#include "model/anim_model.h"
#include "render/renderer.h"
#include "track/track.h"
#include "track/traction.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace scene {

namespace {

// floor(value / size + offset) limited to 0..count-1; a value that is no number gives 0.
int grid_index(double value, double size, double offset, int count) {
    // The offset brings negative coordinates into the table: with size 1000 and offset 250, x =
    // -249999 gives floor(0.001) = 0 and x = 1234.5 gives floor(251.2345) = 251.
    const double index = std::floor(value / size + offset);
    if (!(index >= 0.0)) {
        return 0;
    }
    // Compared while still a double, because converting a huge index to int would be undefined.
    return index >= count - 1 ? count - 1 : static_cast<int>(index);
}

template <typename Item>
void erase_all(std::vector<Item *> &list, const Item *item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <typename Item>
void append_once(std::vector<Item *> &list, Item *item) {
    list.push_back(item);
    // unique drops only neighbouring repeats. That is enough because insert_with_ends registers
    // the ends of one piece directly after one another; the order A, B, A would keep both A
    // entries.
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Never shrinks the radius: 176.8 with a node 100 m away and an extent of 90 becomes 190, with an
// extent of 50 it stays 176.8.
float grown(float radius, const glm::dvec3 &centre, const glm::dvec3 &point, double extent) {
    return static_cast<float>(std::max(static_cast<double>(radius), glm::length(point - centre) + extent));
}

} // namespace

// Cells.

void region_cell::add_track(TTrack *track) {
    // Without this flag build_geometry and add_map_lines would pass over the cell and its tracks.
    used = true;
    tracks.push_back(track);
    track->GeometryOrigin = area.centre;
    if (track->SwitchExtension) {
        // Stores this cell's address. It stays valid because the cells lie in a fixed array inside
        // a section held by unique_ptr; cells that moved would leave it dangling.
        track->SwitchExtension->ExtensionCell = this;
    }
    area.radius = grown(area.radius, area.centre, track->area.centre,
                        track->bounding_radius() + region_grid::track_extra_radius);
}

void region_cell::add_traction(TTraction *piece) {
    used = true;
    traction.push_back(piece);
    piece->WireOrigin = area.centre;
    grow_to_fit(piece);
}

// A flag bit counts here when the mask has the same bit set. Flags 0x3 with mask 0x1 pass through
// bit 0x1.
bool region_cell::in_translucent_pass(std::uint32_t flags, std::uint32_t mask) {
    return (flags & mask & 0x2F2F002Fu) != 0;
}

// The exclusive or inverts the mask in the bits shared with the translucent test, so there a clear
// mask bit means opaque. Flags 0x3 with mask 0x1 pass here as well, through bit 0x2, so one
// instance can be in both lists.
bool region_cell::in_opaque_pass(std::uint32_t flags, std::uint32_t mask) {
    return (flags & (mask ^ 0x0F0F000Fu) & 0x1F1F001Fu) != 0;
}

// An instance that passes neither test still marks the cell used and widens it. remove_instance
// repeats these tests, so change both together.
void region_cell::add_instance(TAnimModel *instance) {
    used = true;
    const std::uint32_t flags = instance->GetRenderFlags();
    if (in_translucent_pass(flags, instance->SkinPassMask)) {
        instances_translucent.push_back(instance);
    }
    if (in_opaque_pass(flags, instance->SkinPassMask)) {
        instances_opaque.push_back(instance);
    }
    grow_to_fit(instance);
}

void region_cell::add_launcher(TEventLauncher *launcher) {
    used = true;
    launchers.push_back(launcher);
    grow_to_fit(launcher);
}

void region_cell::add_memcell(TMemCell *memcell) {
    used = true;
    memcells.push_back(memcell);
}

void region_cell::add_sound(sound_source *sound) {
    used = true;
    sounds.push_back(sound);
}

void region_cell::add_shape(mesh_node shape) {
    used = true;
    // Grown before the merge loop, which may return early: a merged shape must lie within the
    // sphere too.
    area.radius = grown(area.radius, area.centre, shape.area.centre, shape.area.radius);
    std::vector<mesh_node> &list = shape.translucent ? shapes_translucent : shapes_opaque;
    for (mesh_node &target : list) {
        if (target.range_min_squared == shape.range_min_squared &&
            target.range_max_squared == shape.range_max_squared &&
            glm::length(target.area.centre - shape.area.centre) < region_grid::shape_merge_distance &&
            target.merge(shape)) {
            return;
        }
    }
    shape.origin = area.centre;
    list.push_back(std::move(shape));
}

void region_cell::add_lines(lines_node node) {
    used = true;
    for (lines_node &target : lines) {
        if (target.range_min_squared == node.range_min_squared && target.range_max_squared == node.range_max_squared &&
            glm::length(target.area.centre - node.area.centre) < region_grid::lines_merge_distance &&
            target.merge(node)) {
            return;
        }
    }
    node.origin = area.centre;
    lines.push_back(std::move(node));
}

// Neither sets used nor widens the sphere; add_track does both, possibly in another cell, where
// the track's centre lies.
void region_cell::register_track_end(TTrack *track) { append_once(track_ends, track); }

void region_cell::register_traction_end(TTraction *piece) { append_once(traction_ends, piece); }

// Chooses the lists by the current flags and mask, so call it while they still equal those
// add_instance saw; otherwise the pointer can stay in a list.
void region_cell::remove_instance(TAnimModel *instance) {
    const std::uint32_t flags = instance->GetRenderFlags();
    if (in_translucent_pass(flags, instance->SkinPassMask)) {
        erase_all(instances_translucent, instance);
    }
    if (in_opaque_pass(flags, instance->SkinPassMask)) {
        erase_all(instances_opaque, instance);
    }
}

void region_cell::remove_memcell(TMemCell *memcell) { erase_all(memcells, memcell); }

void region_cell::grow_to_fit(basic_node *node) {
    area.radius = grown(area.radius, area.centre, node->area.centre, node->bounding_radius());
}

bool region_cell::queue_animation(TTrack *track) {
    if (!geometry_built) {
        return true;
    }
    if (animation_chain == nullptr) {
        animation_chain = track;
    } else {
        animation_chain->AppendToAnimationChain(track);
    }
    return false;
}

void region_cell::step_animations(int frame_stamp) {
    if (animation_chain != nullptr && frame_stamp != animation_stamp) {
        // The returned track becomes the new head; after a null, the next queued track starts a
        // new chain.
        animation_chain = animation_chain->StepAnimation();
        animation_stamp = frame_stamp;
    }
}

void region_cell::build_geometry(gfx::geometry_handle bank) {
    if (!used) {
        return;
    }
    for (mesh_node &shape : shapes_opaque) {
        shape.upload_geometry(bank);
    }
    for (mesh_node &shape : shapes_translucent) {
        shape.upload_geometry(bank);
    }
    for (TTrack *track : tracks) {
        track->BuildGeometry(bank);
    }
    for (TTraction *piece : traction) {
        piece->BuildGeometry(bank);
    }
    for (lines_node &node : lines) {
        node.upload_geometry(bank);
    }
    // Tracks of one material pair are drawn one after another; stable, so
    // equal pairs keep their insertion order.
    std::stable_sort(tracks.begin(), tracks.end(), tracks_by_material);
    // From here on queue_animation chains tracks instead of reporting that they must finish at
    // once.
    geometry_built = true;
}

void region_cell::add_map_lines(gfx::vertex_array &vertices) const {
    if (!used) {
        return;
    }
    for (const TTrack *track : tracks) {
        track->AddMapLines(vertices);
    }
}

// Sections.

void region_section::set_centre(double x, double y, double z) {
    // Must run before anything is placed, since items take the cell centre as their origin and
    // radii are measured from it.
    area.centre = glm::dvec3(x, y, z);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Row 1, column 2 is cells[6], 125 m up in x and 125 m down in z from the section
            // centre.
            cells[row * 4 + column].area.centre =
                area.centre + glm::dvec3(-375.0 + 250.0 * column, 0.0, -375.0 + 250.0 * row);
        }
    }
}

// Measured from the section's low corner: with the centre at x = z = 1500, the point x = 1234.5, z
// = 1600 gives column floor(0.938) = 0 and row floor(2.4) = 2, so cells[8].
region_cell &region_section::cell_for(const glm::dvec3 &point) {
    const int column = grid_index(point.x - (area.centre.x - 500.0), region_grid::cell_size, 0.0, 4);
    const int row = grid_index(point.z - (area.centre.z - 500.0), region_grid::cell_size, 0.0, 4);
    return cells[row * 4 + column];
}

const region_cell &region_section::cell_for(const glm::dvec3 &point) const {
    return const_cast<region_section *>(this)->cell_for(point);
}

void region_section::grow_to_fit(const region_cell &cell) {
    area.radius = grown(area.radius, area.centre, cell.area.centre, cell.area.radius);
}

void region_section::add_shape(mesh_node shape) {
    area.radius = grown(area.radius, area.centre, shape.area.centre, shape.area.radius);
    // Only an opaque shape with minimum range 0 and a maximum beyond 300 m stays in the section:
    // 400 m (160000) does, exactly 300 m (90000) goes to a cell.
    if (shape.translucent || shape.range_max_squared <= region_grid::cell_shape_range_squared ||
        shape.range_min_squared > 0.0) {
        cell_for(shape.area.centre).add_shape(std::move(shape));
        return;
    }
    for (mesh_node &target : shapes) {
        // No range or distance is compared here; merge alone decides.
        if (target.merge(shape)) {
            return;
        }
    }
    shape.origin = area.centre;
    shapes.push_back(std::move(shape));
}

void region_section::add_lines(lines_node lines) { cell_for(lines.area.centre).add_lines(std::move(lines)); }

// Place everything first: once the flag is set, a further call does not upload shapes added since.
void region_section::build_geometry() {
    if (geometry_built) {
        return;
    }
    geometry_built = true;
    if (!geometry_bank) {
        geometry_bank = GfxRenderer.new_geometry_bank();
    }
    for (mesh_node &shape : shapes) {
        shape.upload_geometry(geometry_bank);
    }
    for (region_cell &cell : cells) {
        cell.build_geometry(geometry_bank);
    }
}

void region_section::add_map_lines(gfx::geometry_handle bank) {
    gfx::vertex_array vertices;
    for (const region_cell &cell : cells) {
        cell.add_map_lines(vertices);
    }
    map_lines = GfxRenderer.add_geometry(std::move(vertices), bank, gfx::primitive::lines);
}

// Grid.

region_grid::region_grid() : sections_(section_count * section_count) {
    // The per-frame services reach at most 7 x 7 sections.
    scratch_sections_.reserve(64);
}

region_grid::~region_grid() = default;

// Height is ignored, and a coordinate that is no number counts as outside.
bool region_grid::contains_point(const glm::dvec3 &point) {
    return point.x > -half_extent && point.x < half_extent && point.z > -half_extent && point.z < half_extent;
}

// A point outside the region would land in a border section, so the inserts ask contains_point
// first. The reference survives later calls, as the table holds only pointers to sections.
region_section &region_grid::section_for(const glm::dvec3 &point) {
    const int column = grid_index(point.x, section_size, section_count / 2, section_count);
    const int row = grid_index(point.z, section_size, section_count / 2, section_count);
    std::unique_ptr<region_section> &slot = sections_[row * section_count + column];
    if (!slot) {
        slot = std::make_unique<region_section>();
        // Column 251 gets the centre 251 * 1000 - 249500 = 1500, the middle of 1000 to 2000.
        slot->set_centre(column * section_size - 249500.0, 0.0, row * section_size - 249500.0);
    }
    return *slot;
}

region_section *region_grid::find_section(const glm::dvec3 &point) const {
    const int column = grid_index(point.x, section_size, section_count / 2, section_count);
    const int row = grid_index(point.z, section_size, section_count / 2, section_count);
    return sections_[row * section_count + column].get();
}

// add must run before grow_to_fit, which reads the radius the cell has after taking the item.
template <typename Item, typename Add>
void region_grid::insert_at_centre(Item *item, Add add) {
    if (!contains_point(item->area.centre)) {
        return;
    }
    region_section &section = section_for(item->area.centre);
    region_cell &cell = section.cell_for(item->area.centre);
    add(cell, item);
    section.grow_to_fit(cell);
}

// Tracks and wires also list themselves in the cells of their end points.
template <typename Piece, typename Add, typename Register>
void region_grid::insert_with_ends(Piece *piece, Add add, Register register_end) {
    // Tested here too, because insert_at_centre does not report a skipped piece, and its ends must
    // then stay unregistered.
    if (!contains_point(piece->area.centre)) {
        return;
    }
    insert_at_centre(piece, add);
    // An end may lie in another section than the centre, which is then made if missing. A track
    // centred at x = 1005 with an end at x = 990 is listed in column 251 but registers that end in
    // column 250.
    for (const glm::dvec3 &end : piece->EndLocations()) {
        if (contains_point(end)) {
            register_end(section_for(end).cell_for(end), piece);
        }
    }
}

void region_grid::insert_track(TTrack *track) {
    insert_with_ends(
        track, [](region_cell &cell, TTrack *t) { cell.add_track(t); },
        [](region_cell &cell, TTrack *t) { cell.register_track_end(t); });
}

void region_grid::insert_traction(TTraction *piece) {
    insert_with_ends(
        piece, [](region_cell &cell, TTraction *t) { cell.add_traction(t); },
        [](region_cell &cell, TTraction *t) { cell.register_traction_end(t); });
}

void region_grid::insert_instance(TAnimModel *instance) {
    insert_at_centre(instance, [](region_cell &cell, TAnimModel *i) { cell.add_instance(i); });
}

void region_grid::insert_launcher(TEventLauncher *launcher) {
    insert_at_centre(launcher, [](region_cell &cell, TEventLauncher *l) { cell.add_launcher(l); });
}

void region_grid::insert_memcell(TMemCell *memcell) {
    insert_at_centre(memcell, [](region_cell &cell, TMemCell *m) { cell.add_memcell(m); });
}

// Placed by world_position, read once at insertion, where the other items use area.centre.
void region_grid::insert_sound(sound_source *sound) {
    const glm::dvec3 position = sound->world_position();
    if (!contains_point(position)) {
        return;
    }
    region_section &section = section_for(position);
    region_cell &cell = section.cell_for(position);
    cell.add_sound(sound);
    section.grow_to_fit(cell);
}

// The chunks are a snapshot: tracks inserted afterwards do not show in them.
void region_grid::build_map_lines() {
    map_lines_bank = GfxRenderer.new_geometry_bank();
    for (const std::unique_ptr<region_section> &section : sections_) {
        if (section) {
            section->add_map_lines(map_lines_bank);
        }
    }
}

} // namespace scene
