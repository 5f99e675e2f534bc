#include "simulation/state_serializer.h"

#include "events/event_scheduler.h"
#include "events/memcell_registry.h"
#include "events/memory_cell.h"
#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "scene/group_manager.h"
#include "scene/region_grid.h"
#include "simulation/item_tables.h"
#include "simulation/world_state.h"
#include "track/track.h"
#include "track/track_registry.h"
#include "track/traction.h"
#include "track/traction_power_source.h"

#include <fstream>
#include <locale>
#include <ostream>
#include <string>

namespace simulation {

namespace {

// The scenario's name without its leading '$' characters and its extension,
// in the scenery folder, with "_export" appended.
std::string export_base_name(std::string scenario) {
    scenario.erase(0, scenario.find_first_not_of('$'));
    strip_file_extension(scenario);
    return Global.scenery_path + scenario + "_export";
}

// Items of a table that belong to no group: grouped ones were written with their group.
template <typename Table>
void write_ungrouped(std::ostream &out, const Table &table) {
    for (const auto &item : table) {
        if (item->group == 0) {
            item->write_definition(out);
        }
    }
}

void write_scenery(std::ostream &out) {
    out << "// groups\n";
    scene::Groups.write_groups(out);
    out << "// paths\n";
    write_ungrouped(out, track_registry);
    out << "// traction\n";
    write_ungrouped(out, Traction);
    out << "// traction power sources\n";
    write_ungrouped(out, Powergrid);
    out << "// instanced models\n";
    write_ungrouped(out, Instances);
    out << "// sounds\n";
    if (World.region != nullptr) {
        World.region->export_sounds(out);
    }
}

void write_controllers(std::ostream &out) {
    out << "// memory cells\n";
    for (const auto &cell : memcell_registry) {
        // The cells the track network made for isolated circuits are made again on loading.
        if (cell->Exported && cell->group == 0) {
            cell->write_definition(out);
        }
    }
    Events.write_definitions(out);
}

// Writes the file under a temporary name, which replaces the file only when
// every write and the close succeeded; otherwise the old file stays. Logged
// either way.
template <typename Writer>
bool write_export_file(const std::string &file, Writer write) {
    const std::string temporary = file + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out.is_open()) {
            out.imbue(std::locale::classic());
            write(out);
            out.flush();
            written = out.good();
            out.close();
            written = written && !out.fail();
        }
    }
    if (!replace_with_temporary(temporary, file, written)) {
        write_error_log("Bad file: scenery export failed for \"" + file + "\"", log_category::file);
        return false;
    }
    write_log("Scenery data export wrote \"" + file + "\"", log_category::general);
    return true;
}

} // namespace

void state_serializer::export_scenario(const std::string &file_name) {
    if (file_name == no_cache_name) {
        write_error_log("Bad file: scenery export not supported for file \"$.scn\"", log_category::file);
        return;
    }
    // The name can come from a scenario's own settings: the files stay inside
    // the scenery folder.
    if (const std::size_t stem = file_name.find_first_not_of('$');
        stem == std::string::npos || !is_confined_path(file_name.substr(stem))) {
        write_error_log("Bad file: scenery export refused for \"" + file_name + "\": outside the scenery folder",
                        log_category::file);
        return;
    }
    write_log("Scenery data export in progress...", log_category::general);
    const std::string base = export_base_name(file_name);
    // One file failing does not keep the other from being written.
    const bool scenery_written = write_export_file(base + ".scm", write_scenery);
    const bool controllers_written = write_export_file(base + ".ctr", write_controllers);
    if (scenery_written && controllers_written) {
        write_log("Scenery data export done.", log_category::general);
    }
}

} // namespace simulation
