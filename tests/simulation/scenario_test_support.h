#pragma once

#include "audio/audio_engine.h"
#include "events/event_scheduler.h"
#include "events/event_targets.h"
#include "events/memcell_registry.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "model/model_cache.h"
#include "simulation/item_tables.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vk38::test {

// Whether the two vehicles are coupled to each other, at whichever of their ends.
inline bool coupled(const TDynamicObject *a, const TDynamicObject *b) {
    const auto holds = [](const TDynamicObject *x, const TDynamicObject *y) {
        return x->Neighbours[0] == y || x->Neighbours[1] == y;
    };
    return a != nullptr && b != nullptr && holds(a, b) && holds(b, a);
}

// Scenarios read from the test's own "scenery/" folder into the global
// tables, which are emptied before and after each test. The shipped vehicles,
// models, sounds and textures are reachable as in data/; sounds decode on
// OpenAL Soft's loopback device.
class ScenarioTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        simulation::reset_item_tables();
        simulation::install_item_lookups();
        reset_global_config();
        reset_log_state();
        namespace fs = std::filesystem;
        for (const char *folder : {"dynamic", "models", "sounds", "textures"}) {
            fs::create_directory_symlink(source_dir() / "data" / folder, dir / folder);
        }
        fs::create_directories(dir / "scenery");
        TModelCache::reset();
        AudioEngine = audio_engine(audio_engine::loopback_device{48000});
        ASSERT_TRUE(AudioEngine.ensure_device());
    }
    void TearDown() override {
        simulation::reset_item_tables();
        reset_event_item_tables();
        AudioEngine = audio_engine{};
        TModelCache::reset();
        reset_global_config();
        reset_log_state();
        TempDirTest::TearDown();
    }

    bool load(const std::string &name) { return simulation::World.load_scenario(name); }
    bool load_text(const std::string &text) {
        write_file("scenery/t.scn", text);
        return load("t.scn");
    }

    // The lines written to the error log so far (without its heading line).
    std::vector<std::string> error_lines() {
        reset_log_state();
        std::vector<std::string> lines;
        std::ifstream in(dir / "errors.txt");
        std::string line;
        for (bool first = true; std::getline(in, line); first = false) {
            if (!first && !line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    static std::string joined(const std::vector<std::string> &lines) {
        std::ostringstream out;
        for (const std::string &line : lines) {
            out << line << '\n';
        }
        return out.str();
    }
};

} // namespace vk38::test
