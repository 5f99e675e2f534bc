/*
 * Turns one node of a scenario text into a live object and files it where the simulation can find
 * it. read_node takes the node's header, and the kind in it picks the reader, which consumes the
 * body and returns an owned object, or null when nothing is to be kept. The object goes into its
 * table and, depending on the kind, into the current group and the region grid. Lines and
 * triangles go to the grid alone. The scratch data carries the origin, the rotation and the open
 * trainset from node to node, so nodes must be read in text order.
 */
#include "simulation/state_serializer.h"

#include "events/event_launcher.h"
#include "events/event_scheduler.h"
#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "model/anim_model.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "scene/group_manager.h"
#include "scene/lines_node.h"
#include "scene/mesh_node.h"
#include "scene/region_grid.h"
#include "simulation/item_tables.h"
#include "simulation/scenario_text.h"
#include "simulation/world_state.h"
#include "track/track.h"
#include "track/track_registry.h"
#include "track/traction.h"
#include "track/traction_power_source.h"
#include "vehicle/vehicle_light_list.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace simulation {

using scenario_text::finite_or_zero;
using scenario_text::within_world;
using scenario_text::next_token;

namespace {

// '" defined in file "<name>" (line <n>)', the end of the duplicate and placement messages.
std::string place(const cParser &parser, int line) { return "\" defined" + scenario_text::place(parser, line); }


std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Only the last origin on the stack counts. Tracks and traction pieces hand it to their own
// readers, while models, memory cells, launchers, sounds and power sources go through
// transform_point.
glm::dvec3 current_origin(const scene::scratch_data &scratch) {
    return scratch.origins.empty() ? glm::dvec3(0.0) : scratch.origins.back();
}

// Enters the item under its name; a name taken before is reported and now
// finds the newer item. Null for no item.
template <typename Table, typename Item>
Item *enter(Table &table, std::unique_ptr<Item> item, const char *what, const cParser &parser, int line) {
    if (!item) {
        return nullptr;
    }
    // The bare pointer and a copy of the name are taken before the table gets the item. The
    // pointer is returned after a duplicate too and the callers go on to link it, so the table
    // must keep both items alive.
    Item *raw = item.get();
    const std::string name = raw->name;
    if (!table.add(std::move(item), name)) {
        write_error_log(std::string("Bad scenario: duplicate ") + what + " name \"" + name + place(parser, line),
                        log_category::general);
    }
    return raw;
}

// The group current at the moment of reading gets the node, so this has to run before the text
// moves on to another group.
void join_group(scene::basic_node *node) { scene::Groups.add_node(scene::Groups.current_group(), node); }

// The switch track beds the program builds itself when asked to.
bool is_switch_bed_file(const std::string &file) {
    // The prefix has 11 characters and the suffix 4, hence the 15: "scenery/zwr.inc" is the
    // shortest name that passes. The comparison is case-sensitive and expects forward slashes.
    return Global.create_switch_trackbeds && file.size() >= 15 && file.starts_with("scenery/zwr") &&
           file.ends_with(".inc");
}

// A model's top-level sub-models and the first level below each, as static shapes.
void bake_model(const TAnimModel &model, scene::region_grid &grid, const scene::scratch_data &scratch) {
    const auto add = [&](const TSubModel &submodel) {
        scene::mesh_node shape;
        shape.from_submodel(submodel);
        grid.add_shape(std::move(shape), scratch, false);
    };
    for (int i = 0; i < model.TopLevelSubModelCount(); ++i) {
        const TSubModel *top = model.GetTopLevelSubModel(i);
        if (top == nullptr) {
            continue;
        }
        add(*top);
        // The walk goes sideways through next and does not descend, so a top sub-model with two
        // children gives three shapes, whatever hangs below those children.
        for (const TSubModel *child = top->child; child != nullptr; child = child->next) {
            add(*child);
        }
    }
}

} // namespace

