/*
 * Reads the header lines of the list sections and the single rows below them into fixed tables.
 * Rows are placed in one of two ways: brake position and motor parameter rows carry their own
 * index, while the other lists fill their table in file order, using the row counter of the load
 * context as index. That counter must be zero when a list starts, or its first row lands further
 * down. A row reader returns true when it stored a row and false when it skipped one.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "foundation/log.h"
#include "foundation/parser.h"
#include "physics/definition_context.h"
#include "physics/definition_field_table.h"
#include "physics/definition_keys.h"
#include "physics/definition_words.h"
#include "physics/vehicle_physics.h"

namespace {

using V = TVehiclePhysics;

constexpr std::array<kept_key, 3> resistor_vent_keys{{
    {"RVentMinI", &V::RVentMinI},
    {"RVentSpeed", &V::RVentSpeed},
    {"DynBrakeRes", &V::DynBrakeRes},
}};

// The key "nmax" goes to DListNmax here, apart from EngineNmax, which the engine line fills from a
// key of the same name.
constexpr std::array<kept_key, 6> diesel_list_keys{{
    {"Mmax", &V::Mmax},       {"nMmax", &V::nMmax},             {"Mnmax", &V::Mnmax},
    {"nmax", &V::DListNmax},  {"nominalfill", &V::nominalfill}, {"Mstand", &V::Mstand},
}};

constexpr std::array<kept_key, 3> lights_list_keys{{
    {"Size", &V::LightsListSize},
    {"Wrap", &V::Wrap},
    {"Default", &V::Default},
}};

// Blanks, tabs and semicolons separate the values of a row; the tokeniser's
// comment rules hold inside it.
constexpr const char *row_separators = "\n\r\t ;";

// The values of one list row, taken in order.
class row_values {
public:
    // Parses the row text itself as the buffer, so each row gets its own tokeniser and position.
    explicit row_values(const std::string &line) : parser_(line, cParser::buffer_TEXT, "", true) {}

    // True when count more values are there.
    bool fetch(unsigned count) { return parser_.FetchTokens(count, false, row_separators); }
    // Only looks ahead, so the first value is still there for a later fetch.
    bool empty() { return parser_.PeekToken(false, row_separators).empty(); }

    // A value that is missing leaves the target as it is.
    template <typename T>
    row_values &operator>>(T &value) {
        // Returning the row lets a whole line of targets be chained in file order.
        parser_ >> value;
        return *this;
    }
    template <typename T>
    T next() {
        // Value-initialised, so a missing value reads as 0 or as an empty string and not as
        // garbage.
        T value{};
        parser_ >> value;
        return value;
    }

private:
    cParser parser_;
};

void report_row(const char *text, int row, const definition_load_context &context) {
    write_log(text + std::to_string(row) + context.where(), log_category::general);
}

// Negative values are rejected before the cast to an unsigned type. For size 3 the valid indexes
// are 0, 1 and 2.
bool index_within(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The messages of a list filled in file order; null: a short row is read as it is.
struct file_order_list {
    // Null switches off both the message and the skipping of short rows.
    const char *arguments_missing;
    const char *capacity_exceeded;
};

constexpr file_order_list rlist_rows{"Read RList: arguments missing in line ",
                                     "Read RList: number of entries exceeded capacity of the data table"};
constexpr file_order_list dlist_rows{nullptr, "Read DList: number of entries exceeded capacity of the data table"};
constexpr file_order_list fflist_rows{"Read FList: arguments missing in line ",
                                      "Read FList: number of entries exceeded capacity of the data table"};
constexpr file_order_list wwlist_rows{"Read WWList: arguments missing in line ",
                                      "Read WWList: number of entries exceeded capacity of the data table"};
constexpr file_order_list lights_rows{"Read LightsList: arguments missing in line ",
                                      "Read LightsList: number of entries exceeded capacity of the data table"};

// The entry of a table of size entries that the row fills, or -1 when the row
// is skipped: fewer than count values (not counted), or the table is full
// (counted, as every further row is).
int file_order_entry(row_values &row, unsigned count, const file_order_list &list, std::size_t size,
                     definition_load_context &context) {
    // The fetch must stay on the left of the test: it also loads the values, which is needed even
    // for a list that accepts short rows.
    if (!row.fetch(count) && list.arguments_missing != nullptr) {
        report_row(list.arguments_missing, context.row_count + 1, context);
        return -1;
    }
    // Takes the old count as index and moves on: the first row gets 0. With a table of size 3 the
    // fourth row gets 3 and is refused.
    const int n = context.row_count++;
    if (!index_within(n, size)) {
        write_log(list.capacity_exceeded + context.where(), log_category::general);
        return -1;
    }
    return n;
}

// The optional last flag of a motor parameter row: 1 means current controlled.
bool optional_current_flag(row_values &row) {
    // Must be called after the required values have been taken, since it fetches the next one. A
    // missing flag gives false.
    int flag = 0;
    if (row.fetch(1)) {
        row >> flag;
    }
    return flag == 1;
}

} // namespace

void TVehiclePhysics::ReadRListSection(const std::string &line, definition_load_context &context) {
    get_key_value(RListSize, "Size", line, "");
    const std::string vent = find_key_value("RVent", line);
    RVent = vent == "Automatic" ? 2 : (vent == "Yes" ? 1 : 0);
    // The ventilator speed and cutoff are looked up only when there is a ventilator. A speed left
    // raw by an induction motor line is converted here.
    if (RVent == 1 || RVent == 2) {
        read_converted(RVentnmax, "RVentnmax", line, "", per_minute, unit_conversion::RVentnmax, context);
        get_key_value(RVentCutOff, "RVentCutOff", line, "");
    }
    read_kept_keys(*this, resistor_vent_keys, line);
}

void TVehiclePhysics::ReadDListSection(const std::string &line, definition_load_context &context) {
    read_kept_keys(*this, diesel_list_keys, line);
    // The torque peak must lie below the top speed.
    if (DListNmax == nMmax) {
        nMmax = DListNmax - 0.016666666666666666;
    }
}

// The size goes to the same field as that of the resistor list, so the later of the two lines
// decides it.
void TVehiclePhysics::ReadFFListSection(const std::string &line, definition_load_context &context) {
    get_key_value(RListSize, "Size", line, "");
}

void TVehiclePhysics::ReadLightsListSection(const std::string &line, definition_load_context &context) {
    read_kept_keys(*this, lights_list_keys, line);
}

// A short row is reported and not counted, so the number in the message is one above the rows
// stored so far.
bool TVehiclePhysics::ReadBrakePositionRow(const std::string &line, definition_load_context &context) {
    row_values row(line);
    if (!row.fetch(5)) {
        report_row("Read BPT: arguments missing in line ", context.row_count + 1, context);
        return false;
    }
    ++context.row_count;
    // The first value selects the entry and has to be taken before the others, since the row is
    // consumed in order.
    BrakePositionRow &entry = BrakePositionTable[row.next<int>()];
    row >> entry.Value1 >> entry.Value2 >> entry.Value3;
    // The fifth value is a word, translated by the same table as the BrakeSystem key of the
    // control line.
    entry.RowBrakeSystem = code_of(brake_system_words, row.next<std::string>());
    return true;
}

bool TVehiclePhysics::ReadMotorParamRow(const std::string &line, definition_load_context &context) {
    // Counted before any check, so the messages use row_count without adding 1, and skipped rows
    // count too.
    ++context.row_count;
    row_values row(line);
    unsigned count = 0;
    std::size_t table_size = MotorParamTable.size();
    // The counts include the leading index: 5 is the index and four values. Engine kinds without
    // such a table leave here.
    switch (EngineType) {
    case engine_kind::ElectricSeriesMotor:
        count = 5;
        break;
    case engine_kind::DieselEngine:
        count = 4;
        break;
    case engine_kind::DieselElectric:
        // Seven values are the index, four motor values and two shunt levels. The same index
        // addresses two tables, so the smaller one sets the limit.
        count = 7;
        // Such rows fill the shunt thresholds as well.
        table_size = std::min(table_size, ShuntThresholdTable.size());
        break;
    default:
        return false;
    }
    if (!row.fetch(count)) {
        report_row("Read MPT: arguments missing in line ", context.row_count, context);
        return false;
    }
    const int index = row.next<int>();
    if (!index_within(index, table_size)) {
        report_row("Read MPT: index out of range in line ", context.row_count, context);
        return false;
    }
    MotorParamRow &entry = MotorParamTable[index];
    switch (EngineType) {
    case engine_kind::ElectricSeriesMotor:
        row >> entry.TorqueGain >> entry.TorqueSaturation >> entry.EmfGain >> entry.EmfSaturation;
        entry.CurrentControlled = optional_current_flag(row);
        break;
    case engine_kind::DieselEngine:
        // The column order differs from the series motor: saturation comes first and the torque
        // gain last. EmfSaturation is not in the row and stays as it was.
        row >> entry.TorqueSaturation >> entry.EmfGain >> entry.TorqueGain;
        entry.CurrentControlled = optional_current_flag(row);
        break;
    // Only the diesel-electric engine gets this far, as the first switch has returned for the
    // remaining kinds.
    default:
        row >> entry.TorqueGain >> entry.TorqueSaturation >> entry.EmfGain >> entry.EmfSaturation;
        row >> ShuntThresholdTable[index].StepUpLevel >> ShuntThresholdTable[index].StepDownLevel;
        break;
    }
    return true;
}

// The variant with offsets: an index, then gain, saturation and offset for torque and again for
// EMF, seven values in all. It does not depend on the engine kind.
bool TVehiclePhysics::ReadMotorParamRow0(const std::string &line, definition_load_context &context) {
    ++context.row_count;
    row_values row(line);
    if (!row.fetch(7)) {
        report_row("Read MPT0: arguments missing in line ", context.row_count, context);
        return false;
    }
    const int index = row.next<int>();
    if (!index_within(index, MotorParamTable.size())) {
        report_row("Read MPT0: index out of range in line ", context.row_count, context);
        return false;
    }
    MotorParamRow &entry = MotorParamTable[index];
    row >> entry.TorqueGain >> entry.TorqueSaturation >> entry.TorqueOffset >> entry.EmfGain >>
        entry.EmfSaturation >> entry.EmfOffset;
    entry.CurrentControlled = optional_current_flag(row);
    return true;
}

bool TVehiclePhysics::ReadRListRow(const std::string &line, definition_load_context &context) {
    row_values row(line);
    const int n = file_order_entry(row, 5, rlist_rows, RListTable.size(), context);
    if (n < 0) {
        return false;
    }
    RListRow &entry = RListTable[n];
    row >> entry.ControllerPosition >> entry.Resistance >> entry.CircuitCount >> entry.SeriesCount >>
        entry.CurrentControlled;
    // Reset first, so a row without the optional sixth value does not keep the step of an earlier
    // load.
    entry.ForcedShuntStep = 0;
    if (row.fetch(1)) {
        row >> entry.ForcedShuntStep;
    }
    return true;
}

bool TVehiclePhysics::ReadDListRow(const std::string &line, definition_load_context &context) {
    row_values row(line);
    // An indented comment line holds no value and is no row.
    if (row.empty()) {
        return false;
    }
    // A blank row has to be caught before this call: with no message for short rows it would be
    // counted and use up an entry. A row with one or two values does take one.
    const int n = file_order_entry(row, 3, dlist_rows, RListTable.size(), context);
    if (n < 0) {
        return false;
    }
    // Diesel rows share the table of the resistor list, with the second and third values going to
    // Resistance and SeriesCount. The other fields of the entry are not touched.
    RListRow &entry = RListTable[n];
    row >> entry.ControllerPosition >> entry.Resistance >> entry.SeriesCount;
    return true;
}

bool TVehiclePhysics::ReadFFListRow(const std::string &line, definition_load_context &context) {
    row_values row(line);
    // Counts and places rows like the resistor list, but fills only the first two columns of an
    // entry.
    const int n = file_order_entry(row, 2, fflist_rows, FFListTable.size(), context);
    if (n < 0) {
        return false;
    }
    row >> FFListTable[n].Column1 >> FFListTable[n].Column2;
    return true;
}

bool TVehiclePhysics::ReadWWListRow(const std::string &line, definition_load_context &context) {
    row_values row(line);
    // The first four values go to the same table as the two-column list, so a vehicle can hold
    // only one of the two lists at a time.
    const int n = file_order_entry(row, 4, wwlist_rows, FFListTable.size(), context);
    if (n < 0) {
        return false;
    }
    ListRow4 &field = FFListTable[n];
    row >> field.Column1 >> field.Column2 >> field.Column3 >> field.Column4;
    // The winding group is optional and taken as a whole: with fewer than three further values,
    // the winding entry at this index is left unchanged.
    if (row.fetch(3)) {
        ListRow4 &winding = WWListTable[n];
        // The third value goes to Column4 because Column3 is computed: Column1=100 gives the root
        // of 10000 / 47.6, about 14.5.
        row >> winding.Column1 >> winding.Column2 >> winding.Column4;
        // Squares held finite, so huge values give no infinity.
        winding.Column3 = std::sqrt(finite_or_limit(winding.Column1 * winding.Column1) / 47.6);
        // The value from the file is capped by the square of Column2 over 47.6: with Column2=100
        // the cap is about 210.1, so 300 is cut to that and 150 stays.
        winding.Column4 = std::min(winding.Column4, finite_or_limit(winding.Column2 * winding.Column2) / 47.6);
    }
    return true;
}

bool TVehiclePhysics::ReadLightsListRow(const std::string &line, definition_load_context &context) {
    row_values row(line);
    // Only the front table is checked for room, so the rear one must be at least as long.
    const int n = file_order_entry(row, 2, lights_rows, LightsPosFront.size(), context);
    if (n < 0) {
        return false;
    }
    // Front and rear values of one row share an index, which keeps each switch position paired.
    row >> LightsPosFront[n] >> LightsPosRear[n];
    return true;
}
