/*
 * Common ground for the model tests: a fixture that starts each test from clean global state in a
 * temporary folder, and a builder that writes model definitions as text. A test changes the
 * t3d_definition fields it cares about, joins the results of text() and writes them to a file for
 * the loader.
 */
#pragma once

#include "foundation/config.h"
#include "foundation/log.h"
#include "model/model3d.h"
#include "model/model_cache.h"
#include "render/matrix_stack_set.h"
#include "render/renderer.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace vk38::test {

// Default settings, empty logs, a fresh renderer store, model cache and matrix
// stack in a temporary working directory.
class ModelTest : public TempDirTest {
protected:
    void SetUp() override {
        // Must come first, because the textures below are written into the temporary working
        // folder.
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
        GfxRenderer.reset();
        write_textures({"colored", "stars", "planks", "sheds/planks", "glass", "walls/brick"});
        TModelCache::reset();
        OpenGLMatrices.reset();
        // Tests point this at their own local objects, so a value kept from an earlier test could
        // match by chance.
        current_animation_stamp = nullptr;
    }
    void TearDown() override {
        // Models are dropped before the renderer, and the temporary folder's own teardown runs
        // last.
        TModelCache::reset();
        GfxRenderer.reset();
        reset_global_config();
        reset_log_state();
        TempDirTest::TearDown();
    }

    // Recent log lines that contain the text.
    static int log_count(std::string_view text) {
        // A line counts once, however often it contains the text.
        int count = 0;
        for (const std::string &line : recent_log_lines()) {
            if (line.find(text) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }
};

// One text definition. Geometry types get colours, surface values and a texture;
// body is what follows the matrix (vertex count and vertices), matrix the 16
// numbers in memory order.
struct t3d_definition {
    std::string parent = "none";
    std::string type = "mesh";
    std::string name = "part";
    std::string anim = "false";
    std::string diffuse = "255 255 255";
    std::string selfillum = "false";
    std::string opacity = "100";
    std::string map = "none";
    std::string max_distance = "1000";
    std::string min_distance = "0";
    std::string matrix = "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1";
    std::string light = "nearattenstart: 40 nearattenend: 80 usenearatten: false farattendecaytype: 0 "
                        "farattendecayradius: 100 falloffangle: 0.5 hotspotangle: 0.3";
    // An override replaces the vertex count together with the rows, so it has to give both.
    std::string body = "numverts: 3\n1 0 0 0 0 0\n0 0 1 0 1\n1 0 0 1 1";

    // The type decides which keys are written. A mesh or point gets the surface lines and the
    // body, a freespotlight gets the light line and no body, and stars gets the body without
    // surface lines. Changing opacity or map therefore has no effect on lights and stars.
    std::string text() const {
        const bool geometry = type == "mesh" || type == "point";
        std::string out = "parent: " + parent + "\ntype: " + type + "\nname: " + name + "\nanim: " + anim + "\n";
        if (geometry) {
            out += "ambient: 255 255 255\n";
        }
        out += "diffuse: " + diffuse + "\n";
        if (geometry) {
            out += "specular: 10 20 30\n";
        }
        out += "selfillum: " + selfillum + "\n";
        if (type == "freespotlight") {
            out += light + "\n";
        }
        if (geometry) {
            out += "wire: false wirewidth: 1 opacity: " + opacity + " map: " + map + "\n";
        }
        out += "maxdistance: " + max_distance + " mindistance: " + min_distance + "\ntransform:\n" + matrix + "\n";
        if (geometry || type == "stars") {
            out += body + "\n";
        }
        return out;
    }
};

} // namespace vk38::test