void state_serializer::read_node(cParser &parser, scene::scratch_data &scratch) {
    // Taken before the header is read, so that the messages name the line where the node starts
    // and not the one where its body ended.
    const int line = parser.CurrentLineNumber();
    const scene::node_header header = scene::read_node_header(parser);
    const std::string &kind = header.kind;
    // Without a region the tables and groups are still filled, but nothing is placed, and shapes
    // and lines are read and then dropped.
    scene::region_grid *grid = World.region;

    if (kind == "dynamic") {
        if (std::unique_ptr<TDynamicObject> owned = read_dynamic(parser, scratch, header)) {
            TDynamicObject *vehicle = owned.get();
            const std::string name = vehicle->Name;
            if (!Vehicles.add(std::move(owned), name)) {
                write_error_log("Bad scenario: duplicate vehicle name \"" + name + place(parser, line),
                                log_category::general);
            }
            // Trains whose ends show a headlamp (bits 0x15) light the scene.
            const TVehiclePhysics &physics = *vehicle->Physics;
            // Either end is enough, as the bits of both are merged first. Front 0x04 with rear 0
            // leaves 0x04 after the mask and the vehicle is listed; front 0x02 with rear 0x08
            // makes 0x0A, which the mask turns into 0.
            if (physics.Category == 1 &&
                ((physics.LightBitsFront | physics.LightBitsRear) & 0x15) != 0) {
                VehicleLights.insert(vehicle);
            }
        }
    } else if (kind == "track") {
        if (TTrack *track = enter(track_registry, read_track(parser, scratch, header), "track", parser, line)) {
            join_group(track);
            if (grid != nullptr) {
                grid->insert_track(track);
            }
        }
    } else if (kind == "traction") {
        if (TTraction *piece = enter(Traction, read_traction(parser, scratch, header), "traction piece", parser, line)) {
            join_group(piece);
            if (grid != nullptr) {
                grid->insert_traction(piece);
            }
        }
    } else if (kind == "tractionpowersource") {
        // A power source joins neither a group nor the grid. Traction pieces reach it by name
        // through this table.
        if (TTractionPowerSource *source = enter(Powergrid, read_tractionpowersource(parser, scratch, header), "power grid source", parser, line)) {
        }
    } else if (kind == "model") {
        // A negative minimum range means the model is wanted only as static shapes. It is read
        // into a local object, its shapes go to the grid and the object dies at the return, so
        // neither Instances nor a group knows it. With the cache in use the body is just passed
        // over.
        if (header.range_min < 0.0) {
            if (scratch.cache_in_use) {
                skip_until(parser, "endmodel");
                return;
            }
            const std::unique_ptr<TAnimModel> model = read_model(parser, scratch, header);
            if (model && grid != nullptr) {
                bake_model(*model, *grid, scratch);
            }
            return;
        }
        if (TAnimModel *instance = enter(Instances, read_model(parser, scratch, header), "3d model instance", parser, line)) {
            join_group(instance);
            if (grid != nullptr) {
                grid->insert_instance(instance);
            }
        }
    } else if (kind == "triangles" || kind == "triangle_strip" || kind == "triangle_fan") {
        // The body has to be consumed up to its end marker even when it is unwanted, or its
        // numbers would be read as the next nodes.
        if (scratch.cache_in_use || is_switch_bed_file(parser.CurrentFileName())) {
            skip_until(parser, "endtri");
            return;
        }
        scene::mesh_node shape;
        if (shape.read_definition(parser, header) && grid != nullptr) {
            grid->add_shape(std::move(shape), scratch, true);
        }
    } else if (kind == "lines" || kind == "line_strip" || kind == "line_loop") {
        if (scratch.cache_in_use) {
            skip_until(parser, "endline");
            return;
        }
        scene::lines_node lines;
        if (lines.read_definition(parser, header) && grid != nullptr) {
            grid->add_lines(std::move(lines), scratch);
        }
    } else if (kind == "memcell") {
        if (TMemCell *cell = enter(memcell_registry, read_memcell(parser, scratch, header), "memory cell", parser, line)) {
            join_group(cell);
            if (grid != nullptr) {
                grid->insert_memcell(cell);
            }
        }
    } else if (kind == "eventlauncher") {
        if (std::unique_ptr<TEventLauncher> owned = read_eventlauncher(parser, scratch, header)) {
            TEventLauncher *launcher = owned.get();
            const std::string name = launcher->name;
            if (!Events.add_launcher(std::move(owned))) {
                write_error_log("Bad scenario: duplicate event launcher name \"" + name + place(parser, line),
                                log_category::general);
            }
            // A launcher that depends on time alone needs no position, so it goes to the global
            // list and stays out of the groups and the grid.
            if (launcher->IsTimeOnly()) {
                Events.add_global_launcher(launcher);
            } else {
                join_group(launcher);
                if (grid != nullptr) {
                    grid->insert_launcher(launcher);
                }
            }
        }
    } else if (kind == "sound") {
        if (std::unique_ptr<sound_source> owned = read_sound(parser, scratch, header)) {
            sound_source *sound = owned.get();
            const std::string name = sound->name;
            if (!Sounds.add(std::move(owned), name)) {
                write_error_log("Bad scenario: duplicate sound node name \"" + name + place(parser, line),
                                log_category::general);
            }
            // A sound is placed in the grid but joins no group, unlike models or memory cells.
            if (grid != nullptr) {
                grid->insert_sound(sound);
            }
        }
    }
}

