/*
 * Turns the selected scenery node into the text lines of the editor's properties panel and draws
 * them. An update writes the cursor's position first, then the name and place common to all nodes,
 * then a block chosen by the node's actual type: model, track or memory cell. The helpers append
 * to one shared string, and add_line hands it to the panel and empties it, so each line must be
 * finished before the next is begun. Drawing only shows the lines the last update left.
 */
#include "app/itemproperties_panel.h"

#include "events/basic_event.h"
#include "events/memory_cell.h"
#include "foundation/config.h"
#include "foundation/numeric.h"
#include "foundation/transliteration.h"
#include "model/anim_model.h"
#include "model/model3d.h"
#include "render/renderer.h"
#include "scene/basic_node.h"
#include "track/isolated.h"
#include "track/track.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Room for any double in fixed notation with a few decimals.
using number_buffer = std::array<char, 400>;

// to_chars writes no terminator, so the text ends at result.ptr. The largest double has 309 digits
// before the point; with sign, point and three decimals that is 314 characters, within the
// buffer's 400.
void append_fixed(std::string &out, double value, int decimals) {
    number_buffer buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      decimals);
    out.append(buffer.data(), result.ptr);
}

// A stream's default notation: six significant digits.
void append_default(std::string &out, double value) {
    // With the general format 0.25 stays "0.25", while 1234567 becomes "1.23457e+06".
    number_buffer buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    out.append(buffer.data(), result.ptr);
}

void append_integer(std::string &out, long long value) {
    number_buffer buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void append_xyz(std::string &out, const glm::dvec3 &point, int decimals) {
    append_fixed(out, point.x, decimals);
    out += ", ";
    append_fixed(out, point.y, decimals);
    out += ", ";
    append_fixed(out, point.z, decimals);
}

// Data text as the interface takes it: UTF-8, each "%" doubled so that the
// panel's "%%" rule shows it as written.
void append_data_text(std::string &out, std::string_view text) {
    // Holds the bytes of one converted character without a terminator; the converter's result is
    // the length to append.
    char utf8[3];
    for (const char c : text) {
        if (c == '%') {
            out += "%%";
        } else {
            // The cast keeps bytes above 127 from turning negative where char is signed.
            out.append(utf8, cp1250_byte_to_utf8(static_cast<unsigned char>(c), utf8));
        }
    }
}

// Drops the prefix only at the very start and only once: "textures/a/b" with "textures/" gives
// "a/b". Text without it is shown whole.
void append_without_prefix(std::string &out, std::string_view text, std::string_view prefix) {
    if (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
    }
    append_data_text(out, text);
}

void append_material(std::string &out, material_handle material) {
    // Handle 0 stands for no material, so the renderer is not asked for a record.
    if (material == 0) {
        out += "none";
        return;
    }
    append_without_prefix(out, std::as_const(GfxRenderer).material_record(material).name, "textures/");
}

// A speed limit as a whole number; out-of-range values are limited, NaN reads 0.
long long whole_km_per_hour(double value) {
    // NaN would pass through clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double limit = 1e15;
    // The limit fits a long long, so the cast is defined even for infinities. It cuts towards
    // zero: 79.9 reads 79.
    return static_cast<long long>(std::clamp(value, -limit, limit));
}

// Each line is built here, then copied into the panel's reused line; the
// interface runs on the main thread only.
std::string &line_text() {
    static std::string text;
    return text;
}

// The built line becomes the next panel line; the buffer is emptied for the next.
void add_line(ui_line_writer &lines, std::string &text) {
    lines.add(text, Global.ui_text_colour);
    text.clear();
}

void write_model(ui_line_writer &lines, const TAnimModel &model) {
    std::string &angle = line_text();
    angle += "angle: ";
    append_fixed(angle, wrap_value(static_cast<double>(model.Rotation.y), 360.0), 2);
    angle += " deg; lights: ";
    // The count is held within the array's size, as it bounds the index into LightStates below; a
    // negative count reads as none.
    const int count = std::clamp(model.LightCount, 0, TAnimModel::max_lights);
    if (count == 0) {
        angle += "none";
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            angle += ", ";
        }
        append_default(angle, model.LightStates[static_cast<std::size_t>(i)]);
    }
    add_line(lines, angle);
    // The same string as "angle" under another name, empty again since add_line.
    std::string &mesh = line_text();
    mesh += "mesh: ";
    if (model.Model != nullptr) {
        append_without_prefix(mesh, model.Model->SourceName(), "models/");
    } else {
        mesh += "none";
    }
    add_line(lines, mesh);
    std::string &skin = line_text();
    skin += "skin: ";
    append_material(skin, model.Skins[0]);
    add_line(lines, skin);
}

