/*
 * Gives track tests a fixture that turns text into tracks and back and resets the shared state
 * around a test. Reading leaves its complaints in the log, where logged looks for them, so a test
 * that reads twice has to clear the log itself to tell the messages apart.
 */
#pragma once

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "render/renderer.h"
#include "track/isolated.h"
#include "track/rail_profile.h"
#include "track/track.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace vk38::test {

// Tracks read from text in a clean world: default settings, empty logs,
// circuits, materials and profiles.
class TrackTest : public TempDirTest {
protected:
    void SetUp() override {
        // The base goes first because the texture files need its temporary directory. debug_log is
        // set after the config reset so that the reset does not undo it.
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 0;
        reset_log_state();
        GfxRenderer.reset();
        rail_profile_store::reset();
        TIsolated::ClearList();
        write_textures({"rail_screw", "rail", "ballast", "asphalt", "kerb", "water", "bank", "gravel", "probe",
                        "plainbed", "longbed", "zerobed"});
    }
    void TearDown() override {
        TIsolated::ClearList();
        rail_profile_store::reset();
        GfxRenderer.reset();
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    // Reads one body (the text after "track") into a new track of that name.
    std::unique_ptr<TTrack> read_track(const std::string &body, const std::string &name = "t1",
                                       bool *complete = nullptr) {
        scene::node_header header;
        header.name = name;
        header.kind = "track";
        auto track = std::make_unique<TTrack>(header);
        cParser parser(body);
        // The zero origin leaves coordinates as they stand in the text.
        const bool read_whole = track->ReadDefinition(parser, glm::dvec3(0.0));
        if (complete != nullptr) {
            *complete = read_whole;
        }
        return track;
    }

    // The result starts with the word "track" and a blank; callers cut these six characters before
    // passing it to read_track.
    static std::string written(const TTrack &track) {
        std::ostringstream out;
        track.write_definition_body(out);
        return out.str();
    }

    static bool logged(const std::string &part) {
        const auto lines = recent_log_lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&part](const std::string &line) { return line.find(part) != std::string::npos; });
    }
};

} // namespace vk38::test