std::unique_ptr<TTrack> state_serializer::read_track(cParser &parser, scene::scratch_data &scratch,
                                     const scene::node_header &header) {
    auto track = std::make_unique<TTrack>(header);
    // An incomplete body is logged by the track and not kept.
    if (!track->ReadDefinition(parser, current_origin(scratch))) {
        return nullptr;
    }
    return track;
}

std::unique_ptr<TTraction> state_serializer::read_traction(cParser &parser, scene::scratch_data &scratch,
                                           const scene::node_header &header) {
    // With traction switched off the body is still consumed, so that the parser stands at the next
    // node, and the null return keeps the piece out of the table.
    if (!Global.load_traction) {
        skip_until(parser, "endtraction");
        return nullptr;
    }
    auto piece = std::make_unique<TTraction>(header);
    if (!piece->ReadDefinition(parser, current_origin(scratch))) {
        return nullptr;
    }
    return piece;
}

std::unique_ptr<TTractionPowerSource> state_serializer::read_tractionpowersource(cParser &parser, scene::scratch_data &scratch,
                                                                 const scene::node_header &header) {
    // The same switch drops the power sources, whose body closes with a plain "end". Both kinds go
    // together, so no piece read from the text is left naming a source that was skipped.
    if (!Global.load_traction) {
        skip_until(parser, "end");
        return nullptr;
    }
    auto source = std::make_unique<TTractionPowerSource>(header);
    if (!source->ReadDefinition(parser)) {
        return nullptr;
    }
    // The source's own reader is given no origin, so the centre it leaves is still local and is
    // moved into the world here.
    source->area.centre = transform_point(source->area.centre, scratch);
    return source;
}

std::unique_ptr<TAnimModel> state_serializer::read_model(cParser &parser, scene::scratch_data &scratch,
                                         const scene::node_header &header) {
    glm::dvec3 position(0.0);
    float angle = 0.0f;
    parser.FetchTokens(4);
    parser >> position.x >> position.y >> position.z >> angle;
    auto instance = std::make_unique<TAnimModel>(header);
    // The angle from the text adds to the rotation in force: with 90 about y in the scratch data
    // and 45 in the node, the model gets 135.
    instance->Rotation = scratch.rotation + glm::vec3(0.0f, angle, 0.0f);
    if (!instance->ReadDefinition(parser, false)) {
        return nullptr;
    }
    // The position stood ahead of the body but is set after it, so it replaces any centre the
    // body's reader may have left.
    instance->area.centre = transform_point(position, scratch);
    return instance;
}

std::unique_ptr<TMemCell> state_serializer::read_memcell(cParser &parser, scene::scratch_data &scratch,
                                         const scene::node_header &header) {
    // There is no failure path here: whatever the body holds, a cell comes back and read_node
    // enters it.
    auto cell = std::make_unique<TMemCell>(header);
    cell->ReadDefinition(parser);
    cell->area.centre = transform_point(cell->area.centre, scratch);
    return cell;
}

