#include "tests/simulation/demo_scenery_support.h"

#include "audio/audio_engine.h"
#include "events/basic_event.h"
#include "events/event_launcher.h"
#include "events/event_scheduler.h"
#include "events/memcell_registry.h"
#include "events/memory_cell.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "model/anim_model.h"
#include "model/model3d.h"
#include "render/renderer.h"
#include "scene/group_manager.h"
#include "track/isolated.h"
#include "track/segment.h"
#include "track/track.h"
#include "track/track_registry.h"
#include "track/traction.h"
#include "track/traction_power_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vk38::test {
namespace {

namespace fs = std::filesystem;

bool logged(const std::string &line) {
    const std::deque<std::string> lines = recent_log_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every file below the folder but the logs, as paths relative to it.
std::set<std::string> files_below(const fs::path &folder) {
    std::set<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        files.insert(entry.path().lexically_relative(folder).generic_string());
    }
    files.erase("log.txt");
    files.erase("errors.txt");
    return files;
}

class SceneryExport : public ScenarioTest {};

struct name_case {
    const char *scenery_path;
    const char *scenario;
    const char *base; // the two files' name without ".scm" and ".ctr"
};

class SceneryExportNames : public SceneryExport, public ::testing::WithParamInterface<name_case> {};

TEST_P(SceneryExportNames, LandInTheSceneryFolderUnderTheScenariosNameAndNowhereElse) {
    const name_case &c = GetParam();
    fs::create_directories(dir / "scenery" / "sub");
    fs::create_directories(dir / "alt");
    Global.scenery_path = c.scenery_path;
    const std::set<std::string> before = files_below(dir);
    simulation::World.export_scenario(c.scenario);
    std::set<std::string> added;
    for (const std::string &file : files_below(dir)) {
        if (!before.contains(file)) {
            added.insert(file);
        }
    }
    EXPECT_EQ(added, (std::set<std::string>{std::string(c.base) + ".ctr", std::string(c.base) + ".scm"}));
    EXPECT_TRUE(logged("Scenery data export in progress..."));
    EXPECT_TRUE(logged("Scenery data export done."));
    EXPECT_EQ(joined(error_lines()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneryExportNames,
                         ::testing::Values(name_case{"scenery/", "td.scn", "scenery/td_export"},
                                           name_case{"scenery/", "$$abc.scn", "scenery/abc_export"},
                                           name_case{"scenery/", "plain", "scenery/plain_export"},
                                           name_case{"scenery/", "sub/two.dots.scn", "scenery/sub/two.dots_export"},
                                           name_case{"alt/", "td.scn", "alt/td_export"}));

TEST_F(SceneryExport, OfTheNoCacheScenarioIsRefusedAndWritesNothing) {
    const std::set<std::string> before = files_below(dir);
    simulation::World.export_scenario("$.scn");
    EXPECT_FALSE(logged("Scenery data export in progress..."));
    EXPECT_FALSE(logged("Scenery data export done."));
    EXPECT_EQ(joined(error_lines()), "Bad file: scenery export not supported for file \"$.scn\"\n");
    EXPECT_EQ(files_below(dir), before);
}

// A scenario's own settings can name the scenario: no name may lead the
// files out of the scenery folder.
class SceneryExportOutside : public SceneryExport, public ::testing::WithParamInterface<const char *> {};

TEST_P(SceneryExportOutside, IsRefusedWithALineAndWritesNothing) {
    const std::string scenario = GetParam();
    fs::create_directories(dir / "scenery" / "sub");
    const std::set<std::string> before = files_below(dir);
    simulation::World.export_scenario(scenario);
    EXPECT_EQ(joined(error_lines()),
              "Bad file: scenery export refused for \"" + scenario + "\": outside the scenery folder\n");
    EXPECT_FALSE(logged("Scenery data export in progress..."));
    EXPECT_EQ(files_below(dir), before);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "out_export.scm"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneryExportOutside,
                         ::testing::Values("../../out.scn", "$$../../out.scn", "sub/../../../out.scn",
                                           "..\\..\\out.scn", "/tmp/out.scn", "$"));

TEST_F(SceneryExport, OfAnEmptySceneryWritesBothFilesWithTheirSectionComments) {
    ASSERT_TRUE(load_text(""));
    simulation::World.export_scenario("t.scn");
    EXPECT_EQ(read_file("scenery/t_export.scm"), "// groups\n// paths\n// traction\n// traction power sources\n"
                                                 "// instanced models\n// sounds\n");
    EXPECT_EQ(read_file("scenery/t_export.ctr"), "// memory cells\n// events\n// event launchers\n");
    EXPECT_EQ(joined(error_lines()), "");
}

struct failure_case {
    bool scenery_blocked;     // "td_export.scm.tmp" is a folder
    bool controllers_blocked; // "td_export.ctr.tmp" is a folder
};

class SceneryExportFailure : public SceneryExport, public ::testing::WithParamInterface<failure_case> {};

TEST_P(SceneryExportFailure, KeepsThePreviousFileReportsItAndStillWritesTheOther) {
    const failure_case &c = GetParam();
    ASSERT_TRUE(load_text("node -1 0 c1 memcell 1 2 3 go 4 5 none endmemcell\n"));
    write_file("scenery/td_export.scm", "previous scenery\n");
    write_file("scenery/td_export.ctr", "previous controllers\n");
    if (c.scenery_blocked) {
        fs::create_directory(dir / "scenery" / "td_export.scm.tmp");
    }
    if (c.controllers_blocked) {
        fs::create_directory(dir / "scenery" / "td_export.ctr.tmp");
    }
    simulation::World.export_scenario("td.scn");

    EXPECT_TRUE(logged("Scenery data export in progress..."));
    EXPECT_FALSE(logged("Scenery data export done.")) << "nothing is reported done that was not written";
    std::string expected_errors;
    if (c.scenery_blocked) {
        expected_errors += "Bad file: scenery export failed for \"scenery/td_export.scm\"\n";
    }
    if (c.controllers_blocked) {
        expected_errors += "Bad file: scenery export failed for \"scenery/td_export.ctr\"\n";
    }
    EXPECT_EQ(joined(error_lines()), expected_errors);

    if (c.scenery_blocked) {
        EXPECT_EQ(read_file("scenery/td_export.scm"), "previous scenery\n");
        EXPECT_TRUE(fs::is_directory(dir / "scenery" / "td_export.scm.tmp")) << "a folder is not ours to remove";
    } else {
        EXPECT_EQ(read_file("scenery/td_export.scm").rfind("// groups\n", 0), 0u);
    }
    if (c.controllers_blocked) {
        EXPECT_EQ(read_file("scenery/td_export.ctr"), "previous controllers\n");
        EXPECT_TRUE(fs::is_directory(dir / "scenery" / "td_export.ctr.tmp"));
    } else {
        EXPECT_NE(read_file("scenery/td_export.ctr").find("node -1 0 c1 memcell 1 2 3 go 4 5 none endmemcell\n"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneryExportFailure,
                         ::testing::Values(failure_case{true, false}, failure_case{false, true},
                                           failure_case{true, true}));

// Text that tells two values apart exactly.
std::string exact(double value) { return format_shortest(value); }
std::string exact(float value) { return format_shortest(value); }
std::string exact(const glm::dvec3 &v) { return exact(v.x) + ' ' + exact(v.y) + ' ' + exact(v.z); }
std::string exact(const glm::vec3 &v) { return exact(v.x) + ' ' + exact(v.y) + ' ' + exact(v.z); }

std::string material(material_handle handle) {
    return handle == 0 ? std::string("none") : std::as_const(GfxRenderer).material_record(handle).name;
}

// The header and place every scene node has.
std::string describe_node(const scene::basic_node &node) {
    return node.name + " [" + exact(node.range_min_squared) + ' ' + exact(node.range_max_squared) +
           (node.visible ? " vis" : " unvis") + (node.group != 0 ? " grouped" : "") + "] at " + exact(node.area.centre);
}

std::string describe_track(const TTrack &t) {
    std::ostringstream d;
    d << describe_node(t) << " kind " << t.Kind << ' ' << t.Category << " env " << t.Environment << " width "
      << exact(t.TrackWidth) << " friction " << exact(t.TrackFriction) << " sound " << exact(t.SoundDistance)
      << " quality " << t.TrackQuality << " damage " << t.TrackDamage << " materials " << material(t.Material1) << ' '
      << material(t.Material2) << " texture " << exact(t.TextureLength) << " bed " << exact(t.BedHeight) << ' '
      << exact(t.BedWidth) << ' ' << exact(t.BedSlope) << " velocity " << exact(t.TrackVelocity) << " overhead "
      << exact(t.OverheadValue) << " vradius " << exact(t.VerticalRadius) << " circuit "
      << (t.Isolated != nullptr ? t.Isolated->CircuitName : "-");
    if (t.SwitchExtension) {
        d << " switch velocity " << exact(t.SwitchExtension->ExtensionVelocity);
    }
    for (const segment_points &p : t.SegmentPoints) {
        d << " | " << exact(p.point1) << ' ' << exact(p.roll1) << ' ' << exact(p.control1) << ' ' << exact(p.control2)
          << ' ' << exact(p.point2) << ' ' << exact(p.roll2) << ' ' << exact(p.radius);
    }
    for (const track_event_list *list : {&t.Events0, &t.EventsAll0, &t.Events1, &t.EventsAll1, &t.Events2, &t.EventsAll2}) {
        d << " |";
        for (const track_event_entry &entry : *list) {
            d << ' ' << entry.name;
        }
    }
    return d.str();
}

std::string describe_wire(const TTraction &w) {
    std::ostringstream d;
    d << describe_node(w) << " source " << w.PowerSourceName << ' ' << exact(w.NominalVoltage) << ' '
      << exact(w.MaxCurrent) << ' ' << exact(w.WireResistance) << " material " << w.WireMaterial << ' '
      << exact(w.WireThickness) << " flags " << w.WireFlags << " | " << exact(w.ContactPoint1) << " | "
      << exact(w.ContactPoint2) << " | " << exact(w.CarrierPoint1) << " | " << exact(w.CarrierPoint2) << " sag "
      << exact(w.CarrierSag) << " droppers " << w.DropperCount << " wires " << w.WireCount << " stagger "
      << exact(w.WireStagger) << " parallel " << w.ParallelName;
    return d.str();
}

std::string describe_source(const TTractionPowerSource &s) {
    std::ostringstream d;
    d << describe_node(s) << ' ' << exact(s.NominalVoltage) << ' ' << exact(s.ExtraParameter) << ' '
      << exact(s.InternalResistance) << ' ' << exact(s.CurrentLimit) << ' ' << exact(s.ShortOffTime) << ' '
      << s.OverloadLimit << ' ' << exact(s.LockoutTime) << (s.Recuperation ? " recuperation" : "")
      << (s.Section ? " section" : "");
    return d.str();
}

std::string describe_instance(const TAnimModel &m) {
    std::ostringstream d;
    d << describe_node(m) << " turned " << exact(m.Rotation) << " model "
      << (m.Model != nullptr ? m.Model->SourceName() : std::string("none")) << " skin " << material(m.Skins[0])
      << " text " << m.DisplayText << " lights";
    for (int i = 0; i < m.LightCount; ++i) {
        d << ' ' << exact(m.LightStates[static_cast<std::size_t>(i)]) << '/'
          << exact(m.LightColours[static_cast<std::size_t>(i)]);
    }
    return d.str();
}

std::string describe_cell(const TMemCell &c) {
    return describe_node(c) + " holds " + c.Text() + ' ' + exact(c.Value1()) + ' ' + exact(c.Value2()) + " track " +
           c.TrackName + (c.Exported ? "" : " made by the network");
}

std::string describe_launcher(const TEventLauncher &l) {
    std::ostringstream d;
    d << describe_node(l) << " radius " << exact(l.Radius) << " key " << l.Key << " interval " << exact(l.Interval)
      << " at " << l.Hour << ':' << l.Minute << " events " << l.Event1Name << ' ' << l.Event2Name << " condition "
      << l.MemCellName << ' ' << l.ConditionFlags << ' ' << l.ConditionText << ' ' << exact(l.ConditionValue1) << ' '
      << exact(l.ConditionValue2);
    return d.str();
}

std::string describe_event(const basic_event &e) {
    std::ostringstream d;
    d << e.name << ' ' << e.kind_name() << " delay " << exact(e.delay) << ' ' << exact(e.delay_random)
      << (e.group != 0 ? " grouped" : "") << " targets";
    for (const event_target &target : e.targets) {
        d << ' ' << target.name;
    }
    d << " text ";
    e.write_definition(d);
    return d.str();
}

std::string describe_sound(sound_source &s) {
    const sound_buffer_handle main = s.sound_slot_of(sound_ids::main).buffer;
    return s.name + " at " + exact(s.world_position()) + " range " + exact(s.audible_range()) + " plays " +
           (main != 0 ? AudioEngine.buffer(main).file_name : std::string("nothing"));
}

template <typename Table, typename Describe>
std::vector<std::string> described(const Table &table, Describe describe) {
    std::vector<std::string> lines;
    for (const auto &item : table) {
        lines.push_back(describe(*item));
    }
    // The export writes grouped items first and sounds in the grid's order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every group by its members' names.
std::vector<std::string> group_texts() {
    std::vector<std::string> groups;
    for (const auto &[handle, members] : scene::Groups.groups) {
        std::vector<std::string> names;
        for (const scene::basic_node *node : members.nodes) {
            names.push_back("node " + node->name);
        }
        for (const basic_event *event : members.events) {
            names.push_back("event " + event->name);
        }
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string &name : names) {
            text += name + "; ";
        }
        groups.push_back(text);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

// What the export and a new load must agree on, table by table.
std::map<std::string, std::vector<std::string>> scenery_tables() {
    std::map<std::string, std::vector<std::string>> tables;
    tables["tracks"] = described(track_registry, describe_track);
    tables["wires"] = described(simulation::Traction, describe_wire);
    tables["power sources"] = described(simulation::Powergrid, describe_source);
    tables["instances"] = described(simulation::Instances, describe_instance);
    tables["memory cells"] = described(memcell_registry, describe_cell);
    tables["events"] = described(Events.events(), describe_event);
    tables["launchers"] = described(Events.launchers(), describe_launcher);
    tables["sounds"] = described(simulation::Sounds, describe_sound);
    tables["groups"] = group_texts();
    return tables;
}

// Items beside the demo that it lacks: a group holding a track with its own
// circuit, a wire, a memory cell, an event, a launcher with a condition and a
// model, and a sound and a power source outside it, all under an origin and a
// turn, with numbers that six digits would not keep.
constexpr const char *additions = R"(origin 1000.125 0.3 -20.7
rotate 0 33.3 0
group
node 2500.5 0.1 x_spur track normal 40.123 1.435 0.25 25.5 20 0 flat vis none 4 none 0.2 5 1.1
  0.1 0.2 0.3 0.01 0 0 0 0 0 0 10.7 0.2 40.3 0.02 0
  velocity 33.7 isolated ic_spur endtrack
node -1 0 x_wire traction ps_kvelno 3000 800 0.2 cu 0.012 0 0.1 5.6 0.3 10.7 5.6 40.3 0.1 7 0.3 10.7 7 40.3 0.5 10 2 0.2 vis endtraction
node -1 0 x_cell memcell 1.234567 0.5 7.654321 "Some Text" 12.345678901 -0.1 x_spur endmemcell
event x_cell_set updatevalues 0.25 x_cell SetVelocity 40.5 60.123456789 endevent
node 300 0 x_launcher eventlauncher 2.5 0 8.5 15.5 k -1.5 x_cell_set none condition x_cell * 12.345678901 * end
node -1 0 x_mast model 3.3 0 9.9 45.5 signal_mast.t3d none endmodel
endgroup
node 120.5 0 x_sound sound 4.4 1.1 12.7 vk38_curve.ogg endsound
node -1 0 x_source tractionpowersource 11.1 0 22.2 3000 0 0.25 4000.5 1.5 2 30.5 end
endorigin
rotate 0 0 0
)";

// The demo's text without what the export writes (tracks, wires, power
// sources, model instances, memory cells, launchers, sounds and events), with
// the includes in front of its "firstinit", so that what stays (time,
// atmosphere, sky, cameras, areas, shapes, lines, trainsets) is read as before.
std::string demo_without_exported_items(const std::string &demo, const std::string &includes) {
    static const std::map<std::string, std::string> exported_kinds{
        {"track", "endtrack"},       {"traction", "endtraction"}, {"tractionpowersource", "end"},
        {"model", "endmodel"},       {"memcell", "endmemcell"},   {"eventlauncher", "end"},
        {"sound", "endsound"},
    };
    const auto tokens_of = [](const std::string &line) {
        std::istringstream in(line);
        std::vector<std::string> tokens;
        for (std::string token; in >> token;) {
            tokens.push_back(token);
        }
        return tokens;
    };
    std::istringstream in(demo);
    std::string text;
    std::string skipping_to;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> tokens = tokens_of(line);
        if (!skipping_to.empty()) {
            if (std::find(tokens.begin(), tokens.end(), skipping_to) != tokens.end()) {
                skipping_to.clear();
            }
            continue;
        }
        std::string end;
        if (!tokens.empty() && tokens[0] == "event") {
            end = "endevent";
        } else if (tokens.size() >= 5 && tokens[0] == "node" && exported_kinds.contains(tokens[4]) &&
                   !(tokens[4] == "model" && tokens[2].starts_with("-"))) {
            end = exported_kinds.at(tokens[4]);
        }
        if (!end.empty()) {
            if (std::find(tokens.begin() + 1, tokens.end(), end) == tokens.end()) {
                skipping_to = end;
            }
            continue;
        }
        if (!tokens.empty() && tokens[0] == "firstinit") {
            text += includes;
        }
        text += line + '\n';
    }
    return text;
}

class SceneryExportRoundTrip : public DemoScenery {};

TEST_F(SceneryExportRoundTrip, OfTheDemoReadsBackIntoEqualTables) {
    write_file("scenery/tdx.scn", std::string(additions) + "include td.scn end\n");
    ASSERT_TRUE(load("tdx.scn"));
    ASSERT_EQ(joined(error_lines()), "");
    const auto original = scenery_tables();
    const std::size_t vehicles = simulation::Vehicles.size();
    ASSERT_EQ(original.at("groups").size(), 1u);
    ASSERT_EQ(original.at("sounds").size(), 1u);
    ASSERT_NE(memcell_registry.find("ic_spur"), nullptr) << "the spur's circuit got its cell from the network";

    simulation::World.export_scenario("tdx.scn");
    EXPECT_TRUE(logged("Scenery data export done."));
    const std::string scenery = read_file("scenery/tdx_export.scm");
    const std::string controllers = read_file("scenery/tdx_export.ctr");

    // A track in a group is written once, inside its group's block.
    const std::string spur = "node 2500.5 0.1 x_spur track ";
    const std::size_t first = scenery.find(spur);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(scenery.find(spur, first + 1), std::string::npos);
    EXPECT_LT(scenery.find("// groups\ngroup\n"), first);
    EXPECT_LT(first, scenery.find("endgroup\n// paths\n"));
    // Cells the network made for circuits are made again on loading, not written.
    for (const auto &cell : memcell_registry) {
        if (!cell->Exported) {
            const std::string node = " " + cell->name + " memcell ";
            EXPECT_EQ(scenery.find(node), std::string::npos) << cell->name;
            EXPECT_EQ(controllers.find(node), std::string::npos) << cell->name;
        }
    }

    const std::string demo = read_file("scenery/td.scn");
    write_file("scenery/rt.scn",
               demo_without_exported_items(demo, "include tdx_export.scm end\ninclude tdx_export.ctr end\n"));
    simulation::reset_item_tables();
    ASSERT_TRUE(load("rt.scn"));
    EXPECT_EQ(joined(error_lines()), "");
    const auto reloaded = scenery_tables();
    for (const auto &[table, items] : original) {
        EXPECT_EQ(reloaded.at(table), items) << table;
    }
    EXPECT_EQ(simulation::Vehicles.size(), vehicles) << "the trainsets stand on the reloaded tracks";

    // Written again, the reloaded scenery gives the same text.
    simulation::World.export_scenario("rt.scn");
    EXPECT_EQ(read_file("scenery/rt_export.scm"), scenery);
    EXPECT_EQ(read_file("scenery/rt_export.ctr"), controllers);
}

} // namespace
} // namespace vk38::test
