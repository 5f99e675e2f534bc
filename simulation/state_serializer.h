#pragma once

#include "scene/basic_node.h"
#include "scene/scratch_data.h"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <string>

class cParser;
class TAnimModel;
class TDynamicObject;
class TEventLauncher;
class TMemCell;
class TTrack;
class TTraction;
class TTractionPowerSource;
class sound_source;

namespace simulation {

// Turns a scenario text (a ".scn" file and what it includes) into the world:
// a new region grid, the item tables, events, trainsets, settings, time and
// weather. All state of one load lives in its scene::scratch_data.
//
// Scenario text: top-level keywords, lower-cased, separated by "\n\r\t ;":
//   area atmo camera config description event lua firstinit group endgroup
//   light node origin endorigin rotate sky test time trainset endtrainset
// Any other token is reported with its file and line and read as a keyword
// again; the items are connected once, at "firstinit" or after the last token.
class state_serializer {
public:
    // Progress of a load in percent: the scenario file's own read position and
    // the position including the open include. Called at most every 200 ms;
    // the loading screen polls the window, shows it and draws a frame.
    using progress_callback = std::function<void(float file_percent, float overall_percent)>;

    // Replaces the region grid, checks the region cache ("$.scn" has none),
    // reads the scenario from the scenery folder and writes the cache when it
    // was not used. False only when the file cannot be opened.
    bool read_scenario(const std::string &file_name);
    void read_sections(cParser &parser, scene::scratch_data &scratch);
    // Drops tokens up to and including the terminator, or to the end of input.
    static void skip_until(cParser &parser, const std::string &terminator);
    // World position of a point under the current rotation (y angle only) and origin.
    static glm::dvec3 transform_point(const glm::dvec3 &point, const scene::scratch_data &scratch);
    // Writes the loaded scenery back as scenario text that a scenario can
    // include again: "<scenery path><name>_export.scm" with the groups, tracks,
    // overhead wires, power sources, model instances and sounds, and ".ctr" with
    // the memory cells, events and launchers; <name> is the scenario's name
    // without its leading '$' and its extension. Each file replaces the old one
    // only when it was written whole; "$.scn" is refused.
    void export_scenario(const std::string &file_name);

    progress_callback progress;

    // "node": the header, then the body of its kind, entered into its table,
    // group and grid cell; duplicate names are reported. The body readers give
    // the new item, or null when there is none to keep.
    void read_node(cParser &parser, scene::scratch_data &scratch);
    // "node <max> <min> <name> dynamic", inside a trainset or alone:
    //   <directory> <skin> <definition> [<track>, alone] <offset|-1> <driver>
    //   [<coupling>[.<parameters>], in a trainset] [<velocity>, alone]
    //   <load count> [<load type>, when the count is not 0]
    //   [<destination>] enddynamic
    std::unique_ptr<TDynamicObject> read_dynamic(cParser &parser, scene::scratch_data &scratch, const scene::node_header &header);
    std::unique_ptr<TTrack> read_track(cParser &parser, scene::scratch_data &scratch, const scene::node_header &header);
    std::unique_ptr<TTraction> read_traction(cParser &parser, scene::scratch_data &scratch, const scene::node_header &header);
    std::unique_ptr<TTractionPowerSource> read_tractionpowersource(cParser &parser, scene::scratch_data &scratch,
                                                   const scene::node_header &header);
    // <x> <y> <z> <angle> and the model body.
    std::unique_ptr<TAnimModel> read_model(cParser &parser, scene::scratch_data &scratch, const scene::node_header &header);
    std::unique_ptr<TMemCell> read_memcell(cParser &parser, scene::scratch_data &scratch, const scene::node_header &header);
    // <x> <y> <z> and the launcher body.
    std::unique_ptr<TEventLauncher> read_eventlauncher(cParser &parser, scene::scratch_data &scratch,
                                       const scene::node_header &header);
    // <x> <y> <z>, a sound definition, endsound.
    std::unique_ptr<sound_source> read_sound(cParser &parser, scene::scratch_data &scratch, const scene::node_header &header);

    // Sections.
    void read_area(cParser &parser, scene::scratch_data &scratch);
    void read_atmo(cParser &parser, scene::scratch_data &scratch);
    void read_camera(cParser &parser, scene::scratch_data &scratch);
    void read_config(cParser &parser, scene::scratch_data &scratch);
    void read_description(cParser &parser, scene::scratch_data &scratch);
    void read_event(cParser &parser, scene::scratch_data &scratch);
    void read_lua(cParser &parser, scene::scratch_data &scratch);
    void run_firstinit(cParser &parser, scene::scratch_data &scratch);
    void read_group(cParser &parser, scene::scratch_data &scratch);
    void read_endgroup(cParser &parser, scene::scratch_data &scratch);
    void read_light(cParser &parser, scene::scratch_data &scratch);
    void read_origin(cParser &parser, scene::scratch_data &scratch);
    void read_endorigin(cParser &parser, scene::scratch_data &scratch);
    void read_rotate(cParser &parser, scene::scratch_data &scratch);
    void read_sky(cParser &parser, scene::scratch_data &scratch);
    void read_test(cParser &parser, scene::scratch_data &scratch);
    void read_time(cParser &parser, scene::scratch_data &scratch);
    void read_trainset(cParser &parser, scene::scratch_data &scratch);
    void read_endtrainset(cParser &parser, scene::scratch_data &scratch);

    // The name of a scenario that has no region cache.
    static constexpr const char *no_cache_name = "$.scn";
};

} // namespace simulation
