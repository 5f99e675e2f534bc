/*
 * Loads a vehicle's text definition into a TVehiclePhysics object. LoadDefinitionFile feeds each
 * line to read_definition_line, which tidies it and looks up its start in the sections table. A
 * match updates the open lists and may call a section reader; any other line goes to the row
 * reader of the first open list. One definition_load_context carries the open lists, row count and
 * error code through the load, so a line's effect depends on the lines before it.
 */
#include <array>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/file_names.h"
#include "foundation/log.h"
#include "physics/definition_context.h"
#include "physics/definition_reader.h"
#include "physics/definition_keys.h"
#include "physics/vehicle_physics.h"

namespace {

using section_reader = void (*)(TVehiclePhysics &, const std::string &, definition_load_context &);

// The enumerator's value serves as bit number, index into list_mode and index into row_readers, so
// the three must stay in step when a list is added.
constexpr unsigned list_bit(definition_list list) { return 1u << static_cast<int>(list); }

constexpr unsigned BPT = list_bit(definition_list::BPT);
constexpr unsigned MPT = list_bit(definition_list::MPT);
constexpr unsigned MPT0 = list_bit(definition_list::MPT0);
constexpr unsigned RList = list_bit(definition_list::RList);
constexpr unsigned DList = list_bit(definition_list::DList);
constexpr unsigned ffList = list_bit(definition_list::ffList);
constexpr unsigned WWList = list_bit(definition_list::WWList);
constexpr unsigned LightsList = list_bit(definition_list::LightsList);

struct section_entry {
    std::string_view keyword;
    unsigned clears;     // lists closed by the line
    unsigned opens;      // lists opened by the line (their row count restarts)
    section_reader read; // null: the line only changes the lists
};

// A lambda without captures converts to a plain function pointer, so the table can hold member
// readers and the coupler readers, with their extra argument, under one type.
template <void (TVehiclePhysics::*Reader)(const std::string &, definition_load_context &)>
constexpr section_reader member() {
    return [](TVehiclePhysics &vehicle, const std::string &line, definition_load_context &context) {
        (vehicle.*Reader)(line, context);
    };
}

template <int Side>
constexpr section_reader coupler() {
    return [](TVehiclePhysics &vehicle, const std::string &line, definition_load_context &context) {
        vehicle.ReadCouplerSection(line, Side, context);
    };
}

// The size must equal the number of rows: a spare entry would have an empty keyword, which matches
// the start of any line and would swallow the list rows. No keyword is a prefix of another, since
// the closing '.' or ':' tells "BuffCoupl." from "BuffCoupl1.".
constexpr std::array<section_entry, 32> sections{{
    {"END-MPT", MPT | MPT0 | BPT, 0, nullptr},
    {"END-RL", RList | BPT, 0, nullptr},
    {"END-DL", DList | BPT, 0, nullptr},
    {"endff", ffList | BPT, 0, nullptr},
    {"END-WWL", WWList | BPT, 0, nullptr},
    {"endL", LightsList | BPT, 0, nullptr},
    {"Param.", BPT, 0, member<&TVehiclePhysics::ReadParamSection>()},
    {"Load:", BPT, 0, member<&TVehiclePhysics::ReadLoadSection>()},
    {"Dimensions:", BPT, 0, member<&TVehiclePhysics::ReadDimensionsSection>()},
    {"Wheels:", BPT, 0, member<&TVehiclePhysics::ReadWheelsSection>()},
    {"Brake:", BPT, 0, member<&TVehiclePhysics::ReadBrakeSection>()},
    {"Doors:", BPT, 0, member<&TVehiclePhysics::ReadDoorsSection>()},
    {"BuffCoupl.", BPT, 0, coupler<-1>()},
    {"BuffCoupl1.", BPT, 0, coupler<0>()},
    {"BuffCoupl2.", BPT, 0, coupler<1>()},
    {"TurboPos:", BPT, 0, member<&TVehiclePhysics::ReadTurboPosSection>()},
    {"Cntrl.", 0, BPT, member<&TVehiclePhysics::ReadControlSection>()},
    {"Blending:", 0, BPT, member<&TVehiclePhysics::ReadBlendingSection>()},
    {"Light:", BPT, 0, member<&TVehiclePhysics::ReadLightSection>()},
    {"Security:", BPT, 0, member<&TVehiclePhysics::ReadSecuritySection>()},
    {"Clima:", BPT, 0, member<&TVehiclePhysics::ReadClimaSection>()},
    {"Power:", BPT, 0, member<&TVehiclePhysics::ReadPowerSection>()},
    {"Engine:", BPT, 0, member<&TVehiclePhysics::ReadEngineSection>()},
    {"Switches:", BPT, 0, member<&TVehiclePhysics::ReadSwitchesSection>()},
    {"MotorParamTable:", BPT, MPT, member<&TVehiclePhysics::ReadMotorParamTableSection>()},
    {"MotorParamTable0:", BPT, MPT0, nullptr},
    {"Circuit:", BPT, 0, member<&TVehiclePhysics::ReadCircuitSection>()},
    {"RList:", BPT, RList, member<&TVehiclePhysics::ReadRListSection>()},
    {"DList:", BPT, DList, member<&TVehiclePhysics::ReadDListSection>()},
    {"ffList:", BPT, ffList, member<&TVehiclePhysics::ReadFFListSection>()},
    {"WWList:", BPT, WWList, nullptr},
    {"LightsList:", BPT, LightsList, member<&TVehiclePhysics::ReadLightsListSection>()},
}};

using row_reader = bool (TVehiclePhysics::*)(const std::string &, definition_load_context &);

// In the priority order of definition_list.
constexpr std::array<row_reader, definition_list_count> row_readers{{
    &TVehiclePhysics::ReadBrakePositionRow,
    &TVehiclePhysics::ReadMotorParamRow,
    &TVehiclePhysics::ReadMotorParamRow0,
    &TVehiclePhysics::ReadRListRow,
    &TVehiclePhysics::ReadDListRow,
    &TVehiclePhysics::ReadFFListRow,
    &TVehiclePhysics::ReadWWListRow,
    &TVehiclePhysics::ReadLightsListRow,
}};

void apply_list_changes(const section_entry &entry, definition_load_context &context) {
    for (int list = 0; list < definition_list_count; ++list) {
        const unsigned bit = 1u << list;
        if (entry.clears & bit) {
            context.list_mode[list] = false;
        }
        // Tested after clearing, so a list named in both masks would end up open. The row count is
        // shared by all lists and restarts here; closing a list leaves it alone.
        if (entry.opens & bit) {
            context.list_mode[list] = true;
            context.row_count = 0;
        }
    }
}

} // namespace

