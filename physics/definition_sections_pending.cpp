#include <string>

#include "physics/definition_context.h"
#include "physics/vehicle_physics.h"

// Sections and list rows that later work on the reader builds; the loader
// already dispatches to them, so each leaves the record unchanged and lets
// the load go on.

void TVehiclePhysics::ReadPowerSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadLightSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadClimaSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadPowerParameters(const std::string &prefix, TPowerSupplyData &supply,
                                          const std::string &line) {
    // not yet built
}

void TVehiclePhysics::ReadEngineSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadMotorParamTableSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadCircuitSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadRListSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadDListSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadFFListSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

void TVehiclePhysics::ReadLightsListSection(const std::string &line, definition_load_context &context) {
    // not yet built
}

bool TVehiclePhysics::ReadBrakePositionRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadMotorParamRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadMotorParamRow0(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadRListRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadDListRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadFFListRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadWWListRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}

bool TVehiclePhysics::ReadLightsListRow(const std::string &line, definition_load_context &context) {
    // not yet built
    return false;
}
