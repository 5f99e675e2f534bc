#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "physics/definition_context.h"
#include "physics/definition_reader.h"
#include "physics/vehicle_physics.h"
#include "tests/support/test_support.h"

// Definition lines go through the loader's line rules and dispatch, in memory.
class DefinitionLineFixture : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        reset_log_state();
        reset_global_config();
        Global.random_engine.seed(38);
        context.file_name = "mem.fiz";
        context.conversion_error = 0;
        v = std::make_unique<TVehiclePhysics>(0.0, "qv12", "car", 1);
    }

    void read(std::string line) {
        ++context.line_number;
        read_definition_line(*v, line, context);
    }

    bool logged(const std::string &text) const {
        const auto lines = recent_log_lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    // Made after the working directory has moved, since the constructor logs.
    std::unique_ptr<TVehiclePhysics> v;
    definition_load_context context;
};