void read_definition_line(TVehiclePhysics &vehicle, std::string &line, definition_load_context &context) {
    if (line.find('#') != std::string::npos) {
        return;
    }
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/') {
        return;
    }
    // On a line of blanks only, find_first_not_of returns npos and the erase empties the line,
    // which the next check then handles.
    if (!line.empty() && line[0] == ' ') {
        line.erase(0, line.find_first_not_of(' '));
    }
    if (line.empty()) {
        context.set_list(definition_list::BPT, false);
        return;
    }
    // back() needs a non-empty line, hence the check before it. With CRLF line ends an empty line
    // arrives as a lone carriage return and becomes empty only here, so the test is repeated.
    if (line.back() == '\r') {
        line.pop_back();
        if (line.empty()) {
            context.set_list(definition_list::BPT, false);
            return;
        }
    }
    for (const section_entry &entry : sections) {
        if (line.compare(0, entry.keyword.size(), entry.keyword) == 0) {
            // Done before the reader runs, so a list header's reader finds its list open and the
            // row count at 0.
            apply_list_changes(entry, context);
            if (entry.read != nullptr) {
                entry.read(vehicle, line, context);
            }
            return;
        }
    }
    // Just one list gets the row. If END-MPT is left out, the rows after a later "RList:" header
    // still go to the MPT reader, because that header closes only BPT and MPT comes earlier in the
    // order.
    for (int list = 0; list < definition_list_count; ++list) {
        if (context.list_mode[list]) {
            (vehicle.*row_readers[list])(line, context);
            return;
        }
    }
}

bool TVehiclePhysics::LoadDefinitionFile(const std::string &directory) {
    // Stays in place until the last line has been read, so a file that cannot be opened leaves a
    // non-zero code behind.
    definition_conversion_error = 666;
    definition_load_context context;
    // No separator is added: directory "data/" and name "abc" give "data/abc.fiz".
    const std::string path = directory + DefinitionName + ".fiz";
    context.file_name = path;
    DefinitionPath = path;
    write_log("LOAD FIZ FROM " + path, log_category::general);

    std::ifstream file = open_input_file(path);
    if (!file.is_open()) {
        write_log("E8 - FIZ FILE NOT EXIST.", log_category::general);
        return false;
    }
    context.conversion_error = 0;

    std::string line;
    // An error code set by a line does not end the loop, and fields already stored stay in the
    // vehicle even when the result is false.
    while (std::getline(file, line)) {
        ++context.line_number;
        read_definition_line(*this, line, context);
    }
    file.close();

    definition_conversion_error = context.conversion_error;
    write_log("CERROR: " + std::to_string(definition_conversion_error) +
                  ", SUCCES: " + (definition_conversion_error == 0 ? "true" : "false"),
              log_category::general);
    return definition_conversion_error == 0;
}
