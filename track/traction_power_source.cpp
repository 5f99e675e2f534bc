/*
 * Models a supply shared by many loads, with an overload switch. During a frame, CurrentFor adds
 * the conductance of a load to a running sum but answers from the sum of the frame before. Tick
 * then checks for overload, runs the off timers and makes the new sum the current one. Tick
 * therefore belongs once between frames, and a new load affects the shared voltage one frame late.
 */
#include "track/traction_power_source.h"

#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"

#include <cmath>
#include <ostream>

namespace {

constexpr const char *source_separators = "\n\r\t ;";

template <typename T>
void read_number(cParser &parser, T &value) {
    // A missing token leaves the default in place, so a short body still gives a usable set of
    // numbers.
    if (parser.FetchTokens(1, true, source_separators)) {
        parser >> value;
    }
}

} // namespace

TTractionPowerSource::TTractionPowerSource(const scene::node_header &header) : basic_node(header) {}

bool TTractionPowerSource::ReadDefinition(cParser &parser) {
    read_number(parser, area.centre.x);
    read_number(parser, area.centre.y);
    read_number(parser, area.centre.z);
    read_number(parser, NominalVoltage);
    read_number(parser, ExtraParameter);
    read_number(parser, InternalResistance);
    read_number(parser, CurrentLimit);
    read_number(parser, ShortOffTime);
    read_number(parser, OverloadLimit);
    read_number(parser, LockoutTime);

    bool complete = false;
    bool first = true;
    while (parser.FetchTokens(1, true, source_separators)) {
        std::string token;
        parser >> token;
        if (first) {
            first = false;
            if (token == "recuperation") {
                Recuperation = true;
            } else if (token == "section") {
                Section = true;
            }
        }
        // Tested for the first token as well, so a body without a flag word ends properly.
        if (token == "end") {
            complete = true;
            break;
        }
    }
    if (!complete) {
        write_error_log("Bad scenario: power source \"" + name + "\" ends before \"end\"" +
                        file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber()));
    }
    // Also catches a negative value, which would make the source a generator.
    if (InternalResistance < 0.1) {
        InternalResistance = 0.2;
    }
    return complete;
}

void TTractionPowerSource::write_definition_body(std::ostream &out) const {
    out << "tractionpowersource ";
    // The order must match ReadDefinition, which knows the numbers only by position.
    for (const double value : {area.centre.x, area.centre.y, area.centre.z, NominalVoltage, ExtraParameter,
                               InternalResistance, CurrentLimit, ShortOffTime}) {
        out << format_shortest(value) << ' ';
    }
    out << OverloadLimit << ' ' << format_shortest(LockoutTime) << ' ';
    if (Recuperation) {
        out << "recuperation ";
    }
    // The reader accepts one flag word and so sets at most one of the two flags.
    if (Section) {
        out << "section ";
    }
    out << "end\n";
}

void TTractionPowerSource::SetSupply(double voltage, double current_limit) {
    // Internal resistance, off times and overload limit keep the values they had.
    NominalVoltage = voltage;
    ExtraParameter = 0.0;
    CurrentLimit = current_limit;
}

double TTractionPowerSource::CurrentFor(double resistance) {
    if (SwitchedOff || LockedOut) {
        // A heavy load keeps the source off longer.
        if (resistance < 100.0) {
            // The wait starts again with such a call, so the source returns only after a full off
            // time without a heavy load.
            OffTime = 0.0;
        }
        return 0.0;
    }
    // No share can be given to a load of no resistance or one that is no number.
    if (resistance == 0.0 || !std::isfinite(resistance)) {
        return 0.0;
    }
    ConductanceSum += 1.0 / resistance;
    // The load just registered counts only from the next tick. Loads asking within one frame thus
    // see the same conductance, whatever their order.
    const double G = Conductance;
    // More regenerating than consuming loads raise the voltage.
    const double U = static_cast<float>(G < 0.0 ? NominalVoltage * 1.083 : NominalVoltage);
    // The loads in parallel are in series with the internal resistance. Two loads of 10 ohms give
    // G = 0.2 and a circuit of 5 + 0.2 ohms. At 3120 V that makes 600 A in total and 3000 V at the
    // terminals.
    const double circuit = G != 0.0 ? 1.0 / G + InternalResistance : 0.0;
    TotalCurrent = circuit != 0.0 ? U / circuit : 0.0;
    TerminalVoltage = U - InternalResistance * TotalCurrent;
    const double share = G * resistance;
    if (share == 0.0 || !std::isfinite(share)) {
        return 0.0;
    }
    // Dividing by G times R gives the load its part by conductance. In a total of 600 A with G =
    // 0.2, a load of 10 ohms divides by 2 and gets 300 A.
    return TotalCurrent / share;
}

void TTractionPowerSource::Tick(double dt) {
    // Only a source that is on can trip: while off, the idle conductance would
    // trip it again at once.
    if (!SwitchedOff && !LockedOut && NominalVoltage * Conductance > CurrentLimit) {
        // The current compared with the limit is nominal voltage times conductance, without the
        // internal resistance. At 3000 V and a conductance of 0.5, it is 1500 A.
        ++OverloadCount;
        SwitchedOff = true;
        double off_for = ShortOffTime;
        // With a limit of 3, the first three overloads switch off briefly and the fourth locks the
        // source out. The count starts again when the lock-out ends.
        if (OverloadCount > OverloadLimit) {
            LockedOut = true;
            off_for = LockoutTime;
        }
        write_error_log("Power overload: \"" + name + "\" disabled for " + format_number(off_for, 6) + "s",
                        log_category::general);
        OffTime = 0.0;
    }
    if (SwitchedOff || LockedOut) {
        // Drops what was registered before the trip, so the source comes back with an idle
        // conductance and does not trip on old loads.
        ConductanceSum = 0.0;
        OffTime += dt;
        if (LockedOut) {
            if (OffTime > LockoutTime) {
                // SwitchedOff is cleared by the next tick.
                LockedOut = false;
                OverloadCount = 0;
            }
        } else if (OffTime > ShortOffTime) {
            SwitchedOff = false;
        }
    }
    // A tiny value instead of zero keeps 1 / G defined in CurrentFor. The sum can be negative when
    // regenerating loads outweigh the others, and it is passed on as it is.
    Conductance = ConductanceSum != 0.0 ? ConductanceSum : 1e-10;
    ConductanceSum = 1e-10;
}