std::unique_ptr<TEventLauncher> state_serializer::read_eventlauncher(cParser &parser, scene::scratch_data &scratch,
                                                     const scene::node_header &header) {
    glm::dvec3 position(0.0);
    // The three coordinates come before the launcher's own fields and must be taken off the parser
    // first. They are kept aside until the body has been read successfully.
    parser.FetchTokens(3);
    parser >> position.x >> position.y >> position.z;
    auto launcher = std::make_unique<TEventLauncher>(header);
    if (!launcher->ReadDefinition(parser)) {
        return nullptr;
    }
    launcher->area.centre = transform_point(position, scratch);
    return launcher;
}

std::unique_ptr<sound_source> state_serializer::read_sound(cParser &parser, scene::scratch_data &scratch,
                                           const scene::node_header &header) {
    glm::dvec3 position(0.0);
    parser.FetchTokens(3);
    parser >> position.x >> position.y >> position.z;
    // Moved into the world in double precision, before the coordinates are narrowed to float for
    // the sound.
    position = transform_point(position, scratch);
    // An unlimited range (the largest double) is heard everywhere, as a negative one.
    const float range = header.range_max <= std::numeric_limits<float>::max()
                            ? static_cast<float>(header.range_max)
                            : -1.0f;
    // The range was compared as a double before its cast, because a double beyond the float limits
    // has no defined conversion. A range of 500 stays 500, while the largest double becomes -1.
    auto sound = std::make_unique<sound_source>(static_cast<int>(sound_placement::external), range);
    sound->set_offset(static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z));
    sound->name = header.name;
    sound->read_definition(parser, 0, 0, 100);
    // Passes over whatever the sound's reader left, so that the next node starts after the end
    // marker.
    skip_until(parser, "endsound");
    return sound;
}