// Writes one row for each list that has entries, such as "ev1: [first, second (missing)] ". With
// six empty lists nothing is appended.
void write_events(std::string &out, const TTrack &track) {
    const std::array<std::pair<const char *, const track_event_list *>, 6> lists{{
        {"ev0", &track.Events0},
        {"ev0all", &track.EventsAll0},
        {"ev1", &track.Events1},
        {"ev1all", &track.EventsAll1},
        {"ev2", &track.Events2},
        {"ev2all", &track.EventsAll2},
    }};
    bool first_list = true;
    for (const auto &[label, list] : lists) {
        if (list->empty()) {
            continue;
        }
        // The break goes before every written list but the first, so skipped lists leave no blank
        // rows.
        if (!first_list) {
            out += "\n";
        }
        first_list = false;
        out += label;
        out += ": [";
        bool first_entry = true;
        for (const track_event_entry &entry : *list) {
            if (!first_entry) {
                out += ", ";
            }
            first_entry = false;
            // An entry with no event attached still shows the name it was given, marked as
            // missing.
            if (entry.event != nullptr) {
                append_data_text(out, entry.event->name);
            } else {
                append_data_text(out, entry.name);
                out += " (missing)";
            }
        }
        out += "] ";
    }
}

// Adds four panel lines: the values, the skins, the paths and the events. Line breaks inside a
// text keep related rows together in one panel line.
void write_track(ui_line_writer &lines, const TTrack &track) {
    std::string &values = line_text();
    values += "isolated: ";
    if (track.Isolated != nullptr) {
        append_data_text(values, track.Isolated->CircuitName);
    } else {
        values += "none";
    }
    values += "\nvelocity: ";
    append_integer(values, whole_km_per_hour(track.TrackVelocity));
    values += "\nwidth: ";
    append_fixed(values, track.TrackWidth, 2);
    values += " m\nfriction: ";
    append_default(values, track.TrackFriction);
    values += "\nquality: ";
    append_integer(values, track.TrackQuality);
    add_line(lines, values);

    std::string &skins = line_text();
    skins += "skins:\n ";
    append_material(skins, track.Material1);
    skins += "\n ";
    append_material(skins, track.Material2);
    add_line(lines, skins);

    std::string &paths = line_text();
    paths += "paths: ";
    const std::vector<glm::dvec3> ends = track.EndLocations();
    // The ends are read in pairs, start then finish, so four points give two paths. Testing i + 1
    // leaves out an unpaired last point and also holds for an empty list, where size() - 1 would
    // wrap round.
    for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
        paths += "\n [";
        append_xyz(paths, ends[i], 3);
        paths += "]->[";
        append_xyz(paths, ends[i + 1], 3);
        paths += "] ";
    }
    add_line(lines, paths);

    std::string &events = line_text();
    write_events(events, track);
    add_line(lines, events);
}

void write_memory_cell(ui_line_writer &lines, const TMemCell &cell) {
    std::string &data = line_text();
    data += "data: [";
    append_data_text(data, cell.Text());
    data += "] [";
    append_fixed(data, cell.Value1(), 2);
    data += "] [";
    append_fixed(data, cell.Value2(), 2);
    data += "]";
    add_line(lines, data);
    std::string &track = line_text();
    track += "track: ";
    if (cell.Track() != nullptr) {
        append_data_text(track, cell.Track()->name);
    } else {
        track += "none";
    }
    add_line(lines, track);
}

} // namespace

void itemproperties_panel::update(const scene::basic_node *node, const glm::dvec3 &mouse_location) {
    ui_line_writer lines(text_lines);
    std::string &mouse = line_text();
    // Starts empty even if an earlier update was cut short before its add_line.
    mouse.clear();
    mouse += "mouse location: [";
    append_xyz(mouse, mouse_location, 2);
    mouse += "]";
    add_line(lines, mouse);
    // With nothing selected the panel holds the mouse line alone.
    if (node == nullptr) {
        return;
    }

    std::string &place = line_text();
    place += "node name: ";
    append_data_text(place, node->name);
    place += "\nlocation: [";
    append_xyz(place, node->area.centre, 2);
    place += "] (distance: ";
    // Measured from the global camera to the centre of the node's area, not to its nearest edge.
    append_fixed(place, glm::distance(node->area.centre, Global.view_camera.position), 1);
    place += " m)";
    add_line(lines, place);

    // The casts test the object's real type; a node of another kind keeps just the common lines.
    if (const auto *model = dynamic_cast<const TAnimModel *>(node)) {
        write_model(lines, *model);
    } else if (const auto *track = dynamic_cast<const TTrack *>(node)) {
        write_track(lines, *track);
    } else if (const auto *cell = dynamic_cast<const TMemCell *>(node)) {
        write_memory_cell(lines, *cell);
    }
}

void itemproperties_panel::draw() {
    // Before the first update there are no lines, so no empty window appears.
    if (!is_open || text_lines.empty()) {
        return;
    }
    const ImGuiWindowFlags flags = set_next_window_size();
    // No close button: the editor always shows it.
    if (ImGui::Begin(window_label(), nullptr, flags)) {
        draw_contents();
    }
    // Dear ImGui needs End after every Begin, also when Begin returned false because the window is
    // collapsed.
    ImGui::End();
}