// Puts one vehicle on a track, as the next one of an open trainset or alone. In a trainset the
// track and the speed come from the trainset and the coupling from the text; alone, the text gives
// track and speed and the coupling is 3. The reads follow the order of the text, so they cannot be
// rearranged. A null return means the vehicle could not be placed and its body has been passed
// over.
std::unique_ptr<TDynamicObject> state_serializer::read_dynamic(cParser &parser, scene::scratch_data &scratch,
                                               const scene::node_header &header) {
    scene::scratch_data::trainset_data &trainset = scratch.trainset;
    // A vehicle outside a trainset works on a fresh record, so the offset, speed and vehicle list
    // of an earlier trainset do not leak into its placement.
    if (!trainset.is_open) {
        trainset = {};
    }
    const int line = parser.CurrentLineNumber();

    const std::string directory = slashed(next_token(parser));
    const std::string skin = slashed(next_token(parser));
    const std::string definition = slashed(next_token(parser));
    const std::string track_name = trainset.is_open ? trainset.track : next_token(parser);
    double offset = 0.0;
    parser.FetchTokens(1, false);
    parser >> offset;
    offset = within_world(offset, "vehicle offset", parser, line);
    const std::string driver_type = next_token(parser);
    const std::string coupling = trainset.is_open ? next_token(parser) : std::string("3");
    float velocity = trainset.velocity;
    if (!trainset.is_open) {
        parser.FetchTokens(1);
        parser >> velocity;
        velocity = finite_or_zero(velocity, "vehicle velocity", parser, line);
    }
    int load_count = 0;
    parser.FetchTokens(1);
    parser >> load_count;
    std::string load_type;
    bool body_ended = false;
    // A count of 0 is not followed by a load type. If the end marker stands where the type should
    // be, the load is dropped and the body counts as read; looking for another marker would
    // swallow the nodes that follow.
    if (load_count != 0) {
        load_type = next_token(parser);
        if (load_type == "enddynamic") {
            load_count = 0;
            load_type.clear();
            body_ended = true;
        }
    }
    const auto skip_rest = [&] {
        if (!body_ended) {
            skip_until(parser, "enddynamic");
        }
    };

    // The coupling is a number, optionally followed by a dot and parameters. A minus sign sets bit
    // 0x80 instead of negating: "-3.abc" gives 3 | 0x80 = 131 with the parameters "abc". Text that
    // does not begin with a digit or a signed digit gives 0.
    const std::size_t dot = coupling.find('.');
    int code = 0;
    {
        const std::string number = coupling.substr(0, dot);
        std::size_t i = 0;
        const bool negative = !number.empty() && number[0] == '-';
        i = negative || (!number.empty() && number[0] == '+') ? 1 : 0;
        // No more digits are taken once the code reaches 65536, so it can grow to 65535 * 10 + 9 =
        // 655359 at most and the int cannot overflow.
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9' && code < 0x10000; ++i) {
            code = code * 10 + (number[i] - '0');
        }
        if (negative) {
            code = code | 0x80;
        }
    }
    const std::string coupling_parameters = dot == std::string::npos ? std::string() : coupling.substr(dot + 1);
    // Exactly -1 is a marker and not a distance. Any other offset beyond 0.5 in either direction
    // leaves the vehicle uncoupled: 0.3 keeps the code, 2 and -0.7 clear it.
    const bool at_running_offset = offset == -1.0;
    if (!at_running_offset && std::abs(offset) > 0.5) {
        code = 0;
    }

    // Looked up before the running offset changes, so a vehicle without a track leaves no gap in
    // its trainset.
    TTrack *track = track_registry.find(track_name);
    if (track == nullptr) {
        write_error_log("Bad scenario: vehicle \"" + header.name + "\" placed on nonexistent path \"" + track_name +
                            place(parser, line),
                        log_category::general);
        skip_rest();
        return nullptr;
    }
    // Applies while the trainset has no vehicle yet, on a track with Events0 entries and at a
    // speed of at most 1 either way. A start at 3 moves to 8, while a start at 8 or at -2 stays.
    if (trainset.vehicles.empty() && !track->Events0.empty() && std::abs(velocity) <= 1.0f &&
        trainset.offset >= 0.0f && trainset.offset < 8.0f) {
        trainset.offset = 8.0f;
    }

    auto vehicle = std::make_unique<TDynamicObject>();
    const double placement = at_running_offset ? trainset.offset : trainset.offset - offset;
    const double length =
        vehicle->LoadDefinition(header.name, directory, skin, definition, track, placement, driver_type, velocity,
                                trainset.name, static_cast<float>(load_count), load_type, at_running_offset,
                                coupling_parameters);
    // A zero or non-finite length means failure. The track may already hold the vehicle, so it is
    // taken off before the unique_ptr destroys it. Returning here also keeps a NaN out of the
    // running offset, where it would spoil every later placement.
    if (length == 0.0 || !std::isfinite(length)) {
        track->RemoveVehicle(vehicle.get());
        skip_rest();
        return nullptr;
    }
    // The offset runs downwards. From 100, the marker places the vehicle at 100 and an offset of 2
    // places it at 98; a returned length of 15 then leaves 85 for the next vehicle.
    trainset.offset -= static_cast<float>(length);
    // A code of 0 means uncoupled and must stay 0. Otherwise the coupler's AllowedFlag can add bit
    // 0x80, which turns 3 into 131.
    if (code != 0 && vehicle->Physics) {
        const int coupler = at_running_offset ? 0 : 1;
        if ((vehicle->Physics->Couplers[static_cast<std::size_t>(coupler)].AllowedFlag & 0x80) != 0) {
            code |= 0x80;
        }
    }
    if (trainset.is_open) {
        // The two lists grow together, so a coupling belongs to the vehicle at the same index. The
        // pointers do not own: the caller takes the vehicle and has to keep it alive while the
        // trainset uses it.
        trainset.vehicles.push_back(vehicle.get());
        trainset.couplings.push_back(code);
    }
    if (!body_ended) {
        // What is left is an optional destination before the end marker. The token is lowered only
        // for the comparison, so the destination keeps the form in which it was fetched.
        const std::string token = next_token(parser, false);
        if (!token.empty() && to_lower_copy(token) != "enddynamic") {
            vehicle->Destination = token;
            skip_until(parser, "enddynamic");
        }
    }
    return vehicle;
}

} // namespace simulation
